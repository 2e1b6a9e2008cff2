// AppSettings: defaults, the words of the settings file, the clamp, round
// trips, damaged files, the state kept apart, and processes saving at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <random>

#include "platform/os/log.h"
#include "settings/app_settings.h"
#include "settings/setting_fields.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::readFile;
using test::writeFile;
using test::XdgSandbox;

class AppSettingsTest : public ::testing::Test {
protected:
    test::LogCapture capture;
    // The settings file is taken below the sandbox's config home. The first test shows that
    // AppSettings() with no store reads and writes this same path.
    std::filesystem::path file() const { return sandbox.configHome() / "orbiscape" / "orbiscape.conf"; }
    // The state file sits below the sandbox's state home. CloudDownloadIsStateNotASetting shows
    // that the cloud download record is written here, not in the settings file.
    std::filesystem::path stateFile() const { return sandbox.stateHome() / "orbiscape" / "state"; }
    // Each call builds a new pair of stores, one for the settings file and one for the state file.
    // A test can therefore hand a fresh store to Save and to the constructor alike.
    SettingsStore store() const { return {KeyFileStore(file()), KeyFileStore(stateFile())}; }
    // Replaces the whole file with a [Settings] header followed by the given lines. Callers end
    // their own lines with a newline, because CloudIntervalIsClampedOnLoadOnly compares the file
    // against exactly "[Settings]\n" plus those lines.
    void writeSettings(const std::string& lines) {
        // The orbiscape folder may not exist yet in a new sandbox. create_directories does nothing
        // when it already does.
        std::filesystem::create_directories(file().parent_path());
        writeFile(file(), "[Settings]\n" + lines);
    }
    XdgSandbox sandbox;
};

// A record in which every field differs from its default.
AppSettings everythingChanged() {
    // Starts from the defaults, then overrides every field. Any field left untouched here would
    // equal its default, and EveryFieldRoundTrips could not tell a lost value from a kept one.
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
    // This value needs more than 32 bits, so the round trip also shows that the full 64-bit width
    // survives the file.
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
    s.ShiftForMonitorsLeftOrAbove = 0;
    s.CheckForUpdates = 0;
    s.WallpaperSetter = "x11";
    // Leading spaces, a backslash and a '#' all have to come back unchanged after a save and a
    // load.
    s.WallpaperCommand = "  feh --bg-{mode} {file} \\ # ";
    s.CloudFeedHost = "http://127.0.0.1:8080";
    s.CloudImageUrl = "http://127.0.0.1:8080/clouds.jpg";
    s.UpdateFeedUrl = "https://example.org/appcast.xml";
    s.FrameCap = 30;
    s.PauseUpdates = 1;
    s.Notifications = 0;
    s.Home = "Portland, US-OR (45.52, -122.68, America/Los_Angeles)";
    s.ShowHomeMarker = 0;
    s.Markers = "Tokyo, JP (35.685, 139.7514, Asia/Tokyo); (-50, -140)";
    s.ShowLocalTimes = 0;
    s.WorldClock = 1;
    return s;
}

