// Stored fuzz inputs of the monitor layout string and the appcast, replayed in
// the normal suite.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzInputs, MonitorLayoutsHold) {
    orbiscape::test::replayStoredFuzzInputs("monitor_layout", orbiscape::fuzz::checkMonitorLayout);
}

TEST(FuzzInputs, AppcastsHold) { orbiscape::test::replayStoredFuzzInputs("appcast", orbiscape::fuzz::checkAppcast); }
