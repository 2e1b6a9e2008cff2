// Moments as the settings and state files write them: ISO 8601 in UTC,
// "2026-12-16T15:00:00Z", with a fraction of a second when there is one.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace orbiscape {

struct UtcTime {
    int64_t seconds = 0;  // since 1970-01-01 UTC
    uint32_t ticks = 0;   // 100 ns steps into that second, 0..9999999
    bool operator==(const UtcTime&) const = default;
};

std::string formatIsoUtc(UtcTime time);
// "YYYY-MM-DDTHH:MM:SS" with up to seven digits of fraction and a final 'Z';
// nothing for anything else or a date that does not exist.
std::optional<UtcTime> parseIsoUtc(const std::string& text);

// The moment of calendar fields in UTC (month 1..12). `normalized`, when
// given, gets the fields as that moment has them: an impossible date (February
// 30th) comes back as the real one it stands for.
std::time_t utcFromCalendar(int year, int month, int day, int hour, int minute, int second,
                            std::tm* normalized = nullptr);

}  // namespace orbiscape
