/*
 * Writes composition pictures into the data folder and has the chosen wallpaper backend show them.
 * InstallWallpaper takes a fresh composition number, writes either one file per monitor or a
 * single composite, and then asks the backend with retries. Afterwards it keeps the new
 * composition and the one before it, or removes the new files if the backend refused. Each call
 * builds a new backend from the current settings. The install helper records the desktop's earlier
 * wallpaper before any request that shows a picture.
 */
#include "service/wallpaper_installer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/os/log.h"
#include "platform/wallpaper/wallpaper_backend.h"
#include "renderer/bitmap_file.h"
#include "service/logical_span.h"
#include "service/previous_wallpaper.h"
#include "settings/app_settings.h"

namespace orbiscape {

constexpr Log kLog{"wallpaper"};

namespace {

namespace fs = std::filesystem;

// Settings are read on every call, so a changed WallpaperSetter applies to the next install.
std::unique_ptr<WallpaperBackend> chosenBackend() {
    AppSettings settings;
    return makeWallpaperBackend(settings.WallpaperSetter, settings.WallpaperCommand);
}

// `dataFolder` holds Orbiscape's own pictures: what the desktop showed before
// the first of them is kept for /uninstall.
bool install(WallpaperBackend& backend, const WallpaperRequest& request, const std::string& dataFolder) {
    // A NoPicture request records nothing, so removing the wallpaper cannot overwrite the saved
    // earlier picture.
    if (request.mode != WallpaperMode::NoPicture) rememberPreviousWallpaper(backend, dataFolder);
    const bool ok = backend.apply(request);
    // Which desktop tool did it: the first thing to know when the picture does not show.
    if (ok) kLog.info("Wallpaper set through %s", backend.name().c_str());
    return ok;
}

bool install(const WallpaperRequest& request, const std::string& dataFolder) {
    return install(*chosenBackend(), request, dataFolder);
}

constexpr std::chrono::milliseconds kFirstRetry{2000};

bool installRetrying(WallpaperBackend& backend, const WallpaperRequest& request, const std::string& dataFolder,
                     std::chrono::milliseconds retryFor) {
    // With retryFor at 10 s there are tries at about 0, 2 and 6 s. After the third, 6 + 8 passes
    // the deadline and the call gives up. With the default of 0 there is a single try.
    const auto deadline = std::chrono::steady_clock::now() + retryFor;
    for (auto wait = kFirstRetry;; wait *= 2) {
        if (install(backend, request, dataFolder)) return true;
        if (std::chrono::steady_clock::now() + wait > deadline) return false;
        kLog.info("Asking the desktop again in %lld s", static_cast<long long>(wait.count() / 1000));
        // The calling thread blocks for the whole wait.
        std::this_thread::sleep_for(wait);
    }
}

// The composition number of a desktop picture file name, or -1.
long long compositionOf(const std::string& name) {
    const std::string prefix = kDesktopPicturePrefix;
    // The name must be at least the prefix, one digit and ".png" long, so "desktop-.png" is
    // refused.
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 || name.compare(name.size() - 4, 4, ".png") != 0)
        return -1;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::string number = middle.substr(0, middle.find('-'));
    // At most 18 digits fit in a long long, so stoll cannot overflow.
    if (number.empty() || number.size() > 18 || !std::all_of(number.begin(), number.end(), ::isdigit)) return -1;
    const std::string rest = middle.substr(number.size());
    // After the number the name may have only a dash and at least one digit. "desktop-7-0.png"
    // gives 7, while "desktop-7-.png" gives -1.
    if (!rest.empty() && (rest.size() < 2 || !std::all_of(rest.begin() + 1, rest.end(), ::isdigit))) return -1;
    return std::stoll(number);
}

// Files per composition number, in the data folder.
std::map<long long, std::vector<fs::path>> existingPictures(const std::string& folder) {
    std::map<long long, std::vector<fs::path>> found;
    std::error_code ec;
    // An unreadable folder sets ec and ends the loop, giving an empty map.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const long long n = compositionOf(entry.path().filename().string());
        if (n >= 0 && entry.is_regular_file(ec)) found[n].push_back(entry.path());
    }
    return found;
}

