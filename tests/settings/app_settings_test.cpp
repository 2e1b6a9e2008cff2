// AppSettings: defaults, the clamp, round trips, damaged files and the save
// race between two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <random>

#include "platform/log.h"
#include "settings/app_settings.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::readFile;
using test::writeFile;
using test::XdgSandbox;

using test::captureLog;

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearCapturedLog(); }
    std::filesystem::path file() const { return sandbox.configHome() / "orbiscape" / "registry"; }
    Registry registry() const { return Registry(file(), captureLog); }
    void store(const std::string& name, RegistryValue value) {
        RegistryKey key = RegistryKey::create(kSettingsKey, registry());
        key.set(name, std::move(value));
        ASSERT_TRUE(key.close());
    }
    XdgSandbox sandbox;
};

// A record in which every field differs from its default.
AppSettings everythingChanged() {
    AppSettings s = AppSettings::defaults();
    s.Images = "/opt/orbiscape/images";
    s.CenterOn = -105;
    s.UpdateFreq = 60000;
    s.UpdateFreqBattery = 900000;
    s.Crop = 0;
    s.Stretched = 1;
    s.Clouds = 0;
    s.AutoUpdateClouds = 0;
    s.CloudUpdateFreqSec = 7200;
    s.CloudsLastUpdated = 133497792000000000ull;
    s.NighttimeImage = -1;
    s.DaytimeImage = -2;
    s.CloudFactor = 0;
    s.Spherical = 0;
    s.SphericalLatitude = -90;
    s.NightShadow = 100;
    s.SphereSize = 400;
    s.AngleOfView = -9000;
    s.SphereOffsetX = -1000;
    s.SphereOffsetY = 1000;
    s.SunBrightness = 300;
    s.ReconfigForWindows = 0;
    s.WallpaperSetter = "x11";
    s.WallpaperCommand = "feh --bg-{mode} {file}";
    s.CloudFeedHost = "http://127.0.0.1:8080";
    s.CloudImageUrl = "http://127.0.0.1:8080/clouds.jpg";
    s.UpdateFeedUrl = "https://example.org/appcast.xml";
    s.FrameCap = 30;
    s.PauseUpdates = 1;
    s.Notifications = 0;
    return s;
}

TEST_F(AppSettingsTest, NoStoreGivesDefaultsAndSaveWritesEveryValue) {
    AppSettings s;  // the current user's store, which does not exist yet
    EXPECT_EQ(s, AppSettings::defaults());
    EXPECT_EQ(s.Images, "");
    EXPECT_EQ(s.CenterOn, 1000);
    EXPECT_EQ(s.UpdateFreq, 300000);
    EXPECT_EQ(s.UpdateFreqBattery, 3600000);
    EXPECT_EQ(s.CloudUpdateFreqSec, 3600);
    EXPECT_EQ(s.CloudsLastUpdated, 0u);
    EXPECT_EQ(s.DaytimeImage, -1);
    EXPECT_EQ(s.NighttimeImage, 0);
    EXPECT_EQ(s.SphereSize, 80);
    EXPECT_EQ(s.SunBrightness, 100);
    EXPECT_EQ(s.WallpaperSetter, "auto");
    EXPECT_EQ(s.CloudImageUrl, "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg");
    EXPECT_FALSE(std::filesystem::exists(file()));

    ASSERT_TRUE(s.Save());
    RegistryKey key = RegistryKey::open(kSettingsKey, registry());
    ASSERT_TRUE(key.isOpen());
    const char* dwords[] = {"CenterOn",          "UpdateFreq",    "UpdateFreqBattery", "Crop",
                            "Stretched",         "Clouds",        "AutoUpdateClouds",  "CloudUpdateFreqSec",
                            "NighttimeImage",    "DaytimeImage",  "CloudFactor",       "Spherical",
                            "SphericalLatitude", "NightShadow",   "SphereSize",        "AngleOfView",
                            "SphereOffsetX",     "SphereOffsetY", "SunBrightness",     "ReconfigForWindows",
                            "FrameCap"};
    for (const char* name : dwords) EXPECT_TRUE(key.queryDword(name)) << name;
    for (const char* name :
         {"Images", "WallpaperSetter", "WallpaperCommand", "CloudFeedHost", "CloudImageUrl", "UpdateFeedUrl"})
        EXPECT_TRUE(key.queryString(name)) << name;
    EXPECT_EQ(key.queryQword("CloudsLastUpdated"), 0u);
    EXPECT_EQ(key.queryDword("DaytimeImage"), 0xFFFFFFFFu);
    EXPECT_TRUE(test::capturedLogLines().empty());
}

