// Wallpaper backends driven through stub desktop tools on PATH: what each tool
// is given (a file per output, the output names), that a hostile file name
// stays one argument, how a missing, failing or hanging tool is reported, and
// which backend a session gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <optional>
#include <string>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// A data folder name a shell would take apart.
const std::string kFile = "/tmp/wall paper/it's \"x\"; echo/current.bmp";
// kFile as a file URI: the space, apostrophe, double quote and semicolon are percent-encoded, and
// the slashes stay.
const std::string kUri = "file:///tmp/wall%20paper/it%27s%20%22x%22%3B%20echo/current.bmp";
const std::string kBlack = "/opt/orbiscape/images/black.bmp";

// The third field feeds {permanent}: 0 here, 1 in kTileTwo. Its fourth value of 2 in kTileTwo is
// what turns GNOME's option from "wallpaper" into "spanned".
const WallpaperRequest kTileOne{kFile, WallpaperMode::Tile, false, 1};
const WallpaperRequest kTileTwo{kFile, WallpaperMode::Tile, true, 2};
const WallpaperRequest kBlackStretch{kBlack, WallpaperMode::Stretch, false, 2};
// Removing the picture: an empty file with NoPicture mode.
const WallpaperRequest kRemove{"", WallpaperMode::NoPicture, true, 1};

// Runs one request through a setter with only the stub folder on PATH.
struct Rig {
    test::StubPrograms stubs;
    test::LogCapture log;
    std::unique_ptr<test::ScopedEnv> path;
    // PATH is set in the body, after stubs exists, because its value comes from the stub folder.
    // Only the stubs can be run.
    Rig() { path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue()); }
    bool apply(const std::string& setter, const WallpaperRequest& request, const std::string& command = "",
               std::chrono::milliseconds limit = kWallpaperToolTimeLimit) {
        // Each call builds a new backend from the setter name, the command template and the time
        // limit.
        return makeWallpaperBackend(setter, command, limit)->apply(request);
    }
};

// The expected gsettings calls: picture-options first, then the picture key. dark adds a third
// call that sets picture-uri-dark to the same value. Option names are wrapped in single quotes.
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
    // MATE takes the plain path, not a URI, inside single quotes with the apostrophe escaped by a
    // backslash.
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
        {"command",
         kTileOne,
         "mytool --file={file} \"{mode}\" '{permanent}' {file}",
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
        // Every tool a case may use is stubbed, so a missing tool cannot be why a case fails.
        for (const char* tool : {"gsettings", "mytool", "my tool"}) rig.stubs.add(tool);
        EXPECT_TRUE(rig.apply(c.setter, c.request, c.command)) << c.setter << " " << c.command;
        EXPECT_EQ(rig.stubs.calls(), c.expected) << c.setter << " " << c.command;
        // Success logs nothing.
        EXPECT_TRUE(rig.log.lines().empty()) << rig.log.lines()[0];
    }
}

// Plasma through its D-Bus interface: a fake plasmashell on a private bus
// receives the desktop script.
struct FakePlasma {
    test::PrivateSessionBus bus;
    std::unique_ptr<test::FakeBusService> shell;
    // Registers a fake plasmashell on the private bus. Each call gets an empty string back, and if
    // refusal is given, the reply is also marked with that error name.
    explicit FakePlasma(const char* refusal = nullptr) {
        shell = std::make_unique<test::FakeBusService>("org.kde.plasmashell", "/PlasmaShell",
                                                       [refusal](const test::BusCall&, std::string* errorName) {
                                                           if (refusal) *errorName = refusal;
                                                           return QList<QVariant>{QString()};
                                                       });
    }
    // Gathers the first argument of each call while checking that every call was evaluateScript
    // with exactly one argument.
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& call : shell->calls()) {
            EXPECT_EQ(call.member, "evaluateScript");
            EXPECT_EQ(call.args.size(), 1u);
            out.push_back(call.args.empty() ? "" : call.args[0]);
        }
        return out;
    }
};

