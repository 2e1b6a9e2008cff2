// XFCE: xfdesktop's backdrop properties through xfconf-query: each monitor's
// own picture on each of its workspaces, else one picture on every backdrop.
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

const char* kChannel = "xfce4-desktop";
const char* kDefaultBackdrop = "/backdrop/screen0/monitor0/workspace0";
const std::string kMonitorStart = "/monitor";

// xfdesktop's image-style: 0 none, 2 tiled, 3 stretched, 5 zoomed, 6 spanning screens.
const char* imageStyle(const WallpaperRequest& request) {
    switch (request.mode) {
    case WallpaperMode::Tile: return request.monitorCount > 1 ? "6" : "2";
    case WallpaperMode::Stretch: return "3";
    case WallpaperMode::NoPicture: return "0";
    }
    return "0";
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A folder of backdrop properties: the per-output kind
// /backdrop/screen0/monitor<NAME>/workspace<N>, or the older
// /backdrop/screen0/monitor<N> that xfdesktop still writes on a fresh home.
struct Backdrop {
    std::string folder;
    std::string monitor;  // what follows "monitor"
    bool perWorkspace = false;
};

// The backdrops the listing knows: every folder holding a picture, its
// style or its colour.
std::vector<Backdrop> knownBackdrops(const std::string& listing) {
    std::set<std::string> folders;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("/backdrop/", 0) != 0) continue;
        for (const char* leaf : {"/last-image", "/image-style", "/image-path", "/color-style"})
            if (endsWith(line, leaf)) folders.insert(line.substr(0, line.size() - std::string(leaf).size()));
    }
    std::vector<Backdrop> out;
    for (const auto& folder : folders) {
        const size_t at = folder.find(kMonitorStart);
        if (at == std::string::npos) continue;
        const size_t start = at + kMonitorStart.size();
        const size_t slash = folder.find('/', start);
        Backdrop b{folder, folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start)};
        b.perWorkspace = slash != std::string::npos && folder.compare(slash, 10, "/workspace") == 0;
        out.push_back(b);
    }
    return out;
}

bool isIndex(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

class XfceBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "XFCE (xfconf-query)"; }
    bool placesPerOutput() const override { return true; }

    // Every backdrop is set even when one is refused, so that one bad entry
    // does not leave the others on an old picture; any refusal is a failure.
    bool apply(const WallpaperRequest& request) override {
        ProcessResult listing;
        if (!run({"xfconf-query", "-c", kChannel, "-l"}, &listing)) return false;
        std::vector<Backdrop> backdrops = knownBackdrops(listing.output);
        bool named = !request.outputs.empty() && request.mode != WallpaperMode::NoPicture;
        for (const auto& o : request.outputs) named = named && !o.name.empty();
        if (named) return applyPerMonitor(request, backdrops);
        if (backdrops.empty()) backdrops.push_back({kDefaultBackdrop, "0", true});
        const std::string file = request.mode == WallpaperMode::NoPicture ? "" : request.file;
        bool ok = true;
        for (const auto& b : backdrops) ok = set(b.folder, imageStyle(request), file) && ok;
        return ok;
    }

    // Every backdrop's picture and style, as xfconf-query prints them.
    bool readCurrent(PreviousWallpaper& out) override {
        ProcessResult listing;
        if (!runQuietly({"xfconf-query", "-c", kChannel, "-l"}, &listing)) return false;
        for (const std::string& property : backdropProperties(listing.output)) {
            ProcessResult value;
            if (!runQuietly({"xfconf-query", "-c", kChannel, "-p", property}, &value)) return false;
            std::string text = value.output;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            out.set(property, text);
        }
        return true;
    }

    // The kept values back; what was not there before goes, so xfdesktop
    // falls back to its own default there (everywhere when nothing was kept).
    bool restore(const PreviousWallpaper* previous) override {
        ProcessResult listing;
        if (!run({"xfconf-query", "-c", kChannel, "-l"}, &listing)) return false;
        std::string unused;
        for (const std::string& property : backdropProperties(listing.output))
            if (!previous || !previous->get(property, unused))
                if (!run({"xfconf-query", "-c", kChannel, "-p", property, "-r"})) return false;
        if (!previous) return true;
        for (const auto& [property, value] : previous->entries()) {
            if (property.rfind("/backdrop/", 0) != 0) continue;
            const bool style = endsWith(property, "/image-style");
            if (!run({"xfconf-query", "-c", kChannel, "-p", property, "-n", "-t", style ? "int" : "string", "-s",
                      value}))
                return false;
        }
        return true;
    }

private:
    // The listed properties that hold a backdrop's picture or its style.
    static std::vector<std::string> backdropProperties(const std::string& listing) {
        std::vector<std::string> found;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("/backdrop/", 0) != 0) continue;
            if (endsWith(line, "/last-image") || endsWith(line, "/image-style")) found.push_back(line);
        }
        return found;
    }

    // xfdesktop names a monitor's backdrops after its RandR output; the older
    // numbered ones count monitors in the order they are enumerated.
    bool applyPerMonitor(const WallpaperRequest& request, const std::vector<Backdrop>& backdrops) {
        bool ok = true;
        const OutputPicture* primary = primaryPicture(request);
        for (const auto& b : backdrops) {
            if (b.perWorkspace || !isIndex(b.monitor) || b.monitor.size() > 3) continue;
            const size_t index = std::stoul(b.monitor);
            const OutputPicture& o = index < request.outputs.size() ? request.outputs[index] : *primary;
            ok = set(b.folder, "5", o.file) && ok;
        }
        for (const auto& o : request.outputs) {
            bool any = false;
            for (const auto& b : backdrops) {
                if (!b.perWorkspace || b.monitor != o.name) continue;
                any = true;
                ok = set(b.folder, "5", o.file) && ok;
            }
            if (!any) ok = set("/backdrop/screen0/monitor" + o.name + "/workspace0", "5", o.file) && ok;
        }
        return ok;
    }

    // The style, then the picture (left as it is when `file` is empty). Each
    // property is created with its type where xfdesktop has not written it
    // yet; where it exists, the same type keeps it as it is.
    bool set(const std::string& folder, const char* style, const std::string& file) {
        bool ok = run({"xfconf-query", "-c", kChannel, "-p", folder + "/image-style", "-n", "-t", "int", "-s", style});
        if (!file.empty())
            ok =
                run({"xfconf-query", "-c", kChannel, "-p", folder + "/last-image", "-n", "-t", "string", "-s", file}) &&
                ok;
        return ok;
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeXfceBackend(Limit limit) { return std::make_unique<XfceBackend>(limit); }

}  // namespace orbiscape::wallpaper
