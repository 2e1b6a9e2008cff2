// Moments in UTC for tests, from calendar fields (month 1..12).
#pragma once

#include <ctime>

namespace orbiscape::test {

// Every field filled in, the weekday and the day of the year too.
std::tm utcTime(int year, int month, int day, int hour, int minute, int second);
std::time_t utcStamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace orbiscape::test