// A record built without a store reads the current user's file, which the sandbox leaves absent,
// so it equals defaults(). Saving that unchanged record creates no file. After one change, only
// that key is written.
TEST_F(AppSettingsTest, NoFileGivesDefaultsAndAnUnchangedSaveWritesNothing) {
    AppSettings s;  // the current user's file, which does not exist yet
    EXPECT_EQ(s, AppSettings::defaults());
    EXPECT_EQ(s.CenterOn, 1000);
    EXPECT_EQ(s.UpdateFreq, 300000);
    EXPECT_EQ(s.CloudsLastUpdated, 0u);
    EXPECT_EQ(s.CheckForUpdates, 1);
    EXPECT_EQ(s.CloudImageUrl, "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg");
    ASSERT_TRUE(s.Save());
    // Save reports success even though it wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(file()));

    s.SphereSize = 120;
    ASSERT_TRUE(s.Save());
    const std::string text = readFile(file());
    EXPECT_NE(text.find("[Settings]\nSphereSize=120\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("CenterOn"), std::string::npos) << "only what changed is written: " << text;
    // SphereSize is a setting, not state, so the state file stays absent.
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
    EXPECT_TRUE(test::capturedLogLines().empty());
}

// What the file says for a value of the record: the words and units people use.
struct WordsCase {
    const char* name;
    void (*set)(AppSettings&);
    // The whole key=value line as it must appear. The check puts a newline on both sides, so a
    // line that merely begins with this text cannot match.
    const char* written;
};

// The rows show how values are written. CenterOn uses words for 1000, 1001 and 1006, and any other
// value is written as a plain number. Periods in milliseconds become whole minutes (900000 gives
// 15), or carry an "ms" suffix when not whole (90500 gives "90500ms"). Flags are written
// false/true, images by file name, and angles in hundredths of a degree (1250 gives 12.5, -5 gives
// -0.05). Offsets are in tenths (-125 gives -12.5), and spaces at the ends of text become \s.
const WordsCase kWords[] = {
    {"CenterOnNoon", [](AppSettings& s) { s.CenterOn = 1001; }, "CenterOn=noon"},
    {"CenterOnTimeZone", [](AppSettings& s) { s.CenterOn = 1000; }, "CenterOn=timezone"},
    {"CenterOnEuropeAfrica", [](AppSettings& s) { s.CenterOn = 1006; }, "CenterOn=europe-africa"},
    {"CenterOnLongitude", [](AppSettings& s) { s.CenterOn = -37; }, "CenterOn=-37"},
    // Written by the program for "no choice made yet"; `settings set` refuses it.
    {"CenterOnNotChosenYet", [](AppSettings& s) { s.CenterOn = -1; }, "CenterOn=-1"},
    {"PeriodTheFeedSetOutOfRange", [](AppSettings& s) { s.CloudUpdateFreqSec = 259200; }, "CloudUpdateFreqSec=259200"},
    {"RefreshInMinutes", [](AppSettings& s) { s.UpdateFreq = 900000; }, "UpdateFreq=15"},
    {"BatteryRefreshInMinutes", [](AppSettings& s) { s.UpdateFreqBattery = 60000; }, "UpdateFreqBattery=1"},
    // Periods the dialog does not offer, from an older file: kept as they were.
    {"RefreshOfUnofferedMinutes", [](AppSettings& s) { s.UpdateFreq = 120000; }, "UpdateFreq=2"},
    {"RefreshOfNoWholeMinute", [](AppSettings& s) { s.UpdateFreq = 90500; }, "UpdateFreq=90500ms"},
    {"BooleanFalse", [](AppSettings& s) { s.Crop = 0; }, "Crop=false"},
    {"BooleanTrue", [](AppSettings& s) { s.Stretched = 1; }, "Stretched=true"},
    {"FlatProjection", [](AppSettings& s) { s.Spherical = 0; }, "Spherical=flat"},
    {"NightImageByFileName", [](AppSettings& s) { s.NighttimeImage = 2; }, "NighttimeImage=nightearth_8192.jpg"},
    {"NoNightImage", [](AppSettings& s) { s.NighttimeImage = -1; }, "NighttimeImage=none"},
    {"DayImagesByFileName", [](AppSettings& s) { s.DaytimeImage = -2; }, "DaytimeImage=world.topo.bathy"},
    {"AngleInDegrees", [](AppSettings& s) { s.AngleOfView = 1250; }, "AngleOfView=12.5"},
    {"NegativeAngleInDegrees", [](AppSettings& s) { s.AngleOfView = -5; }, "AngleOfView=-0.05"},
    {"OffsetInPercent", [](AppSettings& s) { s.SphereOffsetX = -125; }, "SphereOffsetX=-12.5"},
    {"WholeOffsetInPercent", [](AppSettings& s) { s.SphereOffsetY = 300; }, "SphereOffsetY=30"},
    {"ShiftNamedForWhatItDoes", [](AppSettings& s) { s.ShiftForMonitorsLeftOrAbove = 0; },
     "ShiftForMonitorsLeftOrAbove=false"},
    {"TextAsItIs", [](AppSettings& s) { s.WallpaperCommand = "feh {file} # {mode}"; },
     "WallpaperCommand=feh {file} # {mode}"},
    {"TextWithSpacesAtTheEnds", [](AppSettings& s) { s.Images = " /a b "; }, "Images=\\s/a b\\s"},
};

// Joins the fixture with the parameter, so each kWords row runs in its own sandbox with its own
// log capture.
class SettingsWords : public AppSettingsTest, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(SettingsWords, AreWrittenAndReadBack) {
    AppSettings s = AppSettings::defaults();  // never loaded: every field is written
    GetParam().set(s);
    ASSERT_TRUE(s.Save(store()));
    const std::string text = readFile(file());
    // The file begins with "[Settings]\n", so even the first key has a newline before it, and this
    // search works for every row.
    EXPECT_NE(text.find(std::string("\n") + GetParam().written + "\n"), std::string::npos) << text;
    // No row expects a "dword:" prefix; each value must appear in its own plain form.
    EXPECT_EQ(text.find("dword:"), std::string::npos) << text;
    // Reading back through a fresh store must rebuild the same record. This shows that each word
    // form parses to the number it was written from.
    EXPECT_EQ(AppSettings(store()), s);
    EXPECT_TRUE(test::capturedLogLines().empty());
}

// The empty first argument gives the suite no prefix. The lambda names each instance after its
// row, so the names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(, SettingsWords, ::testing::ValuesIn(kWords),
                         [](const ::testing::TestParamInfo<WordsCase>& c) { return c.param.name; });

TEST_F(AppSettingsTest, EveryFieldRoundTrips) {
    const AppSettings changed = everythingChanged();
    ASSERT_TRUE(changed.Save(store()));  // never loaded: every field is written
    // Every field changes at once and must read back equal.
    EXPECT_EQ(AppSettings(store()), changed);
    // And back to the defaults: a record never loaded replaces every value.
    ASSERT_TRUE(AppSettings::defaults().Save(store()));
    // Here the defaults are saved over a file holding every changed value. If the save wrote only
    // differences from the defaults, the old values would stay, and this comparison would fail.
    EXPECT_EQ(AppSettings(store()), AppSettings::defaults());
    EXPECT_TRUE(test::capturedLogLines().empty());
}

// Loading clamps the value to 3600..259200: 600, 3599 and -5 each load as 3600, 259201 and 500000
// load as 259200, and 7200 is kept.
TEST_F(AppSettingsTest, CloudIntervalIsClampedOnLoadOnly) {
    struct Case {
        const char* stored;
        int32_t loaded;
    } cases[] = {{"600", 3600},      {"500000", 259200}, {"3599", 3600}, {"3600", 3600},
                 {"259200", 259200}, {"259201", 259200}, {"7200", 7200}, {"-5", 3600}};
    for (const auto& c : cases) {
        // Each case rewrites the whole file, so no case sees an earlier case's value.
        writeSettings(std::string("CloudUpdateFreqSec=") + c.stored + "\n");
        AppSettings s(store());
        EXPECT_EQ(s.CloudUpdateFreqSec, c.loaded) << c.stored;
        // Loading alone never writes the file, even when the clamped value differs from the stored
        // text.
        EXPECT_EQ(readFile(file()), std::string("[Settings]\nCloudUpdateFreqSec=") + c.stored + "\n")
            << "loading must not write";
    }
}

// A value that cannot be read keeps its default, with one warning naming the
// file; the others are read.
TEST_F(AppSettingsTest, ValuesThatCannotBeReadKeepTheirDefaults) {
    // Four values cannot be read, and each keeps its default: SphereSize 80, CenterOn 1000,
    // WallpaperSetter "auto", Crop 1. The readable CloudFactor=33 is still taken.
    writeSettings("SphereSize=huge\nCenterOn=greenwich\nCloudFactor=33\nWallpaperSetter=nothing\nCrop=maybe\n");
    AppSettings s(store());
    EXPECT_EQ(s.SphereSize, 80);
    EXPECT_EQ(s.CenterOn, 1000);
    EXPECT_EQ(s.WallpaperSetter, "auto");
    EXPECT_EQ(s.Crop, 1);
    EXPECT_EQ(s.CloudFactor, 33);
    // A single warning covers the whole file, even though four values failed.
    ASSERT_EQ(test::capturedLogLines().size(), 1u);
    EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];

    // A 511-character Images value is read as it stands. At 512 characters the value is dropped
    // and the field comes back empty. The warning log is not checked for this part.
    writeSettings("Images=" + std::string(511, 'a') + "\n");
    EXPECT_EQ(AppSettings(store()).Images, std::string(511, 'a'));
    writeSettings("Images=" + std::string(512, 'a') + "\n");
    EXPECT_EQ(AppSettings(store()).Images, "");
}

