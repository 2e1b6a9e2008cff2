// The wallpaper setters a user may store, and the desktop names
// (XDG_CURRENT_DESKTOP, XDG_SESSION_DESKTOP, DESKTOP_SESSION, compared without
// case) that pick each one. The backends' factories follow the same order in
// wallpaper_backend.cpp; this table stays apart from them so that the settings
// check links no backend.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orbiscape {

struct WallpaperSetterRow {
    std::string_view name;
    std::array<std::string_view, 9> desktops;  // empty entries end the list
};

inline constexpr WallpaperSetterRow kWallpaperSetters[] = {
    {"auto", {}},
    {"gnome",
     {"gnome", "gnome-classic", "gnome-flashback", "ubuntu", "unity", "budgie", "budgie-desktop", "pantheon", "pop"}},
    {"kde", {"kde", "plasma", "plasmawayland", "plasmax11"}},
    {"xfce", {"xfce", "xfce4", "xubuntu"}},
    {"mate", {"mate"}},
    {"cinnamon", {"x-cinnamon", "cinnamon", "cinnamon2d"}},
    {"cosmic", {"cosmic"}},
    {"lxqt", {"lxqt"}},
    {"lxde", {"lxde"}},
    {"deepin", {"deepin", "dde"}},
    {"sway", {"sway"}},
    {"swaybg", {"hyprland", "river", "wayfire", "labwc", "niri", "dwl", "wlroots"}},
    {"x11", {}},
    {"command", {}},
    {"none", {}},
};

// The setter names a user may store, in the order of kWallpaperSetters
// (above): "auto", the desktops' setters, "x11", "command", "none".
const std::vector<std::string>& wallpaperSetterNames();

}  // namespace orbiscape
