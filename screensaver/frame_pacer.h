// Holds the frame loop to at most a given number of frames per second (the
// `FrameCap` setting, for laptops); 0 lets it run as fast as the display allows.
#pragma once

#include <chrono>

namespace orbiscape {

class FramePacer {
public:
    explicit FramePacer(int framesPerSecond);
    // At most one frame per period; zero for no limit.
    explicit FramePacer(std::chrono::nanoseconds period);
    // Sleeps until the next frame is due. A loop that fell behind starts over
    // from now instead of rushing to catch up.
    void wait();

private:
    std::chrono::steady_clock::duration period_{};
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace orbiscape
