// GNOME family, Cinnamon and MATE: the desktop's background schema through gsettings.
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// A GVariant string literal: gsettings parses the value, so quote it.
std::string gvariantString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

struct Schema {
    const char* displayName;
    const char* schema;
    const char* pictureKey;  // takes a URI, or a plain path when pathKey
    bool pathKey;
    const char* darkKey;  // GNOME 42 and later also have a dark-style picture; may be missing
    bool mutter = false;  // laid out by mutter, whose display configuration is asked
};

class GsettingsBackend : public WallpaperBackend {
public:
    GsettingsBackend(const Schema& schema, LogFn log, Limit limit) : WallpaperBackend(log, limit), s_(schema) {}

    std::string name() const override { return std::string(s_.displayName) + " (gsettings)"; }

    bool apply(const WallpaperRequest& request) override {
        const char* options = "none";
        if (request.mode == WallpaperMode::Tile)
            options = request.monitorCount > 1 ? "spanned" : "wallpaper";
        else if (request.mode == WallpaperMode::Stretch)
            options = "stretched";
        std::string picture;
        if (request.mode != WallpaperMode::NoPicture && !request.file.empty())
            picture = s_.pathKey ? request.file : fileUri(request.file);
        const std::string value = gvariantString(picture);
        // gsettings stores every change, so passing and permanent changes are alike here.
        if (!run({"gsettings", "set", s_.schema, "picture-options", gvariantString(options)})) return false;
        if (!run({"gsettings", "set", s_.schema, s_.pictureKey, value})) return false;
        if (s_.darkKey) runQuietly({"gsettings", "set", s_.schema, s_.darkKey, value});
        return true;
    }

    std::optional<LogicalLayout> spanLayout() override {
        if (!s_.mutter) return std::nullopt;
        return gnomeLogicalLayout(timeLimit_);
    }

private:
    Schema s_;
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeGnomeBackend(LogFn log, Limit limit) {
    return std::make_unique<GsettingsBackend>(
        Schema{"GNOME", "org.gnome.desktop.background", "picture-uri", false, "picture-uri-dark", true}, log, limit);
}

std::unique_ptr<WallpaperBackend> makeCinnamonBackend(LogFn log, Limit limit) {
    return std::make_unique<GsettingsBackend>(
        Schema{"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", false, nullptr}, log, limit);
}

std::unique_ptr<WallpaperBackend> makeMateBackend(LogFn log, Limit limit) {
    return std::make_unique<GsettingsBackend>(Schema{"MATE", "org.mate.background", "picture-filename", true, nullptr},
                                              log, limit);
}

}  // namespace orbiscape::wallpaper
