// The monitor arrangement: rectangles in device pixels, in virtual-screen
// coordinates (primary monitor's top-left corner at the origin), each with its
// output's name; where they come from (a layout string, ORBISCAPE_MONITORS,
// the Wayland compositor, XRandR) and the shared current layout.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace orbiscape {

// One monitor; right and bottom are exclusive. The name is the output's
// (RandR output, Qt screen or compositor output name), empty when unknown.
struct MonitorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::string name = {};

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

// What a composition can render: each monitor's side, and the whole
// arrangement's bounding box (side and area of the composite picture).
constexpr int32_t kMaxMonitorSide = 16384;
constexpr int32_t kMaxLayoutSide = 32768;
constexpr int64_t kMaxLayoutArea = int64_t(1) << 27;

// True when every monitor and the bounds stay within the limits above; else
// false and *error says which.
[[nodiscard]] bool checkMonitorLayout(const MonitorList& list, std::string* error = nullptr);

// Parses "WxH+X+Y[:NAME][,WxH+X+Y[:NAME]...]" (X and Y may be written -N or
// +-N; NAME is letters, digits, '-', '_', '.' and %XX for any other byte but
// NUL, so "Left%3AHalf" is the output "Left:Half"). A layout beyond
// checkMonitorLayout is refused too. On failure returns nothing and says why in *error.
[[nodiscard]] std::optional<MonitorList> parseMonitorLayout(const std::string& text, std::string* error = nullptr);

// The layout as a string in the same form, names escaped: parsing it gives
// the same list (a NUL in a name is left out).
std::string formatMonitorLayout(const MonitorList& list);

// An output as a compositor reports it: position and size in its logical
// (scaled) coordinates, and its size in device pixels.
struct LogicalOutput {
    std::string name;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t deviceWidth = 0, deviceHeight = 0;
};

// Places the outputs in device pixels without overlap: outputs that touch
// logically touch in device pixels, a logical gap stays a gap of as many
// pixels. The primary output (or, when primary < 0, the one covering the
// logical origin, else the first) gets its top-left corner at the origin.
MonitorList placeInDevicePixels(const std::vector<LogicalOutput>& outputs, int primary = -1);

// Monitors of the Wayland compositor named by WAYLAND_DISPLAY, from its
// wl_output and xdg-output lists (logical place, mode, scale, name), placed by
// placeInDevicePixels as the service places Qt's Wayland screens. Empty, with
// *error saying why, when the compositor cannot be reached or lists nothing.
MonitorList enumerateWaylandMonitors(std::string* error = nullptr);

// Monitors of an X display through XRandR, moved so that the primary monitor
// (or the first one when none is marked) has its top-left corner at the origin.
// Falls back to the whole screen when XRandR reports nothing.
MonitorList enumerateX11Monitors(Display* display);

// Empties the list, then fills it for what draws into an X window (under
// Wayland through XWayland): ORBISCAPE_MONITORS when set, else the X display's monitors, never the
// compositor's, whose device pixels XWayland's coordinates need not match.
bool EnumerateXDisplayMonitors(MonitorList& list);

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
