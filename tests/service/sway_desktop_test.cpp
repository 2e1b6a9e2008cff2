// Compositions on a real headless sway (run as an unprivileged user, outputs
// read back through grim): each output shows exactly its own part of the
// composite, for outputs of one scale and of mixed scales; a second
// composition shows under a new file name; and paths full of shell and sway
// syntax reach sway as they are, or are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/os/command_sink.h"
#include "platform/wallpaper/wallpaper_backend.h"
#include "service/composer.h"
#include "service/wallpaper_installer.h"
#include "support/background_program.h"
#include "support/bmp_reader.h"
#include "support/headless_sway.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

// The compositor's user reads the pictures: the folders on the way open to it.
void openToOthers(const fs::path& path) {
    for (fs::path p = path; p != p.root_path() && !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), st.st_mode | 0005);
    }
}

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Polls the output until it shows `expected` (swaybg draws a moment later).
bool showsWithin(const test::HeadlessSway& sway, const std::string& output, const cv::Mat& expected, cv::Mat* last) {
    bool shown = false;
    test::waitUntil(
        [&] {
            *last = sway.screenshot(output);
            return shown = sameImage(*last, expected);
        },
        std::chrono::seconds(15));
    return shown;
}

struct SwayDesktopTest : ::testing::Test {
    void SetUp() override {
        if (!sway.ok()) GTEST_SKIP() << sway.why();
        env = sway.apply();
        env.push_back(std::make_unique<test::ScopedEnv>("DISPLAY", std::nullopt));
        env.push_back(std::make_unique<test::ScopedEnv>("ORBISCAPE_MONITORS", std::nullopt));
        fs::create_directories(sandbox.dataHome() / "Orbiscape");
        openToOthers(sandbox.dataHome() / "Orbiscape");
    }

    test::XdgSandbox sandbox;
    test::HeadlessSway sway;
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    test::LogCapture log;
};

TEST_F(SwayDesktopTest, EachOutputShowsItsOwnPart) {
    AppSettings settings = AppSettings::defaults();
    settings.Images = ORBISCAPE_IMAGES_DIR;
    settings.Clouds = 0;
    settings.ShiftForMonitorsLeftOrAbove = 0;
    settings.WallpaperSetter = "auto";
    ASSERT_TRUE(settings.Save());
    struct Case {
        const char* name;
        std::vector<test::SwayOutput> outputs;
        std::string layout;  // as the compositor's output list gives it, in device pixels
    } cases[] = {
        {"side by side",
         {{1280, 720, 0, 0, 1}, {1024, 768, 1280, 0, 1}},
         "1280x720+0+0:HEADLESS-1,1024x768+1280+0:HEADLESS-2"},
        {"scale 2 beside scale 1",
         {{2560, 1440, 0, 0, 2}, {1024, 768, 1280, 0, 1}},
         "2560x1440+0+0:HEADLESS-1,1024x768+2560+0:HEADLESS-2"},
    };
    std::time_t when = 1710936000;  // 2024-03-20 12:00 UTC
    size_t compositions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sway.layout(c.outputs));
        for (int round = 0; round < 2; ++round) {
            Composer::Config config;
            config.clock = [when] { return when; };
            Composer composer(config);
            composer.SetJob(WallpaperJob::From(settings));
            const CompositionResult result = composer.Compose(1);
            ASSERT_TRUE(result.ok()) << test::capturedLogLines().size();
            const MonitorList monitors = composer.Layout().get();
            ASSERT_EQ(formatMonitorLayout(monitors), c.layout);

            std::string problem;
            const cv::Mat composite =
                test::readWallpaperBitmap((sandbox.dataHome() / "Orbiscape" / "current.bmp").string(), &problem);
            ASSERT_FALSE(composite.empty()) << problem;
            for (const auto& m : monitors) {
                cv::Mat expected;
                cv::cvtColor(composite(cv::Rect(m.left, m.top, m.width(), m.height())), expected, cv::COLOR_BGRA2BGR);
                cv::Mat shown;
                EXPECT_TRUE(showsWithin(sway, m.name, expected, &shown))
                    << m.name << " shows " << shown.cols << "x" << shown.rows << "; " << sway.log();
            }
            // Six hours on: another picture, under new names, the old set kept.
            when += 6 * 3600;
            ++compositions;
            EXPECT_EQ(DesktopPictureFiles((sandbox.dataHome() / "Orbiscape").string()).size(),
                      monitors.size() * std::min(compositions, size_t{2}));
        }
    }
    EXPECT_EQ(log.count("wallpaper: Wallpaper set through sway (swaymsg)"), 4);
}

// Folders named with the marks sway, wordexp or a shell would act on: each
// picture reaches sway as it is (its colour shows), and nothing is run.
TEST_F(SwayDesktopTest, PathsWithShellMarksReachSwayAsTheyAre) {
    ASSERT_TRUE(sway.layout({{320, 200, 0, 0, 1}}));
    const fs::path marker = sway.shared() / "ran";
    const std::string names[] = {
        "back`touch " + marker.string() + "`tick", "it's",  "semi;colon", "pi|pe",  "a&b",          "$HOME",
        "$(touch " + marker.string() + ")",        "dq\"x", "b\\s",       "~tilde", "sp ace,comma", "star*?[x]"};
    int shade = 40;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const fs::path dir = sway.shared() / name;
        fs::create_directories(dir);
        openToOthers(dir);
        const cv::Mat colour(200, 320, CV_8UC3, cv::Scalar(shade, 255 - shade, 128));
        shade += 15;
        const std::string file = (dir / "p.png").string();
        ASSERT_TRUE(cv::imwrite(file, colour));
        chmod(file.c_str(), 0644);
        auto backend = makeWallpaperBackend("sway", "");
        ASSERT_TRUE(backend->apply(
            {file, WallpaperMode::Tile, false, 1, 0, 0, {{"HEADLESS-1", file, {0, 0, 320, 200, "HEADLESS-1"}}}}));
        cv::Mat shown;
        EXPECT_TRUE(showsWithin(sway, "HEADLESS-1", colour, &shown));
    }
    EXPECT_FALSE(fs::exists(marker)) << "a command in a path was run";
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

// The service on a Wayland desktop without any tray: it runs without an
// icon, and Qt has nothing to warn about at start (its X11 tray watch would
// connect to a signal the Wayland platform lacks).
TEST_F(SwayDesktopTest, ServiceWithoutATrayStartsWithoutQtWarnings) {
    test::PrivateSessionBus bus;  // no StatusNotifierWatcher on it
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(sway.layout({{320, 200, 0, 0, 1}}));
    AppSettings settings = AppSettings::defaults();
    settings.Images = ORBISCAPE_IMAGES_DIR;
    settings.CenterOn = 1001;
    settings.Clouds = 0;
    settings.AutoUpdateClouds = 0;
    settings.CloudImageUrl = "";
    settings.UpdateFeedUrl = "http://127.0.0.1:9/none.xml";
    ASSERT_TRUE(settings.Save());
    test::BackgroundProgram service({test::binPath("orbiscape")}, {"QT_QPA_PLATFORM=wayland"});
    // The sink opens after the tray was made.
    ASSERT_TRUE(test::waitUntil([] { return sendSinkCommand("exit"); }, std::chrono::seconds(60))) << service.err();
    EXPECT_EQ(service.waitExit(60), std::optional<int>(0)) << service.err();
    EXPECT_EQ(service.err().find("systemTrayWindowChanged"), std::string::npos) << service.err();
    EXPECT_EQ(service.err().find("QObject::"), std::string::npos) << service.err();
}

}  // namespace
}  // namespace orbiscape
