// Stored fuzz inputs of the time and --set values and of the image headers,
// replayed in the normal suite.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzInputs, RenderValuesHold) {
    orbiscape::test::replayStoredFuzzInputs("render_values", orbiscape::fuzz::checkRenderValue);
}

TEST(FuzzInputs, ImageHeadersHold) {
    orbiscape::test::replayStoredFuzzInputs("image_header", orbiscape::fuzz::checkImageHeader);
}
