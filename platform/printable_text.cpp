/*
 * Copies text byte by byte, replacing control bytes and backslashes with escapes so that output
 * can neither steer a terminal nor break a log line.
 */
#include "platform/printable_text.h"

#include <cstdio>

namespace orbiscape {

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Casting to unsigned keeps bytes of 0x80 and above out of the control range, so UTF-8
        // passes through unchanged.
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                // An escape such as ESC is written as "\x1B", which is four characters plus the
                // terminating NUL.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

}  // namespace orbiscape
