// libFuzzer entry for the appcast parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("appcast", orbiscape::fuzz::checkAppcast, data, size);
}
