// What a desktop session shows on an X display, as the tests read it: the
// wallpaper pixmap, top-level windows by title, and RandR monitors; and the
// pointer and keyboard a user would use.
#pragma once

#include <chrono>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace orbiscape::test {

// The picture the wallpaper setter left in _XROOTPMAP_ID, as 8-bit BGRA
// (windows on top do not hide it); empty when none is set.
cv::Mat rootWallpaper(const std::string& display);

// Follows the wallpaper as it is replaced: each change is read the moment it
// is announced, so a picture shown only briefly is still seen.
class RootWallpaperWatcher {
public:
    explicit RootWallpaperWatcher(const std::string& display);
    ~RootWallpaperWatcher();
    RootWallpaperWatcher(const RootWallpaperWatcher&) = delete;
    RootWallpaperWatcher& operator=(const RootWallpaperWatcher&) = delete;
    // The next wallpaper set after the last one returned (or after the watch
    // began); empty on time-out.
    cv::Mat next(std::chrono::milliseconds limit);

private:
    void* display_ = nullptr;
};

// The _XROOTPMAP_ID pixmap id, 0 when none is set.
unsigned long rootWallpaperId(const std::string& display);

// True when a viewable window with exactly this title (WM_NAME or
// _NET_WM_NAME) exists anywhere below the root.
bool viewableWindowTitled(const std::string& display, const std::string& title);
// That window's area on the screen (without the window manager's frame);
// empty when there is none.
cv::Rect windowRectTitled(const std::string& display, const std::string& title);

// A user's hand through the XTEST extension: a click at a point of the
// screen (button 1 left, 3 right), a key press and release (a keysym name such
// as "Return").
bool clickAt(const std::string& display, int x, int y, unsigned button = 1);
bool pressKey(const std::string& display, const char* keysymName);

struct MonitorBox {
    int x = 0, y = 0, width = 0, height = 0;
};
// Declares RandR monitors on the server: the first takes the server's first
// output and becomes primary, the others are plain areas. Replaces the
// server's own monitor for that output.
bool declareMonitors(const std::string& display, const std::vector<MonitorBox>& boxes);

}  // namespace orbiscape::test
