/*
 * Drives the screensaver camera. Each step() averages the recent frame times into a steady
 * interval, advances its own clock by it, blends the record's view between two keyframes along an
 * ease curve and adds spin; finishFrame() then moves on to the next phase. Phases alternate
 * between holding the reached view and gliding to the next view from a shuffled queue, after an
 * opening ramp of the spin.
 */
#include "screensaver/view_animator.h"

#include "platform/os/log.h"
#include "renderer/math_constants.h"
#include "renderer/render_params.h"

#include <cmath>

namespace orbiscape {

constexpr Log kLog{"screensaver"};

namespace {
constexpr std::uint32_t kWindowSize = 20;
// A gap longer than this between two frames counts as a pause: the kept times are dropped, so the
// gap never enters the average.
constexpr std::uint32_t kPauseMs = 200;
constexpr std::uint32_t kRampMs = 3000;
constexpr std::uint32_t kPhaseMs = 20000;
constexpr double kSpin = 3.0;
}  // namespace

const std::array<ViewKeyframe, 12>& screensaverViews() {
    // 1.1 is kept as the single-precision value it always was.
    const double s = static_cast<double>(1.1f);
    static const std::array<ViewKeyframe, 12> views = {{
        {19.0, -70.5, 3.65, 0.043, -0.51, kSpin},
        {19.0, 70.5, 3.65, -0.043, -0.51, kSpin},
        {30.0, 0.0, s, 0.0, 0.0, kSpin},
        {-30.0, 0.0, s, 0.0, 0.0, kSpin},
        {0.0, 0.0, 2.0, -0.25, 0.0, kSpin},
        {0.0, 0.0, 2.0, 0.25, 0.0, kSpin},
        {0.0, 0.0, 3.0, 0.0, 0.5, kSpin},
        {0.0, 0.0, 3.0, 0.0, -0.5, kSpin},
        {0.0, -90.0, s, 0.0, 0.0, kSpin},
        {0.0, 90.0, s, 0.0, 0.0, kSpin},
        {80.0, 0.0, s, 0.0, 0.0, kSpin},
        {-80.0, 0.0, s, 0.0, 0.0, kSpin},
    }};
    return views;
}

double blendWeight(std::uint32_t u, std::uint32_t length) {
    if (u > length) return 1.0;
    // Example: u = 0 gives 0, u = length / 2 gives 0.5 and u = length gives 1, with a flat slope
    // at both ends.
    return (std::sin(kPi * u / length - kPi / 2) + 1) / 2;
}

ViewAnimator::ViewAnimator(RenderParams& params, std::uint32_t randomSeed)
    : params_(params), random_(randomSeed & 0x7fffffffu) {
    // Both keyframes start at the record's own view with no spin, so nothing moves until the first
    // ramp.
    from_ = {params.centerLatitude, params.angleOfView,   params.sphereScale,
             params.sphereOffsetX,  params.sphereOffsetY, 0.0};
    to_ = from_;
}

std::uint32_t ViewAnimator::step(std::uint32_t now) {
    // Until the window first fills, lastInterval_ is 0, so elapsed_ and the spin stay put; after a
    // pause the last measured interval is reused.
    std::uint32_t interval = lastInterval_;
    if (!frameTimes_.empty()) {
        // Unsigned differences stay right when the 32-bit millisecond clock wraps.
        if (now - frameTimes_.back() > kPauseMs) {
            frameTimes_.clear();
        } else if (frameTimes_.size() >= kWindowSize) {
            std::uint32_t span = now - frameTimes_.front();
            // The kept times plus now span size intervals: 20 frames 16 ms apart give span 320 and
            // interval 16.
            interval = span / static_cast<std::uint32_t>(frameTimes_.size());
            // The first full window starts a 3 s ramp of the spin from 0 to kSpin; every other
            // field of the two keyframes is equal, so only the spin changes.
            if (firstRampPending_) {
                to_.spin = kSpin;
                firstRampPending_ = false;
                phaseStart_ = elapsed_;
                phaseLength_ = kRampMs;
                moving_ = true;
            }
            // Frames under 1 ms apart would make the average 0.
            kLog.debug("avgFPS: %d %dms %dms", interval ? static_cast<int>(1000 / interval) : 0, static_cast<int>(span),
                       static_cast<int>(now - frameTimes_.back()));
        }
    }
    elapsed_ += interval;
    lastInterval_ = interval;
    frameTimes_.push_back(now);
    if (frameTimes_.size() > kWindowSize) frameTimes_.pop_front();

    params_.date = utcNow();

    std::uint32_t u = elapsed_ - phaseStart_;
    double w = blendWeight(u, phaseLength_);
    auto mix = [w](double a, double b) { return a + w * (b - a); };
    params_.centerLatitude = mix(from_.latitude, to_.latitude);
    params_.angleOfView = mix(from_.viewAngle, to_.viewAngle);
    params_.sphereScale = mix(from_.scale, to_.scale);
    params_.sphereOffsetX = mix(from_.offsetX, to_.offsetX);
    params_.sphereOffsetY = mix(from_.offsetY, to_.offsetY);
    // Degrees per second times milliseconds: a spin of 3 over 16 ms adds 0.048 degrees.
    params_.spinAngle += mix(from_.spin, to_.spin) / 1000.0 * interval;
    phaseFinished_ = u >= phaseLength_;
    return interval;
}

void ViewAnimator::finishFrame() {
    if (phaseFinished_) nextTransition();
    phaseFinished_ = false;
}

int ViewAnimator::nextQueuedView() {
    if (pending_.empty()) {
        // Each refill draws all twelve views without repeats, so every view is shown once per
        // twelve glides.
        std::vector<int> left = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        while (!left.empty()) {
            random_ = (1103515245u * random_ + 12345u) & 0x7fffffffu;
            size_t index = random_ % left.size();
            pending_.push_back(left[index]);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    int view = pending_.front();
    pending_.pop_front();
    return view;
}

void ViewAnimator::nextTransition() {
    // moving_ tells whether the phase just ended was a glide or the ramp: then comes a 20 s hold
    // at the reached view, with from and to equal; after a hold comes a 20 s glide to the next
    // queued view.
    if (moving_) {
        from_ = to_;
        phaseStart_ = elapsed_;
        phaseLength_ = kPhaseMs;
    } else {
        from_ = to_;
        to_ = screensaverViews()[nextQueuedView()];
        phaseStart_ = elapsed_;
        phaseLength_ = kPhaseMs;
    }
    moving_ = !moving_;
}

}  // namespace orbiscape
