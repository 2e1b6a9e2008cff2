/*
 * Sets RenderParams fields from name and value text. A table pairs each name with a member
 * pointer, and the pointer's type chooses how the text is read: whole numbers through
 * parseInteger, finite numbers through parseNumber, dates through parseUtcTime, and flags and the
 * projection by fixed spellings. setRenderParamsField parses into a local and writes through the
 * pointer only on success, so a refused value leaves the record unchanged. renderParamsFieldNames
 * lists the same table.
 */
#include "renderer/render_params_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <variant>

#include "platform/os/printable_text.h"

namespace orbiscape {

namespace {

using IntField = std::int32_t RenderParams::*;
using Int64Field = std::int64_t RenderParams::*;
using DoubleField = double RenderParams::*;
using TextField = std::string RenderParams::*;
using BoolField = bool RenderParams::*;
using DateField = std::tm RenderParams::*;
using ProjectionField = Projection RenderParams::*;
using CenterField = Center RenderParams::*;
using Field =
    std::variant<IntField, Int64Field, DoubleField, TextField, BoolField, DateField, ProjectionField, CenterField>;

struct Entry {
    const char* name;
    Field field;
};

// Names are matched exactly and case-sensitively, and a name may differ from its member, as
// spherical sets projection. Row order is the order renderParamsFieldNames returns.
const Entry kFields[] = {
    {"date", &RenderParams::date},
    {"canvasWidth", &RenderParams::canvasWidth},
    {"canvasHeight", &RenderParams::canvasHeight},
    {"canvasOffsetX", &RenderParams::canvasOffsetX},
    {"canvasOffsetY", &RenderParams::canvasOffsetY},
    {"width", &RenderParams::width},
    {"height", &RenderParams::height},
    {"center", &RenderParams::center},
    {"bars", &RenderParams::bars},
    {"cloudfactor", &RenderParams::cloudfactor},
    {"spherical", &RenderParams::projection},
    {"antialias", &RenderParams::antialias},
    {"mipmaps", &RenderParams::mipmaps},
    {"nightDarken", &RenderParams::nightDarken},
    {"centerLatitude", &RenderParams::centerLatitude},
    {"atmosphere", &RenderParams::atmosphere},
    {"clouds", &RenderParams::clouds},
    {"cloudsTime", &RenderParams::cloudsTime},
    {"day", &RenderParams::day},
    {"night", &RenderParams::night},
    {"mask", &RenderParams::mask},
    {"simpleShadows", &RenderParams::simpleShadows},
    {"sphereScale", &RenderParams::sphereScale},
    {"sphereOffsetX", &RenderParams::sphereOffsetX},
    {"sphereOffsetY", &RenderParams::sphereOffsetY},
    {"stars", &RenderParams::stars},
    {"largeStars", &RenderParams::largeStars},
    {"magMin", &RenderParams::magMin},
    {"magMax", &RenderParams::magMax},
    {"spinAngle", &RenderParams::spinAngle},
    {"sunBrightness", &RenderParams::sunBrightness},
    {"angleOfView", &RenderParams::angleOfView},
};

template <typename T>
bool parseInteger(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes no leading plus, so one is stepped over here: "+7" reads as 7.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    // This refuses a range error ("3000000000" for int32), unused text ("12x"), and nothing left
    // after the sign ("" or "+").
    return ec == std::errc() && end == last && first != last;
}

// A finite decimal number; otherwise false and *why says what is wrong with it.
bool parseNumber(const std::string& text, double& out, std::string* why) {
    *why = "a number is needed";
    // strtod skips leading blanks itself, so " 5" is refused here. Empty text must be caught too,
    // because strtod would consume nothing and end would equal the end of the text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // strtod sets errno only on a range error, so a stale value must be cleared first.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    // An overflow such as "1e400" comes back infinite, and "inf" or "nan" parse but are not
    // finite. The magnitude test leaves underflow to the next check.
    if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1)) {
        *why = "a finite number within about 1.8e308 is needed";
        return false;
    }
    // What is left with ERANGE is underflow, such as "1e-400".
    if (errno == ERANGE) {
        *why = "too close to zero to be held; use 0 or a number of at least about 2.2e-308";
        return false;
    }
    out = v;
    return true;
}

