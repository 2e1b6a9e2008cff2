// GNOME family, Cinnamon and MATE: the desktop's background schema through gsettings.
#include <string>
#include <vector>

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

// The kept lock screen picture's name among the background's keys.
constexpr char kLockKey[] = "lock-screen";

struct Schema {
    const char* displayName;
    const char* schema;
    const char* pictureKey;  // takes a URI, or a plain path when pathKey
    bool pathKey;
    const char* darkKey;               // GNOME 42 and later also have a dark-style picture; may be missing
    bool mutter = false;               // laid out by mutter, whose display configuration is asked
    const char* lockSchema = nullptr;  // the lock screen's picture-uri, where the desktop has one
};

class GsettingsBackend : public WallpaperBackend {
public:
    GsettingsBackend(const Schema& schema, Limit limit) : WallpaperBackend(limit), s_(schema) {}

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
        if (request.lockScreen && s_.lockSchema && !picture.empty() &&
            !run({"gsettings", "set", s_.lockSchema, "picture-uri", value}))
            return false;
        return true;
    }

    bool readCurrent(PreviousWallpaper& out) override {
        for (const char* key : keys()) {
            ProcessResult r;
            if (!runQuietly({"gsettings", "get", s_.schema, key}, &r)) {
                // The dark picture is missing before GNOME 42; the others must be there.
                if (key == s_.darkKey) continue;
                return false;
            }
            out.set(key, lastLine(r.output));
        }
        if (ProcessResult r; s_.lockSchema && runQuietly({"gsettings", "get", s_.lockSchema, "picture-uri"}, &r))
            out.set(kLockKey, lastLine(r.output));
        return true;
    }

    bool restore(const PreviousWallpaper* previous) override {
        for (const char* key : keys()) {
            std::string value;
            // The values went in as gsettings printed them: GVariant text.
            const bool kept = previous && previous->get(key, value);
            std::vector<std::string> call = kept ? std::vector<std::string>{"gsettings", "set", s_.schema, key, value}
                                                 : std::vector<std::string>{"gsettings", "reset", s_.schema, key};
            if (key == s_.darkKey ? !runQuietly(call) && kept : !run(call)) return false;
        }
        if (!s_.lockSchema) return true;
        std::string lock;
        if (previous && previous->get(kLockKey, lock))
            return run({"gsettings", "set", s_.lockSchema, "picture-uri", lock});
        // The lock screen's own default; a desktop without the key has nothing to give back.
        runQuietly({"gsettings", "reset", s_.lockSchema, "picture-uri"});
        return true;
    }

    std::optional<LogicalLayout> spanLayout() override {
        if (!s_.mutter) return std::nullopt;
        return gnomeLogicalLayout(timeLimit_);
    }

private:
    std::vector<const char*> keys() const {
        std::vector<const char*> k = {"picture-options", s_.pictureKey};
        if (s_.darkKey) k.push_back(s_.darkKey);
        return k;
    }
    static std::string lastLine(const std::string& output) {
        std::string line;
        std::size_t start = 0;
        while (start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos) end = output.size();
            if (end > start) line = output.substr(start, end - start);
            start = end + 1;
        }
        return line;
    }

    Schema s_;
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeGnomeBackend(Limit limit) {
    return std::make_unique<GsettingsBackend>(Schema{"GNOME", "org.gnome.desktop.background", "picture-uri", false,
                                                     "picture-uri-dark", true, "org.gnome.desktop.screensaver"},
                                              limit);
}

std::unique_ptr<WallpaperBackend> makeCinnamonBackend(Limit limit) {
    return std::make_unique<GsettingsBackend>(
        Schema{"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", false, nullptr}, limit);
}

std::unique_ptr<WallpaperBackend> makeMateBackend(Limit limit) {
    return std::make_unique<GsettingsBackend>(Schema{"MATE", "org.mate.background", "picture-filename", true, nullptr},
                                              limit);
}

}  // namespace orbiscape::wallpaper
