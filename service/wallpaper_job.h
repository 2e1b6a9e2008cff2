// WallpaperJob: the snapshot of the applied settings a composition works from,
// taken whenever settings are applied; never reloaded during a run.
#pragma once

#include <cstdint>

#include "settings/app_settings.h"

namespace orbiscape {

struct WallpaperJob {
    int32_t CenterOn = 1000;
    int32_t Crop = 1;
    int32_t Stretched = 0;
    int32_t Clouds = 1;
    int32_t NighttimeImage = 0;
    int32_t DaytimeImage = -1;
    int32_t CloudFactor = 90;
    int32_t Spherical = 1;
    int32_t SphericalLatitude = 30;
    int32_t NightShadow = 50;
    int32_t SphereSize = 80;
    int32_t AngleOfView = 0;
    int32_t SphereOffsetX = 0;
    int32_t SphereOffsetY = 0;
    int32_t SunBrightness = 100;

    // The fields copied unchanged from the settings.
    static WallpaperJob From(const AppSettings& s) {
        return {s.CenterOn,      s.Crop,          s.Stretched,         s.Clouds,      s.NighttimeImage, s.DaytimeImage,
                s.CloudFactor,   s.Spherical,     s.SphericalLatitude, s.NightShadow, s.SphereSize,     s.AngleOfView,
                s.SphereOffsetX, s.SphereOffsetY, s.SunBrightness};
    }
    bool operator==(const WallpaperJob&) const = default;
};

}  // namespace orbiscape
