// Monitor rectangles turned into GL viewports of the screensaver's window, and
// the drawing of one frame into them: equal-sized monitors are drawn once and
// copied.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/monitors.h"

namespace orbiscape {

// A viewport in window pixels, y counted from the bottom edge as GL does.
struct ViewportRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ViewportRect&) const = default;
};

// One viewport per monitor, in enumeration order, placed inside the monitors'
// bounding box (which starts as the empty rectangle at the origin).
std::vector<ViewportRect> monitorViewports(const MonitorList& monitors);

// Draws into each viewport in turn: a viewport the size of an earlier one gets
// that one's pixels by a framebuffer blit from the bound framebuffer (the back
// buffer) instead of a second draw. `draw` renders into the viewport it is
// given, with glViewport already set. Returns how many viewports were drawn.
int drawViewports(const std::vector<ViewportRect>& viewports, const std::function<void(const ViewportRect&)>& draw);

}  // namespace orbiscape
