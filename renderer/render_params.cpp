#include "renderer/render_params.h"

#include <sys/stat.h>

#include <algorithm>

namespace orbiscape {

std::tm utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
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
    center = 1001.0;
    bars = 0;
    cloudfactor = 90;
    spherical = 0;
    antialias = 0;
    mipmaps = 0;
    nightDarken = 50;
    centerLatitude = 30.0;
    atmosphere = 1;
    clouds.clear();
    day.clear();
    night.clear();
    mask.clear();
    sphereScale = 1.0;
    sphereOffsetX = 0.0;
    sphereOffsetY = 0.0;
    stars = 1;
    largeStars = 0;
    magMin = 100;
    magMax = 100;
    spinAngle = 0.0;
    sunBrightness = 10.0;
    angleOfView = 0.0;
}

void RenderParams::normalize() {
    if (std::int64_t(canvasWidth) * canvasHeight == 0) {
        canvasWidth = width;
        canvasHeight = height;
    }
    cloudsTime = 0;
    if (clouds.size() >= 5) {
        struct stat st {};
        if (::stat(clouds.c_str(), &st) == 0)
            cloudsTime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    } else {
        cloudfactor = 0;
    }
    simpleShadows = night.size() < 5;
    if (spherical == 0) antialias = 0;
    if (antialias != 0) largeStars = 1;
}

void RenderParams::dump(LogFn log) const {
    log("center: %lf bars: %d cloudfactor: %d spherical: %d antialias: %d nightDarken: %d\r\n", center, bars,
        cloudfactor, spherical, antialias, nightDarken);
    log("spherical-center-latitude: %lf atmosphere: %d clouds: %s day: %s night: %s\r\n", centerLatitude, atmosphere,
        clouds.c_str(), day.c_str(), night.c_str());
    log("sphereScale: %lf sphereOffsetX: %lf sphereOffsetY: %lf date: %04d-%02d-%02d %02d:%02d\r\n", sphereScale,
        sphereOffsetX, sphereOffsetY, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, date.tm_hour, date.tm_min);
}

int timeZoneMeridian() {
    // Re-read the zone each time: the user may have changed it since start.
    tzset();
    long bias = ::timezone;  // seconds west of UTC, standard time
    long h = -bias / 3600;
    h = std::clamp(h, -12L, 12L);
    return int(h * 180 / 12);
}

double centerLongitude(const RenderParams& params) {
    const double c = params.center;
    const double s =
        -((params.date.tm_hour * 3600.0 + params.date.tm_min * 60.0 + params.date.tm_sec - 43200.0) * 180.0 / 43200.0);
    if (c >= -180.0 && c <= 180.0) return c;
    if (c == kCenterNoon) return s;
    if (c == kCenterMidnight) {
        double r = s + 180.0;
        return r >= 180.0 ? r - 360.0 : r;
    }
    if (c == kCenterSunset) {
        double r = s + 90.0;
        return r >= 180.0 ? r - 360.0 : r;
    }
    if (c == kCenterSunrise) {
        double r = s - 90.0;
        return r <= -180.0 ? r + 360.0 : r;
    }
    if (c == kCenterGreenwich) return 0.0;
    if (c == kCenterEuropeAfrica) return 14.0;
    if (c == kCenterAmericas) return -95.0;
    if (c == kCenterAsia) return 100.0;
    return timeZoneMeridian();
}

}  // namespace orbiscape
