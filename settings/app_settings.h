// AppSettings: the settings record, one field per line of the settings file,
// plus what the program recorded of its last cloud download. Every user loads
// a fresh copy, changes the fields it owns and saves; a save writes only the
// fields that changed since the load, under the file's lock, so that
// processes changing different fields at once keep each other's values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/store/keyfile_store.h"

namespace orbiscape {

// Where the settings and the program's state are kept.
struct SettingsStore {
    KeyFileStore settings;  // the user's choices: orbiscape.conf
    KeyFileStore state;     // what the program records for itself

    static SettingsStore currentUser() { return {KeyFileStore::settings(), KeyFileStore::state()}; }
};

// The group of orbiscape.conf that holds the settings.
inline constexpr const char kSettingsGroup[] = "Settings";
// The groups of the state file: the last cloud download ("LastDownload",
// "Address", "ETag", "LastModified") and the update checker ("LastCheck").
inline constexpr const char kCloudStateGroup[] = "Clouds";
inline constexpr const char kUpdateStateGroup[] = "Updates";

// The direct cloud source used when no feed host is set: the live cloud maps
// project's equirectangular picture (EUMETSAT data, every three hours, CC0).
inline constexpr const char kDefaultCloudImageUrl[] =
    "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg";

// Every field: TEXT / INT (signed 32-bit) / U64 (unsigned 64-bit), then the
// name (= its key in the settings file), the default, how it is written in the
// file and on the command line (words and the units people use; the record
// keeps the units the program computes with) and a one-line description for
// `orbiscape settings list`. Adding a setting is one line here; load, save
// and the command pick it up.
#define ORBISCAPE_SETTINGS_TABLE(TEXT, INT, U64)                                                                       \
    TEXT(Images, "", pathText(), "folder of the day, night and mask images (set by the service at start)")             \
    INT(CenterOn, 1000, centre(),                                                                                      \
        "centre of the picture: timezone, noon, midnight, sunrise, sunset, europe-africa, "                            \
        "americas, asia, home, or a longitude in degrees east")                                                        \
    INT(UpdateFreq, 300000, minutes({1, 5, 15, 60}), "refresh period on mains power, minutes")                         \
    INT(UpdateFreqBattery, 3600000, minutes({1, 5, 15, 60}), "refresh period on battery, minutes")                     \
    INT(Crop, 1, boolean(), "flat map: crop the map to fill the screen")                                               \
    INT(Stretched, 0, boolean(), "true: one picture spans every monitor; false: a picture per monitor")                \
    INT(Clouds, 1, boolean(), "lay the downloaded clouds over the Earth")                                              \
    INT(AutoUpdateClouds, 1, boolean(), "download cloud images periodically")                                          \
    INT(CloudUpdateFreqSec, 3600, range(3600, 259200), "cloud poll period in seconds (set by the cloud feed)")         \
    INT(NighttimeImage, 0, nightImages(), "night image by file name, or none for simple shadows")                      \
    INT(DaytimeImage, -1, dayImages(), "day images of the months: world.topo, or world.topo.bathy with ocean floor")   \
    INT(CloudFactor, 90, range(0, 100), "cloud thickness in percent")                                                  \
    INT(Spherical, 1, projection(), "globe, or flat for a world map")                                                  \
    INT(SphericalLatitude, 30, range(-90, 90), "latitude the globe faces, degrees")                                    \
    INT(NightShadow, 50, range(0, 100), "brightness of the night side in percent")                                     \
    INT(SphereSize, 80, range(10, 400), "size of the globe in percent")                                                \
    INT(AngleOfView, 0, scaled(-90, 90, 100), "view angle of the globe, degrees")                                      \
    INT(SphereOffsetX, 0, scaled(-100, 100, 10), "horizontal offset of the globe, percent of the screen")              \
    INT(SphereOffsetY, 0, scaled(-100, 100, 10), "vertical offset of the globe, percent of the screen")                \
    INT(SunBrightness, 100, range(0, 300), "brightness of the Sun's reflection, tenths")                               \
    INT(ShiftForMonitorsLeftOrAbove, 1, boolean(), "shift the picture for monitors left of or above the first")        \
    INT(CheckForUpdates, 1, boolean(), "look for a new version once a day")                                            \
    /* Linux layer */                                                                                                  \
    TEXT(WallpaperSetter, "auto", wallpaperSetters(), "how the wallpaper is set: auto, a desktop, or command")         \
    TEXT(WallpaperCommand, "", commandTemplate(), "the command for WallpaperSetter command")                           \
    TEXT(CloudFeedHost, "", webAddress(), "address of the cloud feed server; when set, used instead of CloudImageUrl") \
    TEXT(CloudImageUrl, kDefaultCloudImageUrl, webAddress(), "address of a cloud image fetched directly; empty: none") \
    TEXT(UpdateFeedUrl, "", webAddress(), "address of the update feed; empty: the built-in one")                       \
    INT(FrameCap, 0, range(0, 1000), "screensaver frames per second at most; 0: as fast as the display")               \
    INT(PauseUpdates, 0, boolean(), "no new pictures or cloud downloads until resumed (the tray's Pause)")             \
    INT(Notifications, 1, boolean(), "a desktop notification when the wallpaper or the clouds keep failing")           \
    INT(LockScreen, 0, boolean(), "the picture on the lock screen too (GNOME and KDE Plasma)")                         \
    INT(RestoreOnExit, 0, boolean(), "Exit gives the desktop back the wallpaper it had before")                        \
    /* Places */                                                                                                       \
    TEXT(Home, "", place(), "your place: a town (\"Portland, US-OR\" picks one of several) or latitude,longitude")     \
    INT(ShowHomeMarker, 1, boolean(), "a marker with its name on the home place")                                      \
    TEXT(Markers, "", placeList(), "towns marked on the picture, separated by ';'")                                    \
    INT(ShowLocalTimes, 1, boolean(), "the markers' labels show the local time of the instant drawn")                  \
    INT(WorldClock, 0, boolean(), "mark a dozen of the world's largest cities across the time zones")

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

