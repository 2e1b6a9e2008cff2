// KDE Plasma: a desktop script, sent to plasmashell over the session bus,
// giving each screen's desktop its own picture.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// A JavaScript string literal of any text: quotes, backslashes and control
// characters escaped, so a kept value cannot end the literal.
std::string jsString(const std::string& text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "'";
}

// The kept lock screen picture's name among the desktop's values.
constexpr char kLockKey[] = "lock-screen";

// The values kept of the first desktop, and what they mean to Plasma.
const char* const kKeptValues[] = {"Image", "FillMode", "Color"};

// Prints the first desktop's plugin and its picture settings, a line each.
const char* kReadScript =
    "var ds = desktops();"
    "if (ds.length > 0) { var d = ds[0];"
    " d.currentConfigGroup = ['Wallpaper', d.wallpaperPlugin, 'General'];"
    " print('plugin\\t' + d.wallpaperPlugin + '\\n'"
    " + 'Image\\t' + d.readConfig('Image') + '\\n'"
    " + 'FillMode\\t' + d.readConfig('FillMode') + '\\n'"
    " + 'Color\\t' + d.readConfig('Color') + '\\n'); }";

// Plasma's own picture, shown where nothing was kept.
constexpr char kPlasmaDefault[] = "/usr/share/wallpapers/Next/";

bool pluginName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

class KdeBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "KDE Plasma"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        if (request.lockScreen && request.mode != WallpaperMode::NoPicture && !request.file.empty()) {
            const OutputPicture* primary = primaryPicture(request);
            if (!setLockScreen(fileUri(primary ? primary->file : request.file))) return false;
        }
        std::string error;
        if (evaluatePlasmaScript(desktopScript(request), timeLimit_, nullptr, &error)) return true;
        fail(error);
        return false;
    }

    bool readCurrent(PreviousWallpaper& out) override {
        PreviousWallpaper printed;
        if (!evaluatePlasmaScript(kReadScript, timeLimit_, &printed.values, nullptr)) return false;
        std::string plugin;
        if (!printed.get("plugin", plugin) || !pluginName(plugin)) return false;
        out.set("plugin", plugin);
        for (const char* name : kKeptValues)
            if (std::string value; printed.get(name, value)) out.set(name, value);
        const std::string reader = configTool("kreadconfig");
        if (ProcessResult lock; !reader.empty() && runQuietly(lockScreenCall(reader, {}), &lock)) {
            std::string image = lock.output;
            while (!image.empty() && image.back() == '\n') image.pop_back();
            out.set(kLockKey, image);
        }
        return true;
    }

    bool restore(const PreviousWallpaper* previous) override {
        std::string plugin = "org.kde.image";
        if (previous && previous->get("plugin", plugin) && !pluginName(plugin)) plugin = "org.kde.image";
        std::string writes;
        if (previous) {
            for (const char* name : kKeptValues)
                if (std::string value; previous->get(name, value) && !value.empty())
                    writes += " ds[i].writeConfig('" + std::string(name) + "', " + jsString(value) + ");";
        } else {
            const bool haveDefault = std::filesystem::is_directory(kPlasmaDefault);
            writes = " ds[i].writeConfig('Image', " + jsString(haveDefault ? kPlasmaDefault : "") + ");";
        }
        const std::string script =
            "var ds = desktops();"
            "for (var i = 0; i < ds.length; i++) {"
            " ds[i].wallpaperPlugin = " +
            jsString(plugin) +
            ";"
            " ds[i].currentConfigGroup = ['Wallpaper', " +
            jsString(plugin) + ", 'General'];" + writes + " }";
        std::string error;
        if (!evaluatePlasmaScript(script, timeLimit_, nullptr, &error)) {
            fail(error);
            return false;
        }
        // The lock screen's picture as it was; none kept: the lock screen's default.
        const std::string writer = configTool("kwriteconfig");
        if (writer.empty()) return true;
        std::string lock;
        if (previous && previous->get(kLockKey, lock) && !lock.empty()) return run(lockScreenCall(writer, {lock}));
        return run(lockScreenCall(writer, {"--delete"}));
    }

private:
    // kwriteconfig6 / kreadconfig6 on Plasma 6, the 5 on Plasma 5.
    static std::string configTool(const std::string& stem) {
        for (const char* version : {"6", "5"})
            if (!findProgram(stem + version).empty()) return stem + version;
        return {};
    }
    // The lock screen greeter's picture in kscreenlockerrc; `tail` is the new
    // value, --delete, or nothing to read it.
    static std::vector<std::string> lockScreenCall(const std::string& tool, const std::vector<std::string>& tail) {
        std::vector<std::string> call = {tool,        "--file",  "kscreenlockerrc", "--group", "Greeter", "--group",
                                         "Wallpaper", "--group", "org.kde.image",   "--group", "General", "--key",
                                         "Image"};
        call.insert(call.end(), tail.begin(), tail.end());
        return call;
    }

    bool setLockScreen(const std::string& uri) {
        const std::string writer = configTool("kwriteconfig");
        if (writer.empty()) {
            fail("kwriteconfig6 or kwriteconfig5 is needed for the lock screen");
            return false;
        }
        return run(lockScreenCall(writer, {uri}));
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

std::unique_ptr<WallpaperBackend> makeKdeBackend(Limit limit) { return std::make_unique<KdeBackend>(limit); }

}  // namespace orbiscape::wallpaper
