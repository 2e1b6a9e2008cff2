/*
 * Runs every stored input of a fuzz target through its check inside a GoogleTest, each in a fresh
 * scratch folder, with a non-fatal failure per input tagged by its file name.
 */
#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace orbiscape::test {

void replayStoredFuzzInputs(const std::string& target, fuzz::Check check) {
    const auto files = fuzz::storedInputs(ORBISCAPE_SOURCE_DIR, target);
    ASSERT_FALSE(files.empty()) << "no stored inputs for fuzz target " << target;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        TempDir scratch;
        EXPECT_EQ(check(readFile(file), scratch.path()), "");
    }
}

}  // namespace orbiscape::test
