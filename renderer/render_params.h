// RenderParams: the record of one picture (instant, geometry, projection,
// centring, image paths, effects). A plain value, copied whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/os/log.h"
#include "renderer/picture_overlay.h"

namespace orbiscape {

// Centring codes of the `center` field (a longitude -180..180 otherwise).
inline constexpr int kCenterTimeZone = 1000;   // meridian of the standard time zone
inline constexpr int kCenterNoon = 1001;       // longitude under the Sun
inline constexpr int kCenterMidnight = 1002;   // opposite the Sun
inline constexpr int kCenterSunset = 1003;     // 90 degrees east of the Sun
inline constexpr int kCenterSunrise = 1004;    // 90 degrees west of the Sun
inline constexpr int kCenterGreenwich = 1005;  // 0
inline constexpr int kCenterEuropeAfrica = 1006;
inline constexpr int kCenterAmericas = 1007;
inline constexpr int kCenterAsia = 1008;
// The home place of the settings; their mapping turns it into the centre and
// the latitude the globe faces (without a home: the time-zone meridian).
inline constexpr int kCenterHome = 1009;

struct RenderParams {
    std::tm date{};  // UTC, broken down (seconds .. daylight flag)
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    std::int32_t canvasOffsetX = 0;
    std::int32_t canvasOffsetY = 0;
    std::int32_t width = 0;   // set by the render worker from the output image
    std::int32_t height = 0;  // likewise
    double center = 1001.0;
    std::int32_t bars = 0;
    std::int32_t cloudfactor = 90;
    std::int32_t spherical = 0;
    std::int32_t antialias = 0;
    std::int32_t mipmaps = 0;
    std::int32_t nightDarken = 50;
    double centerLatitude = 30.0;
    std::int32_t atmosphere = 1;
    std::string clouds;
    // Last-write time of the cloud image in nanoseconds since the epoch; 0 when
    // there is none. Lets textures notice a file rewritten under the same name.
    std::int64_t cloudsTime = 0;
    std::string day;
    std::string night;
    std::string mask;
    bool simpleShadows = false;
    double sphereScale = 1.0;
    double sphereOffsetX = 0.0;
    double sphereOffsetY = 0.0;
    std::int32_t stars = 1;
    std::int32_t largeStars = 0;
    std::int32_t magMin = 100;
    std::int32_t magMax = 100;
    double spinAngle = 0.0;
    double sunBrightness = 10.0;
    double angleOfView = 0.0;
    // Drawn over the finished picture (place markers); none by default.
    std::shared_ptr<const PictureOverlay> overlay;

    RenderParams() { reset(); }

    // Every field back to its default and `date` to now (UTC); width, height,
    // cloudsTime and simpleShadows are left alone.
    void reset();
    // Completes the derived fields; the worker calls it after setting width/height.
    void normalize();
    // Three lines describing the record, through the given log function.
    void dump(LogFn log) const;
};

// Longitude in degrees (east) the picture centres on: `center` itself, or what
// its centring code stands for at the record's time.
double centerLongitude(const RenderParams& params);

// Meridian of the system's time zone (standard time, 15 degrees per hour,
// clamped to -180..180).
int timeZoneMeridian();

// Current time, broken down in UTC.
std::tm utcNow();

}  // namespace orbiscape
