// The session's monitors as the desktop sees them: the layout given in the
// environment, else the Wayland compositor's outputs (sway's own list where the
// compositor's cannot be had), else the X display's.
#pragma once

#include <string>

#include "platform/display/monitors.h"

namespace orbiscape {

// The outputs of `swaymsg -t get_outputs` (active ones only), in device pixels.
MonitorList parseSwayOutputs(const std::string& json);

// Empties the list, then fills it from ORBISCAPE_MONITORS when set, else in a
// Wayland session from the compositor's output list (swaymsg where the
// compositor's own list cannot be had), else from the X display named by
// DISPLAY. Returns false (list empty) when none gives an
// answer; a malformed ORBISCAPE_MONITORS is logged.
[[nodiscard]] bool EnumerateMonitors(MonitorList& list);

}  // namespace orbiscape
