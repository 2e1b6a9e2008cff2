// XFCE: xfdesktop's backdrop properties through xfconf-query, for every
// monitor and workspace it knows.
#include <sstream>
#include <string>
#include <vector>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

const char* kChannel = "xfce4-desktop";
const char* kDefaultImageProperty = "/backdrop/screen0/monitor0/workspace0/last-image";
const std::string kImageSuffix = "/last-image";

// xfdesktop's image-style: 0 none, 2 tiled, 3 stretched, 6 spanning screens.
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
        bool fresh = images.empty();
        if (fresh) images.push_back(kDefaultImageProperty);
        for (const auto& imageProperty : images) {
            std::string prefix = imageProperty.substr(0, imageProperty.size() - kImageSuffix.size());
            std::vector<std::string> style = {"xfconf-query", "-c", kChannel, "-p", prefix + "/image-style"};
            if (fresh) style.insert(style.end(), {"-n", "-t", "int"});
            style.insert(style.end(), {"-s", imageStyle(request)});
            if (!run(style)) return false;
            if (request.mode == WallpaperMode::NoPicture) continue;
            std::vector<std::string> image = {"xfconf-query", "-c", kChannel, "-p", imageProperty};
            if (fresh) image.insert(image.end(), {"-n", "-t", "string"});
            image.insert(image.end(), {"-s", request.file});
            if (!run(image)) return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeXfceBackend(LogFn log, Limit limit) {
    return std::make_unique<XfceBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
