// libFuzzer entry for the cloud_params parser; the checks live in tests/support.
#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orbiscape::fuzz::runFuzzInput("cloud_params", orbiscape::fuzz::checkCloudParameters, data, size);
}
