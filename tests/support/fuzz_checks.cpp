#include "support/fuzz_checks.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/appcast.h"
#include "platform/image_header.h"
#include "platform/monitors.h"
#include "platform/printable_text.h"
#include "platform/registry.h"
#include "renderer/render_params.h"
#include "renderer/render_params_text.h"
#include "service/cloud_feed.h"
#include "settings/app_settings.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

namespace {

void quietLog(const char*, ...) {}

// The C library's reading of a decimal number, held at the 32-bit limits.
std::int32_t referenceTextToLong(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string checkParameter(const std::string& text, const std::string& key) {
    const auto value = FindParameter(text, key);
    // Present when a line begins with the key and "=".
    bool present = false;
    for (std::size_t at = text.find(key + "="); at != std::string::npos && !present; at = text.find(key + "=", at + 1))
        present = at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n';
    if (value.has_value() != present) return key + ": found " + (value ? "although" : "but") + " the text lacks it";
    if (!value) return "";
    if (value->find_first_of("\r\n") != std::string::npos) return key + ": the value runs past its line";
    if (!value->empty() &&
        (value->front() == ' ' || value->front() == '\t' || value->back() == ' ' || value->back() == '\t'))
        return key + ": the value keeps surrounding blanks";
    if (text.find(*value) == std::string::npos) return key + ": the value is not part of the text";
    if (TextToLong(*value) != referenceTextToLong(*value)) return key + ": TextToLong differs from strtol on the value";
    for (const char c : PrintableText(*value))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return key + ": a control byte survives escaping";
    return "";
}

}  // namespace

std::string checkCloudParameters(std::string_view input) {
    const std::string text(input);
    if (TextToLong(text) != referenceTextToLong(text)) return "TextToLong differs from strtol";
    for (const char* key : {"cloudimage", "cloudpollinterval"})
        if (auto problem = checkParameter(text, key); !problem.empty()) return problem;
    return "";
}

std::string checkSettingsFile(std::string_view input, const fs::path& scratch) {
    const std::string text(input);
    std::string problem;
    const RegistryData data = parseRegistry(text, &problem);
    const std::string written = formatRegistry(data);
    std::string again;
    const RegistryData reread = parseRegistry(written, &again);
    if (!again.empty()) return "the store's own text does not read back cleanly: " + again;
    if (formatRegistry(reread) != written) return "writing the store back changes it";

    const fs::path file = scratch / "registry";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return "the scratch settings file could not be written";
    }
    const Registry registry(file, quietLog);
    const AppSettings loaded(registry);
    if (loaded.CloudUpdateFreqSec < 3600 || loaded.CloudUpdateFreqSec > 259200)
        return "CloudUpdateFreqSec outside 3600..259200 after loading";
    if (loaded.Images.size() > 511) return "Images longer than 511 characters after loading";
    if (!loaded.Save(registry)) return "the loaded settings could not be saved";
    if (!(AppSettings(registry) == loaded)) return "saved settings read back differently";
    return "";
}

std::string checkMonitorLayout(std::string_view input) {
    const std::string text(input);
    std::string error;
    const auto list = parseMonitorLayout(text, &error);
    if (!list) return error.empty() ? "refused without a reason" : "";
    if (list->empty()) return "accepted with no monitor";
    const MonitorRect bounds = Bounds(*list);
    for (const auto& m : *list) {
        if (m.width() <= 0 || m.height() <= 0) return "a monitor without area";
        if (m.left < bounds.left || m.top < bounds.top || m.right > bounds.right || m.bottom > bounds.bottom)
            return "the bounds miss a monitor";
    }
    if (!orbiscape::checkMonitorLayout(*list)) return "accepted a layout no picture can hold";
    const auto again = parseMonitorLayout(formatMonitorLayout(*list));
    if (!again || *again != *list) return "the formatted layout reads back differently";
    return "";
}

std::string checkRenderValue(std::string_view input) {
    const std::string text(input);
    const std::size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);

    std::tm t{};
    if (parseUtcTime(value, t)) {
        char back[64];
        std::snprintf(back, sizeof back, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        if (value != back) return "the time reads as " + std::string(back);
        if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_yday < 0 || t.tm_yday > 365) return "day of week or year unset";
    }

    RenderParams params;
    std::string error;
    if (!setRenderParamsField(params, name, value, &error) && error.empty()) return "refused without a reason";
    params.width = params.canvasWidth;
    params.height = params.canvasHeight;
    params.normalize();
    const double longitude = centerLongitude(params);
    if (!(longitude >= -180.0 && longitude <= 180.0)) return "centre longitude outside -180..180";
    return "";
}

std::string checkAppcast(std::string_view input) {
    const std::string text(input);
    if (const auto release = newestRelease(text); release && release->version.empty())
        return "a release without a version";
    const std::size_t nl = text.find('\n');
    const std::string a = text.substr(0, nl);
    const std::string b = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    const int ab = compareVersions(a, b), ba = compareVersions(b, a);
    if (ab < -1 || ab > 1) return "compareVersions outside -1..1";
    if (ab != -ba) return "compareVersions is not antisymmetric";
    if (compareVersions(a, a) != 0) return "a version differs from itself";
    return "";
}

std::string checkImageHeader(std::string_view input) {
    const ImageHeader h = readImageHeaderFromBytes(input);
    if (h.format == ImageFormat::Unknown) {
        if (h.width != 0 || h.height != 0 || h.channels != 0 || h.complete) return "an unknown file with a size";
        return "";
    }
    if (h.width < 0 || h.height < 0) return "a negative size";
    if (h.channels != 0 && h.channels != 1 && h.channels != 3) return "a channel count other than 0, 1 or 3";
    if (isAcceptableImage(h) && (h.width > kMaxImageWidth || h.height > kMaxImageHeight || !h.complete))
        return "an oversized or incomplete image accepted";
    return "";
}

std::vector<std::string> targetNames() {
    return {"cloud_params", "settings_file", "monitor_layout", "render_values", "appcast", "image_header"};
}

std::string checkInput(const std::string& target, std::string_view input, const fs::path& scratch) {
    if (target == "cloud_params") return checkCloudParameters(input);
    if (target == "settings_file") return checkSettingsFile(input, scratch);
    if (target == "monitor_layout") return checkMonitorLayout(input);
    if (target == "render_values") return checkRenderValue(input);
    if (target == "appcast") return checkAppcast(input);
    if (target == "image_header") return checkImageHeader(input);
    return "no fuzz target named " + target;
}

std::vector<fs::path> storedInputs(const fs::path& sourceDir, const std::string& target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = sourceDir / "tests" / "fuzz" / kind / target;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// A private folder for the run, removed when the fuzzer exits normally.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbiscape-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int runFuzzInput(const std::string& target, const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string problem = checkInput(target, input, scratch.path());
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_%s: %s\n", target.c_str(), problem.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace orbiscape::fuzz
