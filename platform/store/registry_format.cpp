/*
 * Turns the text of the earlier versions' settings store into RegistryData: a header line, then
 * bracketed key paths, each followed by `name=type:value` lines. parseRegistry walks the text line
 * by line and tracks the key the following values belong to. parseValue and parseQuoted decode
 * each value. Names are matched through foldCase while parsing and through sameRegistryName
 * afterwards, and both fold only ASCII letters, so the two ways of matching agree.
 */
#include "platform/store/registry_format.h"

#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/os/whole_number.h"
#include "platform/store/line_text.h"

namespace orbiscape {

namespace {

using line_text::hasControl;
using line_text::hexDigit;
using line_text::trim;

// Only an exact match of the first line counts as this format; any other version after the prefix
// is accepted but reported.
const char kHeader[] = "# Orbiscape settings store, version 1";
const char kHeaderPrefix[] = "# Orbiscape settings store, version ";
}  // namespace

// Only ASCII letters are folded; other bytes, including UTF-8 sequences, must match exactly, so
// "Ä" and "ä" stay different names.
bool sameRegistryName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

namespace {

// Folds the same way as sameRegistryName, so that names equal there get the same index key in
// parseRegistry.
std::string foldCase(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// Reads a quoted string that makes up the whole of s.
std::optional<std::string> parseQuoted(const std::string& s) {
    // Both quotes must be the first and last characters; an unescaped quote inside, or an unknown
    // escape, rejects the whole string.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The escaped character must lie before the closing quote, so a backslash that escapes the
        // final quote is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        char e = s[++i];
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Two hex digits must also fit before the closing quote: in `"\x41"` (six characters),
            // 'x' is at index 2, 2+3 < 6 holds, and the value is 4*16+1 = 65.
            if (i + 3 >= s.size()) return std::nullopt;
            int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<RegistryValue> parseValue(const std::string& text) {
    if (text.rfind("dword:", 0) == 0) {
        // Written signed, so that -1 reads as -1; any 32-bit pattern is accepted.
        auto v = parseWholeNumber<int64_t>(text.substr(6));
        // The range runs from INT32_MIN to UINT32_MAX, so both signed and unsigned spellings of a
        // 32-bit pattern fit.
        if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        // The cast keeps the two's-complement pattern: "dword:-1" gives 0xFFFFFFFF, the same value
        // as "dword:4294967295".
        return RegistryValue::dword(static_cast<uint32_t>(*v));
    }
    if (text.rfind("qword:", 0) == 0) {
        auto v = parseWholeNumber<uint64_t>(text.substr(6));
        if (!v) return std::nullopt;
        return RegistryValue::qword(*v);
    }
    if (text.rfind("string:", 0) == 0) {
        auto v = parseQuoted(text.substr(7));
        if (!v) return std::nullopt;
        return RegistryValue::string(*v);
    }
    return std::nullopt;
}

}  // namespace

RegistryValue RegistryValue::string(std::string value) {
    RegistryValue v;
    v.type = RegistryType::String;
    v.text = std::move(value);
    return v;
}

RegistryValue RegistryValue::dword(uint32_t value) {
    RegistryValue v;
    v.type = RegistryType::Dword;
    v.number = value;
    return v;
}

RegistryValue RegistryValue::qword(uint64_t value) {
    RegistryValue v;
    v.type = RegistryType::Qword;
    v.number = value;
    return v;
}

const RegistryValue* RegistryKeyData::find(const std::string& name) const {
    for (const auto& [n, v] : values)
        if (sameRegistryName(n, name)) return &v;
    return nullptr;
}

// A linear scan, so a lookup costs time in proportion to the number of keys.
const RegistryKeyData* RegistryData::findKey(const std::string& path) const {
    for (const auto& k : keys)
        if (sameRegistryName(k.path, path)) return &k;
    return nullptr;
}

bool isValidKeyPath(const std::string& path) {
    if (path.empty() || hasControl(path) || path != trim(path)) return false;
    if (path.find_first_of("[]") != std::string::npos) return false;
    // No empty part: the path neither starts nor ends with a backslash and has no doubled one.
    if (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos) return false;
    // Each part is also the path of a parent key, written on a line of its own.
    for (size_t start = 0, end; start <= path.size(); start = end + 1) {
        // The loop ends once start passes the end of the path, after the last part has been
        // checked.
        end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part != trim(part)) return false;
    }
    return true;
}

bool isValidValueName(const std::string& name) {
    if (name.empty() || hasControl(name) || name != trim(name)) return false;
    if (name.find('=') != std::string::npos) return false;
    // These first characters would read back as a key line or a comment.
    return name[0] != '[' && name[0] != '#' && name[0] != ';';
}

RegistryData parseRegistry(const std::string& text, std::string* problem) {
    RegistryData data;
    std::string first;
    auto note = [&](std::string what) {
        if (first.empty()) first = std::move(what);
    };
    // An empty text produces no lines, so this is the only note made for it.
    if (text.empty()) note("it is empty");

    // Keys and values found by folded name, so that a file of many values
    // reads in time proportional to its size.
    std::unordered_map<std::string, size_t> keyIndex;
    // Runs parallel to data.keys: entry i indexes the values of key i.
    std::vector<std::unordered_map<std::string, size_t>> valueIndex;
    auto keyAt = [&](const std::string& path) -> size_t {
        // The first spelling seen is kept; a later "a\b" after "A\B" reuses the same key.
        auto [it, added] = keyIndex.try_emplace(foldCase(path), data.keys.size());
        if (added) {
            data.keys.push_back({path, {}});
            valueIndex.emplace_back();
        }
        return it->second;
    };
    auto openKey = [&](const std::string& path) {
        // Parents first, so that the file lists a key before its subkeys.
        for (size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1))
            keyAt(path.substr(0, pos));
        // For "A\B\C", the keys "A", "A\B" and "A\B\C" are added in that order, unless they are
        // already there.
        return keyAt(path);
    };
    // Values read while current is kNoKey are reported, not stored; this is the state both before
    // the first key line and after a key line that cannot be read.
    constexpr size_t kNoKey = static_cast<size_t>(-1);
    size_t current = kNoKey;

    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        ++lineNo;
        if (end == std::string::npos) {
            // Every line the writer makes ends in a line feed: what follows
            // the last one is the remains of a cut-off write.
            note(lineNo == 1 ? std::string("it has no complete line")
                             : "it is truncated after line " + std::to_string(lineNo - 1));
            break;
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Lines ending in CR LF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        if (lineNo == 1) {
            if (line == kHeader) continue;
            if (line.rfind(kHeaderPrefix, 0) == 0) {
                note("it was written by another version (" + line.substr(sizeof kHeaderPrefix - 1) + ")");
                continue;
            }
            // There is no continue here: a first line that is not a header is still parsed as an
            // ordinary line.
            note("it does not start with the settings header");
        }
        std::string t = trim(line);
        // Blank lines and comment lines are skipped without a note.
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t.front() == '[') {
            // A line such as "[" or "[abc" yields an empty path, which isValidKeyPath rejects.
            std::string path = t.size() >= 2 && t.back() == ']' ? t.substr(1, t.size() - 2) : std::string();
            if (!isValidKeyPath(path)) {
                note("line " + std::to_string(lineNo) + " cannot be read");
                current = kNoKey;  // its values belong to no key we know
                continue;
            }
            current = openKey(path);
            continue;
        }
        size_t eq = t.find('=');
        std::optional<RegistryValue> value;
        std::string name;
        if (eq != std::string::npos) {
            name = trim(t.substr(0, eq));
            if (isValidValueName(name)) value = parseValue(trim(t.substr(eq + 1)));
        }
        // A line with no '=', an invalid name, an unknown type or a value outside any key is
        // skipped.
        if (!value || current == kNoKey) {
            note("line " + std::to_string(lineNo) + " cannot be read");
            continue;
        }
        auto& values = data.keys[current].values;
        // A repeated name (in any case) keeps the place and spelling of its first line, but takes
        // the value of the last one.
        auto [it, added] = valueIndex[current].try_emplace(foldCase(name), values.size());
        if (added)
            values.emplace_back(std::move(name), std::move(*value));
        else
            values[it->second].second = std::move(*value);
    }
    // This is empty when nothing was noted, and only the first problem is reported.
    if (problem) *problem = first;
    return data;
}

}  // namespace orbiscape