TEST(WallpaperBackends, KdeSendsADesktopScriptToPlasma) {
    FakePlasma plasma;
    ASSERT_TRUE(plasma.bus.ok());
    ASSERT_TRUE(plasma.shell->ok());
    Rig rig;
    ASSERT_TRUE(rig.apply("kde", kTileOne));
    ASSERT_TRUE(rig.apply("kde", kBlackStretch));
    ASSERT_TRUE(rig.apply("kde", kRemove));
    const auto scripts = plasma.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    // The script lists the file as a URI in a JS array. The FillMode number differs per request: 3
    // for a single tiled picture, 0 for stretch.
    EXPECT_NE(scripts[0].find("var files = ['" + kUri + "'];"), std::string::npos) << scripts[0];
    EXPECT_NE(scripts[0].find("writeConfig('FillMode', 3)"), std::string::npos) << scripts[0];
    EXPECT_NE(scripts[1].find("black.bmp'"), std::string::npos) << scripts[1];
    EXPECT_NE(scripts[1].find("writeConfig('FillMode', 0)"), std::string::npos) << scripts[1];
    // Removing the picture switches to the colour plugin, and the image plugin is not named.
    EXPECT_NE(scripts[2].find("org.kde.color"), std::string::npos) << scripts[2];
    EXPECT_EQ(scripts[2].find("org.kde.image"), std::string::npos) << scripts[2];
    EXPECT_TRUE(rig.stubs.calls().empty()) << "no command-line tool is needed";
    EXPECT_TRUE(rig.log.lines().empty());
}

// Before plasmashell runs (a service started first at login) the line says
// so; a shell that refuses the script is named with its reason.
TEST(WallpaperBackends, KdeSaysWhetherPlasmaRunsOrRefused) {
    struct Case {
        const char* name;
        bool shell;
        const char* refusal;
        const char* said;
    } cases[] = {
        {"no shell", false, nullptr, "plasmashell is not running"},
        {"refused", true, "org.kde.plasmashell.Error", "plasmashell: refused"},
    };
    for (const auto& c : cases) {
        test::PrivateSessionBus bus;
        ASSERT_TRUE(bus.ok());
        std::unique_ptr<test::FakeBusService> shell;
        if (c.shell)
            shell = std::make_unique<test::FakeBusService>("org.kde.plasmashell", "/PlasmaShell",
                                                           [&c](const test::BusCall&, std::string* errorName) {
                                                               *errorName = c.refusal;
                                                               return QList<QVariant>{};
                                                           });
        Rig rig;
        EXPECT_FALSE(rig.apply("kde", kTileOne)) << c.name;
        // Each failure gives exactly one log line, naming the backend and the reason.
        ASSERT_EQ(rig.log.lines().size(), 1u) << c.name;
        EXPECT_NE(rig.log.lines()[0].find("KDE Plasma"), std::string::npos) << rig.log.lines()[0];
        EXPECT_NE(rig.log.lines()[0].find(c.said), std::string::npos) << rig.log.lines()[0];
    }
}

// Three outputs, listed out of order: the script carries one file per screen,
// ordered by position as Plasma's screens are sorted in it.
const std::vector<OutputPicture> kOutputs = {
    {"DP-1", "/d/desktop-5-0.png", {0, 0, 2560, 1440, "DP-1"}},
    {"HDMI-A-1", "/d/desktop-5-1.png", {-1024, 0, 0, 768, "HDMI-A-1"}},
    {"eDP-1", "/d/desktop-5-2.png", {2560, 0, 3840, 800, "eDP-1"}},
};
// The values -1024 and 0 are the smallest first and second coordinates among kOutputs.
const WallpaperRequest kPerOutput{"/d/desktop-5-0.png", WallpaperMode::Tile, true, 3, -1024, 0, kOutputs};

