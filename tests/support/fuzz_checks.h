// What must hold for any input to each parser of outside input. The fuzz
// targets under tests/fuzz and the regression tests of the normal suite feed
// inputs through the same checks, so a stored crash input replays exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orbiscape::fuzz {

// A check parses one input and returns what did not hold ("" when all did);
// `scratch` is a private folder it may write files into. Memory errors and
// undefined behaviour are left to the sanitizers. Each layer's checks live in
// fuzz_checks_<layer>.cpp, so that a test program links only the parsers it
// replays.
using Check = std::string (*)(std::string_view input, const std::filesystem::path& scratch);

std::string checkCloudParameters(std::string_view input, const std::filesystem::path& scratch);
std::string checkSettingsFile(std::string_view input, const std::filesystem::path& scratch);
std::string checkMonitorLayout(std::string_view input, const std::filesystem::path& scratch);
std::string checkRenderValue(std::string_view input, const std::filesystem::path& scratch);
std::string checkAppcast(std::string_view input, const std::filesystem::path& scratch);
std::string checkImageHeader(std::string_view input, const std::filesystem::path& scratch);

// The stored inputs of a target: its seed corpus and the crash inputs kept
// from fuzz runs (tests/fuzz/regressions/<target>).
std::vector<std::filesystem::path> storedInputs(const std::filesystem::path& sourceDir, const std::string& target);

// Body of a fuzz target's LLVMFuzzerTestOneInput: aborts with the problem
// on stderr when the check fails.
int runFuzzInput(const std::string& target, Check check, const std::uint8_t* data, std::size_t size);

}  // namespace orbiscape::fuzz
