// Center: what a picture centres on, and the numbers that stand for it in
// the stored settings and on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orbiscape {

// What the picture centres on: a fixed longitude, or a meridian that follows
// the Sun, the time zone or a region.
enum class Centering : std::uint8_t {
    Longitude,     // the longitude beside it
    TimeZone,      // meridian of the standard time zone
    Noon,          // longitude under the Sun
    Midnight,      // opposite the Sun
    Sunset,        // 90 degrees east of the Sun
    Sunrise,       // 90 degrees west of the Sun
    Greenwich,     // 0
    EuropeAfrica,  // 14 east
    Americas,      // 95 west
    Asia,          // 100 east
};

struct Center {
    Centering on = Centering::Noon;
    double longitude = 0.0;  // degrees east, -180..180; 0 unless `on` is Longitude

    static constexpr Center at(double degrees) { return {Centering::Longitude, degrees}; }
    bool operator==(const Center&) const = default;
};

// The numbers that stand for each centring in the stored settings (CenterOn)
// and in `render --set center=`; any other value there is a longitude.
inline constexpr int kCenterTimeZone = 1000;
inline constexpr int kCenterNoon = 1001;
inline constexpr int kCenterMidnight = 1002;
inline constexpr int kCenterSunset = 1003;
inline constexpr int kCenterSunrise = 1004;
inline constexpr int kCenterGreenwich = 1005;
inline constexpr int kCenterEuropeAfrica = 1006;
inline constexpr int kCenterAmericas = 1007;
inline constexpr int kCenterAsia = 1008;
// The home place of the settings; their mapping turns it into the centre and
// the latitude the globe faces (without a home: the time-zone meridian).
inline constexpr int kCenterHome = 1009;

// The centring a stored number stands for: a longitude -180..180 as itself, a
// code as its centring (home, which only the settings can resolve, as the time
// zone); nothing for any other number.
std::optional<Center> centerFromCode(double value);

// "noon", "time zone", ... or the longitude in degrees ("-95.000000"), for messages.
std::string centerText(const Center& center);

}  // namespace orbiscape
