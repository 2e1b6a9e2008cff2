/*
 * Each Log call checks the level first, so a hidden message is never formatted. It then passes one
 * formatted string to the installed sink, or to the standard-error sink when none is installed.
 * The threshold and the sink are process-wide atomics, and an unset threshold is read from the
 * environment at every check. The standard-error sink splits, trims and escapes the lines, and
 * writes each message in one call.
 */
#include "platform/os/log.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orbiscape {

namespace {

constexpr int kUnset = -1;

std::atomic<int> gThreshold{kUnset};  // kUnset: ask the environment
std::atomic<LogSink> gSink{nullptr};  // null: standard error

LogLevel thresholdFromEnvironment() {
    const char* v = std::getenv("ORBISCAPE_DEBUG");
    // Unset, empty or "0" gives Warning, and "1" gives Info. Any other text, "2" or "yes" alike,
    // gives Debug.
    if (!v || !*v || std::strcmp(v, "0") == 0) return LogLevel::Warning;
    return std::strcmp(v, "1") == 0 ? LogLevel::Info : LogLevel::Debug;
}

// JOURNAL_STREAM is "DEVICE:INODE" of the stream systemd connected; it is
// inherited by children, so it counts only while it is still our stderr.
bool stderrIsJournal() {
    const char* v = std::getenv("JOURNAL_STREAM");
    if (!v || !*v) return false;
    unsigned long long dev = 0, ino = 0;
    // For "8:1234", dev is 8 and ino is 1234. A match with descriptor 2 means our standard error
    // is still that stream.
    if (std::sscanf(v, "%llu:%llu", &dev, &ino) != 2) return false;
    struct stat st {};
    return fstat(2, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void appendLine(std::string& out, LogLevel level, std::string_view component, std::string_view line, bool journal) {
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    if (journal) out += "<" + std::to_string(static_cast<int>(level)) + ">";
    if (!component.empty()) {
        out += component;
        out += ": ";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab is kept, while other bytes below 0x20 and DEL become lowercase \xHH, so ESC (0x1b)
        // prints as "\x1b".
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '\n';
}

void dispatch(LogLevel level, std::string_view component, std::string_view message) {
    const LogSink sink = gSink.load(std::memory_order_acquire);
    (sink ? sink : stderrLogSink)(level, component, message);
}

std::string formatted(const char* format, va_list args) {
    char small[1024];
    va_list again;
    // The first vsnprintf consumes the va_list, so a copy is kept for the second attempt when the
    // text does not fit.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        // On an encoding error the format text itself is logged rather than nothing.
        return format;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<std::size_t>(n));
    }
    // For n = 1500 the string gets 1501 bytes, room for the terminator vsnprintf writes, and is
    // then cut back to 1500.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

void setLogThreshold(LogLevel threshold) { gThreshold = static_cast<int>(threshold); }

void clearLogThreshold() { gThreshold = kUnset; }

LogLevel logThreshold() {
    const int v = gThreshold.load(std::memory_order_relaxed);
    // While unset, a change to ORBISCAPE_DEBUG made at run time takes effect on the next check.
    return v == kUnset ? thresholdFromEnvironment() : static_cast<LogLevel>(v);
}

bool setLogSink(LogSink sink) {
    LogSink none = nullptr;
    // A null sink is refused, and the exchange succeeds only while no sink is set yet.
    return sink && gSink.compare_exchange_strong(none, sink, std::memory_order_acq_rel);
}

std::string formatLogLines(LogLevel level, std::string_view component, std::string_view message, bool journal) {
    std::string out;
    // A message of several lines is several log lines, each with its component.
    while (!message.empty() && isBlank(message.back())) message.remove_suffix(1);
    std::size_t start = 0;
    // Trailing blanks were cut first, so a final line feed adds no empty line, and the do-while
    // still writes one line for an empty message. For example, "a\n\nb" gives three lines, the
    // middle one only "component: ".
    do {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        appendLine(out, level, component, message.substr(start, end - start), journal);
        start = end + 1;
    } while (start < message.size());
    return out;
}

void stderrLogSink(LogLevel level, std::string_view component, std::string_view message) {
    const std::string text = formatLogLines(level, component, message, stderrIsJournal());
    // One write per message, so lines of two threads never interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void Log::vwrite(LogLevel level, const char* format, va_list args) const {
    if (!logShows(level)) return;
    dispatch(level, component_, formatted(format, args));
}

#define ORBISCAPE_LOG_AT(level)  \
    va_list args;                \
    va_start(args, format);      \
    vwrite(level, format, args); \
    va_end(args)

void Log::error(const char* format, ...) const { ORBISCAPE_LOG_AT(LogLevel::Error); }
void Log::warning(const char* format, ...) const { ORBISCAPE_LOG_AT(LogLevel::Warning); }
void Log::info(const char* format, ...) const { ORBISCAPE_LOG_AT(LogLevel::Info); }
void Log::debug(const char* format, ...) const { ORBISCAPE_LOG_AT(LogLevel::Debug); }
void Log::write(LogLevel level, const char* format, ...) const { ORBISCAPE_LOG_AT(level); }

#undef ORBISCAPE_LOG_AT

}  // namespace orbiscape
