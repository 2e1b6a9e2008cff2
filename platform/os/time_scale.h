// A factor for the program's long waits (cloud retries, timer periods), read
// from ORBISCAPE_TIME_SCALE so that tests and debugging need not wait minutes.
#pragma once

#include <chrono>

namespace orbiscape {

// The factor: 1 unless ORBISCAPE_TIME_SCALE holds a number above 0 and at most 1.
double TimeScale();

// A duration multiplied by the factor, at least one microsecond.
std::chrono::microseconds Scaled(std::chrono::microseconds duration, double scale = TimeScale());

}  // namespace orbiscape
