// The setter names apart from the backends themselves: the settings check them
// without linking a backend, so that `orbiscape settings` loads no X11, Wayland
// or image library.
#include "platform/wallpaper/wallpaper_backend.h"

namespace orbiscape {

const std::vector<std::string>& wallpaperSetterNames() {
    static const std::vector<std::string> names = {"auto",     "gnome",  "kde",  "xfce",    "mate",
                                                   "cinnamon", "cosmic", "lxqt", "lxde",    "deepin",
                                                   "sway",     "swaybg", "x11",  "command", "none"};
    return names;
}

}  // namespace orbiscape
