// KDE Plasma: a desktop script through qdbus (sets picture and fill mode on
// every desktop), else plasma-apply-wallpaperimage.
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// Plasma's fill modes: 0 stretch, 3 tile.
std::string desktopScript(const WallpaperRequest& request) {
    if (request.mode == WallpaperMode::NoPicture || request.file.empty())
        return "var ds = desktops();"
               "for (var i = 0; i < ds.length; i++) {"
               " ds[i].wallpaperPlugin = 'org.kde.color';"
               " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.color', 'General'];"
               " ds[i].writeConfig('Color', '0,0,0'); }";
    // fileUri percent-encodes everything but letters, digits and "/-._~", so
    // the address cannot leave its string literal.
    return "var ds = desktops();"
           "for (var i = 0; i < ds.length; i++) {"
           " ds[i].wallpaperPlugin = 'org.kde.image';"
           " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
           " ds[i].writeConfig('Image', '" + fileUri(request.file) + "');"
           " ds[i].writeConfig('FillMode', " + (request.mode == WallpaperMode::Tile ? "3" : "0") + "); }";
}

class KdeBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "KDE Plasma"; }

    bool apply(const WallpaperRequest& request) override {
        for (const char* qdbus : {"qdbus6", "qdbus-qt6", "qdbus-qt5", "qdbus"}) {
            if (findProgram(qdbus).empty()) continue;
            return run({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                        desktopScript(request)});
        }
        if (request.mode == WallpaperMode::NoPicture || request.file.empty()) {
            fail("qdbus: not found");
            return false;
        }
        return run({"plasma-apply-wallpaperimage", request.file});
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeKdeBackend(LogFn log, Limit limit) {
    return std::make_unique<KdeBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
