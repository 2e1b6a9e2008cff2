// The program's one log. Each source file names its component once
// (`constexpr Log kLog{"compose"};`) and writes leveled, printf-checked lines
// through it: kLog.info("Composed %d monitors", n). Every line reads
// "component: message"; a message never carries a level or control bytes.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace orbiscape {

// The syslog priorities, which the journal reads from "<N>".
enum class LogLevel {
    Error = 3,    // something the user asked for did not happen
    Warning = 4,  // it happened, but not as asked, or something was lost
    Info = 6,     // what a user follows with -v: what was done, for what, how big, how long
    Debug = 7,    // tracing with -vv: GL set-up, shader compiles, each step
};

// Shown by default: warnings and errors. -v adds Info, -vv Debug, as do
// ORBISCAPE_DEBUG=1 and ORBISCAPE_DEBUG=2 (empty or "0": the default).
void setLogThreshold(LogLevel threshold);
// Back to what the environment asks for.
void clearLogThreshold();
LogLevel logThreshold();
inline bool logShows(LogLevel level) { return static_cast<int>(level) <= static_cast<int>(logThreshold()); }

// Where shown lines go: one call per message (which may hold line feeds).
using LogSink = void (*)(LogLevel level, std::string_view component, std::string_view message);

// Replaces the standard-error sink, once, at start before any worker runs;
// a second call is refused (false), so no running thread sees the sink change.
bool setLogSink(LogSink sink);

// The default sink: each line of the message as "component: line" on
// standard error, trailing white space cut, control bytes written as \xHH.
// Under systemd (JOURNAL_STREAM names our standard error) each line starts
// with its priority as "<N>" for the journal.
void stderrLogSink(LogLevel level, std::string_view component, std::string_view message);

// The text stderrLogSink writes for one message (lines ending in '\n').
std::string formatLogLines(LogLevel level, std::string_view component, std::string_view message, bool journal);

// One component's writer; cheap to copy, usually a constant of its file.
class Log {
public:
    constexpr explicit Log(const char* component) : component_(component) {}
    const char* component() const { return component_; }

    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // A message at a level chosen at run time.
    void write(LogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    void vwrite(LogLevel level, const char* format, va_list args) const;
    const char* component_;
};

}  // namespace orbiscape
