#include "utc_time.h"

namespace orbiscape::test {

std::time_t utcStamp(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::tm utcTime(int year, int month, int day, int hour, int minute, int second) {
    const std::time_t stamp = utcStamp(year, month, day, hour, minute, second);
    std::tm t{};
    gmtime_r(&stamp, &t);
    return t;
}

}  // namespace orbiscape::test
