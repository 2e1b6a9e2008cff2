// KDE Plasma: a desktop script through qdbus giving each screen's desktop its
// own picture, else plasma-apply-wallpaperimage (one picture for all).
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// fileUri percent-encodes everything but letters, digits and "/-._~", so an
// address cannot leave its string literal.
std::string literal(const std::string& path) { return "'" + fileUri(path) + "'"; }

// Plasma's fill modes: 0 stretch, 2 scaled and cropped, 3 tile.
std::string desktopScript(const WallpaperRequest& request) {
    if (request.mode == WallpaperMode::NoPicture || request.file.empty())
        return "var ds = desktops();"
               "for (var i = 0; i < ds.length; i++) {"
               " ds[i].wallpaperPlugin = 'org.kde.color';"
               " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.color', 'General'];"
               " ds[i].writeConfig('Color', '0,0,0'); }";
    // Plasma numbers its screens on its own; both sides agree on the order of
    // the screens' top-left corners, which the scaled coordinates keep.
    std::string files = "[";
    std::string fill = "2";
    if (request.outputs.empty()) {
        files += literal(request.file);
        fill = request.mode == WallpaperMode::Tile ? "3" : "0";
    } else {
        for (const auto& o : byPosition(request.outputs)) files += (files.size() > 1 ? ", " : "") + literal(o.file);
    }
    files += "]";
    return "var files = " + files +
           ";"
           "var ds = desktops();"
           "var screens = [];"
           "for (var i = 0; i < ds.length; i++)"
           " if (ds[i].screen >= 0 && screens.indexOf(ds[i].screen) < 0) screens.push(ds[i].screen);"
           "screens.sort(function (a, b) {"
           " var p = screenGeometry(a), q = screenGeometry(b); return p.x - q.x || p.y - q.y; });"
           "for (var i = 0; i < ds.length; i++) {"
           " var rank = Math.max(screens.indexOf(ds[i].screen), 0);"
           " ds[i].wallpaperPlugin = 'org.kde.image';"
           " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
           " ds[i].writeConfig('Image', files[Math.min(rank, files.length - 1)]);"
           " ds[i].writeConfig('FillMode', " +
           fill + "); }";
}

class KdeBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "KDE Plasma"; }
    bool placesPerOutput() const override { return true; }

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
        const OutputPicture* primary = primaryPicture(request);
        return run({"plasma-apply-wallpaperimage", primary ? primary->file : request.file});
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeKdeBackend(LogFn log, Limit limit) {
    return std::make_unique<KdeBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