// Returns false so callers can write return fail(...); a null error drops the message.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool parseUtcTime(const std::string& text, std::tm& out) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    auto num = [&](size_t at, size_t n) { return std::atoi(text.substr(at, n).c_str()); };
    std::tm t{};
    t.tm_year = num(0, 4) - 1900;
    t.tm_mon = num(5, 2) - 1;
    t.tm_mday = num(8, 2);
    t.tm_hour = num(11, 2);
    t.tm_min = num(14, 2);
    t.tm_sec = num(17, 2);
    // timegm normalises the struct it is given, so it gets a copy and t keeps the fields as
    // written.
    std::tm probe = t;
    const std::time_t when = timegm(&probe);
    std::tm check{};
    // A day 31 in a 30-day month comes back as day 1 of the next month, and second 60 as second 0
    // of the next minute, so the comparison below refuses both.
    if (!gmtime_r(&when, &check)) return false;
    // timegm rolls impossible dates over; a date that exists comes back as given.
    if (check.tm_year != t.tm_year || check.tm_mon != t.tm_mon || check.tm_mday != t.tm_mday ||
        check.tm_hour != t.tm_hour || check.tm_min != t.tm_min || check.tm_sec != t.tm_sec)
        return false;
    // check is returned rather than t because gmtime_r has filled every field of it.
    out = check;
    return true;
}

// Only the first row with this name is used, and a matched name always returns from inside the
// loop.
bool setRenderParamsField(RenderParams& params, const std::string& name, const std::string& value, std::string* error) {
    for (const auto& entry : kFields) {
        if (name != entry.name) continue;
        const std::string bad = "bad value '" + ShortText(value) + "' for " + name;
        if (auto intField = std::get_if<IntField>(&entry.field)) {
            std::int32_t v = 0;
            if (!parseInteger(value, v)) return fail(error, bad + " (a whole number is needed)");
            // get_if yields a pointer to the member pointer; the inner * gives the member pointer
            // and .* applies it to params.
            params.** intField = v;
        } else if (auto int64Field = std::get_if<Int64Field>(&entry.field)) {
            std::int64_t v = 0;
            if (!parseInteger(value, v)) return fail(error, bad + " (a whole number is needed)");
            params.** int64Field = v;
        } else if (auto doubleField = std::get_if<DoubleField>(&entry.field)) {
            double v = 0;
            std::string why;
            if (!parseNumber(value, v, &why)) return fail(error, bad + " (" + why + ")");
            params.** doubleField = v;
        } else if (auto textField = std::get_if<TextField>(&entry.field)) {
            // The text is taken as is; an empty value is accepted and clears the field.
            params.** textField = value;
        } else if (auto boolField = std::get_if<BoolField>(&entry.field)) {
            // Only these four spellings are accepted, case-sensitively: "True" or "yes" is
            // refused.
            if (value == "1" || value == "true") {
                params.** boolField = true;
            } else if (value == "0" || value == "false") {
                params.** boolField = false;
            } else {
                return fail(error, bad + " (0, 1, true or false)");
            }
        } else if (auto dateField = std::get_if<DateField>(&entry.field)) {
            std::tm t{};
            if (!parseUtcTime(value, t)) return fail(error, bad + " (YYYY-MM-DDTHH:MM:SSZ)");
            params.** dateField = t;
        } else if (auto projectionField = std::get_if<ProjectionField>(&entry.field)) {
            if (value == "1" || value == "globe") {
                params.** projectionField = Projection::Globe;
            } else if (value == "0" || value == "flat") {
                params.** projectionField = Projection::Flat;
            } else {
                return fail(error, bad + " (0 or flat, 1 or globe)");
            }
        } else if (auto centerField = std::get_if<CenterField>(&entry.field)) {
            double v = 0;
            std::string why;
            if (!parseNumber(value, v, &why)) return fail(error, bad + " (" + why + ")");
            // The text is parsed as a number first, so non-numeric text gets parseNumber's reason;
            // centerFromCode then decides whether the number is accepted.
            const std::optional<Center> center = centerFromCode(v);
            if (!center) return fail(error, bad + " (a longitude from -180 to 180, or a centring code 1000 to 1009)");
            params.** centerField = *center;
        }
        return true;
    }
    return fail(error, "unknown field '" + ShortText(name) + "'");
}

std::vector<std::string> renderParamsFieldNames() {
    std::vector<std::string> names;
    for (const auto& entry : kFields) names.emplace_back(entry.name);
    return names;
}

}  // namespace orbiscape
