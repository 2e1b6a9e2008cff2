// `orbiscape compose` as a user runs it: on a private Xvfb with no desktop
// named, the root window shows the written picture; in a Wayland session
// without XWayland the compositor's outputs are drawn; headless with a layout,
// the file spans the monitors; bad layouts are usage errors.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

#include "settings/app_settings.h"
#include "support/bmp_reader.h"
#include "support/headless_sway.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

class ComposeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings settings;
        settings.Images = ORBISCAPE_IMAGES_DIR;
        settings.CenterOn = 1001;
        settings.Clouds = 0;
        ASSERT_TRUE(settings.Save());
    }
    void useStubSetter() {
        stubs.add("setwall");
        AppSettings settings;
        settings.WallpaperSetter = "command";
        settings.WallpaperCommand = stubs.dir() + "/setwall {file}";
        ASSERT_TRUE(settings.Save());
    }
    std::string wallpaper() const { return (sandbox.dataHome() / "Orbiscape" / "current.bmp").string(); }

    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    // No desktop is named and no layout is set unless a test says so.
    test::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    test::ScopedEnv session{"DESKTOP_SESSION", std::nullopt};
    test::ScopedEnv sessionDesktop{"XDG_SESSION_DESKTOP", std::nullopt};
    test::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
    test::ScopedEnv noSwaySocket{"SWAYSOCK", std::nullopt};
    test::ScopedEnv layout{"ORBISCAPE_MONITORS", std::nullopt};
    test::ScopedEnv display{"DISPLAY", std::nullopt};
};

TEST_F(ComposeCommand, RootWindowShowsTheComposition) {
    test::Xvfb server(160, 90);
    ASSERT_TRUE(server.ok());
    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--verbose"}, {server.displayEnv()});
    ASSERT_EQ(r.status, 0) << r.err;
    // What a user follows: which monitors, which file and how long, which desktop
    // tool; the renderer's tracing waits for -vv.
    for (const std::string& line :
         std::vector<std::string>{"compose: Composing 160x90 for 1 monitor: 160x90+0+0",
                                  "compose: Wrote " + wallpaper() + " in ", "wallpaper: Wallpaper set through "})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.err.find("RenderImage()"), std::string::npos) << r.err;
    std::string problem;
    cv::Mat file = test::readWallpaperBitmap(wallpaper(), &problem);
    ASSERT_EQ(file.size(), cv::Size(160, 90)) << problem;
    cv::Mat root = server.captureRoot();
    ASSERT_EQ(root.size(), file.size());
    int differing = 0, lit = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            const cv::Vec4b f = file.at<cv::Vec4b>(y, x), s = root.at<cv::Vec4b>(y, x);
            differing += f[0] != s[0] || f[1] != s[1] || f[2] != s[2];
            lit += f[0] + f[1] + f[2] > 60;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 160 * 90 / 20) << "the globe is on the screen";
}

