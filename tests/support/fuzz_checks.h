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

// Each check parses one input and returns what did not hold ("" when all did).
// Memory errors and undefined behaviour are left to the sanitizers.
std::string checkCloudParameters(std::string_view input);
// `scratch` is a private folder the check may write the settings file into.
std::string checkSettingsFile(std::string_view input, const std::filesystem::path& scratch);
std::string checkMonitorLayout(std::string_view input);
std::string checkRenderValue(std::string_view input);
std::string checkAppcast(std::string_view input);
std::string checkImageHeader(std::string_view input);

// The targets by name (the folder names under tests/fuzz/corpus).
std::vector<std::string> targetNames();
// Runs the named target's check on one input; "" when it held.
std::string checkInput(const std::string& target, std::string_view input, const std::filesystem::path& scratch);

// The stored inputs of a target: its seed corpus and the crash inputs kept
// from fuzz runs (tests/fuzz/regressions/<target>).
std::vector<std::filesystem::path> storedInputs(const std::filesystem::path& sourceDir, const std::string& target);

// Body of a fuzz target's LLVMFuzzerTestOneInput: aborts with the problem
// on stderr when the check fails.
int runFuzzInput(const std::string& target, const std::uint8_t* data, std::size_t size);

}  // namespace orbiscape::fuzz
