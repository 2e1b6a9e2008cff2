/*
 * Paces a loop to a fixed period on the steady clock. next_ holds the next deadline, and wait
 * sleeps until it; a zero period makes wait return at once.
 */
#include "screensaver/frame_pacer.h"

#include <thread>

namespace orbiscape {

FramePacer::FramePacer(int framesPerSecond) {
    // Integer nanoseconds: 60 gives 16666666; zero or negative leaves no limit.
    if (framesPerSecond > 0) period_ = std::chrono::nanoseconds(1000000000LL / framesPerSecond);
    next_ = std::chrono::steady_clock::now() + period_;
}

FramePacer::FramePacer(std::chrono::nanoseconds period) : period_(period) {
    next_ = std::chrono::steady_clock::now() + period_;
}

void FramePacer::wait() {
    if (period_.count() == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) {
        std::this_thread::sleep_until(next_);
        next_ += period_;
    } else {
        next_ = now + period_;
    }
}

}  // namespace orbiscape
