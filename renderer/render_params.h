// RenderParams: the record of one picture (instant, geometry, projection,
// centring, image paths, effects). A plain value, copied whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "renderer/center.h"
#include "renderer/picture_overlay.h"

namespace orbiscape {

// How the picture is drawn: the flat map or the globe.
enum class Projection : std::uint8_t { Flat, Globe };

struct RenderParams {
    std::tm date{};  // UTC, broken down (seconds .. daylight flag)
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    std::int32_t canvasOffsetX = 0;
    std::int32_t canvasOffsetY = 0;
    std::int32_t width = 0;   // set by the render worker from the output image
    std::int32_t height = 0;  // likewise
    Center center;
    bool bars = false;  // the flat map whole, with empty bands above and below, on a canvas under 2:1
    std::int32_t cloudfactor = 90;
    Projection projection = Projection::Flat;
    bool antialias = false;
    bool mipmaps = false;
    std::int32_t nightDarken = 50;
    double centerLatitude = 30.0;
    bool atmosphere = true;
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
    bool stars = true;
    bool largeStars = false;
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
    // Three lines describing the record, logged as tracing (-vv).
    void dump() const;
};

// Longitude in degrees (east) the picture centres on: the fixed one, or what
// the centring stands for at the record's time.
double centerLongitude(const RenderParams& params);

// Meridian of the system's time zone (standard time, 15 degrees per hour,
// clamped to -180..180).
int timeZoneMeridian();

// Current time, broken down in UTC.
std::tm utcNow();

}  // namespace orbiscape
