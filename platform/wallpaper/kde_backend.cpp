// KDE Plasma: a desktop script, sent to plasmashell over the session bus,
// giving each screen's desktop its own picture.
#include <string>

#include "platform/wallpaper/backends.h"
#include "platform/wallpaper/session_bus.h"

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
        std::string error;
        if (evaluatePlasmaScript(desktopScript(request), timeLimit_, nullptr, &error)) return true;
        fail(error);
        return false;
    }
};

}  // namespace

bool evaluatePlasmaScript(const std::string& script, std::chrono::milliseconds limit, std::string* output,
                          std::string* error) {
    const QString service = QStringLiteral("org.kde.plasmashell");
    const BusReply reply =
        callSessionBus(service, QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
                       QStringLiteral("evaluateScript"), {QString::fromStdString(script)}, limit);
    if (reply.ok) {
        if (output && !reply.arguments.isEmpty()) *output = reply.arguments.first().toString().toStdString();
        return true;
    }
    // Started before Plasma (at login), the service finds no shell yet: say
    // so rather than pass on the bus's word that a method is missing.
    const bool absent = reply.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                        reply.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
                        (reply.errorName == "org.freedesktop.DBus.Error.UnknownMethod" && !sessionBusHasOwner(service));
    if (error)
        *error = absent ? "plasmashell is not running (org.kde.plasmashell is not on the session bus)"
                        : "plasmashell: " + reply.error;
    return false;
}

std::unique_ptr<WallpaperBackend> makeKdeBackend(LogFn log, Limit limit) {
    return std::make_unique<KdeBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
