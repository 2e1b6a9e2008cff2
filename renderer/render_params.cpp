/*
 * Fills, completes and logs the picture record and works out the longitude the picture centres on.
 * reset restores the defaults and stamps the current UTC time from utcNow. normalize derives the
 * canvas size, cloud-image timestamp, shadow mode and antialias and star settings once the worker
 * has set width and height. centerLongitude turns the centring choice and the record's time of day
 * into degrees, using timeZoneMeridian for the system zone and wrapped for the Sun-relative
 * choices.
 */
#include "renderer/render_params.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/os/log.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"render"};
}  // namespace

std::tm utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // The reentrant form fills the local `t`, so concurrent callers share no static buffer.
    gmtime_r(&now, &t);
    return t;
}

void RenderParams::reset() {
    date = utcNow();
    overlay.reset();
    canvasWidth = 0;
    canvasHeight = 0;
    canvasOffsetX = 0;
    canvasOffsetY = 0;
    center = Center{};
    bars = false;
    cloudfactor = 90;
    projection = Projection::Flat;
    antialias = false;
    mipmaps = false;
    nightDarken = 50;
    centerLatitude = 30.0;
    atmosphere = true;
    clouds.clear();
    day.clear();
    night.clear();
    mask.clear();
    sphereScale = 1.0;
    sphereOffsetX = 0.0;
    sphereOffsetY = 0.0;
    stars = true;
    largeStars = false;
    magMin = 100;
    magMax = 100;
    spinAngle = 0.0;
    sunBrightness = 10.0;
    angleOfView = 0.0;
}

void RenderParams::normalize() {
    // Multiplied in 64 bits: 70000 x 70000 would overflow 32 bits. Either side zero means the
    // canvas is the picture itself.
    if (std::int64_t(canvasWidth) * canvasHeight == 0) {
        canvasWidth = width;
        canvasHeight = height;
    }
    cloudsTime = 0;
    // A path shorter than five characters gets no timestamp and forces cloudfactor to 0.
    if (clouds.size() >= 5) {
        struct stat st {};
        // A failed stat leaves cloudsTime at 0; for example, 2 s and 5 ns give 2000000005.
        if (::stat(clouds.c_str(), &st) == 0)
            cloudsTime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    } else {
        cloudfactor = 0;
    }
    simpleShadows = night.size() < 5;
    if (projection == Projection::Flat) antialias = false;
    // Only the globe is antialiased, and antialiasing always brings the large stars.
    if (antialias) largeStars = true;
}

void RenderParams::dump() const {
    kLog.debug("center: %s bars: %d cloudfactor: %d spherical: %d antialias: %d nightDarken: %d",
               centerText(center).c_str(), bars, cloudfactor, projection == Projection::Globe, antialias, nightDarken);
    kLog.debug("spherical-center-latitude: %lf atmosphere: %d clouds: %s day: %s night: %s", centerLatitude, atmosphere,
               clouds.c_str(), day.c_str(), night.c_str());
    kLog.debug("sphereScale: %lf sphereOffsetX: %lf sphereOffsetY: %lf date: %04d-%02d-%02d %02d:%02d", sphereScale,
               sphereOffsetX, sphereOffsetY, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, date.tm_hour,
               date.tm_min);
}

int timeZoneMeridian() {
    // Re-read the zone each time: the user may have changed it since start.
    tzset();
    // Set by tzset; one hour east of UTC gives -3600, so h = 1.
    long bias = ::timezone;  // seconds west of UTC, standard time
    long h = -bias / 3600;
    h = std::clamp(h, -12L, 12L);
    // At 15 degrees per hour, so h = -5 gives -75 and the clamp keeps the result within -180..180.
    return int(h * 180 / 12);
}

namespace {

// Into -180..180 after a turn of at most half a circle either way.
double wrapped(double degrees) {
    // For example, 270 gives -90 and -200 gives 160.
    if (degrees >= 180.0) return degrees - 360.0;
    if (degrees <= -180.0) return degrees + 360.0;
    return degrees;
}

}  // namespace

double centerLongitude(const RenderParams& params) {
    // The longitude under the Sun, from the time of day alone.
    const double s =
        -((params.date.tm_hour * 3600.0 + params.date.tm_min * 60.0 + params.date.tm_sec - 43200.0) * 180.0 / 43200.0);
    switch (params.center.on) {
    case Centering::Longitude: return params.center.longitude;
    case Centering::TimeZone: return timeZoneMeridian();
    case Centering::Noon: return s;
    case Centering::Midnight: return wrapped(s + 180.0);
    case Centering::Sunset: return wrapped(s + 90.0);
    case Centering::Sunrise: return wrapped(s - 90.0);
    case Centering::Greenwich: return 0.0;
    case Centering::EuropeAfrica: return 14.0;
    case Centering::Americas: return -95.0;
    case Centering::Asia: return 100.0;
    }
    // Reached only for a value outside the listed enumerators.
    return timeZoneMeridian();
}

}  // namespace orbiscape
