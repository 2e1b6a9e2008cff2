// Stored fuzz inputs of the settings file, replayed in the normal suite.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzInputs, SettingsFilesHold) {
    orbiscape::test::replayStoredFuzzInputs("settings_file", orbiscape::fuzz::checkSettingsFile);
}
