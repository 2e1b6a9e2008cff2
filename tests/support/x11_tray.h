// The system tray of an X display as tests see it.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace orbiscape::test {

// Viewable windows docked in the system tray of the display; -1 while no
// tray host owns the tray selection.
int trayIconCount(const std::string& display);
// Where those icons are on the screen.
std::vector<cv::Rect> trayIconAreas(const std::string& display);
// True while the program of this WM_CLASS name shows a popup, as a menu is
// shown: a top-level window the window manager does not manage.
bool popupShownBy(const std::string& display, const std::string& program);

}  // namespace orbiscape::test
