#include "settings/app_settings.h"

#include <algorithm>
#include <chrono>

namespace orbiscape {

namespace {

// The store's buffer for `Images` holds 511 characters and a terminator.
constexpr size_t kImagesMaxLength = 511;
constexpr int32_t kCloudFreqMin = 3600;    // one hour
constexpr int32_t kCloudFreqMax = 259200;  // three days
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochInFileTimeSeconds = 11644473600ull;

}  // namespace

AppSettings::AppSettings() { Load(); }

AppSettings::AppSettings(const Registry& registry) { Load(registry); }

AppSettings AppSettings::defaults() { return AppSettings(NoLoad{}); }

void AppSettings::Load() { Load(Registry::currentUser()); }

void AppSettings::Load(const Registry& registry) {
    *this = defaults();
    RegistryKey key = RegistryKey::open(kSettingsKey, registry);
    if (!key.isOpen()) return;

#define ORBISCAPE_LOAD_TEXT(name, def, check, about) \
    if (auto v = key.queryString(#name)) name = *v;
#define ORBISCAPE_LOAD_INT(name, def, check, about) \
    if (auto v = key.queryDword(#name)) name = static_cast<int32_t>(*v);
#define ORBISCAPE_LOAD_U64(name, def, check, about) \
    if (auto v = key.queryQword(#name)) name = *v;
    ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_LOAD_TEXT, ORBISCAPE_LOAD_INT, ORBISCAPE_LOAD_U64)
#undef ORBISCAPE_LOAD_TEXT
#undef ORBISCAPE_LOAD_INT
#undef ORBISCAPE_LOAD_U64

    if (Images.size() > kImagesMaxLength) Images.clear();
    CloudUpdateFreqSec = std::clamp(CloudUpdateFreqSec, kCloudFreqMin, kCloudFreqMax);
}

bool AppSettings::Save() const { return Save(Registry::currentUser()); }

bool AppSettings::Save(const Registry& registry) const {
    RegistryKey key = RegistryKey::create(kSettingsKey, registry);
    if (!key.isOpen()) return false;
#define ORBISCAPE_SAVE_TEXT(name, def, check, about) key.setString(#name, name);
#define ORBISCAPE_SAVE_INT(name, def, check, about) key.setDword(#name, static_cast<uint32_t>(name));
#define ORBISCAPE_SAVE_U64(name, def, check, about) key.setQword(#name, name);
    ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_SAVE_TEXT, ORBISCAPE_SAVE_INT, ORBISCAPE_SAVE_U64)
#undef ORBISCAPE_SAVE_TEXT
#undef ORBISCAPE_SAVE_INT
#undef ORBISCAPE_SAVE_U64
    return key.close();
}

bool RecordCloudDownload(uint64_t fileTime, const std::string& address, const Registry& registry) {
    return RecordCloudDownload(fileTime, address, "", "", registry);
}

bool RecordCloudDownload(uint64_t fileTime, const std::string& address, const std::string& etag,
                         const std::string& lastModified, const Registry& registry) {
    RegistryKey key = RegistryKey::create(kSettingsKey, registry);
    if (!key.isOpen()) return false;
    key.setQword("CloudsLastUpdated", fileTime);
    key.setString("CloudOriginalFilename", address);
    key.setString("CloudETag", etag);
    key.setString("CloudLastModified", lastModified);
    return key.close();
}

bool WriteCheckForUpdates(const Registry& registry) {
    RegistryKey key = RegistryKey::create(kUpdateKey, registry);
    if (!key.isOpen()) return false;
    // The user's own choice stays.
    if (key.queryString("CheckForUpdates")) return true;
    key.setString("CheckForUpdates", "1");
    return key.close();
}

bool CheckForUpdatesChosen(const Registry& registry) {
    const RegistryKey key = RegistryKey::open(kUpdateKey, registry);
    return !key.isOpen() || key.queryString("CheckForUpdates").value_or("1") == "1";
}

bool SetCheckForUpdates(bool on, const Registry& registry) {
    RegistryKey key = RegistryKey::create(kUpdateKey, registry);
    if (!key.isOpen()) return false;
    key.setString("CheckForUpdates", on ? "1" : "0");
    return key.close();
}

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    return (static_cast<uint64_t>(seconds) + kUnixEpochInFileTimeSeconds) * 10000000ull + nanoseconds / 100;
}

uint64_t FileTimeNow() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return FileTimeFromUnix(ns / 1000000000, static_cast<uint32_t>(ns % 1000000000));
}

}  // namespace orbiscape
