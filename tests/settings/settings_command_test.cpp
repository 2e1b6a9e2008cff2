// `orbiscape settings` run as a program against a private store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <sstream>

#include "platform/os/command_sink.h"

#include "settings/app_settings.h"
#include "settings/setting_fields.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::binPath;
using test::readFile;
using test::runProgram;
using test::RunResult;
using test::writeFile;
using test::XdgSandbox;

// Each test gets its own XdgSandbox. file() is the store path the spawned command and in-process
// AppSettings both use there.
class SettingsCommand : public ::testing::Test {
protected:
    // args is taken by value, so putting the binary and "settings" in front leaves the caller's
    // vector untouched.
    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {binPath("orbiscape"), "settings"});
        return runProgram(args);
    }
    std::filesystem::path file() const { return sandbox.configHome() / "orbiscape" / "orbiscape.conf"; }
    // Counts newline characters, so one message ending in '\n' counts as 1, and text without a
    // final newline counts one line less.
    static int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
    XdgSandbox sandbox;
};

TEST_F(SettingsCommand, SetStoresAValueThatGetAndLoadSee) {
    RunResult r = run({"set", "SphereSize", "120"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // AppSettings() reads the store in this process, so the value set by the separate command must
    // already be on disk.
    EXPECT_EQ(AppSettings().SphereSize, 120);
    r = run({"get", "spheresize"});  // names ignore case, as in the store
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120\n");

    // Each accepted form, and the words `get` shows for it.
    struct Case {
        const char* name;
        const char* value;
        const char* shown;
    } accepted[] = {{"SphereSize", "10", "10"},
                    {"SphereSize", "400", "400"},
                    {"CenterOn", "noon", "noon"},
                    {"CenterOn", "Europe-Africa", "europe-africa"},
                    {"CenterOn", "-180", "-180"},
                    {"CenterOn", "1008", "asia"},  // the older focus codes
                    {"CenterOn", "1000", "timezone"},
                    {"CenterOn", "-105", "-105"},
                    {"CenterOn", "37", "37"},  // any longitude, not only the time zones' ones
                    {"CenterOn", "0", "0"},
                    {"CenterOn", "-2", "-2"},
                    {"DaytimeImage", "world.topo.bathy", "world.topo.bathy"},
                    {"DaytimeImage", "-1", "world.topo"},
                    {"NighttimeImage", "none", "none"},
                    {"NighttimeImage", "land_ocean_ice_lights_8192.jpg", "land_ocean_ice_lights_8192.jpg"},
                    {"NighttimeImage", "0", "land_lights_8192.jpg"},
                    {"UpdateFreq", "15", "15"},
                    {"UpdateFreq", "3600000", "60"},  // milliseconds, as before
                    {"UpdateFreqBattery", "1", "1"},
                    {"Crop", "false", "false"},
                    {"Crop", "1", "true"},
                    {"Stretched", "yes", "true"},
                    {"Clouds", "off", "false"},
                    {"Spherical", "flat", "flat"},
                    {"Spherical", "1", "globe"},
                    {"CloudUpdateFreqSec", "259200", "259200"},
                    {"AngleOfView", "-90", "-90"},
                    {"AngleOfView", "12.25", "12.25"},
                    {"SphereOffsetX", "-12.5", "-12.5"},
                    {"SphereOffsetY", "100", "100"},
                    {"ShiftForMonitorsLeftOrAbove", "false", "false"},
                    {"Notifications", "0", "false"},
                    {"notifications", "true", "true"},
                    {"CloudFeedHost", "http://127.0.0.1:8000", "http://127.0.0.1:8000"},
                    {"CloudFeedHost", "", ""},
                    {"WallpaperSetter", "x11", "x11"},
                    {"WallpaperCommand", "feh --bg-{mode} {file}", "feh --bg-{mode} {file}"},
                    {"Images", "/opt/orbiscape/images", "/opt/orbiscape/images"},
                    {"FrameCap", "30", "30"}};
    // Each pair runs as two processes. `get` prints the normalised form, not the input: 3600000
    // milliseconds shows as 60 minutes, 1008 as "asia" and "yes" as "true".
    for (const auto& c : accepted) {
        r = run({"set", c.name, c.value});
        EXPECT_EQ(r.status, 0) << c.name << "=" << c.value << ": " << r.err;
        EXPECT_EQ(run({"get", c.name}).out, std::string(c.shown) + "\n") << c.name << "=" << c.value;
    }
}

// What a user meets in the file: the words, one setting a line, no types.
TEST_F(SettingsCommand, TheFileHoldsTheWordsThatWereSet) {
    ASSERT_EQ(run({"set", "CenterOn", "noon"}).status, 0);
    // 900000 ms is stored as 900000 / 60000 = 15 minutes, which the file check below expects.
    ASSERT_EQ(run({"set", "UpdateFreq", "900000"}).status, 0);
    const std::string text = readFile(file());
    // The two keys must be next to each other under [Settings], in the order they were set, and in
    // their stored words.
    EXPECT_NE(text.find("[Settings]\nCenterOn=noon\nUpdateFreq=15\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dword:"), std::string::npos) << text;
    EXPECT_EQ(text.find("SOFTWARE"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(file().parent_path() / "registry"));
}

TEST_F(SettingsCommand, RefusalsExitTwoWithOneLineAndChangeNothing) {
    ASSERT_EQ(run({"set", "SphereSize", "120"}).status, 0);
    const std::string before = readFile(file());
    // Each case is one invocation that must be refused. They cover out-of-range values, numbers
    // that would wrap, bad syntax, the program's own records, unknown names and wrong argument
    // counts.
    const std::vector<std::vector<std::string>> refused = {
        {"set", "SphereSize", "5000"},
        {"set", "SphereSize", "9"},
        {"set", "SphereSize", "4294967416"},  // would wrap to 120 in 32 bits
        {"set", "SphereSize", "12.5"},
        {"set", "SphereSize", "abc"},
        {"set", "SphereSize", ""},
        {"set", "SphereSize", " 120"},
        {"set", "UpdateFreq", "120000"},
        {"set", "UpdateFreq", "2"},
        {"set", "UpdateFreq", "5min"},
        {"set", "CenterOn", "181"},
        {"set", "CenterOn", "-181"},
        {"set", "CenterOn", "1005"},
        {"set", "CenterOn", "-1"},  // "no choice yet", not a longitude
        {"set", "CenterOn", "greenwich"},
        {"set", "CenterOn", "noonish"},
        {"set", "AngleOfView", "12.125"},
        {"set", "AngleOfView", "90.5"},
        {"set", "AngleOfView", "1e1"},
        {"set", "SphereOffsetX", "-100.01"},
        {"set", "Spherical", "round"},
        {"set", "NighttimeImage", "nightearth.jpg"},
        {"set", "Notifications", "2"},
        {"set", "Notifications", "maybe"},
        {"set", "DaytimeImage", "5"},
        {"set", "NighttimeImage", "3"},
        {"set", "Crop", "2"},
        {"set", "CloudUpdateFreqSec", "600"},
        {"set", "CloudsLastUpdated", "5"},  // the program's own record, not a setting
        {"set", "CloudETag", "x"},
        {"get", "LastCheckTime"},
        {"set", "ReconfigForWindows", "0"},  // the old name
        {"set", "CloudFeedHost", "ftp://example.org"},
        {"set", "CloudFeedHost", "http://a b"},
        {"set", "WallpaperSetter", "gnom"},
        {"set", "WallpaperCommand", "two\nlines"},
        {"set", "WallpaperCommand", "feh --bg-tile"},
        {"set", "Images", std::string(512, 'a')},
        {"set", "Nope", "1"},
        {"get", "Nope"},
        {"set", "SphereSize"},
        {"set", "SphereSize", "120", "extra"},
        {"get"},
        {"list", "x"},
        {"reset", "x"},
        {"frob"},
        {},
    };
    // Every refusal must exit 2 with exactly one stderr line and no stdout, and must leave the
    // store byte for byte as it was after the first set.
    for (const auto& args : refused) {
        std::string shown;
        // Each argument is shown in brackets so empty strings and leading spaces are visible in a
        // failure message.
        for (const auto& a : args) shown += "[" + a + "]";
        RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(lineCount(r.err), 1) << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(readFile(file()), before) << shown;
    }
}

TEST_F(SettingsCommand, ListShowsEveryFieldWithItsDefault) {
    ASSERT_EQ(run({"set", "SphereSize", "120"}).status, 0);
    ASSERT_EQ(run({"set", "WallpaperSetter", "kde"}).status, 0);
    ASSERT_EQ(run({"set", "Clouds", "0"}).status, 0);
    RunResult r = run({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // current is read after the three sets, so it holds 120, "kde" and false for those fields.
    const AppSettings current, defaults = AppSettings::defaults();
    const std::vector<const SettingField*> offered = OfferedSettingFields();
    std::istringstream lines(r.out);
    std::string line, about;
    size_t i = 0, width = 0;
    // width is the longest offered name. Description lines are expected to start at width + 3, so
    // with a longest name of 27 characters they start after 30 spaces.
    for (const SettingField* f : offered) width = std::max(width, std::string(f->name).size());
    // Each setting on a line of its own, then an indented line on what it does.
    while (std::getline(lines, line) && std::getline(lines, about)) {
        EXPECT_EQ(about.find_first_not_of(' '), width + 3) << about;
        EXPECT_GT(about.size(), 30u) << line;
        ASSERT_LT(i, offered.size()) << line;
        const SettingField& f = *offered[i++];
        // Only Text settings are quoted, and the current value and the default are quoted alike.
        std::string q = f.type == SettingType::Text ? "\"" : "";
        EXPECT_EQ(line.rfind(f.name, 0), 0u) << line;
        // The value must be followed by its default in parentheses, e.g. `120 (default 80)` for
        // SphereSize after the set above.
        EXPECT_NE(line.find(" " + q + f.valueText(current) + q + " (default " + q + f.valueText(defaults) + q + ")"),
                  std::string::npos)
            << line;
        EXPECT_NE(about.find(f.about), std::string::npos) << about;
    }
    // The listing must hold every offered field, in the order OfferedSettingFields gives.
    EXPECT_EQ(i, offered.size());
    EXPECT_NE(r.out.find("false (default true)"), std::string::npos) << r.out;  // Clouds
    EXPECT_NE(r.out.find("SphereSize"), std::string::npos);
    EXPECT_NE(r.out.find("120 (default 80)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"kde\" (default \"auto\")"), std::string::npos) << r.out;
}

// The update checker's settings exist only where the checker is built: this
// build's command follows the rule the table below states for both kinds.
TEST_F(SettingsCommand, UpdateCheckerSettingsOnlyInABuildWithTheChecker) {
    const RunResult list = run({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    for (const char* name : {"UpdateFeedUrl", "CheckForUpdates"}) {
        // A name must appear in the list exactly when the checker is built.
        EXPECT_EQ(list.out.find(name) != std::string::npos, UpdateCheckBuilt()) << name;
        const RunResult get = run({"get", name});
        // CheckForUpdates is given "false" and UpdateFeedUrl an empty string, both values a build
        // with the checker accepts.
        const RunResult set = run({"set", name, name == std::string("CheckForUpdates") ? "false" : ""});
        if (UpdateCheckBuilt()) {
            EXPECT_EQ(get.status, 0) << get.err;
            EXPECT_EQ(set.status, 0) << set.err;
        } else {
            // Without the checker, get and set are refused alike with status 2 and the same single
            // line.
            for (const RunResult& r : {get, set}) {
                EXPECT_EQ(r.status, 2) << name;
                EXPECT_EQ(r.err, "orbiscape settings: " + std::string(name) +
                                     " belongs to the update checker, which this build leaves out (the "
                                     "distribution brings updates)\n");
            }
        }
    }
}

TEST(OfferedSettings, TheUpdateCheckersOnlyWithTheChecker) {
    // With the checker, OfferedSettingFields returns pointers into SettingFields, the same entries
    // in the same order.
    const std::vector<const SettingField*> all = OfferedSettingFields(true);
    ASSERT_EQ(all.size(), SettingFields().size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], &SettingFields()[i]);

    std::vector<std::string> left, without;
    for (const SettingField& f : SettingFields())
        if (!IsUpdateCheckSetting(f)) left.push_back(f.name);
    for (const SettingField* f : OfferedSettingFields(false)) without.push_back(f->name);
    EXPECT_EQ(without, left);
    // Without the checker, exactly two fields drop out, and they are the two named below.
    EXPECT_EQ(all.size() - without.size(), 2u);
    for (const char* name : {"UpdateFeedUrl", "CheckForUpdates"})
        EXPECT_EQ(std::count(without.begin(), without.end(), name), 0) << name;
}

TEST_F(SettingsCommand, RandomBytesListAsDefaultsWithOneWarning) {
    // A fixed seed makes the noise the same on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    std::string noise(8192, '\0');
    // Each 32-bit draw is truncated to one char, so every byte value can occur, NUL and newlines
    // included.
    for (auto& c : noise) c = static_cast<char>(rng());
    std::filesystem::create_directories(file().parent_path());
    writeFile(file(), noise);
    RunResult r = run({"list"});
    EXPECT_EQ(r.status, 0);
    // An unparseable store gives exactly one warning line naming the file, and list still exits 0.
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(file().string()), std::string::npos) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // Lines that start with a space are descriptions, not settings.
        if (line.rfind(" ", 0) == 0) continue;  // a setting's description
        size_t open = line.find(" (default ");
        ASSERT_NE(open, std::string::npos) << line;
        // The value starts at the first non-space after the name, because list pads names to a
        // common width.
        std::string value = line.substr(line.find_first_not_of(' ', line.find(' ')));
        value = value.substr(0, value.find(" (default "));
        // open + 10 skips " (default " (10 characters), and the length size - open - 11 also drops
        // the closing ")". Each shown value must therefore equal its default.
        EXPECT_EQ(value, line.substr(open + 10, line.size() - open - 11)) << line;
        ++n;
    }
    EXPECT_EQ(n, static_cast<int>(OfferedSettingFields().size()));
    // Listing must not rewrite the store it could not parse.
    EXPECT_EQ(readFile(file()), noise);
}

// A save that fails is reported: the store's line names the file and why,
// the command's own line says what did not happen, and the status is 1. As
// root the command runs as an unprivileged user, whom the folder refuses.
TEST_F(SettingsCommand, AFailedSaveIsReported) {
    ASSERT_EQ(run({"set", "SphereSize", "120"}).status, 0);
    const std::string before = readFile(file());
    // Root is not refused by permission bits, so as root the command is run as another user.
    const bool root = ::geteuid() == 0;
    const auto folder = file().parent_path();
    // Mode 0500 lets the folder be read and entered but not written, so saving into it fails.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    if (root) {
        // The sandbox root is given to the same uid the command runs as below, so only the
        // folder's mode refuses the save.
        ASSERT_EQ(::chown(sandbox.root().c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> argv = {binPath("orbiscape"), "settings", "set", "SphereSize", "300"};
    if (root) {
        // lchown changes symlinks themselves rather than their targets, so nothing outside the
        // sandbox changes owner.
        for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.root()))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        // setpriv sets the real and effective uid and gid and clears the supplementary groups
        // before running the command.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const RunResult r = runProgram(argv, {"HOME=" + sandbox.root().string()}, 20);
    ::chmod(folder.c_str(), 0700);
    // Ownership goes back to root before the expectations, so a failing check does not leave the
    // tree owned by the other uid.
    if (root) {
        ASSERT_EQ(::chown(sandbox.root().c_str(), 0, 0), 0);
        for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.root()))
            ASSERT_EQ(::lchown(e.path().c_str(), 0, 0), 0);
    }
    // Status 1, not 2: the input was valid and only the save failed.
    EXPECT_EQ(r.status, 1) << r.err;
    // stderr must begin with the store's own line, naming the file and the reason after the colon.
    EXPECT_EQ(r.err.rfind("settings: Cannot save " + file().string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\norbiscape settings: could not save the settings\n"), std::string::npos) << r.err;
    // Exactly two lines: the store's reason, then the command's summary.
    EXPECT_EQ(lineCount(r.err), 2) << r.err;
    // The failed save left the earlier contents in place.
    EXPECT_EQ(readFile(file()), before);
}

// A store that cannot be read is an error for every action: one line naming
// the file, a non-zero exit, and the file left byte for byte. As root the
// permission case runs the command as an unprivileged user.
TEST_F(SettingsCommand, UnreadableStoreIsAnErrorAndStaysAsItIs) {
    ASSERT_EQ(run({"set", "SphereSize", "120"}).status, 0);
    ASSERT_EQ(run({"set", "CloudFactor", "33"}).status, 0);
    const std::string before = readFile(file());
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"set", {"set", "SphereSize", "300"}},
        {"reset", {"reset"}},
        {"get", {"get", "SphereSize"}},
        {"list", {"list"}},
    };
    ::chmod(file().c_str(), 0);
    // As root, the whole sandbox is handed to the unprivileged uid, so the unreadable file is
    // refused by its mode alone.
    if (root) {
        ASSERT_EQ(::chown(sandbox.root().c_str(), 65534, 65534), 0);
        for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.root()))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    }
    // Each action, including get and list, must fail on the unreadable store rather than falling
    // back to defaults.
    for (const auto& c : cases) {
        std::vector<std::string> argv = {binPath("orbiscape"), "settings"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (root) argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        RunResult r = runProgram(argv, {"HOME=" + sandbox.root().string()}, 20);
        // Status 1 separates an unreadable store from refused input, which exits 2.
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(file().string()), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
    if (root) {
        ASSERT_EQ(::chown(sandbox.root().c_str(), 0, 0), 0);
        for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.root()))
            ASSERT_EQ(::lchown(e.path().c_str(), 0, 0), 0);
    }
    // The mode must still be 0, so no action chmodded, replaced or recreated the file.
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0u);
    ::chmod(file().c_str(), 0600);
    EXPECT_EQ(readFile(file()), before);

    // A FIFO in its place neither hangs the command nor is replaced.
    std::filesystem::remove(file());
    // A FIFO opened for reading would block until a writer appears. The command must report "not a
    // regular file" within the runProgram limit and leave the FIFO in place.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    RunResult r = runProgram({binPath("orbiscape"), "settings", "set", "SphereSize", "300"}, {}, 20);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_fifo(file()));

    // Nor does the service start on defaults and save them over it.
    r = runProgram({binPath("orbiscape")}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 20);
    // With DISPLAY and WAYLAND_DISPLAY empty, a service that got past the store would stop at the
    // graphical-session check. The check below shows it stopped earlier, at the store.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("orbiscape: settings file " + file().string() + " cannot be read"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("graphical session"), std::string::npos) << "went on after the store failed: " << r.err;
    EXPECT_TRUE(std::filesystem::is_fifo(file()));
}

