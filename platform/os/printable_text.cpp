/*
 * PrintableText escapes the text byte by byte. ShortText first cuts an over-long text, then
 * escapes the kept part and appends the original length.
 */
#include "platform/os/printable_text.h"

#include <cstdio>
#include <string>

namespace orbiscape {

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                char hex[5];
                // The hex is uppercase, so byte 0x1B becomes "\x1B", and five bytes hold its four
                // characters plus the terminator.
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string ShortText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return PrintableText(text);
    // Not inside a UTF-8 sequence: back to the start of the character.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return PrintableText(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace orbiscape