TEST_F(AppSettingsTest, EveryFieldRoundTrips) {
    const AppSettings changed = everythingChanged();
    ASSERT_TRUE(changed.Save(registry()));
    EXPECT_EQ(AppSettings(registry()), changed);
    // And back to the defaults: a save replaces every value, not only new ones.
    ASSERT_TRUE(AppSettings::defaults().Save(registry()));
    EXPECT_EQ(AppSettings(registry()), AppSettings::defaults());
}

TEST_F(AppSettingsTest, CloudIntervalIsClampedOnLoadOnly) {
    struct Case {
        int32_t stored, loaded;
    } cases[] = {{600, 3600},      {500000, 259200}, {3599, 3600}, {3600, 3600},
                 {259200, 259200}, {259201, 259200}, {7200, 7200}, {-5, 3600}};
    for (const auto& c : cases) {
        store("CloudUpdateFreqSec", RegistryValue::dword(static_cast<uint32_t>(c.stored)));
        const std::string before = readFile(file());
        AppSettings s(registry());
        EXPECT_EQ(s.CloudUpdateFreqSec, c.loaded) << c.stored;
        EXPECT_EQ(readFile(file()), before) << "loading must not write";
        ASSERT_TRUE(s.Save(registry()));
        EXPECT_EQ(RegistryKey::open(kSettingsKey, registry()).queryDword("CloudUpdateFreqSec"),
                  static_cast<uint32_t>(c.loaded));
    }
}

TEST_F(AppSettingsTest, ValuesOfAnotherTypeOrTooLongKeepTheirDefaults) {
    store("SphereSize", RegistryValue::string("120"));
    store("CenterOn", RegistryValue::qword(5));
    store("CloudsLastUpdated", RegistryValue::dword(77));
    store("WallpaperSetter", RegistryValue::dword(1));
    store("CloudFactor", RegistryValue::dword(33));
    AppSettings s(registry());
    EXPECT_EQ(s.SphereSize, 80);
    EXPECT_EQ(s.CenterOn, 1000);
    EXPECT_EQ(s.CloudsLastUpdated, 0u);
    EXPECT_EQ(s.WallpaperSetter, "auto");
    EXPECT_EQ(s.CloudFactor, 33);

    store("Images", RegistryValue::string(std::string(511, 'a')));
    EXPECT_EQ(AppSettings(registry()).Images, std::string(511, 'a'));
    store("Images", RegistryValue::string(std::string(512, 'a')));
    EXPECT_EQ(AppSettings(registry()).Images, "");
}

TEST_F(AppSettingsTest, SaveKeepsValuesThatAreNotFields) {
    ASSERT_TRUE(RecordCloudDownload(FileTimeFromUnix(1700000000), "http://feed/clouds.jpg", registry()));
    ASSERT_TRUE(WriteCheckForUpdates(registry()));
    AppSettings s(registry());
    EXPECT_EQ(s.CloudsLastUpdated, FileTimeFromUnix(1700000000));
    s.SphereSize = 120;
    ASSERT_TRUE(s.Save(registry()));
    RegistryKey key = RegistryKey::open(kSettingsKey, registry());
    EXPECT_EQ(key.queryString("CloudOriginalFilename"), "http://feed/clouds.jpg");
    EXPECT_EQ(key.queryDword("SphereSize"), 120u);
    EXPECT_EQ(RegistryKey::open("SOFTWARE\\Orbiscape\\UPDATE", registry()).queryString("CheckForUpdates"), "1");
}

// The update checker's mark is written only where the user has not chosen.
TEST_F(AppSettingsTest, CheckForUpdatesKeepsTheUsersChoice) {
    const auto stored = [&] {
        return RegistryKey::open(kUpdateKey, registry()).queryString("CheckForUpdates").value_or("none");
    };
    EXPECT_TRUE(CheckForUpdatesChosen(registry()));
    ASSERT_TRUE(SetCheckForUpdates(false, registry()));
    ASSERT_TRUE(WriteCheckForUpdates(registry()));
    EXPECT_EQ(stored(), "0");
    EXPECT_FALSE(CheckForUpdatesChosen(registry()));
    ASSERT_TRUE(SetCheckForUpdates(true, registry()));
    EXPECT_EQ(stored(), "1");
}

