// libFuzzer entry for the settings_file parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("settings_file", orbiscape::fuzz::checkSettingsFile, data, size);
}
