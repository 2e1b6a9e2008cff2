/*
 * Formats printf-style messages into fixed stack buffers, where vsnprintf cuts longer text, and
 * writes each as one line; only the standard-error path trims trailing white space first.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstring>

namespace orbiscape {

void formatLogLine(char* buffer, int size, const char* format, va_list args) {
    std::vsnprintf(buffer, size, format, args);
    size_t n = std::strlen(buffer);
    // Trims so the line feed the callers add is the only one: "done\r\n  " becomes "done".
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
        buffer[--n] = '\0';
}

void stdoutLog(const char* format, ...) {
    char buffer[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fprintf(stdout, "%s\n", buffer);
    std::fflush(stdout);
}

void stderrLog(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    formatLogLine(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", buffer);
}

}  // namespace orbiscape
