// The setter names apart from the backends themselves: the settings check them
// without linking a backend, so that `orbiscape settings` loads no X11, Wayland
// or image library.
#include "platform/wallpaper/setter_table.h"

namespace orbiscape {

const std::vector<std::string>& wallpaperSetterNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& row : kWallpaperSetters) out.emplace_back(row.name);
        return out;
    }();
    return names;
}

}  // namespace orbiscape
