// The checks of the platform layer's parsers: monitor layouts, appcasts, image headers.
#include "support/fuzz_checks.h"

#include <algorithm>

#include "platform/display/monitors.h"
#include "platform/image/image_header.h"
#include "platform/net/appcast.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

// Input either is refused with a reason of at most 400 characters, or gives a non-empty list that
// Bounds encloses, that checkMonitorLayout accepts, and that formats and parses back to the same
// list.
std::string checkMonitorLayout(std::string_view input, const fs::path&) {
    const std::string text(input);
    std::string error;
    const auto list = parseMonitorLayout(text, &error);
    if (!list) {
        if (error.empty()) return "refused without a reason";
        // For a refused input only the reason is checked, nothing else.
        return error.size() > 400 ? "a refusal longer than one short line" : "";
    }
    if (list->empty()) return "accepted with no monitor";
    const MonitorRect bounds = Bounds(*list);
    for (const auto& m : *list) {
        if (m.width() <= 0 || m.height() <= 0) return "a monitor without area";
        if (m.left < bounds.left || m.top < bounds.top || m.right > bounds.right || m.bottom > bounds.bottom)
            return "the bounds miss a monitor";
    }
    if (!orbiscape::checkMonitorLayout(*list)) return "accepted a layout no picture can hold";
    // A name is data: formatted, it never adds a monitor or a field.
    const std::string formatted = formatMonitorLayout(*list);
    // A layout of n monitors must format with exactly n-1 commas, so three monitors give two; a
    // comma in a name that survived formatting would raise the count.
    if (std::size_t(std::count(formatted.begin(), formatted.end(), ',')) + 1 != list->size())
        return "a name reads as a separator";
    const auto again = parseMonitorLayout(formatMonitorLayout(*list));
    if (!again || *again != *list) return "the formatted layout reads back differently";
    return "";
}

std::string checkAppcast(std::string_view input, const fs::path&) {
    const std::string text(input);
    if (const auto release = newestRelease(text)) {
        if (release->version.empty()) return "a release without a version";
        // Each limit is tripled here, so only text longer than three times its maximum fails.
        if (release->version.size() > std::size_t(kMaxVersionLength) * 3 ||
            release->title.size() > std::size_t(kMaxTitleLength) * 3 ||
            release->url.size() > std::size_t(kMaxReleaseUrlLength) * 3)
            return "a release longer than it may be shown";
    }
    // The input is split at its first newline into two version strings, the second empty when
    // there is no newline; "1.2\n1.10" compares "1.2" with "1.10", so any bytes test the range,
    // antisymmetry and reflexivity of compareVersions.
    const std::size_t nl = text.find('\n');
    const std::string a = text.substr(0, nl);
    const std::string b = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    const int ab = compareVersions(a, b), ba = compareVersions(b, a);
    if (ab < -1 || ab > 1) return "compareVersions outside -1..1";
    if (ab != -ba) return "compareVersions is not antisymmetric";
    if (compareVersions(a, a) != 0) return "a version differs from itself";
    return "";
}

std::string checkImageHeader(std::string_view input, const fs::path&) {
    const ImageHeader h = readImageHeaderFromBytes(input);
    if (h.format == ImageFormat::Unknown) {
        // An unrecognised format must report zero size, zero channels and not complete.
        if (h.width != 0 || h.height != 0 || h.channels != 0 || h.complete) return "an unknown file with a size";
        return "";
    }
    if (h.width < 0 || h.height < 0) return "a negative size";
    if (h.channels != 0 && h.channels != 1 && h.channels != 3) return "a channel count other than 0, 1 or 3";
    // Only headers that isAcceptableImage lets through must be complete and within the maximum
    // size; a refused header may report any non-negative size.
    if (isAcceptableImage(h) && (h.width > kMaxImageWidth || h.height > kMaxImageHeight || !h.complete))
        return "an oversized or incomplete image accepted";
    return "";
}

}  // namespace orbiscape::fuzz