TEST_F(AppSettingsTest, FileTimeCountsFrom1601) {
    EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ull);
    EXPECT_EQ(FileTimeFromUnix(1, 500), 116444736010000005ull);
    uint64_t now = FileTimeNow();
    EXPECT_GT(now, FileTimeFromUnix(1700000000));
    EXPECT_LT(now, FileTimeFromUnix(4102444800));  // 2100-01-01
}

// Damaged files load what can be read, warn once naming the file, and stay
// as they are until the next save.
TEST_F(AppSettingsTest, DamagedFilesLoadWhatCanBeRead) {
    std::mt19937 rng(1234);
    std::string noise(4096, '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    const std::string good =
        "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\nSphereSize = dword:120\nCloudFactor = "
        "dword:33\n";
    struct Case {
        const char* what;
        std::string text;
        int32_t sphereSize, cloudFactor;
    } cases[] = {
        {"empty", "", 80, 90},
        {"random bytes", noise, 80, 90},
        {"random bytes after good lines", good + noise, 120, 33},
        {"truncated inside a value", good.substr(0, good.size() - 3), 120, 90},
        {"another version", "# Orbiscape settings store, version 7\n" + good.substr(good.find('\n') + 1), 120, 33},
        {"no header", good.substr(good.find('\n') + 1), 120, 33},
        {"garbled line between good ones",
         "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\nSphereSize = dword:120\n\x01\x02garbage\n"
         "CloudFactor = dword:33\n",
         120, 33},
        {"bad values",
         "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\nSphereSize = dword:12x\n"
         "CloudFactor = dword:99999999999\nCenterOn = string:\"unterminated\n",
         80, 90},
        {"values outside a key", "# Orbiscape settings store, version 1\nSphereSize = dword:120\n", 80, 90},
    };
    std::filesystem::create_directories(file().parent_path());
    for (const auto& c : cases) {
        test::clearCapturedLog();
        writeFile(file(), c.text);
        AppSettings s(registry());
        EXPECT_EQ(s.SphereSize, c.sphereSize) << c.what;
        EXPECT_EQ(s.CloudFactor, c.cloudFactor) << c.what;
        EXPECT_EQ(s.CenterOn, 1000) << c.what;
        ASSERT_EQ(test::capturedLogLines().size(), 1u) << c.what;
        EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];
        EXPECT_EQ(readFile(file()), c.text) << c.what << ": the file must stay until the next save";

        // The next save replaces it with a clean file holding what was read.
        test::clearCapturedLog();
        ASSERT_TRUE(s.Save(registry())) << c.what;
        test::clearCapturedLog();
        EXPECT_EQ(AppSettings(registry()), s) << c.what;
        EXPECT_TRUE(test::capturedLogLines().empty()) << c.what << ": " << test::capturedLogLines()[0];
    }
}

// Two processes that load, change and save the whole record alternately many
// times: every load in between succeeds cleanly and shows one writer's record
// whole, and the file ends as the last save left it.
TEST_F(AppSettingsTest, TwoProcessesSavingAlternately) {
    constexpr int kRounds = 120;
    auto saver = [&](int32_t sphereSize, int32_t cloudFactor) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kRounds; ++i) {
                AppSettings s(registry());
                if (!test::capturedLogLines().empty()) _exit(5);
                if (s.SphereSize != 80 &&
                    !((s.SphereSize == 111 && s.CloudFactor == 11) || (s.SphereSize == 222 && s.CloudFactor == 22)))
                    _exit(6);  // a record mixed from two saves
                s.SphereSize = sphereSize;
                s.CloudFactor = cloudFactor;
                s.SphericalLatitude = i;
                if (!s.Save(registry())) _exit(4);
            }
            _exit(0);
        }
        return pid;
    };
    pid_t a = saver(111, 11);
    pid_t b = saver(222, 22);
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
    EXPECT_EQ(WEXITSTATUS(sa), 0);
    EXPECT_EQ(WEXITSTATUS(sb), 0);
    AppSettings last(registry());
    EXPECT_TRUE(test::capturedLogLines().empty());
    EXPECT_TRUE((last.SphereSize == 111 && last.CloudFactor == 11) ||
                (last.SphereSize == 222 && last.CloudFactor == 22));
    EXPECT_EQ(last.SphericalLatitude, kRounds - 1);
}

}  // namespace
}  // namespace orbiscape