// Keys ignore case; lines the program does not know (comments, other
// groups, keys of later versions) survive a save.
TEST_F(AppSettingsTest, SaveKeepsWhatItDoesNotKnow) {
    // The lowercase key spheresize is read as SphereSize. The note, the unknown key, the blank
    // line and the other group are lines the loader does not use.
    writeSettings("# my own note\nspheresize=120\nFutureSetting=on\n\n[Elsewhere]\nKey=value\n");
    AppSettings s(store());
    EXPECT_EQ(s.SphereSize, 120);
    s.CloudFactor = 40;
    // Only CloudFactor changed, so only it is added, at the end of the [Settings] lines and before
    // the blank line ahead of [Elsewhere]. spheresize keeps its lowercase spelling because it is
    // not rewritten.
    ASSERT_TRUE(s.Save(store()));
    EXPECT_EQ(
        readFile(file()),
        "[Settings]\n# my own note\nspheresize=120\nFutureSetting=on\nCloudFactor=40\n\n[Elsewhere]\nKey=value\n");
}

// The last cloud download is the program's own record: it lives in the state
// file, not among the settings, as an ISO 8601 time.
TEST_F(AppSettingsTest, CloudDownloadIsStateNotASetting) {
    // The second argument of FileTimeFromUnix counts nanoseconds in steps of 100 ns. By
    // FileTimeCountsFrom1601, 500 adds 5 ticks, which the state file shows as .0000005 of a
    // second.
    ASSERT_TRUE(RecordCloudDownload(
        {FileTimeFromUnix(1797433200, 500), "http://feed/clouds.jpg", "\"v1\"", "Wed, 16 Dec 2026 15:00:00 GMT"},
        store()));
    AppSettings s(store());
    // The constructor fills CloudsLastUpdated from the state file, not from the settings.
    EXPECT_EQ(s.CloudsLastUpdated, FileTimeFromUnix(1797433200, 500));
    s.SphereSize = 120;
    // A later settings save leaves the [Clouds] group in the state file as RecordCloudDownload
    // wrote it.
    ASSERT_TRUE(s.Save(store()));
    const std::string state = readFile(stateFile());
    EXPECT_NE(state.find("[Clouds]\nLastDownload=2026-12-16T15:00:00.0000005Z\nAddress=http://feed/clouds.jpg\n"
                         "ETag=\"v1\"\nLastModified=Wed, 16 Dec 2026 15:00:00 GMT\n"),
              std::string::npos)
        << state;
    // The loaded record changed only SphereSize, so no cloud key at all reaches the settings file.
    EXPECT_EQ(readFile(file()).find("Cloud"), std::string::npos) << readFile(file());
    const CloudDownloadRecord stored = StoredCloudDownload(store());
    EXPECT_EQ(stored.address, "http://feed/clouds.jpg");
    EXPECT_EQ(stored.etag, "\"v1\"");
    EXPECT_EQ(stored.lastModified, "Wed, 16 Dec 2026 15:00:00 GMT");
}

