// Wallpaper backends driven through stub desktop tools on PATH: what each tool
// is given, that a hostile file name stays one argument, and how a missing,
// failing or hanging tool is reported.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"
#include "support/log_capture.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using Calls = std::vector<std::vector<std::string>>;
using test::captureLog;

// A data folder name a shell would take apart.
const std::string kFile = "/tmp/wall paper/it's \"x\"; echo/current.bmp";
const std::string kUri = "file:///tmp/wall%20paper/it%27s%20%22x%22%3B%20echo/current.bmp";
const std::string kBlack = "/opt/orbiscape/images/black.bmp";

const WallpaperRequest kTileOne{kFile, WallpaperMode::Tile, false, 1};
const WallpaperRequest kTileTwo{kFile, WallpaperMode::Tile, true, 2};
const WallpaperRequest kBlackStretch{kBlack, WallpaperMode::Stretch, false, 2};
const WallpaperRequest kRemove{"", WallpaperMode::NoPicture, true, 1};

// Runs one request through a setter with only the stub folder on PATH.
struct Rig {
    test::StubPrograms stubs;
    test::LogCapture log;
    std::unique_ptr<test::ScopedEnv> path;
    Rig() { path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue()); }
    bool apply(const std::string& setter, const WallpaperRequest& request, const std::string& command = "",
               std::chrono::milliseconds limit = kWallpaperToolTimeLimit) {
        return makeWallpaperBackend(setter, command, captureLog, limit)->apply(request);
    }
};

Calls gsettingsCalls(const std::string& schema, const std::string& options, const std::string& key,
                     const std::string& value, bool dark) {
    Calls c = {{"gsettings", "set", schema, "picture-options", "'" + options + "'"},
               {"gsettings", "set", schema, key, value}};
    if (dark) c.push_back({"gsettings", "set", schema, "picture-uri-dark", value});
    return c;
}

TEST(WallpaperBackends, ToolsGetTheirArguments) {
    const std::string gnome = "org.gnome.desktop.background";
    const std::string mate = "org.mate.background";
    const std::string cinnamon = "org.cinnamon.desktop.background";
    const std::string mateValue = "'/tmp/wall paper/it\\'s \"x\"; echo/current.bmp'";
    struct Case {
        const char* setter;
        WallpaperRequest request;
        std::string command;
        Calls expected;
    } cases[] = {
        {"gnome", kTileOne, "", gsettingsCalls(gnome, "wallpaper", "picture-uri", "'" + kUri + "'", true)},
        {"gnome", kTileTwo, "", gsettingsCalls(gnome, "spanned", "picture-uri", "'" + kUri + "'", true)},
        {"GNOME", kBlackStretch, "",
         gsettingsCalls(gnome, "stretched", "picture-uri", "'file:///opt/orbiscape/images/black.bmp'", true)},
        {"gnome", kRemove, "", gsettingsCalls(gnome, "none", "picture-uri", "''", true)},
        {"mate", kTileTwo, "", gsettingsCalls(mate, "spanned", "picture-filename", mateValue, false)},
        {"cinnamon", kTileOne, "", gsettingsCalls(cinnamon, "wallpaper", "picture-uri", "'" + kUri + "'", false)},
        {"command", kTileOne, "mytool --file={file} \"{mode}\" '{permanent}' {file}",
         {{"mytool", "--file=" + kFile, "tile", "0", kFile}}},
        {"command", kTileTwo, "  mytool  {mode}:{permanent}  ", {{"mytool", "tile:1"}}},
        {"command", kBlackStretch, "my\\ tool \"a b\" {mode}", {{"my tool", "a b", "stretch"}}},
        {"command", kRemove, "mytool x{file}x {mode}", {{"mytool", "xx", "none"}}},
        // "auto" takes the command when one is set
        {"auto", kTileOne, "mytool {file}", {{"mytool", kFile}}},
        {"none", kTileOne, "", {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        for (const char* tool : {"gsettings", "mytool", "my tool"}) rig.stubs.add(tool);
        EXPECT_TRUE(rig.apply(c.setter, c.request, c.command)) << c.setter << " " << c.command;
        EXPECT_EQ(rig.stubs.calls(), c.expected) << c.setter << " " << c.command;
        EXPECT_TRUE(rig.log.lines().empty()) << rig.log.lines()[0];
    }
}

TEST(WallpaperBackends, KdeRunsADesktopScriptThroughQdbus) {
    Rig rig;
    rig.stubs.add("qdbus");
    rig.stubs.add("plasma-apply-wallpaperimage");
    ASSERT_TRUE(rig.apply("kde", kTileOne));
    ASSERT_TRUE(rig.apply("kde", kBlackStretch));
    ASSERT_TRUE(rig.apply("kde", kRemove));
    Calls calls = rig.stubs.calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        ASSERT_EQ(call.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + 4),
                  (std::vector<std::string>{"qdbus", "org.kde.plasmashell", "/PlasmaShell",
                                            "org.kde.PlasmaShell.evaluateScript"}));
    }
    EXPECT_NE(calls[0][4].find("writeConfig('Image', '" + kUri + "')"), std::string::npos) << calls[0][4];
    EXPECT_NE(calls[0][4].find("writeConfig('FillMode', 3)"), std::string::npos) << calls[0][4];
    EXPECT_NE(calls[1][4].find("black.bmp'"), std::string::npos) << calls[1][4];
    EXPECT_NE(calls[1][4].find("writeConfig('FillMode', 0)"), std::string::npos) << calls[1][4];
    EXPECT_NE(calls[2][4].find("org.kde.color"), std::string::npos) << calls[2][4];
    EXPECT_EQ(calls[2][4].find("org.kde.image"), std::string::npos) << calls[2][4];
}

