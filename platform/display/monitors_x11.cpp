// Monitors of an X display through XRandR (what the screensaver and the X11
// root window see, under Wayland through XWayland).
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display/monitors.h"

#include "platform/os/log.h"

namespace orbiscape {

constexpr Log kLog{"monitors"};

// Reads the RandR 1.5 monitors of the root window, skips those without a positive size, and turns
// each into left, top, right, bottom. Falls back to the whole screen, then moves every rectangle
// so the primary's top left corner (else the first's) is 0,0.
MonitorList enumerateX11Monitors(Display* display) {
    MonitorList list;
    if (!display) return list;
    Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int primary = -1;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True asks for the active monitors only.
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo& m = monitors[i];
                if (m.width <= 0 || m.height <= 0) continue;
                // Only the first primary counts; its index is its place in the list after the
                // skipped monitors.
                if (m.primary && primary < 0) primary = int(list.size());
                std::string name;
                if (char* atomName = m.name ? XGetAtomName(display, m.name) : nullptr) {
                    name = atomName;
                    XFree(atomName);
                }
                list.push_back({m.x, m.y, m.x + m.width, m.y + m.height, name});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (list.empty()) {
        int screen = DefaultScreen(display);
        // Taken when RandR is missing, older than 1.5 or reports no usable monitor: the whole
        // screen as one rectangle with no name.
        list.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    // With the primary at 1920,0 and another monitor at 0,0, the primary ends at 0,0 and the other
    // at -1920,0.
    const MonitorRect origin = list[primary < 0 ? 0 : primary];
    for (auto& m : list) {
        m.left -= origin.left;
        m.right -= origin.left;
        m.top -= origin.top;
        m.bottom -= origin.top;
    }
    return list;
}

namespace {

// ORBISCAPE_MONITORS into list; nothing when it is unset.
std::optional<bool> environmentLayout(MonitorList& list) {
    // Unset or empty gives nothing. A parsed layout replaces the list and gives true; a parse
    // error is logged and gives false, leaving the list as the caller had it.
    const char* layout = std::getenv("ORBISCAPE_MONITORS");
    if (!layout || !*layout) return std::nullopt;
    std::string error;
    if (auto parsed = parseMonitorLayout(layout, &error)) {
        list = *parsed;
        return true;
    }
    kLog.error("ORBISCAPE_MONITORS: %s", error.c_str());
    return false;
}

bool xDisplayMonitors(MonitorList& list) {
    const char* name = std::getenv("DISPLAY");
    // Without DISPLAY no X connection is tried.
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    list = enumerateX11Monitors(display);
    XCloseDisplay(display);
    return !list.empty();
}

}  // namespace

// A set ORBISCAPE_MONITORS takes the place of the X display entirely; when it cannot be parsed the
// result is false with an empty list, and X is not asked.
bool EnumerateXDisplayMonitors(MonitorList& list) {
    list.clear();
    if (auto given = environmentLayout(list)) return *given;
    return xDisplayMonitors(list);
}

}  // namespace orbiscape
