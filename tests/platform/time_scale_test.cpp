// The wait factor from ORBISCAPE_TIME_SCALE.
#include <gtest/gtest.h>

#include "platform/os/time_scale.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

// Only values in (0, 1] are taken. Unset, empty, trailing text ("0.5x"), zero, negative, above
// one, nan and inf all fall back to 1.0.
TEST(TimeScale, AcceptsOnlyFactorsAboveZeroUpToOne) {
    const std::pair<std::optional<std::string>, double> cases[] = {
        {std::nullopt, 1.0}, {"", 1.0},   {"0.001", 0.001}, {"1", 1.0},   {"0.5x", 1.0},
        {"0", 1.0},          {"-1", 1.0}, {"2", 1.0},       {"nan", 1.0}, {"inf", 1.0},
    };
    for (const auto& [text, expected] : cases) {
        test::ScopedEnv env("ORBISCAPE_TIME_SCALE", text);
        EXPECT_DOUBLE_EQ(TimeScale(), expected) << text.value_or("(unset)");
    }
}

// 100 ms × 0.001 = 100 µs, and 3600 s × 0.5 = 1800 s = 1,800,000,000 µs. 3 µs × 0.0001 = 0.0003 µs
// is raised to the 1 µs floor.
TEST(TimeScale, ScalesDurationsToAtLeastAMicrosecond) {
    using namespace std::chrono;
    EXPECT_EQ(Scaled(milliseconds(100), 0.001), microseconds(100));
    EXPECT_EQ(Scaled(seconds(3600), 0.5), microseconds(1800000000));
    EXPECT_EQ(Scaled(microseconds(3), 0.0001), microseconds(1));
}

}  // namespace
}  // namespace orbiscape
