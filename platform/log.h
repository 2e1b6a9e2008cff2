// Log functions: components take a printf-style function at construction and
// keep it; there are no levels.
#pragma once

#include <cstdarg>

namespace orbiscape {

using LogFn = void (*)(const char* format, ...);

// The renderer's default: formats into a 1000-byte buffer, writes it and a line
// feed to standard output.
void stdoutLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The programs' log (the "debugger output"): formats, cuts trailing white space
// and writes one line to standard error.
void stderrLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like vsnprintf and cuts trailing white space (shared by the log
// functions and by tests that capture log lines).
void formatLogLine(char* buffer, int size, const char* format, va_list args);

}  // namespace orbiscape