TEST_F(SettingsCommand, ResetRestoresDefaultsButKeepsTheInstallation) {
    AppSettings s = AppSettings::defaults();
    s.Images = "/opt/orbiscape/images";
    s.CloudsLastUpdated = FileTimeFromUnix(1700000000);
    s.SphereSize = 300;
    s.CenterOn = 1003;
    s.WallpaperSetter = "x11";
    s.CloudFeedHost = "http://127.0.0.1:1";
    ASSERT_TRUE(s.Save());
    // The update-check choice is written separately from Save, so reset must restore it on its own
    // path.
    ASSERT_TRUE(SetCheckForUpdates(false));
    RunResult r = run({"reset"});
    ASSERT_EQ(r.status, 0) << r.err;
    // After reset, every field is its default except Images and CloudsLastUpdated, which describe
    // the installation and the program's own record.
    AppSettings expected = AppSettings::defaults();
    expected.Images = s.Images;
    expected.CloudsLastUpdated = s.CloudsLastUpdated;
    EXPECT_EQ(AppSettings(), expected);
    EXPECT_TRUE(CheckForUpdatesChosen());
}

// A running service is asked to apply what was saved; a refused change asks
// nothing.
TEST_F(SettingsCommand, TellsARunningServiceToApply) {
    // The handler runs on the server's threads, so got is guarded by m, both while the service
    // runs and when it is read at the end.
    std::mutex m;
    std::vector<std::string> got;
    // The server answers only the "apply" and "options" commands, and records each one it
    // receives.
    CommandSinkServer service({"apply", "options"}, [&](const std::string& c) {
        std::lock_guard lock(m);
        got.push_back(c);
    });
    ASSERT_TRUE(service.start());
    // The refused set must send nothing. The accepted set and the reset each send one "apply", so
    // two are expected.
    ASSERT_EQ(run({"set", "SphereSize", "5000"}).status, 2);
    ASSERT_EQ(run({"set", "SphereSize", "150"}).status, 0);
    ASSERT_EQ(run({"reset"}).status, 0);
    service.stop();  // waits for the handlers that are running
    std::lock_guard lock(m);
    EXPECT_EQ(got, (std::vector<std::string>{"apply", "apply"}));
}

