/*
 * Thin wrappers that turn calendar fields into a UTC time_t, or a filled std::tm, by passing them
 * to utcFromCalendar.
 */
#include "utc_time.h"

#include "platform/os/iso_time.h"

namespace orbiscape::test {

std::time_t utcStamp(int year, int month, int day, int hour, int minute, int second) {
    return utcFromCalendar(year, month, day, hour, minute, second);
}

std::tm utcTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    utcFromCalendar(year, month, day, hour, minute, second, &t);
    return t;
}

}  // namespace orbiscape::test
