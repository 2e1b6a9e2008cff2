#include "service/wallpaper_installer.h"

#include "platform/wallpaper/wallpaper_backend.h"
#include "settings/app_settings.h"

namespace orbiscape {

namespace {

bool install(const WallpaperRequest& request, LogFn log) {
    AppSettings settings;
    auto backend = makeWallpaperBackend(settings.WallpaperSetter, settings.WallpaperCommand, log);
    const bool ok = backend->apply(request);
    // Which desktop tool did it: the first thing to know when the picture does not show.
    if (ok && log) log("Wallpaper set through %s", backend->name().c_str());
    return ok;
}

}  // namespace

bool InstallWallpaper(const ImageCatalog& catalog, int installFlag, int monitorCount, LogFn log) {
    return install({catalog.CurrentWallpaperPath(), WallpaperMode::Tile, installFlag != 0, monitorCount}, log);
}

bool InstallBlackWallpaper(const ImageCatalog& catalog, LogFn log) {
    return install({catalog.BlackImagePath(), WallpaperMode::Stretch, false, 1}, log);
}

bool RemoveWallpaper(LogFn log) { return install({"", WallpaperMode::NoPicture, true, 1}, log); }

}  // namespace orbiscape
