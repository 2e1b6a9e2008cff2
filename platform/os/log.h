// Log functions: components take a printf-style function at construction and
// keep it. A message is progress (debug level) unless its format starts with
// a level mark, as kernel messages do: log(LOG_MARK_WARNING "Could not ...").
#pragma once

#include <cstdarg>

namespace orbiscape {

using LogFn = void (*)(const char* format, ...);

// Level marks: SOH and a syslog priority digit, cut before the text is shown.
#define LOG_MARK_ERROR "\0013"
#define LOG_MARK_WARNING "\0014"

enum class LogLevel { Error = 3, Warning = 4, Debug = 7 };

// The level a formatted message carries (Debug without a mark).
LogLevel logLevelOf(const char* text);

// Progress lines are shown when asked for: -v/--verbose or ORBISCAPE_DEBUG=1
// (any value but empty or "0"). Warnings and errors are always shown.
void setVerboseLog(bool verbose);
bool verboseLog();

// The renderer's default: formats into a 1000-byte buffer, writes it and a line
// feed to standard output.
void stdoutLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The programs' log (the "debugger output"): formats, cuts trailing white space
// and writes one line to standard error, progress only when verbose. Under
// systemd (JOURNAL_STREAM names our standard error) each line carries its
// priority as "<N>" for the journal.
void stderrLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like vsnprintf, cuts a leading level mark and trailing white space
// (shared by the log functions and by tests that capture log lines).
void formatLogLine(char* buffer, int size, const char* format, va_list args);

}  // namespace orbiscape
