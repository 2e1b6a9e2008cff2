/*
 * Converts between UTC seconds plus seven-digit ticks and ISO 8601 text ending in Z. formatIsoUtc
 * writes the seconds and, when ticks are set, a fraction with trailing zeros trimmed; parseIsoUtc
 * accepts that same shape with one to seven fraction digits. parseIsoUtc builds the time through
 * utcFromCalendar and rejects a date whose fields timegm had to move.
 */
#include "platform/os/iso_time.h"

#include <cstdio>
#include <ctime>

namespace orbiscape {

namespace {

// Reads exactly count decimal digits starting at `at`; false when they run past the end or any is
// not 0-9, so no sign or space is accepted.
bool digits(const std::string& s, size_t at, size_t count, int& out) {
    if (at + count > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::string formatIsoUtc(UtcTime time) {
    const time_t t = static_cast<time_t>(time.seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out = text;
    if (time.ticks != 0) {
        // Seven digits, then trimmed: ticks 5000000 print as ".5000000" and end as ".5".
        std::snprintf(text, sizeof text, ".%07u", static_cast<unsigned>(time.ticks % 10000000));
        std::string fraction = text;
        while (fraction.back() == '0') fraction.pop_back();
        out += fraction;
    }
    return out + "Z";
}

std::optional<UtcTime> parseIsoUtc(const std::string& s) {
    int year, month, day, hour, minute, second;
    // Twenty characters is the shortest form, seconds then Z; the length check comes before s[4]
    // and the other indexes are read.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) ||
        s[16] != ':' || !digits(s, 17, 2, second) || s.back() != 'Z')
        return std::nullopt;
    uint32_t ticks = 0;
    // Whatever lies between the seconds and the final Z; empty for the twenty-character form.
    const std::string fraction = s.substr(19, s.size() - 20);
    if (!fraction.empty()) {
        if (fraction[0] != '.' || fraction.size() < 2 || fraction.size() > 8) return std::nullopt;
        int value;
        if (!digits(fraction, 1, fraction.size() - 1, value)) return std::nullopt;
        ticks = static_cast<uint32_t>(value);
        // Scales the digits up to seven places: ".25" reads 25 and is multiplied by ten five
        // times, giving 2500000 ticks.
        for (size_t n = fraction.size() - 1; n < 7; ++n) ticks *= 10;
    }
    std::tm tm{};
    const time_t t = utcFromCalendar(year, month, day, hour, minute, second, &tm);
    // timegm moves an impossible date (February 30th) to a real one.
    if (tm.tm_mday != day || tm.tm_mon != month - 1 || tm.tm_hour != hour || tm.tm_min != minute || tm.tm_sec != second)
        return std::nullopt;
    return UtcTime{static_cast<int64_t>(t), ticks};
}

std::time_t utcFromCalendar(int year, int month, int day, int hour, int minute, int second, std::tm* normalized) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads tm as UTC and rewrites it with the normalized fields, which the caller may take
    // through `normalized`.
    const std::time_t t = timegm(&tm);
    if (normalized) *normalized = tm;
    return t;
}

}  // namespace orbiscape
