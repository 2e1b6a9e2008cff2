/*
 * Turns the numbers stored for a centre into a Center, and turns a Center into text for messages.
 * Both directions go through one table that pairs each centring with its code and its name.
 */
#include "renderer/center.h"

#include <cstdio>

namespace orbiscape {

namespace {

struct CenteringName {
    Centering on;
    int code;
    const char* text;
};

constexpr CenteringName kCenterings[] = {
    {Centering::TimeZone, kCenterTimeZone, "time zone"},
    {Centering::Noon, kCenterNoon, "noon"},
    {Centering::Midnight, kCenterMidnight, "midnight"},
    {Centering::Sunset, kCenterSunset, "sunset"},
    {Centering::Sunrise, kCenterSunrise, "sunrise"},
    {Centering::Greenwich, kCenterGreenwich, "Greenwich"},
    {Centering::EuropeAfrica, kCenterEuropeAfrica, "Europe and Africa"},
    {Centering::Americas, kCenterAmericas, "the Americas"},
    {Centering::Asia, kCenterAsia, "Asia"},
};

}  // namespace

std::optional<Center> centerFromCode(double value) {
    // This range is tested first, so a longitude from -180 to 180 inclusive never meets the codes
    // 1000 and above. For example, 1003 gives Sunset and 500 gives nothing.
    if (value >= -180.0 && value <= 180.0) return Center::at(value);
    if (value == kCenterHome) return Center{Centering::TimeZone};
    for (const auto& c : kCenterings)
        if (value == c.code) return Center{c.on};
    return std::nullopt;
}

std::string centerText(const Center& center) {
    for (const auto& c : kCenterings)
        if (center.on == c.on) return c.text;
    // Longitude has no table entry, so it falls through to here; 32 bytes are ample for
    // "-180.000000".
    char text[32];
    std::snprintf(text, sizeof text, "%f", center.longitude);
    return text;
}

}  // namespace orbiscape
