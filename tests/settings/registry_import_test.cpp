// The one-time import of an earlier version's `registry` file, from a real
// file written by that version with every setting changed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/app_settings.h"
#include "settings/setting_fields.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::readFile;
using test::runProgram;

const fs::path kOldFile = fs::path(ORBISCAPE_SOURCE_DIR) / "tests/settings/data/registry";

class RegistryImport : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder());
        fs::copy_file(kOldFile, folder() / "registry");
    }
    fs::path folder() const { return sandbox.configHome() / "orbiscape"; }
    SettingsStore store() const {
        return {KeyFileStore(folder() / "orbiscape.conf"), KeyFileStore(sandbox.stateHome() / "orbiscape" / "state")};
    }
    test::XdgSandbox sandbox;
    test::LogCapture capture;
};

// What the old file holds, in the record's units.
AppSettings oldValues() {
    AppSettings s = AppSettings::defaults();
    s.Images = "/opt/old images/world";
    s.CenterOn = -75;
    s.UpdateFreq = 900000;
    s.UpdateFreqBattery = 60000;
    s.Crop = 0;
    s.Stretched = 1;
    s.Clouds = 0;
    s.AutoUpdateClouds = 0;
    s.CloudUpdateFreqSec = 10800;
    s.CloudsLastUpdated = FileTimeFromUnix(1797433200, 500);
    s.NighttimeImage = 2;
    s.DaytimeImage = -2;
    s.CloudFactor = 55;
    s.Spherical = 0;
    s.SphericalLatitude = -20;
    s.NightShadow = 35;
    s.SphereSize = 120;
    s.AngleOfView = 1250;
    s.SphereOffsetX = -125;
    s.SphereOffsetY = 300;
    s.SunBrightness = 150;
    s.ShiftForMonitorsLeftOrAbove = 0;
    s.CheckForUpdates = 0;
    s.WallpaperSetter = "command";
    s.WallpaperCommand = "feh --bg-fill \"{file}\" # {mode}";
    s.CloudFeedHost = "http://127.0.0.1:8123/feed";
    s.CloudImageUrl = "https://example.invalid/c/clouds.jpg";
    s.UpdateFeedUrl = "https://example.invalid/appcast.xml";
    s.FrameCap = 30;
    return s;
}

TEST_F(RegistryImport, CarriesEveryValueOverOnce) {
    const AppSettings expected = oldValues();
    // The fixture changes every setting, or this test would not see one lost.
    // (The settings added since that version cannot be in it.)
    const std::set<std::string> newer = {"PauseUpdates",   "Notifications", "LockScreen",     "RestoreOnExit", "Home",
                                         "ShowHomeMarker", "Markers",       "ShowLocalTimes", "WorldClock"};
    for (const SettingField& f : SettingFields())
        if (!newer.count(f.name)) {
            EXPECT_NE(f.valueText(expected), f.valueText(AppSettings::defaults())) << f.name;
        }

    const AppSettings imported(store());
    EXPECT_EQ(imported, expected);
    EXPECT_FALSE(fs::exists(folder() / "registry"));
    EXPECT_EQ(readFile(folder() / "registry.imported"), readFile(kOldFile));

    const std::string text = readFile(folder() / "orbiscape.conf");
    EXPECT_EQ(text.find("dword:"), std::string::npos) << text;
    EXPECT_EQ(text.find("SOFTWARE"), std::string::npos) << text;
    EXPECT_EQ(text.find("ReconfigForWindows"), std::string::npos) << text;
    for (const char* line :
         {"\nCenterOn=-75\n", "\nUpdateFreq=15\n", "\nAngleOfView=12.5\n", "\nSpherical=flat\n",
          "\nDaytimeImage=world.topo.bathy\n", "\nShiftForMonitorsLeftOrAbove=false\n", "\nCheckForUpdates=false\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    const CloudDownloadRecord download = StoredCloudDownload(store());
    EXPECT_EQ(download.fileTime, expected.CloudsLastUpdated);
    EXPECT_EQ(download.address, "https://example.invalid/c/clouds.jpg");
    EXPECT_EQ(download.etag, "\"etag-7\"");
    EXPECT_EQ(download.lastModified, "Wed, 16 Dec 2026 15:00:00 GMT");
    const std::string state = readFile(sandbox.stateHome() / "orbiscape" / "state");
    EXPECT_NE(state.find("[Updates]\nLastCheck=2026-12-16T05:46:40Z\n"), std::string::npos) << state;

    // A later change is not undone by a second import.
    AppSettings changed(store());
    changed.SphereSize = 300;
    ASSERT_TRUE(changed.Save(store()));
    EXPECT_EQ(AppSettings(store()).SphereSize, 300);
    EXPECT_FALSE(fs::exists(folder() / "registry"));
    for (const std::string& line : test::capturedLogLines())
        EXPECT_EQ(line.find("settings: Imported the old settings file"), 0u)
            << "nothing but the import's own line: " << line;
}

// Every program that reads the settings imports: here the command line, as a
// program of its own.
TEST_F(RegistryImport, TheSettingsCommandImportsBeforeAnswering) {
    const test::RunResult r = runProgram({binPath("orbiscape"), "settings", "get", "CenterOn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-75\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(folder() / "registry.imported"));
    EXPECT_EQ(runProgram({binPath("orbiscape"), "settings", "get", "AngleOfView"}).out, "12.5\n");
}

// An old file that cannot be read stays, to be tried again; the settings
// read what there is.
TEST_F(RegistryImport, AnUnreadableOldFileStays) {
    fs::remove(folder() / "registry");
    fs::create_directory(folder() / "registry");
    EXPECT_EQ(AppSettings(store()), AppSettings::defaults());
    EXPECT_TRUE(fs::is_directory(folder() / "registry"));
    EXPECT_FALSE(fs::exists(folder() / "registry.imported"));
    ASSERT_FALSE(test::capturedLogLines().empty());
    EXPECT_NE(test::capturedLogLines()[0].find("cannot be read"), std::string::npos) << test::capturedLogLines()[0];
}

}  // namespace
}  // namespace orbiscape
