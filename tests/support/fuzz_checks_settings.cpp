// The checks of the settings files: the key file's text and the settings
// loaded from it, and the one-time import of an old `registry` file.
#include "support/fuzz_checks.h"

#include <fstream>

#include "platform/store/keyfile.h"
#include "settings/app_settings.h"
#include "settings/setting_fields.h"

namespace orbiscape::fuzz {

namespace fs = std::filesystem;

namespace {

bool writeScratch(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace

std::string checkSettingsFile(std::string_view input, const fs::path& scratch) {
    const std::string text(input);
    std::string problem;
    const KeyFile data = parseKeyFile(text, &problem);
    const std::string written = formatKeyFile(data);
    if (formatKeyFile(parseKeyFile(written)) != written) return "writing the file back changes it";

    const SettingsStore store{KeyFileStore(scratch / "config" / "orbiscape.conf"),
                              KeyFileStore(scratch / "state" / "state")};
    if (!writeScratch(store.settings.file(), text)) return "the scratch settings file could not be written";
    const AppSettings loaded(store);
    if (loaded.CloudUpdateFreqSec < 3600 || loaded.CloudUpdateFreqSec > 259200)
        return "CloudUpdateFreqSec outside 3600..259200 after loading";
    if (loaded.Images.size() > 511) return "Images longer than 511 characters after loading";
    // Every value loaded is written in words that are accepted back.
    AppSettings copy = AppSettings::defaults();
    for (const SettingField& f : SettingFields())
        if (f.assign(copy, f.valueText(loaded))) return std::string("the words for ") + f.name + " are refused";
    const SettingsStore other{KeyFileStore(scratch / "copy" / "orbiscape.conf"),
                              KeyFileStore(scratch / "state" / "state")};
    if (!copy.Save(other)) return "the loaded settings could not be saved";
    if (!(AppSettings(other) == loaded)) return "saved settings read back differently";

    // The same text as an old file beside the settings: imported once, whatever it holds.
    const SettingsStore fresh{KeyFileStore(scratch / "old" / "orbiscape.conf"),
                              KeyFileStore(scratch / "old-state" / "state")};
    if (!writeScratch(scratch / "old" / "registry", text)) return "the scratch old file could not be written";
    const AppSettings imported(fresh);
    if (fs::exists(scratch / "old" / "registry")) return "the old file was not renamed after the import";
    if (!(AppSettings(fresh) == imported)) return "imported settings read back differently";
    return "";
}

}  // namespace orbiscape::fuzz