// Keeps `current` and the newest composition before it; deletes the rest.
void removeOlderPictures(const std::string& folder, long long current) {
    auto found = existingPictures(folder);
    long long previous = -1;
    // previous is the largest number other than current, and stays -1 when there is none.
    for (const auto& [n, files] : found)
        if (n != current) previous = std::max(previous, n);
    for (const auto& [n, files] : found) {
        if (n == current || n == previous) continue;
        for (const auto& file : files) {
            std::error_code ec;
            // A file that is already gone returns false without an error and is passed over
            // silently.
            if (!fs::remove(file, ec) && ec)
                kLog.warning("Could not remove %s: %s", file.c_str(), ec.message().c_str());
        }
    }
}

// A number above every existing one: the time in milliseconds, so that a
// name is never used twice even when the folder was emptied meanwhile.
long long nextComposition(const std::string& folder) {
    const auto found = existingPictures(folder);
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Usually the clock wins. If the folder holds 900 and the clock reads 800 ms, the result is
    // 901.
    return std::max(now, found.empty() ? 0 : found.rbegin()->first + 1);
}

bool writePicture(const std::string& path, ConstImageView picture) {
    std::string error;
    if (writeImageFile(path, picture, &error)) return true;
    kLog.error("Could not write %s: %s", path.c_str(), error.c_str());
    return false;
}

}  // namespace

std::vector<std::string> DesktopPictureFiles(const std::string& dataFolder) {
    std::vector<std::string> files;
    for (const auto& [n, paths] : existingPictures(dataFolder))
        for (const auto& p : paths) files.push_back(p.string());
    return files;
}

bool InstallWallpaper(const ImageCatalog& catalog, ConstImageView composite, const MonitorList& monitors,
                      int installFlag, std::chrono::milliseconds retryFor) {
    auto backend = chosenBackend();
    const MonitorRect bounds = Bounds(monitors);
    // A fresh number for each call keeps a desktop from showing a cached file under a reused name.
    const long long n = nextComposition(catalog.DataFolder);
    const std::string stem = (fs::path(catalog.DataFolder) / (kDesktopPicturePrefix + std::to_string(n))).string();

    WallpaperRequest request{"", WallpaperMode::Tile, installFlag != 0, int(monitors.size()), bounds.left, bounds.top};
    request.lockScreen = AppSettings().LockScreen != 0;
    bool written = true;
    // The loop stops at the first failed write, but that picture's entry is still pushed.
    if (backend->placesPerOutput() && !monitors.empty()) {
        for (size_t i = 0; i < monitors.size() && written; ++i) {
            const MonitorRect& m = monitors[i];
            // Each part is offset from the bounds' corner. A monitor at left 0 in bounds that
            // start at -1920 is cut from x = 1920.
            const ImageRect part{m.left - bounds.left, m.top - bounds.top, m.width(), m.height()};
            OutputPicture picture{m.name, stem + "-" + std::to_string(i) + ".png", m};
            written = writePicture(picture.file, composite.region(part));
            request.outputs.push_back(picture);
        }
        if (written) request.file = primaryPicture(request)->file;
    } else {
        request.file = stem + ".png";
        // A desktop that fits the picture to its logical screen gets it in
        // those coordinates.
        Image span;
        // The span conversion is used only with several monitors and a backend that reports a
        // layout. Otherwise the composite is written unchanged.
        if (monitors.size() > 1)
            if (const auto layout = backend->spanLayout()) span = spanInLogicalPixels(composite, monitors, *layout);
        written = writePicture(request.file, span.empty() ? composite : span.view());
    }
    // If any write failed, the desktop is never asked.
    const bool ok = written && installRetrying(*backend, request, catalog.DataFolder, retryFor);
    // What the desktop did not take goes; what it shows, and the picture
    // before it, stay.
    if (ok) {
        removeOlderPictures(catalog.DataFolder, n);
    } else {
        std::error_code ec;
        auto found = existingPictures(catalog.DataFolder);
        // Only files of this new number go, so the desktop's current picture remains.
        for (const auto& file : found[n]) fs::remove(file, ec);
    }
    return ok;
}

bool InstallBlackWallpaper(const ImageCatalog& catalog) {
    // Stretched, and not made permanent, since the black picture only covers a change of monitors.
    return install({catalog.BlackImagePath(), WallpaperMode::Stretch, false, 1}, catalog.DataFolder);
}

// No data folder is passed, because a NoPicture request records no earlier wallpaper.
bool RemoveWallpaper() { return install({"", WallpaperMode::NoPicture, true, 1}, ""); }

bool RestoreDesktopWallpaper() { return restorePreviousWallpaper(*chosenBackend()); }

}  // namespace orbiscape
