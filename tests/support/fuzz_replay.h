// Replays a fuzz target's stored inputs (seed corpus and kept crash inputs)
// through its checks inside a GoogleTest of the normal suite.
#pragma once

#include <string>

#include "support/fuzz_checks.h"

namespace orbiscape::test {

// One failure per input whose check does not hold; fails too when the
// target has no stored inputs.
void replayStoredFuzzInputs(const std::string& target, fuzz::Check check);

}  // namespace orbiscape::test
