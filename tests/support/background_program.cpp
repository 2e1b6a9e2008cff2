/*
 * Runs a program in the background with only its stderr kept in a file inside its own temporary
 * folder. Every question about the program re-reads that file: waitForText polls a count of the
 * text until it is reached or the program stops, and waitExit turns a time-out into an empty
 * optional.
 */
#include "support/background_program.h"

#include <chrono>

namespace orbiscape::test {

int countOf(const std::string& haystack, const std::string& text) {
    int n = 0;
    // Each search resumes after the whole previous match, so overlapping matches are not counted:
    // "aa" in "aaa" counts once.
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++n;
    return n;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
    : process_(argv, extraEnv, dir_.path() / "stderr", BackgroundProcess::Capture::StderrOnly) {}

std::string BackgroundProgram::err() const { return process_.output(); }

bool BackgroundProgram::waitForText(const std::string& text, int count, int timeoutSeconds) {
    waitUntil([&] { return countOf(err(), text) >= count || !running(); }, std::chrono::seconds(timeoutSeconds));
    return countOf(err(), text) >= count;
}

std::optional<int> BackgroundProgram::waitExit(int timeoutSeconds) {
    const int status = process_.wait(std::chrono::seconds(timeoutSeconds));
    if (status < 0) return std::nullopt;
    return status;
}

}  // namespace orbiscape::test
