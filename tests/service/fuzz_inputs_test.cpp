// Stored fuzz inputs of the feed parameter lookup, replayed in the normal suite.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzInputs, CloudFeedParametersHold) {
    orbiscape::test::replayStoredFuzzInputs("cloud_params", orbiscape::fuzz::checkCloudParameters);
}