TEST_F(AppSettingsTest, CheckForUpdatesIsASettingOfItsOwn) {
    // With no file yet, the answer is true, matching the default checked in the first test.
    EXPECT_TRUE(CheckForUpdatesChosen(store()));
    ASSERT_TRUE(SetCheckForUpdates(false, store()));
    // The first mention of the key in the file is the line holding false.
    EXPECT_EQ(readFile(file()).find("CheckForUpdates=false"), readFile(file()).find("CheckForUpdates"));
    EXPECT_FALSE(CheckForUpdatesChosen(store()));
    ASSERT_TRUE(SetCheckForUpdates(true, store()));
    EXPECT_TRUE(CheckForUpdatesChosen(store()));
}

TEST_F(AppSettingsTest, FileTimeCountsFrom1601) {
    EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ull);
    // One second adds 10,000,000 ticks, and 500 ns adds 5, so the result is the epoch value plus
    // 10,000,005.
    EXPECT_EQ(FileTimeFromUnix(1, 500), 116444736010000005ull);
    uint64_t now = FileTimeNow();
    // Only bounds are checked, since the clock keeps running.
    EXPECT_GT(now, FileTimeFromUnix(1700000000));
    EXPECT_LT(now, FileTimeFromUnix(4102444800));  // 2100-01-01
}

