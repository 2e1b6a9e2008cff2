// The check of the settings file: the store's text and the settings loaded from it.
#include "support/fuzz_checks.h"

#include <fstream>

#include "platform/registry.h"
#include "settings/app_settings.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

namespace {

void quietLog(const char*, ...) {}

}  // namespace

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

}  // namespace orbiscape::fuzz
