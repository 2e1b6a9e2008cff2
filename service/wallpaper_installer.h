// Installs pictures as the desktop wallpaper: a composition (the composite,
// or each monitor's own part where the desktop places pictures per output,
// under file names new to each composition), the black picture while
// monitors change, and on uninstall the desktop's own wallpaper back. The backend is chosen
// by the WallpaperSetter and WallpaperCommand settings, read fresh for every call.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/display/monitors.h"
#include "platform/image/image.h"
#include "platform/os/log.h"
#include "settings/image_catalog.h"

namespace orbiscape {

// The desktop's picture files of one composition: "desktop-<N>.png" for the
// composite, "desktop-<N>-<i>.png" for monitor i's part; N grows with every
// composition. Those of the composition before stay (a desktop may still be
// reading them); older ones are deleted.
inline constexpr const char* kDesktopPicturePrefix = "desktop-";

// Installs a composition. `composite` is 8-bit BGRA and covers Bounds(monitors),
// its top-left pixel at the bounds' top-left corner. installFlag 1 (settings
// just applied) makes the change permanent where the backend can tell; 0 is a
// passing refresh. False (logged) when a picture could not be written or the
// desktop did not take it.
// A desktop that refuses is asked again after 2 s, 4 s, 8 s... while the
// next try still falls within `retryFor`.
[[nodiscard]] bool InstallWallpaper(const ImageCatalog& catalog, ConstImageView composite, const MonitorList& monitors,
                                    int installFlag, std::chrono::milliseconds retryFor = std::chrono::milliseconds(0));

// The shipped "black.bmp", stretched, as a passing change.
[[nodiscard]] bool InstallBlackWallpaper(const ImageCatalog& catalog);

// No wallpaper picture, made permanent.
[[nodiscard]] bool RemoveWallpaper();

// The wallpaper the desktop had before Orbiscape's first picture (kept by
// the first install), else the desktop's own default; never black where the
// desktop has a default. False (logged) when the desktop refused.
[[nodiscard]] bool RestoreDesktopWallpaper();

// The desktop picture files in the data folder, oldest composition first.
std::vector<std::string> DesktopPictureFiles(const std::string& dataFolder);

}  // namespace orbiscape
