/*
 * Carries an old `registry` file into the new files in a fixed order. It reads and parses the old
 * file and collects the values into a defaults record. It then writes the state file's download
 * record and last check, and finally writes the settings and renames the old file inside that same
 * locked update. Each later write runs only when the earlier step succeeded, so the rename that
 * marks the import done comes last.
 */
#include "settings/registry_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/iso_time.h"
#include "platform/os/log.h"
#include "platform/store/registry_format.h"
#include "settings/setting_fields.h"

namespace orbiscape {

constexpr Log kLog{"settings"};

namespace fs = std::filesystem;

namespace {

constexpr char kOldSettingsKey[] = "SOFTWARE\\Orbiscape";
constexpr char kOldUpdateKey[] = "SOFTWARE\\Orbiscape\\UPDATE";
// The old name of ShiftForMonitorsLeftOrAbove.
constexpr char kOldShiftName[] = "ReconfigForWindows";
// Larger files are not settings files.
constexpr std::streamsize kMaxOldFileSize = 16 << 20;

const RegistryValue* oldValue(const RegistryKeyData* key, const std::string& name) {
    return key ? key->find(name) : nullptr;
}

std::optional<std::string> oldText(const RegistryKeyData* key, const std::string& name) {
    const RegistryValue* v = oldValue(key, name);
    if (!v || v->type != RegistryType::String) return std::nullopt;
    return v->text;
}

}  // namespace

bool ImportRegistryFile(const SettingsStore& store) {
    const fs::path old = store.settings.file().parent_path() / "registry";
    struct stat st {};
    // lstat does not follow links, so a symbolic link named `registry` is found here and then
    // refused below as not a regular file.
    if (::lstat(old.c_str(), &st) != 0) return true;  // nothing to import: the common case
    std::string text;
    {
        std::ifstream in(old, std::ios::binary);
        std::ostringstream all;
        // Only a regular file within the size limit is read. The next test then reports any of the
        // three failures, including a stream that could not be opened.
        if (in && S_ISREG(st.st_mode) && st.st_size <= kMaxOldFileSize) all << in.rdbuf();
        if (!in || !S_ISREG(st.st_mode) || st.st_size > kMaxOldFileSize) {
            kLog.error("Cannot import the old settings file %s: it cannot be read", old.c_str());
            return false;
        }
        text = all.str();
    }
    std::string problem;
    const RegistryData data = parseRegistry(text, &problem);
    // A parse problem does not stop the import; whatever parseRegistry returned is still used.
    if (!problem.empty())
        kLog.warning("Old settings file %s is damaged (%s); what can be read is imported", old.c_str(),
                     problem.c_str());
    const RegistryKeyData* settingsKey = data.findKey(kOldSettingsKey);
    const RegistryKeyData* updateKey = data.findKey(kOldUpdateKey);

    // Values in the record's own units, then written in words.
    AppSettings values = AppSettings::defaults();
    std::vector<const SettingField*> present;
    for (const SettingField& f : SettingFields()) {
        const RegistryValue* v = oldValue(settingsKey, f.name);
        // The old name is consulted only when the new one is absent.
        if (!v && std::string(f.name) == "ShiftForMonitorsLeftOrAbove") v = oldValue(settingsKey, kOldShiftName);
        if (!v && std::string(f.name) == "CheckForUpdates") {
            // The update choice lives under the UPDATE key as text: "0" means off, and any other
            // text means on.
            if (auto choice = oldText(updateKey, "CheckForUpdates")) {
                values.CheckForUpdates = *choice == "0" ? 0 : 1;
                present.push_back(&f);
            }
            continue;
        }
        if (!v) continue;
        if (f.type == SettingType::Text && v->type == RegistryType::String)
            f.assign(values, v->text);
        else if (f.type == SettingType::Int32 && v->type == RegistryType::Dword)
            f.setNumber(values, static_cast<int32_t>(static_cast<uint32_t>(v->number)));
        else
            continue;  // of another type: the old program read its default too
        // `present` lists only the fields the old file held, and the settings write below touches
        // just those keys.
        present.push_back(&f);
    }

    const RegistryValue* when = oldValue(settingsKey, "CloudsLastUpdated");
    // No usable time means there is no download to record, which counts as kept.
    const bool downloadKept =
        !when || when->type != RegistryType::Qword || when->number == 0 ||
        RecordCloudDownload(
            {when->number, oldText(settingsKey, "CloudOriginalFilename").value_or(""),
             oldText(settingsKey, "CloudETag").value_or(""), oldText(settingsKey, "CloudLastModified").value_or("")},
            store);
    const bool stateSaved = downloadKept && store.state.update([&](KeyFile& file) {
        const RegistryValue* last = oldValue(updateKey, "LastCheckTime");
        if (!last || last->type != RegistryType::Qword || last->number == 0) return false;
        // The old number is taken as Unix seconds and stored under LastCheck as text from
        // formatIsoUtc.
        return file.set(kUpdateStateGroup, "LastCheck", formatIsoUtc({static_cast<int64_t>(last->number), 0}));
    });

    bool renamed = false;
    const fs::path imported = old.parent_path() / "registry.imported";
    const bool settingsSaved = stateSaved && store.settings.update([&](KeyFile& file) {
        for (const SettingField* f : present) file.set(kSettingsGroup, f->name, f->valueText(values));
        // Renamed under the lock, so that a second program starting now finds
        // nothing left to import.
        renamed = std::rename(old.c_str(), imported.c_str()) == 0;
        if (!renamed) kLog.error("Cannot rename %s: %s", old.c_str(), std::strerror(errno));
        return renamed;
    });
    if (!settingsSaved) {
        // The settings write failed after the rename had happened, so the old name is put back and
        // the next start imports again.
        if (renamed) std::rename(imported.c_str(), old.c_str());
        kLog.error("Cannot import the old settings file %s", old.c_str());
        return false;
    }
    kLog.info("Imported the old settings file %s into %s", old.c_str(), store.settings.file().c_str());
    return true;
}

}  // namespace orbiscape
