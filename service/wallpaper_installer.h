// Installs pictures as the desktop wallpaper: the composed picture (tiled from
// the primary monitor's corner), the black picture while monitors change, and
// no picture at all on uninstall. The backend is chosen by the WallpaperSetter
// and WallpaperCommand settings, read fresh for every call.
#pragma once

#include "platform/log.h"
#include "settings/image_catalog.h"

namespace orbiscape {

// The catalog's "current.bmp", tiled. installFlag 1 (settings just applied)
// makes the change permanent where the backend can tell; 0 is a passing
// refresh. monitorCount lets a desktop that tiles per monitor span instead.
bool InstallWallpaper(const ImageCatalog& catalog, int installFlag, int monitorCount = 1, LogFn log = stderrLog);

// The shipped "black.bmp", stretched, as a passing change.
bool InstallBlackWallpaper(const ImageCatalog& catalog, LogFn log = stderrLog);

// No wallpaper picture, made permanent.
bool RemoveWallpaper(LogFn log = stderrLog);

}  // namespace orbiscape
