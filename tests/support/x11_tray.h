// The system tray of an X display as tests see it.
#pragma once

#include <string>

namespace orbiscape::test {

// Viewable windows docked in the system tray of the display; -1 while no
// tray host owns the tray selection.
int trayIconCount(const std::string& display);

}  // namespace orbiscape::test
