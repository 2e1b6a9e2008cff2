// libFuzzer entry for the render_values parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("render_values", orbiscape::fuzz::checkRenderValue, data, size);
}
