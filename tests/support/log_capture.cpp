/*
 * Keeps every log record in one process-wide list behind a mutex, fed by a sink installed once by
 * the first LogCapture or FailOnGlErrors and never removed. LogCapture lets every level through
 * and empties the list when it starts and ends; its queries work on copies. FailOnGlErrors raises
 * a counter, and while it is above zero the sink reports each matching GL error as a failure of
 * the running test.
 */
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace orbiscape::test {

namespace {
// Function-local statics are built on first call, so the sink never depends on static
// initialisation order.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::vector<LogEntry>& store() {
    static std::vector<LogEntry> entries;
    return entries;
}

// Trims trailing newlines, carriage returns, spaces and tabs only; leading whitespace stays.
std::string cut(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::atomic<int> gFailOnGlErrors{0};

void captureSink(LogLevel level, std::string_view component, std::string_view message) {
    // ADD_FAILURE marks the test failed but lets it continue, and the record is still stored
    // below.
    if (gFailOnGlErrors > 0 && level == LogLevel::Error && component == "gl" && message.rfind("GL error: ", 0) == 0)
        ADD_FAILURE() << message;
    {
        std::lock_guard<std::mutex> g(lock());
        store().push_back({level, std::string(component), cut(message)});
    }
    if (level <= LogLevel::Warning) stderrLogSink(level, component, message);
}

void installSink() {
    static std::once_flag once;
    std::call_once(once, [] { setLogSink(captureSink); });
}
}  // namespace

std::string LogEntry::line() const { return component.empty() ? message : component + ": " + message; }

std::vector<std::string> capturedLogLines() {
    std::lock_guard<std::mutex> g(lock());
    std::vector<std::string> lines;
    for (const auto& e : store()) lines.push_back(e.line());
    return lines;
}

void clearCapturedLog() {
    std::lock_guard<std::mutex> g(lock());
    store().clear();
}

LogCapture::LogCapture() {
    installSink();
    setLogThreshold(LogLevel::Debug);
    clearCapturedLog();
}

LogCapture::~LogCapture() {
    clearLogThreshold();
    clearCapturedLog();
}

std::vector<std::string> LogCapture::lines() const { return capturedLogLines(); }

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard<std::mutex> g(lock());
    return store();
}

// A negative `from` starts at the first line; only whole lines match.
int LogCapture::find(const std::string& text, int from) const {
    auto all = lines();
    for (int i = std::max(from, 0); i < int(all.size()); ++i)
        if (all[i] == text) return i;
    return -1;
}

int LogCapture::count(const std::string& text) const {
    auto all = lines();
    return int(std::count(all.begin(), all.end(), text));
}

FailOnGlErrors::FailOnGlErrors() {
    installSink();
    ++gFailOnGlErrors;
}

FailOnGlErrors::~FailOnGlErrors() { --gFailOnGlErrors; }

}  // namespace orbiscape::test