// Damaged files load what can be read, warn once naming the file, and stay
// as they are until the next save.
TEST_F(AppSettingsTest, DamagedFilesLoadWhatCanBeRead) {
    // A fixed seed makes the noise the same on every run, so any failure can be repeated.
    std::mt19937 rng(1234);
    std::string noise(4096, '\0');
    // rng() % 255 + 1 lies in 1..255, so the noise never holds a NUL byte.
    for (auto& c : noise) c = static_cast<char>(rng() % 255 + 1);
    // A newline every 97 bytes splits the noise into lines, so the loader meets many short damaged
    // lines rather than one huge one.
    for (size_t i = 0; i < noise.size(); i += 97) noise[i] = '\n';
    const std::string good = "[Settings]\nSphereSize=120\nCloudFactor=33\n";
    struct Case {
        const char* what;
        std::string text;
        int32_t sphereSize, cloudFactor;
    } cases[] = {
        {"random bytes", noise, 80, 90},
        {"random bytes after good lines", good + noise, 120, 33},
        {"garbled line between good ones", "[Settings]\nSphereSize=120\n\x01\x02garbage\nCloudFactor=33\n", 120, 33},
        {"bad escapes", "[Settings]\nSphereSize=120\nImages=a\\qb\nCloudFactor=33\n", 120, 33},
        {"values outside a group", "SphereSize=120\n[Settings]\nCloudFactor=33\n", 80, 33},
        {"values under a broken group line", "[Settings\nSphereSize=120\n", 80, 90},
    };
    // The folder is made once; each case then replaces the whole file.
    std::filesystem::create_directories(file().parent_path());
    for (const auto& c : cases) {
        // Clearing the log first means the count below sees only this case's warnings.
        test::clearCapturedLog();
        writeFile(file(), c.text);
        AppSettings s(store());
        EXPECT_EQ(s.SphereSize, c.sphereSize) << c.what;
        EXPECT_EQ(s.CloudFactor, c.cloudFactor) << c.what;
        EXPECT_EQ(s.CenterOn, 1000) << c.what;
        // Exactly one warning per load, however many lines are damaged.
        ASSERT_EQ(test::capturedLogLines().size(), 1u) << c.what;
        EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];
        EXPECT_EQ(readFile(file()), c.text) << c.what << ": the file must stay until the next save";

        // A save keeps the lines it cannot read as they were, and reads back the same.
        s.NightShadow = 20;
        // The save changes NightShadow while keeping the unreadable lines, so the damaged text
        // stays in the file.
        ASSERT_TRUE(s.Save(store())) << c.what;
        // This drops any warnings from the save. Warnings from the reload below stay in the log
        // and are not checked.
        test::clearCapturedLog();
        EXPECT_EQ(AppSettings(store()), s) << c.what;
    }
}

