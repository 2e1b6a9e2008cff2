// The screensaver's command line, in xscreensaver's conventions: where to draw
// (a given window, the root window, or a window of its own), the preview mark,
// the configuration request and the common -fps and -delay.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbiscape {

enum class SaverTarget {
    OwnWindow,  // a full-screen window of its own that ends on input
    Root,       // the root window of the default screen
    Window,     // a window made by someone else (xscreensaver, a preview)
};

struct SaverOptions {
    SaverTarget target = SaverTarget::OwnWindow;
    unsigned long windowId = 0;  // for SaverTarget::Window
    bool preview = false;        // "/p" somewhere on the line: one picture, no monitor split
    bool configure = false;      // "/c" or -config: there is nothing to configure here
    bool help = false;
    bool version = false;
    bool showFps = false;  // -fps: the frame rate on standard error, once a second
    long delayMicros = 0;  // -delay: at least this long between frames (0: the FrameCap setting alone)
    // Choices of xscreensaver's own panel, over the stored settings.
    std::optional<int> clouds;      // -clouds / -no-clouds
    std::optional<int> sphereSize;  // -size PERCENT, 10..400
};

// Window ids are written in decimal or as 0x hex; 0 and anything else is refused.
bool parseWindowId(const std::string& text, unsigned long& id);

// Reads the arguments (without the program name). envWindow is the value of
// XSCREENSAVER_WINDOW or null; it wins over -root, as in every xscreensaver
// hack, but not over -window-id. False with a one-line reason on a usage error.
bool parseSaverCommandLine(const std::vector<std::string>& args, const char* envWindow, SaverOptions& options,
                           std::string& error);

const char* saverUsage();

}  // namespace orbiscape
