// orbiscapescr: the Earth as the Sun lights it now, full screen and slowly
// turning; an xscreensaver hack that also runs on its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"
#include "renderer/scene_renderer.h"
#include "screensaver/command_line.h"
#include "screensaver/frame_pacer.h"
#include "screensaver/saver_window.h"
#include "screensaver/screensaver.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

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
    // Its settings live in the options of orbiscape: nothing to show here.
    if (options.configure) return 0;

    // xscreensaver ends a hack with SIGTERM: leave through the normal path.
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGHUP, onStopSignal);

    SaverWindow window;
    int status = 0;
    if (!window.open(options, stderrLog, error, status)) {
        std::fprintf(stderr, "orbiscapescr: %s\n", error.c_str());
        return status;
    }

    // Engine state, catalog and animator live until the process ends.
    static Screensaver saver(stderrLog);
    initialiseScreensaver(saver, window.width(), window.height(), options.preview);

    FramePacer pacer(saver.frameCap);
    while (!stopRequested && window.handleEvents()) {
        frameStep(saver, tickTime());
        window.swap();
        pacer.wait();
    }
    releaseScene(saver.engine);
    window.close();
    return 0;
}
