#include "support/log_capture.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>

namespace orbiscape::test {

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& store() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

std::vector<std::string> capturedLogLines() {
    std::lock_guard<std::mutex> g(lock());
    return store();
}

void clearCapturedLog() {
    std::lock_guard<std::mutex> g(lock());
    store().clear();
}

LogCapture::LogCapture() { clearCapturedLog(); }

LogCapture::~LogCapture() { clearCapturedLog(); }

std::vector<std::string> LogCapture::lines() const { return capturedLogLines(); }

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

void captureLog(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    formatLogLine(buffer, sizeof buffer, format, args);
    va_end(args);
    std::lock_guard<std::mutex> g(lock());
    store().emplace_back(buffer);
}

}  // namespace orbiscape::test
