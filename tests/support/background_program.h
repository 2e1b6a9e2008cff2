// A program started in the background for tests that act on it while it runs
// (close its window, move the pointer): its stderr is collected in a file that
// can be searched while it runs; it is killed if still running at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/temp_env.h"

namespace orbiscape::test {

class BackgroundProgram {
public:
    // Starts argv (no shell) with the current environment plus extraEnv
    // ("NAME=value"; "NAME=" with nothing after it removes NAME).
    BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return process_.pid() > 0; }
    // Everything written to stderr so far.
    std::string err() const;
    // Waits until stderr holds `text` `count` times; false if the program
    // ended or timeoutSeconds passed first.
    bool waitForText(const std::string& text, int count = 1, int timeoutSeconds = 60);
    // Waits for the program to end: its exit status (128 + signal when killed
    // by one), or nothing after timeoutSeconds.
    std::optional<int> waitExit(int timeoutSeconds = 30);
    bool running() { return process_.running(); }

private:
    TempDir dir_;  // first: it outlives the program writing into it
    BackgroundProcess process_;
};

// Occurrences of `text` in `haystack`.
int countOf(const std::string& haystack, const std::string& text);

}  // namespace orbiscape::test
