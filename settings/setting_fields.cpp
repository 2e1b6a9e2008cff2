/*
 * Builds the one table of SettingField entries from ORBISCAPE_SETTINGS_TABLE. Each entry pairs a
 * field's name and kind with lambdas that read, check and write it as text. Number fields go
 * through a Words pair, which reads words into the record's units and writes them back. Text
 * fields go through a TextCheck, whose optional resolve replaces the typed words with a stored
 * form. Refusals share one message shape built by refusal. The remaining functions look fields up
 * by name, hide the update-check fields in builds without them, and recognise the names of the
 * program's own state records.
 */
#include "settings/setting_fields.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "places/gazetteer.h"
#include "places/place_choice.h"
#include "platform/os/whole_number.h"
#include "platform/wallpaper/setter_table.h"
#include "renderer/center.h"
#include "settings/image_catalog.h"

namespace orbiscape {

namespace {

// How a number field is written: words and people's units to the record's
// value and back.
struct Words {
    // Returns the record's value, or nothing when the words are refused. The bounds of the field's
    // stored type are checked later, in SettingFields.
    std::function<std::optional<int64_t>(const std::string&)> read;
    // Turns a stored value back into the words the file and the command show.
    std::function<std::string(int64_t)> write;
    // The accepted forms, completing "must be ..." in a refusal.
    std::string accepted;
};

// What a text field accepts; it is written as it is, unless `resolve` turns
// the words given into the stored form (a town's name into the town).
struct TextResolution {
    // Empty when refused; otherwise the text to store, which may differ from what was typed.
    std::optional<std::string> stored;
    std::string note;   // what was taken, when that needs saying
    std::string error;  // why nothing was taken; empty: the accepted forms say it
};
struct TextCheck {
    std::function<bool(const std::string&)> ok;
    std::string accepted;
    // When set, it alone decides and ok is not consulted; place and placeList set only this.
    std::function<TextResolution(const std::string&)> resolve = nullptr;
};

std::string numberText(int64_t v) { return std::to_string(v); }

// Case-insensitive, so "Yes", "ON" and "Globe" are read like their lower-case forms.
bool sameWord(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

Words range(int64_t lo, int64_t hi) {
    return {[=](const std::string& t) -> std::optional<int64_t> {
                auto v = parseWholeNumber<int64_t>(t);
                // Both ends are included: range(0, 100) takes "0" and "100" and refuses "101".
                if (!v || *v < lo || *v > hi) return std::nullopt;
                return v;
            },
            numberText, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
}

// A decimal number from lo to hi, kept in the record as a whole number of
// 1/scale steps (degrees kept in hundredths, say).
Words scaled(int64_t lo, int64_t hi, int64_t scale) {
    int decimals = 0;
    // decimals counts the zeros of scale: 100 gives 2, 10 gives 1, and 1 gives 0.
    for (int64_t s = scale; s > 1; s /= 10) ++decimals;
    return {[=](const std::string& t) -> std::optional<int64_t> {
                // Digits, an optional '-', at most `decimals` places after a point.
                const size_t point = t.find('.');
                // A leading '+' and more places than decimals are refused before parsing: with
                // scale 100, "1.234" fails.
                if (t.empty() || t[0] == '+' || (point != std::string::npos && t.size() - point - 1 > size_t(decimals)))
                    return std::nullopt;
                double v = 0;
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
                // The whole text must be a fixed-notation number. The bounds apply to the value in
                // people's units, before scaling.
                if (ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi) return std::nullopt;
                // llround rather than truncation: "0.29" times 100 gives 28.999..., which rounds
                // to 29.
                return std::llround(v * static_cast<double>(scale));
            },
            [=](int64_t v) {
                // Written from the stored steps: with scale 100, 1250 gives whole 12 and part 50,
                // and -5 gives "-0" with part 5.
                const int64_t whole = std::abs(v) / scale, part = std::abs(v) % scale;
                std::string out = (v < 0 ? "-" : "") + std::to_string(whole);
                if (part != 0) {
                    std::string digits = std::to_string(part);
                    // The part is padded to decimals digits and its trailing zeros are dropped: 50
                    // becomes "5", giving "12.5"; 5 becomes "05", giving "-0.05".
                    digits.insert(0, static_cast<size_t>(decimals) - digits.size(), '0');
                    while (digits.back() == '0') digits.pop_back();
                    out += "." + digits;
                }
                return out;
            },
            "a number from " + std::to_string(lo) + " to " + std::to_string(hi) + " with at most " +
                std::to_string(decimals) + (decimals == 1 ? " decimal" : " decimals")};
}

// A period in whole minutes, one of `choices`; kept in milliseconds, which
// are still accepted.
Words minutes(std::initializer_list<int64_t> choices) {
    // Written back in minutes when the milliseconds make whole minutes (300000 gives "5"),
    // otherwise as milliseconds with "ms" (90000 gives "90000ms").
    std::vector<int64_t> list(choices);
    std::string accepted;
    for (int64_t m : list) accepted += (accepted.empty() ? "" : ", ") + std::to_string(m);
    return {[list](const std::string& t) -> std::optional<int64_t> {
                auto v = parseWholeNumber<int64_t>(t);
                if (!v) return std::nullopt;
                // Either form reads as milliseconds: with choice 5, "5" and "300000" both give
                // 300000, while "7" is refused.
                for (int64_t m : list)
                    if (*v == m || *v == m * 60000) return m * 60000;
                return std::nullopt;
            },
            [](int64_t ms) { return ms % 60000 == 0 ? std::to_string(ms / 60000) : std::to_string(ms) + "ms"; },
            "one of " + accepted + " (minutes)"};
}

// Only these words are read, so "2" is refused; any nonzero stored value is written as true.
Words boolean() {
    return {[](const std::string& t) -> std::optional<int64_t> {
                for (const char* yes : {"true", "yes", "on", "1"})
                    if (sameWord(t, yes)) return 1;
                for (const char* no : {"false", "no", "off", "0"})
                    if (sameWord(t, no)) return 0;
                return std::nullopt;
            },
            [](int64_t v) { return std::string(v != 0 ? "true" : "false"); }, "true or false"};
}

// Words for some values, the older numbers for the same values, and any
// other number `number` allows.
Words named(std::vector<std::pair<std::string, int64_t>> words, std::function<bool(int64_t)> number,
            const std::string& numberAccepted) {
    std::string accepted;
    for (const auto& w : words) accepted += (accepted.empty() ? "" : ", ") + w.first;
    if (!numberAccepted.empty()) accepted += ", or " + numberAccepted;
    return {[words, number](const std::string& t) -> std::optional<int64_t> {
                // Words are tried first, case-insensitively. A number is then taken only if it
                // equals one of the words' values or passes number, which may be null.
                for (const auto& w : words)
                    if (sameWord(t, w.first.c_str())) return w.second;
                auto v = parseWholeNumber<int64_t>(t);
                if (!v) return std::nullopt;
                for (const auto& w : words)
                    if (*v == w.second) return v;
                if (number && number(*v)) return v;
                return std::nullopt;
            },
            [words](int64_t v) {
                // The word is preferred on writing, so an old number equal to a word's value is
                // saved as that word.
                for (const auto& w : words)
                    if (v == w.second) return w.first;
                return std::to_string(v);
            },
            "one of " + accepted};
}

Words centre() {
    // -1 stands for "no choice made yet", not for a longitude.
    return named(
        {{"timezone", kCenterTimeZone},
         {"home", kCenterHome},
         {"noon", kCenterNoon},
         {"midnight", kCenterMidnight},
         {"sunrise", kCenterSunrise},
         {"sunset", kCenterSunset},
         {"europe-africa", kCenterEuropeAfrica},
         {"americas", kCenterAmericas},
         {"asia", kCenterAsia}},
        [](int64_t v) { return v >= -180 && v <= 180 && v != -1; }, "a longitude from -180 to 180 other than -1");
}

Words projection() { return named({{"globe", 1}, {"flat", 0}}, nullptr, ""); }

// Built from a fresh catalog, so the accepted names and their indices follow NightImages' order.
// "none" stores -1, which NightImagePath turns into "0".
Words nightImages() {
    const ImageCatalog catalog;
    std::vector<std::pair<std::string, int64_t>> words;
    for (size_t i = 0; i < catalog.NightImages.size(); ++i)
        words.emplace_back(catalog.NightImages[i], static_cast<int64_t>(i));
    words.emplace_back("none", -1);
    return named(words, nullptr, "");
}

// The monthly day images go by the first part of their file names.
Words dayImages() { return named({{"world.topo", -1}, {"world.topo.bathy", -2}}, nullptr, ""); }

bool hasLineBreakOrControl(const std::string& s) {
    // Compared as unsigned bytes, so UTF-8 bytes of 0x80 and above pass and only ASCII control
    // bytes are refused.
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

TextCheck pathText() {
    // Longer values would load back as empty.
    return {[](const std::string& s) { return s.size() <= 511 && !hasLineBreakOrControl(s); },
            "a folder path of at most 511 characters"};
}

// The picture's path is the one thing the command cannot do without.
TextCheck commandTemplate() {
    return {[](const std::string& s) {
                return s.empty() || (s.find("{file}") != std::string::npos && !hasLineBreakOrControl(s));
            },
            "a command line with {file} (and {mode} or {permanent} where wanted), or empty"};
}

TextCheck webAddress() {
    return {[](const std::string& s) {
                if (s.empty()) return true;
                // Space is refused here too (c <= 0x20), unlike in the other text checks.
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

// A place: its stored form, latitude,longitude, or a town of the gazetteer.
TextCheck place() {
    return {nullptr, "a town (\"Portland, US-OR\" picks one of several), latitude,longitude, or empty",
            [](const std::string& text) -> TextResolution {
                // Empty clears the place without running any resolution.
                if (text.empty()) return {std::string(), {}, {}};
                const bool stored = parsePlaceChoiceText(text).has_value();
                // Text already in the stored form is resolved against a default-constructed
                // Gazetteer instead of the shipped one.
                PlaceResolution r = resolvePlace(text, stored ? Gazetteer() : Gazetteer::shipped(), "Home");
                if (!r.place) return {std::nullopt, {}, r.error};
                // What placeChoiceText writes for the place is stored, not the words typed, and
                // the note says what was taken.
                return {placeChoiceText(*r.place), r.note, {}};
            }};
}

TextCheck placeList() {
    return {nullptr, "towns or latitude,longitude pairs separated by ';', or empty",
            [](const std::string& text) -> TextResolution {
                // Same as place but without the empty shortcut: an empty list goes through
                // resolvePlaceList.
                const bool stored = parsePlaceListText(text).has_value();
                PlaceListResolution r = resolvePlaceList(text, stored ? Gazetteer() : Gazetteer::shipped(), "Markers");
                if (!r.places) return {std::nullopt, {}, r.error};
                return {placeListText(*r.places), r.note, {}};
            }};
}

TextCheck wallpaperSetters() {
    const std::vector<std::string>& names = wallpaperSetterNames();
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    // An exact, case-sensitive match against wallpaperSetterNames.
    return {[&names](const std::string& s) { return std::find(names.begin(), names.end(), s) != names.end(); },
            "one of " + list};
}

// The refused value as one short line: control characters escaped, long
// values cut.
std::string quoted(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Only the first 80 bytes are shown. Each control byte becomes \x and two lower-case hex
    // digits (a line break gives \x0a), and a cut value ends in "'...".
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

std::string refusal(const char* name, const std::string& text, const std::string& accepted) {
    // Example: CloudFactor given "150" yields "CloudFactor must be a whole number from 0 to 100,
    // not '150'".
    return std::string(name) + " must be " + accepted + ", not " + quoted(text);
}

}  // namespace

// Built once, on the first call, as a function-local static. Entries follow the table's order, and
// references and pointers into the vector stay valid to the end of the program. CloudsLastUpdated
// has no entry, as it is not in the table.
const std::vector<SettingField>& SettingFields() {
// For a text field, a check with resolve stores the resolved form and passes on its error, or the
// standard refusal when that error is empty; otherwise ok decides and the text is stored as it is.
// The note lambda resolves the text a second time to report what was taken. Each check lives in a
// static local, built once per field.
#define ORBISCAPE_FIELD_TEXT(field, def, check, about)                                                     \
    SettingField{#field,                                                                                   \
                 SettingType::Text,                                                                        \
                 [](const AppSettings& s) { return s.field; },                                             \
                 [](AppSettings& s, const std::string& t) -> std::optional<std::string> {                  \
                     static const TextCheck c = check;                                                     \
                     if (c.resolve) {                                                                      \
                         TextResolution r = c.resolve(t);                                                  \
                         if (!r.stored) return r.error.empty() ? refusal(#field, t, c.accepted) : r.error; \
                         s.field = *r.stored;                                                              \
                         return std::nullopt;                                                              \
                     }                                                                                     \
                     if (!c.ok(t)) return refusal(#field, t, c.accepted);                                  \
                     s.field = t;                                                                          \
                     return std::nullopt;                                                                  \
                 },                                                                                        \
                 [](AppSettings&, int64_t) {},                                                             \
                 [](const AppSettings& a, const AppSettings& b) { return a.field == b.field; },            \
                 []() { return TextCheck(check).accepted; },                                               \
                 about,                                                                                    \
                 [](const std::string& t) {                                                                \
                     static const TextCheck c = check;                                                     \
                     return c.resolve ? c.resolve(t).note : std::string();                                 \
                 }},
// A number field's words are read through its Words and then also refused when outside the stored
// type's limits; for example, UpdateFreq given "15" stores 900000. The lambda taking an int64_t
// stores a number as given, with no check, and the note is always empty.
#define ORBISCAPE_FIELD_NUMBER(field, def, check, about, Type, kind)                                           \
    SettingField{#field,                                                                                       \
                 kind,                                                                                         \
                 [](const AppSettings& s) {                                                                    \
                     static const Words w = check;                                                             \
                     return w.write(static_cast<int64_t>(s.field));                                            \
                 },                                                                                            \
                 [](AppSettings& s, const std::string& t) -> std::optional<std::string> {                      \
                     static const Words w = check;                                                             \
                     auto v = w.read(t);                                                                       \
                     if (!v || *v < std::numeric_limits<Type>::min() || *v > std::numeric_limits<Type>::max()) \
                         return refusal(#field, t, w.accepted);                                                \
                     s.field = static_cast<Type>(*v);                                                          \
                     return std::nullopt;                                                                      \
                 },                                                                                            \
                 [](AppSettings& s, int64_t v) { s.field = static_cast<Type>(v); },                            \
                 [](const AppSettings& a, const AppSettings& b) { return a.field == b.field; },                \
                 []() { return Words(check).accepted; },                                                       \
                 about,                                                                                        \
                 [](const std::string&) { return std::string(); }},
#define ORBISCAPE_FIELD_INT(field, def, check, about) \
    ORBISCAPE_FIELD_NUMBER(field, def, check, about, int32_t, SettingType::Int32)
#define ORBISCAPE_FIELD_U64(field, def, check, about) \
    ORBISCAPE_FIELD_NUMBER(field, def, check, about, int64_t, SettingType::UInt64)
    // The table expands here into one SettingField per line, with TEXT, INT and U64 picking the
    // matching maker.
    static const std::vector<SettingField> fields = {
        ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_FIELD_TEXT, ORBISCAPE_FIELD_INT, ORBISCAPE_FIELD_U64)};
#undef ORBISCAPE_FIELD_TEXT
#undef ORBISCAPE_FIELD_NUMBER
#undef ORBISCAPE_FIELD_INT
#undef ORBISCAPE_FIELD_U64
    return fields;
}

// ORBISCAPE_UPDATE_CHECK comes from the build; this file does not compile without it.
bool UpdateCheckBuilt() { return ORBISCAPE_UPDATE_CHECK; }

bool IsUpdateCheckSetting(const SettingField& f) {
    // Exact, case-sensitive names.
    return strcmp(f.name, "CheckForUpdates") == 0 || strcmp(f.name, "UpdateFeedUrl") == 0;
}

// With the update check left out of the build, CheckForUpdates and UpdateFeedUrl are not offered;
// the order stays that of SettingFields.
std::vector<const SettingField*> OfferedSettingFields(bool updateCheckBuilt) {
    std::vector<const SettingField*> offered;
    for (const SettingField& f : SettingFields())
        if (updateCheckBuilt || !IsUpdateCheckSetting(f)) offered.push_back(&f);
    return offered;
}

const SettingField* FindSettingField(const std::string& name) {
    for (const auto& f : SettingFields())
        if (strcasecmp(f.name, name.c_str()) == 0) return &f;
    return nullptr;
}

bool IsProgramStateName(const std::string& name) {
    // Holds both the old registry names read by the import and the state file's keys, compared
    // without case; none of them is a field of SettingFields.
    for (const char* state : {"CloudsLastUpdated", "CloudOriginalFilename", "CloudETag", "CloudLastModified",
                              "LastCheckTime", "LastDownload", "LastCheck"})
        if (strcasecmp(state, name.c_str()) == 0) return true;
    return false;
}

}  // namespace orbiscape