// Processes started together, each setting a different field: every value
// is kept, as each save changes only its own field under the lock.
TEST_F(AppSettingsTest, ProcessesSettingDifferentFieldsAtOnceKeepEveryValue) {
    struct Field {
        // A pointer to member lets one loop set a different int32_t field in each child.
        int32_t AppSettings::*field;
        int32_t value;
    } fields[] = {
        {&AppSettings::SphereSize, 123},        {&AppSettings::CloudFactor, 12},     {&AppSettings::NightShadow, 34},
        {&AppSettings::SphericalLatitude, -45}, {&AppSettings::SunBrightness, 250},  {&AppSettings::FrameCap, 24},
        {&AppSettings::CenterOn, 1002},         {&AppSettings::UpdateFreq, 60000},   {&AppSettings::AngleOfView, 1500},
        {&AppSettings::SphereOffsetX, 250},     {&AppSettings::SphereOffsetY, -250}, {&AppSettings::Stretched, 1}};
    // Five rounds, each starting with no settings file, give the races several chances to show.
    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove(file());
        int ready[2];
        // The pipe is a start gate. Every child blocks in read until the parent closes the write
        // end.
        ASSERT_EQ(::pipe(ready), 0);
        std::vector<pid_t> children;
        for (const Field& f : fields) {
            const pid_t pid = fork();
            if (pid == 0) {
                ::close(ready[1]);
                char go;
                (void)!::read(ready[0], &go, 1);  // all start at once
                // Each child loads the file, changes one field and saves. For every value to
                // survive, each save must write only its own field under the lock.
                AppSettings s(store());
                s.*f.field = f.value;
                // _exit leaves the child without running the parent's test teardown. Exit code 3
                // marks a failed save.
                _exit(s.Save(store()) ? 0 : 3);
            }
            children.push_back(pid);
        }
        ::close(ready[0]);
        ::close(ready[1]);  // the read returns in every child
        // Waits for every child. A child that was killed, or that exited with a nonzero code,
        // fails the round.
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const AppSettings loaded(store());
        // All twelve values must be present in the single file.
        for (const Field& f : fields) EXPECT_EQ(loaded.*f.field, f.value) << "round " << round;
    }
    EXPECT_TRUE(test::capturedLogLines().empty());
}

// A settings file that is a symbolic link (to a dotfiles folder, say) stays
// a link: the save replaces its target.
TEST_F(AppSettingsTest, ALinkedSettingsFileIsFollowed) {
    const std::filesystem::path dotfiles = sandbox.root() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(file().parent_path());
    writeFile(dotfiles / "orbiscape.conf", "[Settings]\nCloudFactor=33\n");
    // The link target is relative, so it is resolved from the link's own folder.
    std::filesystem::create_symlink("../../dotfiles/orbiscape.conf", file());
    AppSettings s(store());
    EXPECT_EQ(s.CloudFactor, 33);
    s.SphereSize = 120;
    ASSERT_TRUE(s.Save(store()));
    // The save must leave the link in place and write through it, appending SphereSize to the
    // target's text.
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(dotfiles / "orbiscape.conf"), "[Settings]\nCloudFactor=33\nSphereSize=120\n");
    EXPECT_EQ(AppSettings(store()).SphereSize, 120);

    // A link whose target does not exist yet: the target is made.
    std::filesystem::remove(file());
    // An absolute link to a file that does not exist yet.
    std::filesystem::create_symlink(dotfiles / "new.conf", file());
    ASSERT_TRUE(AppSettings::defaults().Save(store()));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    // A record that was never loaded writes every field, so the default SphereSize=80 appears in
    // the newly made target.
    EXPECT_NE(readFile(dotfiles / "new.conf").find("SphereSize=80\n"), std::string::npos);
}

}  // namespace
}  // namespace orbiscape
