#include "service/wallpaper_installer.h"

#include "platform/wallpaper/wallpaper_backend.h"
#include "settings/app_settings.h"

namespace orbiscape {

namespace {

bool install(const WallpaperRequest& request, LogFn log) {
    AppSettings settings;
    return makeWallpaperBackend(settings.WallpaperSetter, settings.WallpaperCommand, log)->apply(request);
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