TEST(WallpaperBackends, KdeGivesEachScreenItsOwnFile) {
    FakePlasma plasma;
    ASSERT_TRUE(plasma.shell->ok());
    Rig rig;
    ASSERT_TRUE(rig.apply("kde", kPerOutput));
    const auto scripts = plasma.scripts();
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts[0];
    // The files follow the sorted screen order, not the order of kOutputs.
    EXPECT_NE(script.find("var files = ['file:///d/desktop-5-1.png', 'file:///d/desktop-5-0.png', "
                          "'file:///d/desktop-5-2.png'];"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("screenGeometry"), std::string::npos) << script;
    // The same tile mode gives FillMode 2 when there is a file per screen, against 3 for one
    // picture.
    EXPECT_NE(script.find("writeConfig('FillMode', 2)"), std::string::npos) << script;
}

// XFCE has a strict fake of its own: xfce_backend_test.cpp.

// sway: one command per output; the path escaped for sway's parser and the
// wordexp(3) it hands background paths to.
TEST(WallpaperBackends, SwaySetsEachOutputWithAnEscapedPath) {
    Rig rig;
    rig.stubs.add("swaymsg");
    ASSERT_TRUE(rig.apply("sway", kPerOutput));
    ASSERT_TRUE(rig.apply("sway", {kBlack, WallpaperMode::Stretch, false, 1}));
    ASSERT_TRUE(rig.apply("sway", kRemove));
    // Per-output requests name each output in kOutputs order with "fill". A single picture goes to
    // "*" with the mode's own word. Removal sets a black solid_color.
    EXPECT_EQ(rig.stubs.calls(), (Calls{{"swaymsg", "-r", "output", "DP-1", "bg", "\"/d/desktop-5-0.png\"", "fill"},
                                        {"swaymsg", "-r", "output", "HDMI-A-1", "bg", "\"/d/desktop-5-1.png\"", "fill"},
                                        {"swaymsg", "-r", "output", "eDP-1", "bg", "\"/d/desktop-5-2.png\"", "fill"},
                                        {"swaymsg", "-r", "output", "*", "bg", "\"" + kBlack + "\"", "stretch"},
                                        {"swaymsg", "-r", "output", "*", "bg", "#000000", "solid_color"}}));
    struct Case {
        const char* name;
        std::string path, passed;
    } cases[] = {
        {"space", "/a b/c.png", "\"/a b/c.png\""},
        {"backtick", "/a`touch x`/c.png", "\"/a\\`touch x\\`/c.png\""},
        {"quotes", "/it's \"x\"/c.png", "\"/it\\'s \\\"x\\\"/c.png\""},
        {"separators", "/a;b|c&d,e/c.png", "\"/a\\;b\\|c\\&d\\,e/c.png\""},
        {"variables", "/$HOME/$(id)/${x}/c.png", "\"/\\$HOME/\\$\\(id\\)/\\$\\{x\\}/c.png\""},
        {"backslash and tilde", "/~a\\b/*?[c].png", "\"/\\~a\\\\b/\\*\\?\\[c\\].png\""},
        {"utf-8", "/Bilder/Erde é/c.png", "\"/Bilder/Erde é/c.png\""},
    };
    for (const auto& c : cases) {
        Rig one;
        one.stubs.add("swaymsg");
        ASSERT_TRUE(one.apply("sway", {c.path, WallpaperMode::Tile, false, 1})) << c.name;
        EXPECT_EQ(one.stubs.calls(), (Calls{{"swaymsg", "-r", "output", "*", "bg", c.passed, "tile"}})) << c.name;
    }
    // What cannot be passed is refused, with one line, and nothing runs.
    Rig bad;
    bad.stubs.add("swaymsg");
    // A newline cannot be escaped for swaymsg, so the request is refused before anything runs.
    EXPECT_FALSE(bad.apply("sway", {"/tmp/a\nb.png", WallpaperMode::Tile, false, 1}));
    EXPECT_TRUE(bad.stubs.calls().empty());
    ASSERT_EQ(bad.log.lines().size(), 1u);
    EXPECT_NE(bad.log.lines()[0].find("sway (swaymsg)"), std::string::npos);
}

TEST(WallpaperBackends, SwaybgDrawsEachOutput) {
    Rig rig;
    const std::string done = rig.stubs.dir() + "/.done";
    // The stub touches the marker once it has run, so the test knows when its call has been
    // recorded.
    rig.stubs.addScript("swaybg", "/usr/bin/touch '" + done + "'");
    ASSERT_TRUE(rig.apply("swaybg", kPerOutput));
    // apply() may return while the stub is still running. The test waits up to 200 × 10 ms = 2 s
    // for the marker before reading the calls.
    for (int i = 0; i < 200 && !std::filesystem::exists(done); ++i) usleep(10000);
    // One swaybg process gets an -o/-i/-m triple per output, in kOutputs order.
    EXPECT_EQ(rig.stubs.calls(),
              (Calls{{"swaybg", "-o", "DP-1", "-i", "/d/desktop-5-0.png", "-m", "fill", "-o", "HDMI-A-1", "-i",
                      "/d/desktop-5-1.png", "-m", "fill", "-o", "eDP-1", "-i", "/d/desktop-5-2.png", "-m", "fill"}}));
}

// COSMIC's background configuration: an entry per output, the list of
// outputs, and the same-on-all switch off.
TEST(WallpaperBackends, CosmicWritesAnEntryPerOutput) {
    test::XdgSandbox sandbox;
    Rig rig;
    std::vector<OutputPicture> outputs = kOutputs;
    outputs[1].file = "/d/it's \"x\"\\.png";
    ASSERT_TRUE(rig.apply("cosmic", {outputs[0].file, WallpaperMode::Tile, true, 3, -1024, 0, outputs}));
    const auto dir = sandbox.configHome() / "cosmic" / "com.system76.CosmicBackground" / "v1";
    // With a file per output, the same-on-all switch is written as false.
    EXPECT_EQ(test::readFile(dir / "same-on-all"), "false");
    // The list names the outputs in kOutputs order.
    EXPECT_EQ(test::readFile(dir / "backgrounds"), "[\"DP-1\", \"HDMI-A-1\", \"eDP-1\"]");
    const std::string entry = test::readFile(dir / "output.HDMI-A-1");
    EXPECT_NE(entry.find("output: \"HDMI-A-1\","), std::string::npos) << entry;
    EXPECT_NE(entry.find("source: Path(\"/d/it's \\\"x\\\"\\\\.png\"),"), std::string::npos) << entry;
    // Tile with a file per output is written as Zoom.
    EXPECT_NE(entry.find("scaling_mode: Zoom,"), std::string::npos) << entry;
    EXPECT_NE(test::readFile(dir / "output.eDP-1").find("Path(\"/d/desktop-5-2.png\")"), std::string::npos);
    // The "all" entry gets the request's own file, which is the first output's.
    EXPECT_NE(test::readFile(dir / "all").find("Path(\"/d/desktop-5-0.png\")"), std::string::npos);
    // COSMIC is configured only through files; no tool is run.
    EXPECT_TRUE(rig.stubs.calls().empty());

    // Removing the picture: black on every output, the same on all.
    ASSERT_TRUE(rig.apply("cosmic", kRemove));
    // After removal, one black colour entry serves all outputs.
    EXPECT_EQ(test::readFile(dir / "same-on-all"), "true");
    EXPECT_NE(test::readFile(dir / "all").find("Color(Single((0.0, 0.0, 0.0)))"), std::string::npos);
    EXPECT_TRUE(rig.log.lines().empty());
}

// LXQt and LXDE take one picture for every screen. pcmanfm-qt on X11 spans
// one window over the screens: the composite, tiled from its corner. pcmanfm's
// "screen" mode spans the composite over the X screen. A picture per output
// (pcmanfm-qt's window per screen under Wayland) hands over the primary's own.
TEST(WallpaperBackends, PcmanfmGetsOnePictureThatSpansTheScreens) {
    struct Case {
        const char* setter;
        const char* program;
        std::vector<std::string> composite, perOutput, black;
    } cases[] = {
        {"lxqt",
         "pcmanfm-qt",
         {"--set-wallpaper=" + kFile, "--wallpaper-mode=tile"},
         {"--set-wallpaper=/d/desktop-5-0.png", "--wallpaper-mode=stretch"},
         {"--set-wallpaper=" + kBlack, "--wallpaper-mode=stretch"}},
        {"lxde",
         "pcmanfm",
         {"--set-wallpaper=" + kFile, "--wallpaper-mode=screen"},
         {"--set-wallpaper=/d/desktop-5-0.png", "--wallpaper-mode=stretch"},
         {"--set-wallpaper=" + kBlack, "--wallpaper-mode=stretch"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.stubs.add(c.program);
        // The order is composite, per-output, black and removal. Removal sends only
        // --wallpaper-mode=color, with no file.
        ASSERT_TRUE(rig.apply(c.setter, kTileTwo));
        ASSERT_TRUE(rig.apply(c.setter, kPerOutput));
        ASSERT_TRUE(rig.apply(c.setter, kBlackStretch));
        ASSERT_TRUE(rig.apply(c.setter, kRemove));
        // Puts the program name in front of the expected arguments.
        auto call = [&](std::vector<std::string> args) {
            args.insert(args.begin(), c.program);
            return args;
        };
        // The per-output request passes only the first output's file, stretched, for both
        // desktops.
        EXPECT_EQ(rig.stubs.calls(),
                  (Calls{call(c.composite), call(c.perOutput), call(c.black), call({"--wallpaper-mode=color"})}))
            << c.setter;
        EXPECT_TRUE(rig.log.lines().empty()) << c.setter;
    }
}

// Whether LXQt's desktop wants a picture per output: only under Wayland,
// where pcmanfm-qt draws a window per screen; LXDE never does.
TEST(WallpaperBackends, LxqtTakesTheCompositeOnX11) {
    struct Case {
        const char* name;
        std::optional<std::string> sessionType, waylandDisplay;
        bool perOutput;
    } cases[] = {
        {"X11", "x11", std::nullopt, false},
        {"X11 with a stray Wayland display", "x11", "wayland-0", false},
        {"Wayland, with XWayland", "wayland", "wayland-0", true},
        {"no session type, a Wayland display", std::nullopt, "wayland-0", true},
    };
    for (const auto& c : cases) {
        // XDG_SESSION_TYPE decides when it is set. WAYLAND_DISPLAY counts only when no session
        // type is given.
        test::ScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
        test::ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(makeWallpaperBackend("lxqt", "")->placesPerOutput(), c.perOutput) << c.name;
        EXPECT_FALSE(makeWallpaperBackend("lxde", "")->placesPerOutput()) << c.name;
    }
}

// Deepin: SetMonitorBackground per monitor over the session bus, on Deepin
// 23's Appearance service where it runs, else on the older one.
TEST(WallpaperBackends, DeepinSetsEachMonitor) {
    struct Case {
        const char* name;
        const char* service;
        const char* path;
    } cases[] = {
        {"Deepin 23", "org.deepin.dde.Appearance1", "/org/deepin/dde/Appearance1"},
        {"older Deepin", "com.deepin.daemon.Appearance", "/com/deepin/daemon/Appearance"},
    };
    for (const auto& c : cases) {
        test::PrivateSessionBus bus;
        ASSERT_TRUE(bus.ok());
        // The fake answers every call with an empty reply. Running it under either name shows that
        // the backend finds whichever service exists.
        test::FakeBusService appearance(c.service, c.path,
                                        [](const test::BusCall&, std::string*) { return QList<QVariant>{}; });
        ASSERT_TRUE(appearance.ok()) << c.name;
        Rig rig;
        ASSERT_TRUE(rig.apply("deepin", kPerOutput)) << c.name << ": " << rig.log.lines().at(0);
        std::vector<std::vector<std::string>> calls;
        for (const auto& call : appearance.calls()) {
            std::vector<std::string> one = {call.member};
            one.insert(one.end(), call.args.begin(), call.args.end());
            calls.push_back(one);
        }
        // One call per monitor: the output name, then the file as a URI, in kOutputs order.
        EXPECT_EQ(calls, (Calls{{"SetMonitorBackground", "DP-1", "file:///d/desktop-5-0.png"},
                                {"SetMonitorBackground", "HDMI-A-1", "file:///d/desktop-5-1.png"},
                                {"SetMonitorBackground", "eDP-1", "file:///d/desktop-5-2.png"}}))
            << c.name;
        EXPECT_TRUE(rig.log.lines().empty()) << c.name;
    }
}

// A GNOME older than 42 has no dark-style key: that step may fail unseen.
TEST(WallpaperBackends, GnomeWithoutDarkKeyStillSucceeds) {
    Rig rig;
    // The stub prints "No such key" and exits 1 only when its fourth argument is picture-uri-dark;
    // otherwise it exits 0.
    rig.stubs.addScript("gsettings", "[ \"$4\" = picture-uri-dark ] && { echo 'No such key'; exit 1; }; exit 0");
    EXPECT_TRUE(rig.apply("gnome", kTileOne));
    // The dark-style call is still made, as the third after the options and the picture key.
    EXPECT_EQ(rig.stubs.calls().size(), 3u);
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(WallpaperBackends, MissingFailingAndUnknownBackendsLogOneLineNamingThem) {
    struct Case {
        const char* setter;
        const char* failingTool;  // stub that exits 1, or none
        std::string command;
        std::vector<std::string> inLog;
        // request defaults to a single tiled picture; some rows override it to reach the
        // per-output or removal path.
        WallpaperRequest request = kTileOne;
    } cases[] = {
        {"gnome", nullptr, "", {"GNOME (gsettings)", "gsettings: not found"}},
        {"gnome", "gsettings", "", {"GNOME (gsettings)", "exit status 1: No such schema"}},
        {"mate", nullptr, "", {"MATE (gsettings)", "not found"}},
        {"cinnamon", "gsettings", "", {"Cinnamon (gsettings)", "exit status 1"}},
        {"xfce", nullptr, "", {"XFCE (xfconf-query)", "not found"}},
        {"sway", "swaymsg", "", {"sway (swaymsg)", "exit status 1"}, kRemove},
        {"sway", "swaymsg", "", {"sway (swaymsg)", "exit status 1"}, kPerOutput},
        {"xfce", "xfconf-query", "", {"XFCE (xfconf-query)", "exit status 1"}, kPerOutput},
        {"lxqt", nullptr, "", {"LXQt (pcmanfm-qt)", "pcmanfm-qt: not found"}},
        {"lxde", "pcmanfm", "", {"LXDE (pcmanfm)", "pcmanfm: exit status 1"}},
        {"deepin", nullptr, "", {"Deepin", "com.deepin.daemon.Appearance"}, kPerOutput},
        {"deepin", nullptr, "", {"Deepin", "output names"}},
        {"swaybg", nullptr, "", {"wlroots (swaybg)", "swaybg: not found"}},
        {"command", nullptr, "nosuchtool {file}", {"WallpaperCommand", "nosuchtool: not found"}},
        {"command", "mytool", "mytool {file}", {"WallpaperCommand", "mytool: exit status 1"}},
        {"command", nullptr, "mytool 'unclosed {file}", {"WallpaperCommand", "unclosed"}},
        {"command", nullptr, "", {"WallpaperCommand", "empty"}},
        {"plasma9", nullptr, "", {"unknown WallpaperSetter 'plasma9'"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        // The failing stub exits 1 and prints two lines, so the log check can show that only the
        // first line is quoted.
        if (c.failingTool) rig.stubs.add(c.failingTool, 1, "No such schema\nsecond line");
        EXPECT_FALSE(rig.apply(c.setter, c.request, c.command)) << c.setter;
        auto lines = rig.log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.setter;
        // Deepin with no appearance service on the bus names the older service. With no output
        // list, the line mentions output names instead.
        for (const auto& part : c.inLog) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        // Later output lines of the tool never reach the log.
        EXPECT_EQ(lines[0].find("second line"), std::string::npos) << lines[0];
        // A failing backend makes at most one call, so nothing runs after the first failure.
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
    // The stub has written the background sleep's pid by now, since it wrote the file before its
    // exec.
    pid_t helper = std::stoi(test::readFile(pidFile));
    // Killed, the orphaned helper is gone or a zombie waiting for init.
    auto dead = [](pid_t pid) {
        std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0);
    };
    bool gone = false;
    // Polls up to 100 × 10 ms = 1 s for the helper to die.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = dead(helper);
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "helper " << helper << " still runs";
}

// The backend choice: desktop names, session type, and what the session offers.
TEST(WallpaperBackends, ChoiceFollowsTheSession) {
    struct Case {
        const char* name;
        std::vector<std::string> desktops;
        const char* type;
        bool sway, wayland, x11, layerShell, swaybg;
        const char* setter;
        const char* why = "";
    } cases[] = {
        {"GNOME on X11", {"GNOME"}, "x11", false, false, true, false, false, "gnome"},
        {"Ubuntu on Wayland", {"ubuntu", "GNOME"}, "wayland", false, true, true, false, false, "gnome"},
        {"Budgie", {"Budgie", "GNOME"}, "x11", false, false, true, false, false, "gnome"},
        {"KDE on Wayland", {"KDE"}, "wayland", false, true, true, false, false, "kde"},
        {"XFCE", {"XFCE"}, "x11", false, false, true, false, false, "xfce"},
        {"MATE", {"MATE"}, "x11", false, false, true, false, false, "mate"},
        {"Cinnamon", {"X-Cinnamon"}, "x11", false, false, true, false, false, "cinnamon"},
        {"COSMIC", {"COSMIC"}, "wayland", false, true, false, true, true, "cosmic"},
        {"LXQt", {"LXQt"}, "x11", false, false, true, false, false, "lxqt"},
        {"LXDE", {"LXDE"}, "x11", false, false, true, false, false, "lxde"},
        {"Deepin", {"Deepin"}, "x11", false, false, true, false, false, "deepin"},
        {"DDE", {"DDE"}, "x11", false, false, true, false, false, "deepin"},
        {"sway", {"sway"}, "wayland", true, true, false, true, true, "sway"},
        {"Hyprland", {"Hyprland"}, "wayland", false, true, false, true, true, "swaybg"},
        {"the session name when the desktop's is unknown",
         {"foo", "xfce"},
         "x11",
         false,
         false,
         true,
         false,
         false,
         "xfce"},
        {"sway by its socket", {}, "wayland", true, true, true, true, true, "sway"},
        {"unknown Wayland desktop with layer-shell", {"weston"}, "wayland", false, true, true, true, true, "swaybg"},
        {"unknown Wayland desktop, no layer-shell",
         {"weston"},
         "wayland",
         false,
         true,
         true,
         false,
         true,
         "",
         "set WallpaperCommand"},
        {"unknown Wayland desktop, no swaybg",
         {},
         "wayland",
         false,
         true,
         false,
         true,
         false,
         "",
         "swaybg is not installed; set WallpaperCommand"},
        {"Wayland without a session type", {}, "", false, true, false, true, true, "swaybg"},
        {"XWayland never gets the X root", {"i3"}, "wayland", false, true, true, false, true, "", "WallpaperCommand"},
        {"i3 on X11", {"i3"}, "x11", false, false, true, false, false, "x11"},
        {"X11 without a session type", {}, "", false, false, true, false, false, "x11"},
        {"nothing", {}, "", false, false, false, false, false, "", "no desktop session"},
    };
    for (const auto& c : cases) {
        SessionFacts facts;
        facts.desktops = c.desktops;
        facts.sessionType = c.type;
        facts.swaySocket = c.sway;
        facts.waylandDisplay = c.wayland;
        facts.x11Display = c.x11;
        // layerShell and hasProgram are callbacks. hasProgram answers yes only for swaybg, and
        // only when the case says it is installed.
        facts.layerShell = [&c] { return c.layerShell; };
        facts.hasProgram = [&c](const std::string& name) { return name == "swaybg" && c.swaybg; };
        std::string why;
        // Desktop names are tried in order, and unknown ones are skipped ("foo" then "xfce" gives
        // xfce). Hyprland has no backend of its own and gets swaybg through layer-shell. i3 under
        // Wayland gets nothing, since the X root is not used there.
        EXPECT_EQ(chooseWallpaperSetter(facts, &why), c.setter) << c.name;
        // An empty setter means no choice could be made; then the reason must name what to do.
        if (*c.setter == 0) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
}

// The facts come from the environment.
TEST(WallpaperBackends, SessionFactsFromTheEnvironment) {
    test::ScopedEnv a("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    test::ScopedEnv b("XDG_SESSION_DESKTOP", std::nullopt);
    test::ScopedEnv c("DESKTOP_SESSION", "ubuntu-wayland");
    test::ScopedEnv d("XDG_SESSION_TYPE", "Wayland");
    test::ScopedEnv e("SWAYSOCK", std::nullopt);
    test::ScopedEnv f("WAYLAND_DISPLAY", "wayland-0");
    test::ScopedEnv g("DISPLAY", ":1");
    const SessionFacts facts = currentSessionFacts();
    // XDG_CURRENT_DESKTOP is split at ':', and DESKTOP_SESSION is appended after it.
    EXPECT_EQ(facts.desktops, (std::vector<std::string>{"ubuntu", "GNOME", "ubuntu-wayland"}));
    // The session type is lowercased.
    EXPECT_EQ(facts.sessionType, "wayland");
    EXPECT_FALSE(facts.swaySocket);
    EXPECT_TRUE(facts.waylandDisplay);
    EXPECT_TRUE(facts.x11Display);
    // From these facts the choice is GNOME: "ubuntu" is passed over, and "GNOME" matches.
    EXPECT_EQ(detectWallpaperSetter(), "gnome");
}

TEST(WallpaperBackends, AutoWithoutASessionSaysSo) {
    test::LogCapture log;
    std::vector<std::unique_ptr<test::ScopedEnv>> unset;
    // All seven variables the session facts read are unset, so "auto" sees no session at all.
    for (const char* v : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_TYPE",
                          "SWAYSOCK", "WAYLAND_DISPLAY", "DISPLAY"})
        unset.push_back(std::make_unique<test::ScopedEnv>(v, std::nullopt));
    EXPECT_FALSE(makeWallpaperBackend("auto", "")->apply(kTileOne));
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
    // Empty or blank templates and unclosed quotes fail with an error text.
    for (const char* bad : {"", "   ", "a 'b", "a \"b"}) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(splitCommandTemplate(bad, words, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandTemplate, FileNameHoldingAPlaceholderIsNotExpandedAgain) {
    WallpaperRequest r{"/tmp/{mode}/{file}.bmp", WallpaperMode::Stretch, true, 1};
    // Placeholders are expanded once: the {mode} and {file} inside the file name stay as text. An
    // unknown placeholder is left alone, and {permanent} gives 1 for a true flag.
    EXPECT_EQ(expandCommandTemplate({"t", "{file}", "--{mode}={permanent}", "{nope}"}, r),
              (std::vector<std::string>{"t", "/tmp/{mode}/{file}.bmp", "--stretch=1", "{nope}"}));
}

}  // namespace
}  // namespace orbiscape
