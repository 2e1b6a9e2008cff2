/*
 * Reads a shrink factor for long waits from ORBISCAPE_TIME_SCALE and applies it to durations. Any
 * bad or missing value gives 1, so waits are never lengthened.
 */
#include "platform/os/time_scale.h"

#include <cmath>
#include <cstdlib>

namespace orbiscape {

double TimeScale() {
    const char* text = std::getenv("ORBISCAPE_TIME_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The whole text must parse. "0.5x" gives 1 and "0.1" gives 0.1. NaN, infinity, 0, negative
    // values and anything above 1 all fall back to 1.
    if (*end != '\0' || !std::isfinite(value) || value <= 0.0 || value > 1.0) return 1.0;
    return value;
}

std::chrono::microseconds Scaled(std::chrono::microseconds duration, double scale) {
    auto us = static_cast<std::chrono::microseconds::rep>(std::llround(double(duration.count()) * scale));
    // With a factor of 0.001, 30 s (30000000 µs) becomes 30000 µs. 400 µs rounds to 0 and is
    // raised to 1, so the wait never becomes zero.
    return std::chrono::microseconds(us < 1 ? 1 : us);
}

}  // namespace orbiscape
