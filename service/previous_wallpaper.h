// The desktop's own wallpaper from before Orbiscape's first picture: kept per
// desktop backend as program state ($XDG_STATE_HOME/orbiscape/previous-wallpaper/)
// and given back by /uninstall, so the desktop ends as the user had it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/os/log.h"

namespace orbiscape {

class WallpaperBackend;

// Where the kept wallpapers live.
std::filesystem::path previousWallpaperFolder();

// Keeps what `backend` shows now, unless something is kept for it already. A
// desktop already showing one of Orbiscape's pictures (those under
// `dataFolder`) is kept as "nothing": its own default comes back later.
void rememberPreviousWallpaper(WallpaperBackend& backend, const std::string& dataFolder);

// Gives `backend`'s desktop back what was kept for it, or its own default
// picture where nothing was, and forgets it. False (logged) when the desktop
// refused.
[[nodiscard]] bool restorePreviousWallpaper(WallpaperBackend& backend);

}  // namespace orbiscape
