// The monitor arrangement: rectangles in virtual-screen coordinates (primary
// monitor's top-left corner at the origin), where they come from (a layout
// string, ORBISCAPE_MONITORS, XRandR) and the shared current layout.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"

typedef struct _XDisplay Display;

namespace orbiscape {

// One monitor; right and bottom are exclusive.
struct MonitorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const MonitorRect&) const = default;
};

// Monitors in the order the system enumerates them; nothing sorts it.
using MonitorList = std::vector<MonitorRect>;

// Same count and equal rectangles position by position (another order is a change).
bool SameMonitors(const MonitorList& a, const MonitorList& b);

// Smallest left/top and largest right/bottom, each starting from 0, so the
// result always contains the origin; an empty list gives the empty rectangle.
MonitorRect Bounds(const MonitorList& list);

// Parses "WxH+X+Y[,WxH+X+Y...]" (X and Y may be written -N or +-N). On failure
// returns nothing and says why in *error.
std::optional<MonitorList> parseMonitorLayout(const std::string& text, std::string* error = nullptr);

// The layout as a string in the same form.
std::string formatMonitorLayout(const MonitorList& list);

// Monitors of an X display through XRandR, moved so that the primary monitor
// (or the first one when none is marked) has its top-left corner at the origin.
// Falls back to the whole screen when XRandR reports nothing.
MonitorList enumerateX11Monitors(Display* display);

// Empties the list, then fills it from ORBISCAPE_MONITORS when set, else from
// the X display named by DISPLAY. Returns false (list empty) when neither
// gives an answer; a malformed ORBISCAPE_MONITORS is logged.
bool EnumerateMonitors(MonitorList& list, LogFn log = stderrLog);

// The application's current layout: read and replaced under a short lock of
// its own, held only while the list is copied, compared or replaced.
class CurrentMonitorLayout {
public:
    MonitorList get() const;
    void set(const MonitorList& list);
    // Replaces the layout by `fresh` unless SameMonitors holds; true when it changed.
    bool replaceIfChanged(const MonitorList& fresh);

private:
    mutable std::mutex lock_;
    MonitorList list_;
};

}  // namespace orbiscape