    // Not a setting: when the clouds were last downloaded (a file time, 0:
    // never), from the state file; saved there when changed.
    uint64_t CloudsLastUpdated = 0;

    // A fresh copy: the defaults, then whatever the current user's files hold.
    AppSettings();
    explicit AppSettings(const SettingsStore& store);
    // The defaults only, without reading anything.
    static AppSettings defaults();

    // Sets every field to its default, then reads the settings file (after
    // importing an old `registry` file beside it, once). A missing value, or
    // one that cannot be read (logged), leaves the default; `Images` longer
    // than 511 characters reads as empty; `CloudUpdateFreqSec` is then
    // clamped to 3600..259200 (not written back).
    void Load();
    void Load(const SettingsStore& store);

    // Writes the fields that changed since the record was loaded (every
    // field for a record that was never loaded) in one read-modify-write of
    // the file. False when it could not be written (the previous file is
    // then unchanged). After a save, later saves count changes from it.
    [[nodiscard]] bool Save() const;
    [[nodiscard]] bool Save(const SettingsStore& store) const;

    // The values alone, whatever was loaded.
    bool operator==(const AppSettings& other) const;

private:
    struct NoLoad {};
    explicit AppSettings(NoLoad) {}
    // The values as loaded or last saved; null for a record never loaded.
    mutable std::shared_ptr<const AppSettings> stored_;
};

// Reads the settings file as AppSettings::Load does (importing an old file
// first), but reports a file that is there and cannot be read: *error names
// it and the reason. A program that would save must not run on defaults then.
[[nodiscard]] bool SettingsReadable(const SettingsStore& store, std::string* error);

// The cloud feed records a successful download: its time, the address and
// the answer's validators for the next conditional request, in one write of
// the state file.
struct CloudDownloadRecord {
    uint64_t fileTime = 0;
    std::string address;
    std::string etag;
    std::string lastModified;
};
[[nodiscard]] bool RecordCloudDownload(const CloudDownloadRecord& record,
                                       const SettingsStore& store = SettingsStore::currentUser());
CloudDownloadRecord StoredCloudDownload(const SettingsStore& store = SettingsStore::currentUser());
// The user's choice about update checks, and storing it (that field alone).
bool CheckForUpdatesChosen(const SettingsStore& store = SettingsStore::currentUser());
[[nodiscard]] bool SetCheckForUpdates(bool on, const SettingsStore& store = SettingsStore::currentUser());

// The stored form of a moment in the record (CloudsLastUpdated): 100 ns ticks
// since 1601-01-01 UTC, of a Unix time in seconds and of now.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
uint64_t FileTimeNow();

}  // namespace orbiscape
