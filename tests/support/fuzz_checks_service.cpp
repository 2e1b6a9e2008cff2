// The check of the cloud feed's parameter lookup.
#include "support/fuzz_checks.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/printable_text.h"
#include "service/cloud_feed.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

namespace {

// The C library's reading of a decimal number, held at the 32-bit limits.
std::int32_t referenceTextToLong(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // The strtoll result is clamped to the int32 range, so "99999999999" must read as 2147483647
    // and text that does not start with a number reads as 0.
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string checkParameter(const std::string& text, const std::string& key) {
    const auto value = FindParameter(text, key);
    // Present when a line begins with the key and "=".
    bool present = false;
    // Finds every occurrence of key= and counts one only at the start of the text or right after
    // CR or LF; each search restarts one byte past the last hit so overlapping occurrences are
    // seen.
    for (std::size_t at = text.find(key + "="); at != std::string::npos && !present; at = text.find(key + "=", at + 1))
        present = at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n';
    // FindParameter must agree with this scan both ways: finding a key the scan does not see
    // fails, and so does missing one it sees.
    if (value.has_value() != present) return key + ": found " + (value ? "although" : "but") + " the text lacks it";
    if (!value) return "";
    if (value->find_first_of("\r\n") != std::string::npos) return key + ": the value runs past its line";
    if (!value->empty() &&
        (value->front() == ' ' || value->front() == '\t' || value->back() == ' ' || value->back() == '\t'))
        return key + ": the value keeps surrounding blanks";
    // The value must appear verbatim in the text.
    if (text.find(*value) == std::string::npos) return key + ": the value is not part of the text";
    if (TextToLong(*value) != referenceTextToLong(*value)) return key + ": TextToLong differs from strtol on the value";
    // After PrintableText no byte below 0x20 and no DEL may remain.
    for (const char c : PrintableText(*value))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return key + ": a control byte survives escaping";
    return "";
}

}  // namespace

std::string checkCloudParameters(std::string_view input, const fs::path&) {
    const std::string text(input);
    // The whole input, not only a value, is read by TextToLong, so any byte sequence is compared
    // with strtoll.
    if (TextToLong(text) != referenceTextToLong(text)) return "TextToLong differs from strtol";
    for (const char* key : {"cloudimage", "cloudpollinterval"})
        if (auto problem = checkParameter(text, key); !problem.empty()) return problem;
    // What is stored of the interval is within the setting's range, or nothing.
    if (const auto interval = FindParameter(text, "cloudpollinterval")) {
        const auto seconds = CloudPollSeconds(*interval);
        if (seconds && (*seconds < kMinCloudPollSeconds || *seconds > kMaxCloudPollSeconds))
            return "a poll interval outside its range";
        // An interval must give seconds exactly when its text reads as a positive number: "0" or
        // "abc" must give none.
        if (seconds.has_value() != (TextToLong(*interval) > 0)) return "a poll interval of no seconds kept";
    }
    return "";
}

}  // namespace orbiscape::fuzz
