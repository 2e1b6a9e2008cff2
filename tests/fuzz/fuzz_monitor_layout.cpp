// libFuzzer entry for the monitor_layout parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("monitor_layout", orbiscape::fuzz::checkMonitorLayout, data, size);
}
