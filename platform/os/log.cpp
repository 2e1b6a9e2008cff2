#include "platform/os/log.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orbiscape {

namespace {

bool debugRequestedByEnvironment() {
    const char* v = std::getenv("ORBISCAPE_DEBUG");
    return v && *v && std::strcmp(v, "0") != 0;
}

std::atomic<int>& verboseSetting() {
    static std::atomic<int> value{-1};  // -1: not set, ask the environment
    return value;
}

// JOURNAL_STREAM is "DEVICE:INODE" of the stream systemd connected; it is
// inherited by children, so it counts only while it is still our stderr.
bool stderrIsJournal() {
    const char* v = std::getenv("JOURNAL_STREAM");
    if (!v || !*v) return false;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(v, "%llu:%llu", &dev, &ino) != 2) return false;
    struct stat st {};
    return fstat(2, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

size_t markLength(const char* text) { return text[0] == '\001' && text[1] >= '0' && text[1] <= '7' ? 2 : 0; }

}  // namespace

LogLevel logLevelOf(const char* text) {
    if (!markLength(text)) return LogLevel::Debug;
    return text[1] <= '3' ? LogLevel::Error : text[1] <= '6' ? LogLevel::Warning : LogLevel::Debug;
}

void setVerboseLog(bool verbose) { verboseSetting() = verbose ? 1 : 0; }

bool verboseLog() {
    const int v = verboseSetting();
    return v < 0 ? debugRequestedByEnvironment() : v != 0;
}

// Cuts a leading level mark and trailing white space, in place.
static void cutLine(char* buffer) {
    size_t n = std::strlen(buffer);
    if (const size_t mark = markLength(buffer)) {
        std::memmove(buffer, buffer + mark, n - mark + 1);
        n -= mark;
    }
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
        buffer[--n] = '\0';
}

void formatLogLine(char* buffer, int size, const char* format, va_list args) {
    std::vsnprintf(buffer, size, format, args);
    cutLine(buffer);
}

void stdoutLog(const char* format, ...) {
    char buffer[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fprintf(stdout, "%s\n", buffer + markLength(buffer));
    std::fflush(stdout);
}

void stderrLog(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const LogLevel level = logLevelOf(buffer);
    if (level == LogLevel::Debug && !verboseLog()) return;
    cutLine(buffer);
    if (stderrIsJournal())
        std::fprintf(stderr, "<%d>%s\n", static_cast<int>(level), buffer);
    else
        std::fprintf(stderr, "%s\n", buffer);
}

}  // namespace orbiscape
