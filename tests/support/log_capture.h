// Captures what a component writes through a LogFn, one entry per call with
// trailing white space cut, so tests can check log texts and their order.
#pragma once

#include <string>
#include <vector>

#include "platform/os/log.h"

namespace orbiscape::test {

// Clears the captured lines for the lifetime of the object; captureLog appends.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    // Index of the first line equal to text at or after `from`, or -1.
    int find(const std::string& text, int from = 0) const;
    int count(const std::string& text) const;
};

// The captured lines, and emptying them, for tests that keep no LogCapture object.
std::vector<std::string> capturedLogLines();
void clearCapturedLog();

// A LogFn writing into the active LogCapture (thread-safe).
void captureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orbiscape::test
