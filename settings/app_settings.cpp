/*
 * Loads and saves the settings and the recorded cloud state through a SettingsStore. Load resets
 * to defaults and imports a registry file. It then assigns each field found in the settings file,
 * repairs a few values, and keeps a snapshot in stored_. Save writes to the settings file only the
 * fields that differ from that snapshot. It rewrites the state file's download time only when that
 * changed, and it renews the snapshot only after both writes succeed. Times are kept as 100-ns
 * ticks since 1601 and stored as ISO UTC text.
 */
#include "settings/app_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/iso_time.h"
#include "platform/os/log.h"
#include "platform/os/whole_number.h"
#include "settings/registry_import.h"
#include "settings/setting_fields.h"

namespace orbiscape {

constexpr Log kLog{"settings"};

namespace {

// The store's buffer for `Images` holds 511 characters and a terminator.
constexpr size_t kImagesMaxLength = 511;
// Load clamps CloudUpdateFreqSec into this range of seconds.
constexpr int32_t kCloudFreqMin = 3600;    // one hour
constexpr int32_t kCloudFreqMax = 259200;  // three days
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochInFileTimeSeconds = 11644473600ull;
// File times count 100 ns ticks, ten million to the second.
constexpr uint64_t kTicksPerSecond = 10000000ull;

// Written at the top of a new settings file.
constexpr char kSettingsHeader[] =
    "# Orbiscape settings. 'orbiscape settings list' shows every setting, what it accepts and its default;\n"
    "# a setting not written here has its default.";
constexpr char kStateHeader[] = "# What Orbiscape records for itself; not settings.";

std::string fileTimeText(uint64_t fileTime) {
    const int64_t unixSeconds =
        static_cast<int64_t>(fileTime / kTicksPerSecond) - static_cast<int64_t>(kUnixEpochInFileTimeSeconds);
    // For example, a fileTime of (11644473600 + 60) × 10^7 + 5 gives Unix second 60 and 5 ticks.
    return formatIsoUtc({unixSeconds, static_cast<uint32_t>(fileTime % kTicksPerSecond)});
}

uint64_t fileTimeOf(const std::string* text) {
    if (!text) return 0;
    const std::optional<UtcTime> t = parseIsoUtc(*text);
    // A missing or unreadable time, or one before 1601, reads as 0, which Save treats as no
    // download recorded.
    if (!t || t->seconds < -static_cast<int64_t>(kUnixEpochInFileTimeSeconds)) return 0;
    return static_cast<uint64_t>(t->seconds + static_cast<int64_t>(kUnixEpochInFileTimeSeconds)) * kTicksPerSecond +
           t->ticks;
}

// Takes a number the program wrote itself back into `field` when `text` is
// exactly what the field writes for it: a plain number, whole minutes of a
// period kept in milliseconds, or a period's "Nms".
bool readsBack(AppSettings& settings, const SettingField& field, const std::string& text) {
    std::string digits = text;
    // A trailing "ms" marks a value in milliseconds, so the minutes candidate is skipped.
    const bool millis = digits.size() > 2 && digits.ends_with("ms");
    if (millis) digits.resize(digits.size() - 2);
    const auto n = parseWholeNumber<int64_t>(digits);
    if (!n) return false;
    std::vector<int64_t> candidates{*n};
    // The bound of INT32_MAX / 60000, which is 35791, keeps the product in int32 range. For a
    // period, "5" tries 5 and then 300000, and is accepted only if the field writes back exactly
    // "5".
    if (!millis && std::abs(*n) <= INT32_MAX / 60000) candidates.push_back(*n * 60000);
    for (int64_t candidate : candidates) {
        // Each candidate is tried on a copy, so a rejected one leaves the settings unchanged.
        AppSettings probe = settings;
        field.setNumber(probe, candidate);
        if (field.valueText(probe) == text) {
            field.setNumber(settings, candidate);
            return true;
        }
    }
    return false;
}

}  // namespace

AppSettings::AppSettings() { Load(); }

AppSettings::AppSettings(const SettingsStore& store) { Load(store); }

AppSettings AppSettings::defaults() { return AppSettings(NoLoad{}); }

void AppSettings::Load() { Load(SettingsStore::currentUser()); }

void AppSettings::Load(const SettingsStore& store) {
    *this = defaults();
    // A failed import is reported by it; the settings file stands as it is.
    static_cast<void>(ImportRegistryFile(store));
    const KeyFile file = store.settings.read();
    std::string firstRefusal;
    for (const SettingField& f : SettingFields()) {
        const std::string* text = file.value(kSettingsGroup, f.name);
        if (!text) continue;
        auto refused = f.assign(*this, *text);
        if (!refused) continue;
        // A number the program wrote itself reads back, though `settings set`
        // refuses it: CenterOn -1 ("no choice made yet"), a period the cloud
        // feed set out of range (clamped below).
        if (f.type != SettingType::Text && readsBack(*this, f, *text)) continue;
        // Only the first refusal is logged, but every refused field still keeps its default.
        if (firstRefusal.empty()) firstRefusal = *refused;
    }
    if (!firstRefusal.empty())
        kLog.warning("Settings file %s: %s; that setting keeps its default", store.settings.file().c_str(),
                     firstRefusal.c_str());
    // An overlong list is dropped as a whole rather than cut short.
    if (Images.size() > kImagesMaxLength) Images.clear();
    // For example, 60 becomes 3600 and 10 days becomes 259200.
    CloudUpdateFreqSec = std::clamp(CloudUpdateFreqSec, kCloudFreqMin, kCloudFreqMax);

    // The download time comes from the state file, not the settings file.
    CloudsLastUpdated = fileTimeOf(store.state.read().value(kCloudStateGroup, "LastDownload"));
    // Save compares against this snapshot, so only values changed since loading are written.
    stored_ = std::make_shared<const AppSettings>(*this);
}

bool AppSettings::Save() const { return Save(SettingsStore::currentUser()); }

bool AppSettings::Save(const SettingsStore& store) const {
    // An object from defaults() has no snapshot, so every field is written.
    const AppSettings* before = stored_.get();
    const bool saved = store.settings.update(
        [&](KeyFile& file) {
            bool changed = false;
            for (const SettingField& f : SettingFields()) {
                if (before && f.same(*this, *before)) continue;
                file.set(kSettingsGroup, f.name, f.valueText(*this));
                changed = true;
            }
            // false tells update that nothing changed in the file.
            return changed;
        },
        kSettingsHeader);
    if (!saved) return false;
    if (!before || CloudsLastUpdated != before->CloudsLastUpdated) {
        const bool recorded = store.state.update(
            [&](KeyFile& file) {
                // A time of 0 removes the key rather than storing a date in 1601.
                if (CloudsLastUpdated == 0) return file.remove(kCloudStateGroup, "LastDownload");
                return file.set(kCloudStateGroup, "LastDownload", fileTimeText(CloudsLastUpdated));
            },
            kStateHeader);
        // On failure the snapshot is left alone, so the next Save tries the unrecorded changes
        // again.
        if (!recorded) return false;
    }
    AppSettings copy = *this;
    // Clearing the copy's own snapshot stops each snapshot from holding the one before it.
    copy.stored_.reset();
    stored_ = std::make_shared<const AppSettings>(std::move(copy));
    return true;
}

// The stored_ snapshot is left out, so a loaded object and a defaults() object with the same
// values compare equal.
bool AppSettings::operator==(const AppSettings& other) const {
    for (const SettingField& f : SettingFields())
        if (!f.same(*this, other)) return false;
    return CloudsLastUpdated == other.CloudsLastUpdated;
}

bool SettingsReadable(const SettingsStore& store, std::string* error) {
    static_cast<void>(ImportRegistryFile(store));  // reported by it
    std::string why;
    if (store.settings.readable(&why)) return true;
    if (error) *error = "settings " + why;
    return false;
}

// Only the state file is written. An AppSettings loaded earlier keeps its snapshot until it is
// loaded again.
bool RecordCloudDownload(const CloudDownloadRecord& record, const SettingsStore& store) {
    return store.state.update(
        [&](KeyFile& file) {
            file.set(kCloudStateGroup, "LastDownload", fileTimeText(record.fileTime));
            file.set(kCloudStateGroup, "Address", record.address);
            file.set(kCloudStateGroup, "ETag", record.etag);
            file.set(kCloudStateGroup, "LastModified", record.lastModified);
            return true;
        },
        kStateHeader);
}

CloudDownloadRecord StoredCloudDownload(const SettingsStore& store) {
    const KeyFile file = store.state.read();
    auto text = [&](const char* key) {
        const std::string* v = file.value(kCloudStateGroup, key);
        return v ? *v : std::string();
    };
    // Missing keys read as empty strings, and a missing time reads as 0.
    return {fileTimeOf(file.value(kCloudStateGroup, "LastDownload")), text("Address"), text("ETag"),
            text("LastModified")};
}

bool CheckForUpdatesChosen(const SettingsStore& store) { return AppSettings(store).CheckForUpdates != 0; }

bool SetCheckForUpdates(bool on, const SettingsStore& store) {
    // A full load followed by Save writes only CheckForUpdates, and only when it differs from the
    // stored value.
    AppSettings settings(store);
    settings.CheckForUpdates = on ? 1 : 0;
    return settings.Save(store);
}

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    // The nanoseconds are cut to whole ticks, so 250 ns adds 2.
    return (static_cast<uint64_t>(seconds) + kUnixEpochInFileTimeSeconds) * kTicksPerSecond + nanoseconds / 100;
}

uint64_t FileTimeNow() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // The clock's nanoseconds are split into seconds and a remainder below one second.
    return FileTimeFromUnix(ns / 1000000000, static_cast<uint32_t>(ns % 1000000000));
}

}  // namespace orbiscape
