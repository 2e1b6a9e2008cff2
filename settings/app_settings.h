// AppSettings: the settings record, one field per value of the settings key.
// Every user loads a fresh copy, changes the fields it owns and saves the
// whole record back; the store is the only state the programs share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace orbiscape {

// The settings key and the update checker's key below it.
inline constexpr const char kSettingsKey[] = "SOFTWARE\\Orbiscape";
inline constexpr const char kUpdateKey[] = "SOFTWARE\\Orbiscape\\UPDATE";

// Every field: TEXT / INT (signed 32-bit) / U64 (unsigned 64-bit), then the
// name (= the stored value's name), the default, and the values that
// `orbiscape settings set` accepts (the options dialog's choices). Adding a
// setting is one line here; load, save and the command pick it up.
#define ORBISCAPE_SETTINGS_TABLE(TEXT, INT, U64)                                    \
    TEXT(Images, "", pathText())                                                    \
    INT(CenterOn, 1000, centerCodes())                                              \
    INT(UpdateFreq, 300000, oneOf({60000, 300000, 900000, 3600000}))                \
    INT(UpdateFreqBattery, 3600000, oneOf({60000, 300000, 900000, 3600000}))        \
    INT(Crop, 1, oneOf({0, 1}))                                                     \
    INT(Stretched, 0, oneOf({0, 1}))                                                \
    INT(Clouds, 1, oneOf({0, 1}))                                                   \
    INT(AutoUpdateClouds, 1, oneOf({0, 1}))                                         \
    INT(CloudUpdateFreqSec, 3600, range(3600, 259200))                              \
    U64(CloudsLastUpdated, 0, anyNumber())                                          \
    INT(NighttimeImage, 0, oneOf({0, 1, 2, -1}))                                    \
    INT(DaytimeImage, -1, oneOf({-1, -2}))                                          \
    INT(CloudFactor, 90, range(0, 100))                                             \
    INT(Spherical, 1, oneOf({1, 0}))                                                \
    INT(SphericalLatitude, 30, range(-90, 90))                                      \
    INT(NightShadow, 50, range(0, 100))                                             \
    INT(SphereSize, 80, range(10, 400))                                             \
    INT(AngleOfView, 0, range(-9000, 9000))                                         \
    INT(SphereOffsetX, 0, range(-1000, 1000))                                       \
    INT(SphereOffsetY, 0, range(-1000, 1000))                                       \
    INT(SunBrightness, 100, range(0, 300))                                          \
    INT(ReconfigForWindows, 1, oneOf({0, 1}))                                       \
    /* Linux layer */                                                               \
    TEXT(WallpaperSetter, "auto", wallpaperSetters())                               \
    TEXT(WallpaperCommand, "", commandTemplate())                                   \
    TEXT(CloudFeedHost, "", webAddress())                                           \
    TEXT(UpdateFeedUrl, "", webAddress())                                           \
    INT(FrameCap, 0, range(0, 1000))

struct AppSettings {
#define ORBISCAPE_FIELD_TEXT(name, def, check) std::string name = def;
#define ORBISCAPE_FIELD_INT(name, def, check) int32_t name = def;
#define ORBISCAPE_FIELD_U64(name, def, check) uint64_t name = def;
    ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_FIELD_TEXT, ORBISCAPE_FIELD_INT, ORBISCAPE_FIELD_U64)
#undef ORBISCAPE_FIELD_TEXT
#undef ORBISCAPE_FIELD_INT
#undef ORBISCAPE_FIELD_U64

    // A fresh copy: the defaults, then whatever the current user's store holds.
    AppSettings();
    explicit AppSettings(const Registry& registry);
    // The defaults only, without reading anything.
    static AppSettings defaults();

    // Sets every field to its default, then reads the settings key. A missing
    // key or value, or one of another type, leaves the default; `Images`
    // longer than 511 characters reads as empty; `CloudUpdateFreqSec` is then
    // clamped to 3600..259200 (not written back).
    void Load();
    void Load(const Registry& registry);

    // Writes every field into the settings key in one write. False when the
    // store could not be written (the previous file is then unchanged).
    bool Save() const;
    bool Save(const Registry& registry) const;

    bool operator==(const AppSettings&) const = default;

private:
    struct NoLoad {};
    explicit AppSettings(NoLoad) {}
};

// Values kept beside the record. The cloud feed records a successful download
// ("CloudsLastUpdated" as a UTC file time and "CloudOriginalFilename", one
// write); the service marks the update checker's key ("CheckForUpdates" = "1").
bool RecordCloudDownload(uint64_t fileTime, const std::string& address,
                         const Registry& registry = Registry::currentUser());
bool WriteCheckForUpdates(const Registry& registry = Registry::currentUser());

// Windows file time (100 ns ticks since 1601-01-01 UTC) of a Unix time in
// seconds, and of now.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
uint64_t FileTimeNow();

}  // namespace orbiscape
