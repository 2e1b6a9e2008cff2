// orbiscapescr: the Earth as the Sun lights it now, full screen and slowly
// turning; an xscreensaver hack that also runs on its own.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orbiscape_version.h"
#include "renderer/scene_renderer.h"
#include "screensaver/command_line.h"
#include "screensaver/frame_pacer.h"
#include "screensaver/saver_window.h"
#include "screensaver/screensaver.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// The longer of the FrameCap setting's period and xscreensaver's -delay.
std::chrono::nanoseconds framePeriod(int frameCap, long delayMicros) {
    const std::chrono::nanoseconds cap{frameCap > 0 ? 1000000000LL / frameCap : 0};
    return std::max(cap, std::chrono::nanoseconds(std::chrono::microseconds(delayMicros)));
}

// -fps: frames per second, said once a second.
class FrameRateReport {
public:
    void frameDone(std::uint32_t nowMs) {
        if (frames_++ == 0) since_ = nowMs;
        const std::uint32_t span = nowMs - since_;
        if (span < 1000) return;
        std::fprintf(stderr, "orbiscapescr: %.1f fps\n", (frames_ - 1) * 1000.0 / span);
        frames_ = 1;
        since_ = nowMs;
    }

private:
    std::uint32_t frames_ = 0;
    std::uint32_t since_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orbiscape;
    const std::vector<std::string> args(argv + 1, argv + argc);
    SaverOptions options;
    std::string error;
    if (!parseSaverCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"), options, error)) {
        std::fprintf(stderr, "orbiscapescr: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(saverUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orbiscapescr %s\n", ORBISCAPE_VERSION);
        return 0;
    }
    // Its settings live in the options of orbiscape: nothing to show here.
    if (options.configure) return 0;

    // xscreensaver ends a hack with SIGTERM: leave through the normal path.
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGHUP, onStopSignal);

    SaverWindow window;
    int status = 0;
    if (!window.open(options, error, status)) {
        std::fprintf(stderr, "orbiscapescr: %s\n", error.c_str());
        return status;
    }

    // Engine state, catalog and animator live until the process ends.
    static Screensaver saver;
    initialiseScreensaver(saver, window.width(), window.height(), options);

    FramePacer pacer(framePeriod(saver.frameCap, options.delayMicros));
    FrameRateReport fps;
    while (!stopRequested && window.handleEvents() && window.beginFrame()) {
        frameStep(saver, tickTime());
        window.swap();
        if (options.showFps) fps.frameDone(tickTime());
        pacer.wait();
    }
    releaseScene(*saver.scene);
    window.close();
    return 0;
}
