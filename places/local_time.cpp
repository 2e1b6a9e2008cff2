/*
 * Turns a broken-down UTC time into the wall-clock time of an IANA zone through the date/tz
 * library, and holds the fixed list of world-clock cities. localTimeText builds a sys_seconds
 * instant from the tm fields, looks the zone up, converts and formats; any failure along the way
 * gives an empty string rather than an exception. worldClockPlaces builds its list once, on first
 * call.
 */
#include "places/local_time.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace orbiscape {

std::string localTimeText(const std::string& zone, const std::tm& utc) {
    if (zone.empty()) return {};
    using namespace std::chrono;
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1.
    const date::year_month_day day{date::year{utc.tm_year + 1900}, date::month{static_cast<unsigned>(utc.tm_mon + 1)},
                                   date::day{static_cast<unsigned>(utc.tm_mday)}};
    // A day such as the 31st of a 30-day month, or tm_mday 0, is refused here instead of rolling
    // into the next or previous month.
    if (!day.ok()) return {};
    const date::sys_seconds instant =
        date::sys_days{day} + hours{utc.tm_hour} + minutes{utc.tm_min} + seconds{utc.tm_sec};
    try {
        const date::time_zone* z = date::locate_zone(zone);
        // to_local applies the offset in force at that instant, daylight saving included.
        const auto local = z->to_local(instant);
        // Flooring drops the seconds rather than rounding them: 09:41:59 shows as 09:41.
        return date::format("%H:%M", floor<minutes>(local));
    } catch (const std::exception&) {
        // An unknown zone or a database that cannot be read: no time.
        return {};
    }
}

const std::vector<PlaceChoice>& worldClockPlaces() {
    // From the gazetteer, so that a marker of the same city sits on the same spot.
    static const std::vector<PlaceChoice> places = {
        {"Los Angeles, US-CA", 33.9900, -118.1800, "America/Los_Angeles"},
        {"Mexico City, MX", 19.4424, -99.1310, "America/Mexico_City"},
        {"New York, US-NY", 40.7500, -73.9800, "America/New_York"},
        {"Sao Paulo, BR", -23.5587, -46.6250, "America/Sao_Paulo"},
        {"London, GB", 51.5000, -0.1167, "Europe/London"},
        {"Lagos, NG", 6.4433, 3.3915, "Africa/Lagos"},
        {"Cairo, EG", 30.0500, 31.2500, "Africa/Cairo"},
        {"Moscow, RU", 55.7522, 37.6155, "Europe/Moscow"},
        {"Dubai, AE", 25.2300, 55.2800, "Asia/Dubai"},
        {"Mumbai, IN", 19.0170, 72.8570, "Asia/Kolkata"},
        {"Shanghai, CN", 31.2165, 121.4365, "Asia/Shanghai"},
        {"Tokyo, JP", 35.6850, 139.7514, "Asia/Tokyo"},
        {"Sydney, AU", -33.9200, 151.1852, "Australia/Sydney"},
    };
    // A function-local static, so the list is built once and every caller gets the same vector.
    return places;
}

}  // namespace orbiscape
