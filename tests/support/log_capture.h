// Captures the program's log for tests: the first LogCapture installs a sink
// that keeps every line (and echoes warnings and errors to standard error),
// so tests can check log texts, levels and their order.
#pragma once

#include <string>
#include <vector>

#include "platform/os/log.h"

namespace orbiscape::test {

struct LogEntry {
    LogLevel level;
    std::string component;
    std::string message;
    // "component: message", as the line reads on standard error.
    std::string line() const;
    bool operator==(const LogEntry&) const = default;
};

// Clears the captured lines for the lifetime of the object and lets every
// level through (the threshold goes back to the environment's when it ends).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    std::vector<LogEntry> entries() const;
    // Index of the first line equal to text at or after `from`, or -1.
    int find(const std::string& text, int from = 0) const;
    int count(const std::string& text) const;
};

// The captured lines, and emptying them, for tests that keep no LogCapture object.
std::vector<std::string> capturedLogLines();
void clearCapturedLog();

// While one lives, a GL error the debug check reports ("gl: GL error: ...")
// fails the running test at the call that raised it rather than scrolling past.
class FailOnGlErrors {
public:
    FailOnGlErrors();
    ~FailOnGlErrors();
    FailOnGlErrors(const FailOnGlErrors&) = delete;
    FailOnGlErrors& operator=(const FailOnGlErrors&) = delete;
};

}  // namespace orbiscape::test
