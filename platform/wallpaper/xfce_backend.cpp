// XFCE: xfdesktop's backdrop properties through xfconf-query: each monitor's
// own picture on each of its workspaces, else one picture on every backdrop.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

const char* kChannel = "xfce4-desktop";
const char* kDefaultImageProperty = "/backdrop/screen0/monitor0/workspace0/last-image";
const std::string kImageSuffix = "/last-image";

// xfdesktop's image-style: 0 none, 2 tiled, 3 stretched, 5 zoomed, 6 spanning screens.
const char* imageStyle(const WallpaperRequest& request) {
    switch (request.mode) {
    case WallpaperMode::Tile: return request.monitorCount > 1 ? "6" : "2";
    case WallpaperMode::Stretch: return "3";
    case WallpaperMode::NoPicture: return "0";
    }
    return "0";
}

class XfceBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "XFCE (xfconf-query)"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        ProcessResult listing;
        if (!run({"xfconf-query", "-c", kChannel, "-l"}, &listing)) return false;
        std::vector<std::string> images;
        std::istringstream lines(listing.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > kImageSuffix.size() && line.rfind("/backdrop/", 0) == 0 &&
                line.compare(line.size() - kImageSuffix.size(), kImageSuffix.size(), kImageSuffix) == 0)
                images.push_back(line);
        }
        bool named = !request.outputs.empty() && request.mode != WallpaperMode::NoPicture;
        for (const auto& o : request.outputs) named = named && !o.name.empty();
        if (named) return applyPerMonitor(request, images);
        const bool fresh = images.empty();
        if (fresh) images.push_back(kDefaultImageProperty);
        for (const auto& imageProperty : images)
            if (!set(imageProperty, imageStyle(request), request.mode == WallpaperMode::NoPicture ? "" : request.file,
                     fresh))
                return false;
        return true;
    }

private:
    // xfdesktop names a monitor's backdrops after its RandR output:
    // /backdrop/screen0/monitor<NAME>/workspace<N>/last-image.
    bool applyPerMonitor(const WallpaperRequest& request, const std::vector<std::string>& known) {
        for (const auto& o : request.outputs) {
            const std::string monitor = "/backdrop/screen0/monitor" + o.name + "/";
            bool any = false;
            for (const auto& property : known) {
                if (property.rfind(monitor, 0) != 0 ||
                    property.find('/', monitor.size()) + kImageSuffix.size() != property.size())
                    continue;
                any = true;
                if (!set(property, "5", o.file, false)) return false;
            }
            if (!any && !set(monitor + "workspace0" + kImageSuffix, "5", o.file, true)) return false;
        }
        return true;
    }

    // The style, then the picture (none when `file` is empty); `create` makes
    // properties xfdesktop has not written yet.
    bool set(const std::string& imageProperty, const char* style, const std::string& file, bool create) {
        const std::string prefix = imageProperty.substr(0, imageProperty.size() - kImageSuffix.size());
        std::vector<std::string> styleCall = {"xfconf-query", "-c", kChannel, "-p", prefix + "/image-style"};
        if (create) styleCall.insert(styleCall.end(), {"-n", "-t", "int"});
        styleCall.insert(styleCall.end(), {"-s", style});
        if (!run(styleCall)) return false;
        if (file.empty()) return true;
        std::vector<std::string> image = {"xfconf-query", "-c", kChannel, "-p", imageProperty};
        if (create) image.insert(image.end(), {"-n", "-t", "string"});
        image.insert(image.end(), {"-s", file});
        return run(image);
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeXfceBackend(LogFn log, Limit limit) {
    return std::make_unique<XfceBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
