// WallpaperJob: the snapshot of the applied settings a composition works from,
// taken whenever settings are applied; never reloaded during a run.
#pragma once

#include "settings/app_settings.h"

namespace orbiscape {

// The settings a composition reads; type and default come from the settings table.
#define ORBISCAPE_JOB_FIELDS(FIELD) \
    FIELD(CenterOn)                 \
    FIELD(Crop)                     \
    FIELD(Stretched)                \
    FIELD(Clouds)                   \
    FIELD(NighttimeImage)           \
    FIELD(DaytimeImage)             \
    FIELD(CloudFactor)              \
    FIELD(Spherical)                \
    FIELD(SphericalLatitude)        \
    FIELD(NightShadow)              \
    FIELD(SphereSize)               \
    FIELD(AngleOfView)              \
    FIELD(SphereOffsetX)            \
    FIELD(SphereOffsetY)            \
    FIELD(SunBrightness)            \
    FIELD(Home)                     \
    FIELD(ShowHomeMarker)           \
    FIELD(Markers)                  \
    FIELD(ShowLocalTimes)           \
    FIELD(WorldClock)

struct WallpaperJob {
#define ORBISCAPE_JOB_FIELD(name) decltype(AppSettings::name) name = SettingDefaults::name;
    ORBISCAPE_JOB_FIELDS(ORBISCAPE_JOB_FIELD)
#undef ORBISCAPE_JOB_FIELD

    // The fields copied unchanged from the settings.
    static WallpaperJob From(const AppSettings& s) {
        WallpaperJob job;
#define ORBISCAPE_JOB_COPY(name) job.name = s.name;
        ORBISCAPE_JOB_FIELDS(ORBISCAPE_JOB_COPY)
#undef ORBISCAPE_JOB_COPY
        return job;
    }
    bool operator==(const WallpaperJob&) const = default;
};

}  // namespace orbiscape
