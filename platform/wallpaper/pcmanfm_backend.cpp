// LXQt and LXDE: their file manager draws the desktop (covering the X root
// window), so the picture goes through pcmanfm-qt / pcmanfm. Neither takes a
// picture per screen, so each gets the one picture that shows every monitor
// its own part where it can:
// - pcmanfm-qt on X11 draws one window over all screens and tiles the picture
//   from its corner (whatever its PerScreenWallpaper option says): the
//   composite. Under Wayland it draws a window per screen, each with the same
//   picture: the primary monitor's own, stretched to every screen.
// - pcmanfm's command line reaches only the first monitor's desktop; its
//   "screen" mode spans the picture over the X screen there, so that monitor
//   shows its own part of the composite. Its other monitors read their
//   pictures only when the desktop starts.
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// pcmanfm-qt draws a desktop window per screen when it runs on Wayland.
bool waylandSession() {
    const SessionFacts facts = currentSessionFacts();
    return facts.sessionType == "wayland" || (facts.sessionType.empty() && facts.waylandDisplay);
}

class LxqtBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "LXQt (pcmanfm-qt)"; }
    bool placesPerOutput() const override { return waylandSession(); }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            return run({"pcmanfm-qt", "--wallpaper-mode=color"});
        const OutputPicture* primary = primaryPicture(request);
        const std::string file = primary ? primary->file : request.file;
        const char* mode = primary || request.mode == WallpaperMode::Stretch ? "stretch" : "tile";
        // The "=" forms keep a file name starting with "-" an argument.
        return run({"pcmanfm-qt", "--set-wallpaper=" + file, std::string("--wallpaper-mode=") + mode});
    }
};

class LxdeBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "LXDE (pcmanfm)"; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            return run({"pcmanfm", "--wallpaper-mode=color"});
        const OutputPicture* primary = primaryPicture(request);
        const std::string file = primary ? primary->file : request.file;
        const char* mode = primary || request.mode == WallpaperMode::Stretch ? "stretch" : "screen";
        return run({"pcmanfm", "--set-wallpaper=" + file, std::string("--wallpaper-mode=") + mode});
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeLxqtBackend(Limit limit) { return std::make_unique<LxqtBackend>(limit); }

std::unique_ptr<WallpaperBackend> makeLxdeBackend(Limit limit) { return std::make_unique<LxdeBackend>(limit); }

}  // namespace orbiscape::wallpaper
