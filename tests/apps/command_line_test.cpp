// The programs' command lines as a user types them: the exit status and how
// many lines reach stderr (none when all is well, one for a usage error), and
// that no refused line starts the service.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::runProgram;

struct CommandLine {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "{out}" stands for a picture in the sandbox
    std::vector<std::string> env;
    int status;
    int stderrLines;  // -1: some, at least one
    const char* stdoutStarts = "";
};

std::ostream& operator<<(std::ostream& os, const CommandLine& c) { return os << c.name; }

const CommandLine kCases[] = {
    {"Version", "orbiscape", {"--version"}, {}, 0, 0, "orbiscape "},
    {"Help", "orbiscape", {"--help"}, {}, 0, 0, "usage: orbiscape"},
    {"RenderHelp", "orbiscape", {"render", "--help"}, {}, 0, 0, "usage: orbiscape render"},
    {"ComposeHelp", "orbiscape", {"compose", "--help"}, {}, 0, 0, "usage: orbiscape compose"},
    {"CloudsHelp", "orbiscape", {"clouds", "--help"}, {}, 0, 0, "usage: orbiscape clouds"},
    {"SettingsHelp", "orbiscape", {"settings", "--help"}, {}, 0, 0, "usage: orbiscape settings"},
    {"OptionsHelp", "orbiscape", {"options", "--help"}, {}, 0, 0, "usage: orbiscape options"},
    {"VerboseBeforeHelp", "orbiscape", {"-v", "settings", "-h"}, {}, 0, 0, "usage: orbiscape settings"},
    {"MisspelledUninstall", "orbiscape", {"/unistall"}, {}, 2, 1},
    {"InstallWithMore", "orbiscape", {"/install", "now"}, {}, 2, 1},
    {"UnknownOption", "orbiscape", {"--frobnicate"}, {}, 2, 1},
    {"UnknownCommand", "orbiscape", {"frobnicate"}, {}, 2, 1},
    {"VerboseThenUnknown", "orbiscape", {"--verbose", "/x"}, {}, 2, 1},
    {"QuietRender", "orbiscape", {"render", "--size", "16x8", "--output", "{out}"}, {}, 0, 0},
    {"QuietFlatRender",
     "orbiscape",
     {"render", "--size", "16x8", "--output", "{out}", "--set", "spherical=0"},
     {},
     0,
     0},
    {"VerboseRender", "orbiscape", {"-v", "render", "--size", "16x8", "--output", "{out}"}, {}, 0, -1},
    {"VerboseAfterRender", "orbiscape", {"render", "--size", "16x8", "--output", "{out}", "--verbose"}, {}, 0, -1},
    {"DebugEnvironmentRender",
     "orbiscape",
     {"render", "--size", "16x8", "--output", "{out}"},
     {"ORBISCAPE_DEBUG=1"},
     0,
     -1},
    {"DebugZeroIsQuiet", "orbiscape", {"render", "--size", "16x8", "--output", "{out}"}, {"ORBISCAPE_DEBUG=0"}, 0, 0},
    {"QuietComposeNoInstall", "orbiscape", {"compose", "--no-install", "--monitors", "32x16+0+0"}, {}, 0, 0},
    {"QuietSettingsSet", "orbiscape", {"settings", "set", "SphereSize", "90"}, {}, 0, 0},
    {"QuietSettingsList", "orbiscape", {"settings", "list"}, {}, 0, 0, "Images"},
    // The renderer program renders itself and hands every other command on.
    {"RendererQuietRender", "orbiscape-render", {"render", "--size", "16x8", "--output", "{out}"}, {}, 0, 0},
    {"RendererHandsComposeOn", "orbiscape-render", {"compose", "--help"}, {}, 0, 0, "usage: orbiscape compose"},
    {"RendererUnknownCommand", "orbiscape-render", {"frobnicate"}, {}, 2, 1},
    {"SaverVersion", "orbiscapescr", {"--version"}, {}, 0, 0, "orbiscapescr "},
    {"SaverHelp", "orbiscapescr", {"--help"}, {}, 0, 0, "usage: orbiscapescr"},
    {"SaverUnknownOption", "orbiscapescr", {"-frobnicate"}, {}, 2, 1},
    {"SaverDelayWithoutValue", "orbiscapescr", {"-delay"}, {}, 2, 1},
    {"SaverDelayNotANumber", "orbiscapescr", {"-delay", "fast"}, {}, 2, 1},
    {"SaverSizeOutOfRange", "orbiscapescr", {"-size", "5"}, {}, 2, 1},
};

class CommandLines : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLines, StatusAndStderrLines) {
    const CommandLine& c = GetParam();
    test::XdgSandbox sandbox;
    const fs::path out = sandbox.root() / "earth.png";
    std::vector<std::string> argv = {binPath(c.program)};
    for (const auto& a : c.args) argv.push_back(a == "{out}" ? out.string() : a);
    // No display and no desktop: nothing here may reach a real session.
    std::vector<std::string> env = c.env;
    for (const char* unset : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_CURRENT_DESKTOP=",
                              "ORBISCAPE_MONITORS=", "ORBISCAPE_DEBUG=", "XSCREENSAVER_WINDOW="}) {
        const std::string name(unset);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
            env.push_back(name);
    }
    const auto r = runProgram(argv, env, 120);

    EXPECT_EQ(r.status, c.status) << r.err;
    const int lines = static_cast<int>(std::count(r.err.begin(), r.err.end(), '\n'));
    if (c.stderrLines < 0)
        EXPECT_GT(lines, 0) << "progress lines were asked for";
    else
        EXPECT_EQ(lines, c.stderrLines) << r.err;
    EXPECT_EQ(r.out.rfind(c.stdoutStarts, 0), 0u) << r.out;
    if (c.status == 2) {
        // A refused line never got as far as the service, which stores the
        // images folder before anything else.
        EXPECT_FALSE(fs::exists(sandbox.configHome() / "orbiscape" / "orbiscape.conf"));
        EXPECT_FALSE(fs::exists(sandbox.configHome() / "autostart"));
    }
    if (std::find(c.args.begin(), c.args.end(), "{out}") != c.args.end()) {
        EXPECT_EQ(fs::exists(out), c.status == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CommandLines, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLine>& c) { return c.param.name; });

// /uninstall on a desktop that refuses to drop the picture: everything else
// is still removed, and the command fails with the desktop's reason.
TEST(UninstallCommand, RefusedByTheDesktopFailsAfterCleaningUp) {
    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    stubs.add("xfconf-query", 1, "Property \"/backdrop/screen0/monitor0/image-style\" is locked");
    const fs::path data = sandbox.dataHome() / "Orbiscape";
    fs::create_directories(data);
    test::writeFile(data / "current.bmp", "x");
    auto r = runProgram({binPath("orbiscape"), "settings", "set", "WallpaperSetter", "xfce"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram({binPath("orbiscape"), "/uninstall"}, {"PATH=" + stubs.pathValue() + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("Could not set the wallpaper through XFCE"), std::string::npos) << r.err;
    EXPECT_FALSE(stubs.calls().empty());
    EXPECT_FALSE(fs::exists(data));

    // A desktop that takes it: the same command succeeds, silently.
    stubs.add("xfconf-query");
    fs::create_directories(data);
    r = runProgram({binPath("orbiscape"), "/uninstall"}, {"PATH=" + stubs.pathValue() + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orbiscape