TEST_F(ComposeCommand, LayoutFromTheEnvironmentWithoutInstalling) {
    useStubSetter();
    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--no-install"},
                              {"ORBISCAPE_MONITORS=192x108+0+0,128x102+192+0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string problem;
    cv::Mat file = test::readWallpaperBitmap(wallpaper(), &problem);
    ASSERT_EQ(file.size(), cv::Size(320, 108)) << problem;
    EXPECT_EQ(
        cv::norm(file(cv::Rect(192, 102, 128, 6)), cv::Mat(6, 128, CV_8UC4, cv::Scalar(0, 0, 0, 255)), cv::NORM_INF), 0)
        << "strip below the second monitor: opaque black";
    EXPECT_GT(cv::countNonZero(file(cv::Rect(192, 0, 128, 102)).reshape(1)), 0) << "the second monitor's picture";
    EXPECT_TRUE(stubs.calls().empty());

    // The option wins over the environment, and installing is the default.
    r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0"},
                         {"ORBISCAPE_MONITORS=192x108+0+0,128x102+192+0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readWallpaperBitmap(wallpaper(), &problem).size(), cv::Size(64, 48)) << problem;
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(cv::imread(calls[0][1]).size(), cv::Size(64, 48)) << calls[0][1];
}

// A Wayland session with no X display: a 2x output beside a 1x one, each in
// its own device pixels side by side.
TEST_F(ComposeCommand, WaylandSessionWithoutXWayland) {
    test::HeadlessSway sway;
    if (!sway.ok()) GTEST_SKIP() << sway.why();
    ASSERT_TRUE(sway.layout({{320, 180, 0, 0, 2}, {128, 96, 160, 0, 1}}));
    std::vector<std::string> env = sway.env();
    env.insert(env.end(), {"SWAYSOCK=", "DISPLAY="});
    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--no-install"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string problem;
    cv::Mat file = test::readWallpaperBitmap(wallpaper(), &problem);
    ASSERT_EQ(file.size(), cv::Size(448, 180)) << problem;
    EXPECT_GT(cv::countNonZero(file(cv::Rect(320, 0, 128, 96)).reshape(1)), 0) << "the second output's picture";
    EXPECT_EQ(
        cv::norm(file(cv::Rect(320, 96, 128, 84)), cv::Mat(84, 128, CV_8UC4, cv::Scalar(0, 0, 0, 255)), cv::NORM_INF),
        0)
        << "below the second output: opaque black";
}

TEST_F(ComposeCommand, BadInputIsOneLineAndStatusTwo) {
    useStubSetter();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {{"--monitors", "1920x1080"}, {}, "'1920x1080' is not WxH+X+Y"},
        {{"--monitors=1920x1080+0+0,"}, {}, "not WxH+X+Y"},
        {{"--monitors"}, {}, "--monitors needs a layout"},
        {{"--install"}, {}, "unexpected argument '--install'"},
        {{}, {"ORBISCAPE_MONITORS=big"}, "ORBISCAPE_MONITORS"},
        {{"--monitors", "64x48+0+0:Left:Half"}, {}, "'64x48+0+0:Left:Half' is not WxH+X+Y[:NAME]"},
        {{"--monitors", "64x48+0+0:Bad%4"}, {}, "is not WxH+X+Y[:NAME]"},
        {{"--monitors", "64x48+0+0:nul%00"}, {}, "is not WxH+X+Y[:NAME]"},
        // A huge value is cut, not repeated: one short line.
        {{"--monitors", std::string(120 * 1024, '9')}, {}, "... (122880 bytes)' is not WxH+X+Y"},
        {{std::string(120 * 1024, 'u')}, {}, "... (122880 bytes)'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {test::binPath("orbiscape"), "compose"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = test::runProgram(argv, c.env);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 400);
        EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 400);
    }
    EXPECT_FALSE(fs::exists(wallpaper()));
    EXPECT_TRUE(stubs.calls().empty());
}

// Without its day image no monitor can be drawn: nothing is installed, the
// previous wallpaper stays, and the command fails saying so.
TEST_F(ComposeCommand, NoPictureKeepsThePreviousWallpaper) {
    useStubSetter();
    const std::vector<std::string> env = {"ORBISCAPE_MONITORS=64x48+0+0,32x48+64+0"};
    auto r = test::runProgram({test::binPath("orbiscape"), "compose"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(stubs.calls().size(), 1u);
    const std::string previous = test::readFile(wallpaper());

    // The shipped images without any day image.
    test::TempDir broken;
    for (const auto& e : fs::directory_iterator(ORBISCAPE_IMAGES_DIR))
        if (e.path().filename().string().rfind("world.", 0) != 0)
            fs::create_symlink(e.path(), broken.path() / e.path().filename());
    AppSettings settings;
    settings.Images = broken.path().string();
    ASSERT_TRUE(settings.Save());

    r = test::runProgram({test::binPath("orbiscape"), "compose"}, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No monitor could be drawn"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("orbiscape compose: no wallpaper written; the previous one stays"), std::string::npos)
        << r.err;
    EXPECT_EQ(stubs.calls().size(), 1u) << "nothing installed";
    EXPECT_EQ(test::readFile(wallpaper()), previous);
}

// A desktop that refuses the picture is a failure the command names.
TEST_F(ComposeCommand, RefusedByTheDesktopFails) {
    stubs.add("setwall", 1);
    AppSettings settings;
    settings.WallpaperSetter = "command";
    settings.WallpaperCommand = stubs.dir() + "/setwall {file}";
    ASSERT_TRUE(settings.Save());
    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("orbiscape compose: the desktop did not take the wallpaper"), std::string::npos) << r.err;
    EXPECT_EQ(stubs.calls().size(), 1u);
    EXPECT_TRUE(fs::exists(wallpaper()));
}

// A desktop that refuses at first (one still starting) is asked again a few
// seconds later, and the picture is installed then; asked for no retry, one
// refusal fails at once.
TEST_F(ComposeCommand, RefusedOnceThenTakenWhenAskedAgain) {
    const fs::path count = sandbox.root() / "asked";
    // Refuses its first call, takes the second; each call leaves its time.
    stubs.addScript("setwall",
                    "date +%s.%N >> '" + count.string() + "'; [ \"$(wc -l < '" + count.string() + "')\" -ge 2 ]");
    AppSettings settings;
    settings.WallpaperSetter = "command";
    settings.WallpaperCommand = stubs.dir() + "/setwall {file}";
    ASSERT_TRUE(settings.Save());

    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0", "--retry-for", "60"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(stubs.calls().size(), 2u) << r.err;
    const std::string times = test::readFile(count);
    const double first = std::stod(times.substr(0, times.find('\n')));
    const double second = std::stod(times.substr(times.find('\n') + 1));
    EXPECT_GE(second - first, 1.9) << "asked again after about two seconds";
    EXPECT_LT(second - first, 10.0) << "within seconds, not at the next period";
    // The refusal is logged; the success is not an error.
    EXPECT_NE(r.err.find("Could not set the wallpaper through WallpaperCommand"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not take"), std::string::npos) << r.err;

    fs::remove(count);
    r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(stubs.calls().size(), 3u);
}

// A window too short for another try ends after the refusal; a bad window is
// a usage error.
TEST_F(ComposeCommand, RetryWindowIsKeptAndChecked) {
    stubs.add("setwall", 1);
    AppSettings settings;
    settings.WallpaperSetter = "command";
    settings.WallpaperCommand = stubs.dir() + "/setwall {file}";
    ASSERT_TRUE(settings.Save());
    auto r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0", "--retry-for", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(stubs.calls().size(), 1u);
    for (const char* bad : {"-5", "soon", "", "90000"}) {
        r = test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "64x48+0+0", "--retry-for", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(stubs.calls().size(), 1u);
}

// Without any monitor source there is nothing to draw on: a clear failure.
TEST_F(ComposeCommand, NoMonitorsFails) {
    auto r = test::runProgram({test::binPath("orbiscape"), "compose"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No monitors found"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(wallpaper()));
}

}  // namespace
}  // namespace orbiscape
