#include "settings/setting_fields.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "platform/wallpaper/wallpaper_backend.h"
#include "platform/whole_number.h"

namespace orbiscape {

namespace {

// What one field accepts: numbers by a predicate, text by another.
struct Check {
    std::function<bool(int64_t)> number;
    std::function<bool(const std::string&)> text;
    std::string accepted;
};

std::string joinNumbers(const std::vector<int64_t>& values) {
    std::string out;
    for (int64_t v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

Check range(int64_t lo, int64_t hi) {
    return {[=](int64_t v) { return v >= lo && v <= hi; }, nullptr, std::to_string(lo) + ".." + std::to_string(hi)};
}

Check oneOf(std::initializer_list<int64_t> values) {
    std::vector<int64_t> list(values);
    return {[list](int64_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }, nullptr,
            "one of " + joinNumbers(list)};
}

Check anyNumber() {
    return {[](int64_t) { return true; }, nullptr, "a whole number, 0 or more"};
}

// The named choices of the focus list, or any longitude but -1, which
// stands for "no choice made yet".
Check centerCodes() {
    static const std::vector<int64_t> named = {1000, 1001, 1002, 1004, 1003, 1006, 1007, 1008};
    return {[](int64_t v) {
                return std::find(named.begin(), named.end(), v) != named.end() || (v >= -180 && v <= 180 && v != -1);
            },
            nullptr, "a focus code (" + joinNumbers(named) + ") or a longitude from -180 to 180 other than -1"};
}

bool hasLineBreakOrControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

Check pathText() {
    // Longer values would load back as empty.
    return {nullptr, [](const std::string& s) { return s.size() <= 511 && !hasLineBreakOrControl(s); },
            "a folder path of at most 511 characters"};
}

// The picture's path is the one thing the command cannot do without.
Check commandTemplate() {
    return {nullptr,
            [](const std::string& s) {
                return s.empty() || (s.find("{file}") != std::string::npos && !hasLineBreakOrControl(s));
            },
            "a command line with {file} (and {mode} or {permanent} where wanted), or empty"};
}

Check webAddress() {
    return {nullptr,
            [](const std::string& s) {
                if (s.empty()) return true;
                if (std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
                    return false;
                for (const char* scheme : {"http://", "https://"}) {
                    std::string p = scheme;
                    if (s.size() > p.size() && s.compare(0, p.size(), p) == 0) return true;
                }
                return false;
            },
            "an http:// or https:// address, or empty"};
}

Check wallpaperSetters() {
    const std::vector<std::string>& names = wallpaperSetterNames();
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    return {nullptr, [&names](const std::string& s) { return std::find(names.begin(), names.end(), s) != names.end(); },
            "one of " + list};
}

// The refused value as one short line: control characters escaped, long
// values cut.
std::string quoted(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text.substr(0, 80)) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return "'" + out + (text.size() > 80 ? "'..." : "'");
}

std::string refusal(const char* name, const std::string& text, const Check& check) {
    return std::string(name) + " must be " + check.accepted + ", not " + quoted(text);
}

}  // namespace

const std::vector<SettingField>& SettingFields() {
#define ORBISCAPE_FIELD_TEXT(field, def, check, about)                                    \
    SettingField{#field,                                                                  \
                 SettingType::Text,                                                       \
                 [](const AppSettings& s) { return s.field; },                            \
                 [](AppSettings& s, const std::string& t) -> std::optional<std::string> { \
                     static const Check c = check;                                        \
                     if (!c.text(t)) return refusal(#field, t, c);                        \
                     s.field = t;                                                         \
                     return std::nullopt;                                                 \
                 },                                                                       \
                 []() { return Check(check).accepted; },                                  \
                 about},
#define ORBISCAPE_FIELD_INT(field, def, check, about)                                                                  \
    SettingField{#field,                                                                                               \
                 SettingType::Int32,                                                                                   \
                 [](const AppSettings& s) { return std::to_string(s.field); },                                         \
                 [](AppSettings& s, const std::string& t) -> std::optional<std::string> {                              \
                     static const Check c = check;                                                                     \
                     auto v = parseWholeNumber<int64_t>(t);                                                            \
                     if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max() || \
                         !c.number(*v))                                                                                \
                         return refusal(#field, t, c);                                                                 \
                     s.field = static_cast<int32_t>(*v);                                                               \
                     return std::nullopt;                                                                              \
                 },                                                                                                    \
                 []() { return Check(check).accepted; },                                                               \
                 about},
#define ORBISCAPE_FIELD_U64(field, def, check, about)                                              \
    SettingField{#field,                                                                           \
                 SettingType::UInt64,                                                              \
                 [](const AppSettings& s) { return std::to_string(s.field); },                     \
                 [](AppSettings& s, const std::string& t) -> std::optional<std::string> {          \
                     static const Check c = check;                                                 \
                     auto v = parseWholeNumber<uint64_t>(t);                                       \
                     if (!v || !c.number(static_cast<int64_t>(std::min<uint64_t>(*v, INT64_MAX)))) \
                         return refusal(#field, t, c);                                             \
                     s.field = *v;                                                                 \
                     return std::nullopt;                                                          \
                 },                                                                                \
                 []() { return Check(check).accepted; },                                           \
                 about},
    static const std::vector<SettingField> fields = {
        ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_FIELD_TEXT, ORBISCAPE_FIELD_INT, ORBISCAPE_FIELD_U64)};
#undef ORBISCAPE_FIELD_TEXT
#undef ORBISCAPE_FIELD_INT
#undef ORBISCAPE_FIELD_U64
    return fields;
}

const SettingField* FindSettingField(const std::string& name) {
    for (const auto& f : SettingFields()) {
        std::string a = f.name, b = name;
        auto lower = [](std::string& s) {
            for (auto& c : s)
                if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        };
        lower(a);
        lower(b);
        if (a == b) return &f;
    }
    return nullptr;
}

}  // namespace orbiscape
