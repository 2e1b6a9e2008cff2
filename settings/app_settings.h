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

// The direct cloud source used when no feed host is set: the live cloud maps
// project's equirectangular picture (EUMETSAT data, every three hours, CC0).
inline constexpr const char kDefaultCloudImageUrl[] =
    "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg";

// Every field: TEXT / INT (signed 32-bit) / U64 (unsigned 64-bit), then the
// name (= the stored value's name), the default, the values that
// `orbiscape settings set` accepts (the options dialog's choices) and a
// one-line description for `orbiscape settings list`. Adding a setting is one
// line here; load, save and the command pick it up.
#define ORBISCAPE_SETTINGS_TABLE(TEXT, INT, U64)                                                                       \
    TEXT(Images, "", pathText(), "folder of the day, night and mask images (set by the service at start)")             \
    INT(CenterOn, 1000, centerCodes(), "centre of the picture: a longitude east, -180..180, or a focus code")          \
    INT(UpdateFreq, 300000, oneOf({60000, 300000, 900000, 3600000}), "refresh period on mains power, ms")              \
    INT(UpdateFreqBattery, 3600000, oneOf({60000, 300000, 900000, 3600000}), "refresh period on battery, ms")          \
    INT(Crop, 1, oneOf({0, 1}), "flat map: 1 crops the map to fill the screen")                                        \
    INT(Stretched, 0, oneOf({0, 1}), "1: one picture spans every monitor; 0: a picture per monitor")                   \
    INT(Clouds, 1, oneOf({0, 1}), "1: lay the downloaded clouds over the Earth")                                       \
    INT(AutoUpdateClouds, 1, oneOf({0, 1}), "1: download cloud images periodically")                                   \
    INT(CloudUpdateFreqSec, 3600, range(3600, 259200), "cloud poll period in seconds (set by the cloud feed)")         \
    U64(CloudsLastUpdated, 0, anyNumber(), "time of the last cloud download (file time, UTC); 0: never")               \
    INT(NighttimeImage, 0, oneOf({0, 1, 2, -1}),                                                                       \
        "night image: 0 land lights, 1 land, ocean and ice lights, "                                                   \
        "2 night Earth, -1 simple shadows")                                                                            \
    INT(DaytimeImage, -1, oneOf({-1, -2}), "day image of the month: -1 topographic, -2 with ocean floor")              \
    INT(CloudFactor, 90, range(0, 100), "cloud thickness in percent")                                                  \
    INT(Spherical, 1, oneOf({1, 0}), "1: globe; 0: flat world map")                                                    \
    INT(SphericalLatitude, 30, range(-90, 90), "latitude the globe faces, degrees")                                    \
    INT(NightShadow, 50, range(0, 100), "brightness of the night side in percent")                                     \
    INT(SphereSize, 80, range(10, 400), "size of the globe in percent")                                                \
    INT(AngleOfView, 0, range(-9000, 9000), "view angle of the globe, hundredths of a degree")                         \
    INT(SphereOffsetX, 0, range(-1000, 1000), "horizontal offset of the globe, thousandths")                           \
    INT(SphereOffsetY, 0, range(-1000, 1000), "vertical offset of the globe, thousandths")                             \
    INT(SunBrightness, 100, range(0, 300), "brightness of the Sun's reflection, tenths")                               \
    INT(ReconfigForWindows, 1, oneOf({0, 1}), "1: shift the picture for monitors left of or above the first")          \
    /* Linux layer */                                                                                                  \
    TEXT(WallpaperSetter, "auto", wallpaperSetters(), "how the wallpaper is set: auto, a desktop, or command")         \
    TEXT(WallpaperCommand, "", commandTemplate(), "the command for WallpaperSetter command")                           \
    TEXT(CloudFeedHost, "", webAddress(), "address of the cloud feed server; when set, used instead of CloudImageUrl") \
    TEXT(CloudImageUrl, kDefaultCloudImageUrl, webAddress(), "address of a cloud image fetched directly; empty: none") \
    TEXT(UpdateFeedUrl, "", webAddress(), "address of the update feed; empty: the built-in one")                       \
    INT(FrameCap, 0, range(0, 1000), "screensaver frames per second at most; 0: as fast as the display")               \
    INT(PauseUpdates, 0, oneOf({0, 1}), "1: no new pictures or cloud downloads until resumed (the tray's Pause)")      \
    INT(Notifications, 1, oneOf({0, 1}), "1: a desktop notification when the wallpaper or the clouds keep failing")    \
    INT(LockScreen, 0, oneOf({0, 1}), "1: the picture on the lock screen too (GNOME and KDE Plasma)")                  \
    INT(RestoreOnExit, 0, oneOf({0, 1}), "1: Exit gives the desktop back the wallpaper it had before")

// Each field's default by name (SettingDefaults::CenterOn), for records that
// copy some of the fields and must start from the same values.
struct SettingDefaults {
#define ORBISCAPE_DEFAULT_TEXT(name, def, check, about) static constexpr const char* name = def;
#define ORBISCAPE_DEFAULT_INT(name, def, check, about) static constexpr int32_t name = def;
#define ORBISCAPE_DEFAULT_U64(name, def, check, about) static constexpr uint64_t name = def;
    ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_DEFAULT_TEXT, ORBISCAPE_DEFAULT_INT, ORBISCAPE_DEFAULT_U64)
#undef ORBISCAPE_DEFAULT_TEXT
#undef ORBISCAPE_DEFAULT_INT
#undef ORBISCAPE_DEFAULT_U64
};

struct AppSettings {
#define ORBISCAPE_FIELD_TEXT(name, def, check, about) std::string name = def;
#define ORBISCAPE_FIELD_INT(name, def, check, about) int32_t name = def;
#define ORBISCAPE_FIELD_U64(name, def, check, about) uint64_t name = def;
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
// ("CloudsLastUpdated" as a UTC file time, "CloudOriginalFilename", and the
// answer's "CloudETag" and "CloudLastModified" for the next conditional
// request, one write); the service marks the update checker's key
// ("CheckForUpdates" = "1") where the user has not chosen yet.
bool RecordCloudDownload(uint64_t fileTime, const std::string& address,
                         const Registry& registry = Registry::currentUser());
bool RecordCloudDownload(uint64_t fileTime, const std::string& address, const std::string& etag,
                         const std::string& lastModified, const Registry& registry = Registry::currentUser());
bool WriteCheckForUpdates(const Registry& registry = Registry::currentUser());
// The user's choice about update checks as stored ("1" on, "0" off; "1"
// while none is stored), and storing it.
bool CheckForUpdatesChosen(const Registry& registry = Registry::currentUser());
bool SetCheckForUpdates(bool on, const Registry& registry = Registry::currentUser());

// The stored form of a moment (CloudsLastUpdated): 100 ns ticks since
// 1601-01-01 UTC, of a Unix time in seconds and of now.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
uint64_t FileTimeNow();

}  // namespace orbiscape
