/*
 * Reads, edits and writes INI-style key files while keeping every line it does not understand.
 * parseKeyFile() splits the text into groups, starting with an unnamed group for lines before the
 * first header. Each line is either a key/value pair or raw text such as a blank line, a comment
 * or an unreadable line, and raw text is written back verbatim by formatKeyFile(). value(), set()
 * and remove() match group and key names with ASCII case folding. escape() and unescape() make
 * stored values survive the trimming the parser applies.
 */
#include "platform/store/keyfile.h"

#include <algorithm>

#include "platform/store/line_text.h"

namespace orbiscape {

namespace {

using line_text::hasControl;
using line_text::hexDigit;
using line_text::trim;

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // Only ASCII letters are folded, so "ORBISCAPE" matches "Orbiscape". Bytes of 0x80
               // and above must match exactly.
               auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
               return lower(x) == lower(y);
           });
}

// Escapes as desktop files do (\s for a space at either end, \n, \t, \r, \\),
// with \xHH for other control characters.
std::string escape(const std::string& value) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Spaces at either end would be trimmed away by the parser. So " a " is written as
        // "\sa\s", while inner spaces stay as they are.
        case ' ': out += (i == 0 || i + 1 == value.size()) ? "\\s" : " "; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// False for an escape that the writer never makes.
bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 's': out += ' '; break;
        case 'x': {
            // Two hex digits must follow. For "\x1" (size 3, i at 1), 3 >= 3 fails, while "\x1b"
            // passes.
            if (i + 2 >= text.size()) return false;
            const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        // Unknown escapes such as "\q" and a trailing lone backslash make the whole value
        // unreadable.
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool isValidKeyName(const std::string& name) {
    if (name.empty() || hasControl(name) || name != trim(name)) return false;
    // A name with '=', '[' or ']', or one starting with '#' or ';', would come back as a comment,
    // a header or a split key. Rejecting such names keeps set() and parseKeyFile() in agreement.
    if (name.find_first_of("=[]") != std::string::npos) return false;
    return name[0] != '#' && name[0] != ';';
}

const std::string* KeyFile::value(const std::string& group, const std::string& key) const {
    const std::string* found = nullptr;
    for (const auto& g : groups)
        if (!g.name.empty() && sameName(g.name, group))
            for (const auto& line : g.lines)
                if (!line.key.empty() && sameName(line.key, key)) found = &line.value;  // the last one counts
    return found;
}

bool KeyFile::set(const std::string& group, const std::string& key, const std::string& value) {
    // A bad group or key name changes nothing. The value itself may be any text, because
    // formatKeyFile() escapes it.
    if (!isValidKeyName(group) || !isValidKeyName(key)) return false;
    Group* target = nullptr;
    for (auto& g : groups)
        if (!g.name.empty() && sameName(g.name, group)) {
            target = &g;
            for (auto& line : g.lines)
                if (!line.key.empty() && sameName(line.key, key)) {
                    line.value = value;
                    return true;
                }
        }
    // target ends up as the last group with the name, and a new group is appended at the end of
    // the file when there is none.
    if (!target) target = &groups.emplace_back(Group{group, {}});
    // After the group's last value, so that the blank line before the next
    // group stays where it is.
    auto at = target->lines.end();
    while (at != target->lines.begin() && std::prev(at)->key.empty() && trim(std::prev(at)->raw).empty()) --at;
    // In lines [a=1, blank, blank] the walk back stops at index 1, giving [a=1, key, blank,
    // blank]. A comment line also stops the walk.
    target->lines.insert(at, Line{key, value, {}});
    return true;
}

bool KeyFile::remove(const std::string& group, const std::string& key) {
    bool removed = false;
    for (auto& g : groups)
        if (!g.name.empty() && sameName(g.name, group))
            removed |=
                std::erase_if(g.lines, [&](const Line& l) { return !l.key.empty() && sameName(l.key, key); }) > 0;
    return removed;
}

KeyFile parseKeyFile(const std::string& text, std::string* problem) {
    KeyFile file;
    // The unnamed first group collects lines that come before any header.
    file.groups.push_back({});
    std::string first;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Text that ends in '\n' adds no empty last line, because pos then equals the size. A last
        // line without '\n' is still read.
        pos = end + 1;
        ++lineNo;
        // The trailing '\r' of a CRLF line is dropped, so formatKeyFile() writes LF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        KeyFile::Group& group = file.groups.back();
        if (t.empty() || t[0] == '#' || t[0] == ';') {
            group.lines.push_back({{}, {}, line});
            continue;
        }
        if (t[0] == '[') {
            // "[" fails because its last character is not ']'. "[]" fails because the name is
            // empty.
            if (t.back() == ']' && isValidKeyName(t.substr(1, t.size() - 2))) {
                file.groups.push_back({t.substr(1, t.size() - 2), {}});
                continue;
            }
            // The values under a group that cannot be read belong to none.
            if (first.empty()) first = "line " + std::to_string(lineNo) + " cannot be read";
            // A new unnamed group keeps the bad header as raw text. Every following key line, up
            // to the next valid header, fails the name check below and is kept raw too.
            file.groups.push_back({{}, {{{}, {}, line}}});
            continue;
        }
        const size_t eq = t.find('=');
        std::string value;
        // A key line in the leading unnamed group counts as unreadable. The key and value are
        // trimmed, so spacing around '=' is lost when the file is written back.
        if (eq != std::string::npos && !group.name.empty() && isValidKeyName(trim(t.substr(0, eq))) &&
            unescape(trim(t.substr(eq + 1)), value)) {
            group.lines.push_back({trim(t.substr(0, eq)), value, {}});
            continue;
        }
        if (first.empty()) first = "line " + std::to_string(lineNo) + " cannot be read";
        group.lines.push_back({{}, {}, line});
    }
    // Only the first unreadable line is reported, and an empty problem means the whole text
    // parsed.
    if (problem) *problem = first;
    return file;
}

std::string formatKeyFile(const KeyFile& file) {
    std::string out;
    for (const auto& g : file.groups) {
        if (!g.name.empty()) out += "[" + g.name + "]\n";
        for (const auto& line : g.lines)
            out += line.key.empty() ? line.raw + "\n" : line.key + "=" + escape(line.value) + "\n";
    }
    return out;
}

}  // namespace orbiscape
