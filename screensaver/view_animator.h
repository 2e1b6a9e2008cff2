// The screensaver's camera animation: a steady spin, and every 40 s a 20 s
// glide to one of twelve fixed views, visited in a shuffled order. Also keeps
// the window of recent frame times that sets the pace.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace orbiscape {

struct RenderParams;

struct ViewKeyframe {
    double latitude = 0;
    double viewAngle = 0;
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    double spin = 0;  // degrees per second
};

// The twelve views, in table order.
const std::array<ViewKeyframe, 12>& screensaverViews();

// Ease-in, ease-out weight of a phase u milliseconds in, of the given length.
double blendWeight(std::uint32_t u, std::uint32_t length);

class ViewAnimator {
public:
    ViewAnimator(RenderParams& params, std::uint32_t randomSeed);

    // One frame at tick time now (milliseconds): measures the pace, advances
    // the animation and writes the view into the record. Returns the interval
    // used. The caller draws afterwards, then calls finishFrame().
    std::uint32_t step(std::uint32_t now);
    // Moves on to the next phase when the current one has run its length.
    void finishFrame();

    // Draws the next view index from the shuffled queue (refilled when empty).
    int nextQueuedView();
    void nextTransition();

    bool moving() const { return moving_; }
    std::uint32_t elapsed() const { return elapsed_; }
    std::uint32_t phaseStart() const { return phaseStart_; }
    std::uint32_t phaseLength() const { return phaseLength_; }
    const ViewKeyframe& from() const { return from_; }
    const ViewKeyframe& to() const { return to_; }
    std::uint32_t randomState() const { return random_; }

private:
    RenderParams& params_;
    std::uint32_t random_;
    bool moving_ = true;
    std::uint32_t elapsed_ = 0;
    bool firstRampPending_ = true;
    std::deque<int> pending_;
    ViewKeyframe from_, to_;
    std::uint32_t phaseStart_ = 0;
    std::uint32_t phaseLength_ = 5000;
    std::deque<std::uint32_t> frameTimes_;
    std::uint32_t lastInterval_ = 0;
    bool phaseFinished_ = false;
};

}  // namespace orbiscape
