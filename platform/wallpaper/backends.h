// The concrete wallpaper backends, made only through makeWallpaperBackend.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"

namespace orbiscape::wallpaper {

using Limit = std::chrono::milliseconds;

std::unique_ptr<WallpaperBackend> makeGnomeBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeCinnamonBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeMateBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeKdeBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeXfceBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeCosmicBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeLxqtBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeLxdeBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeDeepinBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeSwayBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeSwaybgBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeX11RootBackend(Limit limit);
std::unique_ptr<WallpaperBackend> makeCommandBackend(const std::string& commandTemplate, Limit limit);
// Runs a desktop script in plasmashell; its printed output in *output. False
// with one line in *error when the shell is not running or refused the script.
[[nodiscard]] bool evaluatePlasmaScript(const std::string& script, std::chrono::milliseconds limit, std::string* output,
                                        std::string* error);
// Does nothing and succeeds: the user chose to leave the wallpaper alone.
std::unique_ptr<WallpaperBackend> makeNoBackend();
// Fails every request with one log line saying why.
std::unique_ptr<WallpaperBackend> makeUnavailableBackend(const std::string& name, const std::string& why);

}  // namespace orbiscape::wallpaper