// Home by a town's name or by coordinates, kept with its coordinates and time
// zone; a name several towns share takes the largest and says how to pick
// another; an unknown town is refused in one line.
TEST_F(SettingsCommand, HomeTakesATownOrCoordinates) {
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"São Paulo", "Sao Paulo, BR (-23.5587, -46.625, America/Sao_Paulo)"},
        {"-23.55,-46.63", "(-23.55, -46.63, America/Sao_Paulo)"},
        {"berlin", "Berlin, DE (52.5218, 13.4015, Europe/Berlin)"},
        {"Portland, US-ME", "Portland, US-ME (43.6722, -70.2455, America/New_York)"},
        {"", ""},
    };
    // Each form is resolved to a name, coordinates and time zone, or to coordinates alone. An
    // empty value clears Home.
    for (const auto& c : cases) {
        RunResult r = run({"set", "Home", c.given});
        ASSERT_EQ(r.status, 0) << c.given << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.given;
        EXPECT_EQ(AppSettings().Home, c.stored) << c.given;
        r = run({"get", "Home"});
        EXPECT_EQ(r.out, std::string(c.stored) + "\n");
    }

    // "Portland" alone matches several towns. It takes US-OR and prints one stdout line naming it
    // and showing how to ask for another.
    RunResult r = run({"set", "Home", "Portland"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AppSettings().Home, "Portland, US-OR (45.52, -122.68, America/Los_Angeles)");
    EXPECT_EQ(lineCount(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("took Portland, US-OR"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Portland, US-ME\""), std::string::npos) << r.out;

    // An unknown town is refused with status 2 in one line, and the stored Home stays as it was.
    r = run({"set", "Home", "Atlantis"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("no place called 'Atlantis'"), std::string::npos) << r.err;
    EXPECT_EQ(AppSettings().Home, "Portland, US-OR (45.52, -122.68, America/Los_Angeles)") << "unchanged";

    // Markers takes a semicolon-separated list, and each entry is resolved like Home: a town or
    // coordinates.
    r = run({"set", "Markers", "Tokyo; -50,-140"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AppSettings().Markers, "Tokyo, JP (35.685, 139.7514, Asia/Tokyo); (-50, -140)");
    // CenterOn accepts "home" as a word of its own, and get shows it back unchanged.
    r = run({"set", "CenterOn", "home"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run({"get", "CenterOn"}).out, "home\n");
}

}  // namespace
}  // namespace orbiscape