TEST(WallpaperBackends, KdeWithoutQdbusUsesPlasmaApply) {
    Rig rig;
    rig.stubs.add("plasma-apply-wallpaperimage");
    ASSERT_TRUE(rig.apply("kde", kTileOne));
    EXPECT_EQ(rig.stubs.calls(), (Calls{{"plasma-apply-wallpaperimage", kFile}}));
}

TEST(WallpaperBackends, XfceSetsEveryKnownBackdrop) {
    Rig rig;
    rig.stubs.add("xfconf-query", 0,
                  "/backdrop/screen0/monitorVGA-1/workspace0/color-style\n"
                  "/backdrop/screen0/monitorVGA-1/workspace0/last-image\n"
                  "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                  "/desktop-icons/style\n");
    ASSERT_TRUE(rig.apply("xfce", kTileTwo));
    const std::string a = "/backdrop/screen0/monitorVGA-1/workspace0";
    const std::string b = "/backdrop/screen0/monitorHDMI-1/workspace0";
    EXPECT_EQ(rig.stubs.calls(), (Calls{{"xfconf-query", "-c", "xfce4-desktop", "-l"},
                                        {"xfconf-query", "-c", "xfce4-desktop", "-p", a + "/image-style", "-s", "6"},
                                        {"xfconf-query", "-c", "xfce4-desktop", "-p", a + "/last-image", "-s", kFile},
                                        {"xfconf-query", "-c", "xfce4-desktop", "-p", b + "/image-style", "-s", "6"},
                                        {"xfconf-query", "-c", "xfce4-desktop", "-p", b + "/last-image", "-s", kFile}}));
}

TEST(WallpaperBackends, XfceCreatesTheBackdropOnAFreshDesktop) {
    Rig rig;
    rig.stubs.add("xfconf-query");
    ASSERT_TRUE(rig.apply("xfce", kTileOne));
    const std::string p = "/backdrop/screen0/monitor0/workspace0";
    EXPECT_EQ(rig.stubs.calls(),
              (Calls{{"xfconf-query", "-c", "xfce4-desktop", "-l"},
                     {"xfconf-query", "-c", "xfce4-desktop", "-p", p + "/image-style", "-n", "-t", "int", "-s", "2"},
                     {"xfconf-query", "-c", "xfce4-desktop", "-p", p + "/last-image", "-n", "-t", "string", "-s",
                      kFile}}));
}

TEST(WallpaperBackends, SwayGetsTheQuotedPath) {
    Rig rig;
    rig.stubs.add("swaymsg");
    const std::string file = "/tmp/wall paper; exit/current.bmp";
    ASSERT_TRUE(rig.apply("sway", {file, WallpaperMode::Tile, false, 1}));
    ASSERT_TRUE(rig.apply("sway", {kBlack, WallpaperMode::Stretch, false, 1}));
    ASSERT_TRUE(rig.apply("sway", kRemove));
    EXPECT_EQ(rig.stubs.calls(), (Calls{{"swaymsg", "output", "*", "bg", "\"" + file + "\"", "tile"},
                                        {"swaymsg", "output", "*", "bg", "\"" + kBlack + "\"", "stretch"},
                                        {"swaymsg", "output", "*", "bg", "#000000", "solid_color"}}));
    // A path sway would still parse is refused rather than passed on.
    EXPECT_FALSE(rig.apply("sway", {"/tmp/$HOME/a\"b.bmp", WallpaperMode::Tile, false, 1}));
    EXPECT_EQ(rig.stubs.calls().size(), 3u);
    ASSERT_EQ(rig.log.lines().size(), 1u);
    EXPECT_NE(rig.log.lines()[0].find("sway"), std::string::npos);
}

// A GNOME older than 42 has no dark-style key: that step may fail unseen.
TEST(WallpaperBackends, GnomeWithoutDarkKeyStillSucceeds) {
    Rig rig;
    rig.stubs.addScript("gsettings", "[ \"$4\" = picture-uri-dark ] && { echo 'No such key'; exit 1; }; exit 0");
    EXPECT_TRUE(rig.apply("gnome", kTileOne));
    EXPECT_EQ(rig.stubs.calls().size(), 3u);
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(WallpaperBackends, MissingFailingAndUnknownBackendsLogOneLineNamingThem) {
    struct Case {
        const char* setter;
        const char* failingTool;  // stub that exits 1, or none
        std::string command;
        std::vector<std::string> inLog;
        WallpaperRequest request = kTileOne;
    } cases[] = {
        {"gnome", nullptr, "", {"GNOME (gsettings)", "gsettings: not found"}},
        {"gnome", "gsettings", "", {"GNOME (gsettings)", "exit status 1: No such schema"}},
        {"mate", nullptr, "", {"MATE (gsettings)", "not found"}},
        {"cinnamon", "gsettings", "", {"Cinnamon (gsettings)", "exit status 1"}},
        {"kde", nullptr, "", {"KDE Plasma", "plasma-apply-wallpaperimage: not found"}},
        {"kde", "qdbus", "", {"KDE Plasma", "qdbus: exit status 1"}},
        {"xfce", nullptr, "", {"XFCE (xfconf-query)", "not found"}},
        {"sway", "swaymsg", "", {"sway (swaymsg)", "exit status 1"}, kRemove},
        {"swaybg", nullptr, "", {"wlroots (swaybg)", "swaybg: not found"}},
        {"command", nullptr, "nosuchtool {file}", {"WallpaperCommand", "nosuchtool: not found"}},
        {"command", "mytool", "mytool {file}", {"WallpaperCommand", "mytool: exit status 1"}},
        {"command", nullptr, "mytool 'unclosed {file}", {"WallpaperCommand", "unclosed"}},
        {"command", nullptr, "", {"WallpaperCommand", "empty"}},
        {"plasma9", nullptr, "", {"unknown WallpaperSetter 'plasma9'"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.failingTool) rig.stubs.add(c.failingTool, 1, "No such schema\nsecond line");
        EXPECT_FALSE(rig.apply(c.setter, c.request, c.command)) << c.setter;
        auto lines = rig.log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.setter;
        for (const auto& part : c.inLog) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("second line"), std::string::npos) << lines[0];
        EXPECT_LE(rig.stubs.calls().size(), 1u) << "a backend stops at its first failure";
    }
}

TEST(WallpaperBackends, HangingToolIsStoppedAtTheTimeLimit) {
    Rig rig;
    test::TempDir scratch;
    const std::string pidFile = (scratch.path() / "pid").string();
    // The stub leaves a child of its own behind; the whole group must go.
    rig.stubs.addScript("gsettings", "/bin/sleep 60 & echo $! > '" + pidFile + "'; exec /bin/sleep 60");
    EXPECT_FALSE(rig.apply("gnome", kTileOne, "", std::chrono::milliseconds(300)));
    ASSERT_EQ(rig.log.lines().size(), 1u);
    EXPECT_NE(rig.log.lines()[0].find("timed out after 300 ms"), std::string::npos) << rig.log.lines()[0];
    pid_t helper = std::stoi(test::readFile(pidFile));
    // Killed, the orphaned helper is gone or a zombie waiting for init.
    auto dead = [](pid_t pid) {
        std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0);
    };
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = dead(helper);
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "helper " << helper << " still runs";
}

TEST(WallpaperBackends, AutoFollowsTheSession) {
    struct Case {
        const char* current;
        const char* session;
        const char* sway;
        const char* wayland;
        const char* display;
        const char* setter;
    } cases[] = {
        {"GNOME", nullptr, nullptr, nullptr, ":0", "gnome"},
        {"ubuntu:GNOME", nullptr, nullptr, "wayland-0", nullptr, "gnome"},
        {"Budgie:GNOME", nullptr, nullptr, nullptr, ":0", "gnome"},
        {"KDE", nullptr, nullptr, "wayland-0", ":0", "kde"},
        {"XFCE", nullptr, nullptr, nullptr, ":0", "xfce"},
        {"MATE", nullptr, nullptr, nullptr, ":0", "mate"},
        {"X-Cinnamon", nullptr, nullptr, nullptr, ":0", "cinnamon"},
        {"sway", nullptr, "/run/sway.sock", "wayland-1", nullptr, "sway"},
        {"Hyprland", nullptr, nullptr, "wayland-1", nullptr, "swaybg"},
        {"i3", nullptr, nullptr, nullptr, ":0", "x11"},
        {nullptr, "xfce", nullptr, nullptr, ":0", "xfce"},
        {nullptr, nullptr, "/run/sway.sock", "wayland-1", ":1", "sway"},
        {nullptr, nullptr, nullptr, "wayland-1", nullptr, "swaybg"},
        {nullptr, nullptr, nullptr, "wayland-1", ":1", "x11"},
        {nullptr, nullptr, nullptr, nullptr, ":3", "x11"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        test::ScopedEnv a("XDG_CURRENT_DESKTOP", c.current ? std::optional<std::string>(c.current) : std::nullopt);
        test::ScopedEnv b("DESKTOP_SESSION", c.session ? std::optional<std::string>(c.session) : std::nullopt);
        test::ScopedEnv b2("XDG_SESSION_DESKTOP", std::nullopt);
        test::ScopedEnv d("SWAYSOCK", c.sway ? std::optional<std::string>(c.sway) : std::nullopt);
        test::ScopedEnv e("WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
        test::ScopedEnv f("DISPLAY", c.display ? std::optional<std::string>(c.display) : std::nullopt);
        EXPECT_EQ(detectWallpaperSetter(), c.setter) << (c.current ? c.current : "-") << " / "
                                                     << (c.session ? c.session : "-");
    }
}

TEST(WallpaperBackends, AutoWithoutASessionSaysSo) {
    test::LogCapture log;
    std::vector<std::unique_ptr<test::ScopedEnv>> unset;
    for (const char* v : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "SWAYSOCK",
                          "WAYLAND_DISPLAY", "DISPLAY"})
        unset.push_back(std::make_unique<test::ScopedEnv>(v, std::nullopt));
    EXPECT_FALSE(makeWallpaperBackend("auto", "", captureLog)->apply(kTileOne));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no desktop session"), std::string::npos) << log.lines()[0];
}

TEST(CommandTemplate, Splitting) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"feh --bg-tile {file}", {"feh", "--bg-tile", "{file}"}},
        {"  a\tb  ", {"a", "b"}},
        {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
        {"\"say \\\"hi\\\"\" 'it''s'", {"say \"hi\"", "its"}},
        {"x'' \"\"", {"x", ""}},
        {"a;b|c$(d)", {"a;b|c$(d)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(splitCommandTemplate(c.text, words, &error)) << c.text << ": " << error;
        EXPECT_EQ(words, c.words) << c.text;
    }
    for (const char* bad : {"", "   ", "a 'b", "a \"b"}) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(splitCommandTemplate(bad, words, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandTemplate, FileNameHoldingAPlaceholderIsNotExpandedAgain) {
    WallpaperRequest r{"/tmp/{mode}/{file}.bmp", WallpaperMode::Stretch, true, 1};
    EXPECT_EQ(expandCommandTemplate({"t", "{file}", "--{mode}={permanent}", "{nope}"}, r),
              (std::vector<std::string>{"t", "/tmp/{mode}/{file}.bmp", "--stretch=1", "{nope}"}));
}

}  // namespace
}  // namespace orbiscape
