// LXQt and LXDE: their file manager draws the desktop (covering the X root
// window), so the picture goes through pcmanfm-qt / pcmanfm. Neither takes a
// picture per screen on its command line: they get the primary monitor's own.
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

class PcmanfmBackend : public WallpaperBackend {
public:
    PcmanfmBackend(const char* displayName, const char* program, LogFn log, Limit limit)
        : WallpaperBackend(log, limit), displayName_(displayName), program_(program) {}
    std::string name() const override { return displayName_ + " (" + program_ + ")"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            return run({program_, "--wallpaper-mode=color"});
        const OutputPicture* primary = primaryPicture(request);
        const std::string file = primary ? primary->file : request.file;
        const char* mode = primary || request.mode == WallpaperMode::Stretch ? "stretch" : "tile";
        // The "=" forms keep a file name starting with "-" an argument.
        return run({program_, "--set-wallpaper=" + file, std::string("--wallpaper-mode=") + mode});
    }

private:
    std::string displayName_, program_;
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeLxqtBackend(LogFn log, Limit limit) {
    return std::make_unique<PcmanfmBackend>("LXQt", "pcmanfm-qt", log, limit);
}

std::unique_ptr<WallpaperBackend> makeLxdeBackend(LogFn log, Limit limit) {
    return std::make_unique<PcmanfmBackend>("LXDE", "pcmanfm", log, limit);
}

}  // namespace orbiscape::wallpaper
