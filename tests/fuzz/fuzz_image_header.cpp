// libFuzzer entry for the image_header parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("image_header", orbiscape::fuzz::checkImageHeader, data, size);
}
