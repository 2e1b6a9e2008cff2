// The check of the render values: the time and --set values.
#include "support/fuzz_checks.h"

#include <cstdio>
#include <ctime>

#include "renderer/render_params.h"
#include "renderer/render_params_text.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

// Splits the input at its first '=' into a field name and a value. The value is tried as a UTC
// time and assigned to that field, and whatever results must still give a centre longitude within
// -180..180 after normalize.
std::string checkRenderValue(std::string_view input, const fs::path&) {
    const std::string text(input);
    const std::size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);

    std::tm t{};
    if (parseUtcTime(value, t)) {
        char back[64];
        std::snprintf(back, sizeof back, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        // An accepted time must print back identically in the zero-padded YYYY-MM-DDTHH:MM:SSZ
        // form, so no other spelling of a time may be accepted.
        if (value != back) return "the time reads as " + std::string(back);
        if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_yday < 0 || t.tm_yday > 365) return "day of week or year unset";
    }

    RenderParams params;
    std::string error;
    if (!setRenderParamsField(params, name, value, &error)) {
        if (error.empty()) return "refused without a reason";
        if (error.size() > 400) return "a refusal longer than one short line";
    }
    // The canvas size is copied into width and height before normalize, whether or not the
    // assignment above succeeded.
    params.width = params.canvasWidth;
    params.height = params.canvasHeight;
    params.normalize();
    const double longitude = centerLongitude(params);
    if (!(longitude >= -180.0 && longitude <= 180.0)) return "centre longitude outside -180..180";
    return "";
}

}  // namespace orbiscape::fuzz
