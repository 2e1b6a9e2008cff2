// GNOME's own idea of the monitors, asked from mutter's display configuration:
// with fractional scaling it lays monitors out in logical pixels, and a
// spanned picture is then fitted to the logical screen times each monitor's
// scale rather than laid over device pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbiscape {

struct LogicalMonitor {
    std::string connector;          // e.g. "DP-1"
    int32_t x = 0, y = 0;           // logical position; the layout starts at 0,0
    int32_t width = 0, height = 0;  // logical size: the mode divided by the scale
    double scale = 1;
    bool operator==(const LogicalMonitor&) const = default;
};

using LogicalLayout = std::vector<LogicalMonitor>;

// Asks org.gnome.Mutter.DisplayConfig on the session bus: the monitors when its
// layout mode is logical; nothing in the physical mode (GNOME's default, where
// device pixels serve), without mutter, or when the reply cannot be read.
std::optional<LogicalLayout> gnomeLogicalLayout(std::chrono::milliseconds limit);

}  // namespace orbiscape
