// The tray service as a user runs it: under Xvfb with a real tray host.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/command_sink.h"
#include "platform/os/single_instance.h"
#include "renderer/render_params.h"
#include "settings/app_settings.h"
#include "support/background_process.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/x11_tray.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orbiscape::test::BackgroundProcess;
using orbiscape::test::runProgram;
using orbiscape::test::trayIconCount;
using orbiscape::test::waitUntil;

namespace {

struct Desktop {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::Xvfb xvfb{640, 480, 24};
    std::unique_ptr<BackgroundProcess> trayHost;
    fs::path dataFolder = sandbox.dataHome() / "Orbiscape";

    Desktop() {
        // The service fetches nothing from outside.
        orbiscape::AppSettings settings;
        settings.CloudImageUrl = "";
        EXPECT_TRUE(settings.Save());
        trayHost = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "120",
                                     "--height", "32"},
            env(), sandbox.root() / "trayer.log");
    }
    std::vector<std::string> env(bool display = true) const {
        return {display ? xvfb.displayEnv() : "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=",
                "QT_QPA_PLATFORM=" + std::string(display ? "xcb" : ""), "ORBISCAPE_MONITORS="};
    }
    std::unique_ptr<BackgroundProcess> startService() {
        return std::make_unique<BackgroundProcess>(std::vector<std::string>{orbiscape::test::binPath("orbiscape")},
                                                   env(), sandbox.root() / "service.log");
    }
};

bool lockHeld() { return orbiscape::SingleInstanceLock::isHeldElsewhere(); }

// The GL driver's objects a process has mapped (Mesa's software rasteriser and
// the LLVM it compiles shaders with).
std::vector<std::string> glDriverMapped(pid_t pid) {
    std::vector<std::string> found;
    std::istringstream maps(orbiscape::test::readFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);)
        for (const char* driver : {"swrast_dri", "libgallium", "libLLVM"})
            if (line.find(driver) != std::string::npos) found.push_back(line.substr(line.rfind(' ') + 1));
    return found;
}

}  // namespace

class TrayApp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/trayer")) GTEST_SKIP() << "trayer is not installed";
        ASSERT_TRUE(desktop.xvfb.ok());
    }
    Desktop desktop;
};

TEST_F(TrayApp, ShowsIconComposesRefusesSecondAndExitsCleanly) {
    ASSERT_TRUE(waitUntil([&] { return trayIconCount(desktop.xvfb.display()) == 0; }, 10s))
        << "the tray host did not come up";
    // The user said no to update checks; a start must not say yes for them.
    ASSERT_TRUE(orbiscape::SetCheckForUpdates(false));
    // The globe's middle under the Sun, so that it is lit at any hour of the run.
    orbiscape::AppSettings settings;
    settings.CenterOn = orbiscape::kCenterNoon;
    ASSERT_TRUE(settings.Save());
    auto service = desktop.startService();
    const fs::path wallpaper = desktop.dataFolder / "current.bmp";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(wallpaper); }, 90s)) << service->output();
    EXPECT_EQ(fs::file_size(wallpaper), 54u + 4u * 640u * 480u);
    EXPECT_TRUE(waitUntil([&] { return trayIconCount(desktop.xvfb.display()) >= 1; }, 20s)) << service->output();

    // The composed globe is on the root window: its centre is lit, a corner is space.
    EXPECT_TRUE(waitUntil(
        [&] {
            cv::Mat root = desktop.xvfb.captureRoot();
            if (root.empty()) return false;
            cv::Vec4b centre = root.at<cv::Vec4b>(240, 320);
            return centre[0] + centre[1] + centre[2] > 60;
        },
        30s));

    // A second start asks the first for its options, says so, and leaves it running.
    auto second = runProgram({orbiscape::test::binPath("orbiscape")}, desktop.env(false), 60);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("Orbiscape is already running; its options are opening."), std::string::npos)
        << second.err;
    EXPECT_TRUE(service->running());

    // Exit from the menu's command: the process ends on its own and frees the lock.
    ASSERT_TRUE(waitUntil([] { return orbiscape::sendSinkCommand("exit"); }, 30s));
    EXPECT_EQ(service->wait(50s), 0) << service->output();
    EXPECT_FALSE(lockHeld());
    EXPECT_FALSE(orbiscape::CheckForUpdatesChosen());
}

TEST_F(TrayApp, DoubleClickOnTheIconOpensTheOptionsAndLeavesThemOpen) {
    // Nothing leaves the machine, and no timer composes while the test runs.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"AutoUpdateClouds", "0"},
                                                          {"Clouds", "0"},
                                                          {"UpdateFreq", "3600000"},
                                                          {"UpdateFeedUrl", "http://127.0.0.1:9/none.xml"}}) {
        auto r = runProgram({orbiscape::test::binPath("orbiscape"), "settings", "set", name, value}, desktop.env(), 60);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    auto service = desktop.startService();
    ASSERT_TRUE(waitUntil([&] { return trayIconCount(desktop.xvfb.display()) >= 1; }, 60s)) << service->output();
    const auto icons = orbiscape::test::trayIconAreas(desktop.xvfb.display());
    ASSERT_EQ(icons.size(), 1u);
    const cv::Point icon = (icons[0].tl() + icons[0].br()) / 2;
    EXPECT_FALSE(orbiscape::test::viewableWindowTitled(desktop.xvfb.display(), "Orbiscape"));

    // XEmbed reports the first press as a click and the second as a double
    // click: one gesture, one dialog, and the second press does not close it.
    ASSERT_TRUE(orbiscape::test::clickAt(desktop.xvfb.display(), icon.x, icon.y));
    ASSERT_TRUE(orbiscape::test::clickAt(desktop.xvfb.display(), icon.x, icon.y));
    ASSERT_TRUE(
        waitUntil([&] { return orbiscape::test::viewableWindowTitled(desktop.xvfb.display(), "Orbiscape"); }, 60s))
        << service->output();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(orbiscape::test::viewableWindowTitled(desktop.xvfb.display(), "Orbiscape"));
    EXPECT_TRUE(service->running());
    // The dialog and its preview live in a process of their own: the service
    // holds no GL driver, with the preview drawn and the composition done.
    EXPECT_EQ(glDriverMapped(service->pid()), std::vector<std::string>{});
}

TEST_F(TrayApp, UninstallClosesTheServiceAndRemovesItsFiles) {
    auto install = runProgram({orbiscape::test::binPath("orbiscape"), "/install"}, desktop.env(), 60);
    ASSERT_EQ(install.status, 0) << install.err;
    const fs::path autostart = desktop.sandbox.configHome() / "autostart/orbiscape.desktop";
    EXPECT_TRUE(fs::exists(autostart));
    // /install started the service on its own.
    ASSERT_TRUE(waitUntil(lockHeld, 30s));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(desktop.dataFolder / "current.bmp"); }, 90s));

    auto uninstall = runProgram({orbiscape::test::binPath("orbiscape"), "-v", "/UNINSTALL"}, desktop.env(), 90);
    EXPECT_EQ(uninstall.status, 0) << uninstall.err;
    EXPECT_NE(uninstall.err.find("install: Removing the folder " + desktop.dataFolder.string()), std::string::npos);
    EXPECT_FALSE(lockHeld());
    EXPECT_FALSE(fs::exists(desktop.dataFolder));
    EXPECT_FALSE(fs::exists(autostart));
    // The settings stay.
    EXPECT_TRUE(fs::exists(desktop.sandbox.configHome() / "orbiscape"));
}

TEST_F(TrayApp, KilledServiceDoesNotBlockTheNextStart) {
    auto first = desktop.startService();
    ASSERT_TRUE(waitUntil(lockHeld, 30s));
    first->kill(SIGKILL);
    first->wait(10s);
    auto next = desktop.startService();
    ASSERT_TRUE(waitUntil(lockHeld, 30s)) << next->output();
    EXPECT_TRUE(next->running());
    // The command sink opens a moment after the lock is taken.
    ASSERT_TRUE(waitUntil([] { return orbiscape::sendSinkCommand("exit"); }, 30s));
    EXPECT_EQ(next->wait(50s), 0);
}

// A panel that starts after the service (common at login): the icon shows
// once it is there, and the service never claimed there was no tray.
TEST(TrayAppLatePanel, TheIconAppearsWhenTheTrayHostStartsLater) {
    if (!fs::exists("/usr/bin/trayer")) GTEST_SKIP() << "trayer is not installed";
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::Xvfb xvfb{640, 480, 24};
    ASSERT_TRUE(xvfb.ok());
    orbiscape::AppSettings settings;
    settings.CloudImageUrl = "";
    settings.AutoUpdateClouds = 0;
    settings.UpdateFreq = 3600000;
    settings.UpdateFeedUrl = "http://127.0.0.1:9/none.xml";
    ASSERT_TRUE(settings.Save());
    const std::vector<std::string> env = {
        xvfb.displayEnv(), "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=", "QT_QPA_PLATFORM=xcb", "ORBISCAPE_MONITORS="};
    BackgroundProcess service({orbiscape::test::binPath("orbiscape")}, env, sandbox.root() / "service.log");
    ASSERT_TRUE(waitUntil([] { return orbiscape::sendSinkCommand("apply"); }, 60s)) << service.output();
    std::this_thread::sleep_for(3s);
    BackgroundProcess trayHost(
        {"/usr/bin/trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "120", "--height", "32"}, env,
        sandbox.root() / "trayer.log");
    EXPECT_TRUE(waitUntil([&] { return trayIconCount(xvfb.display()) >= 1; }, 60s)) << service.output();
    EXPECT_EQ(service.output().find("No system tray found"), std::string::npos) << service.output();
    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service.wait(50s), 0) << service.output();
}

TEST(TrayAppCommandLine, NoGraphicalSessionSaysSo) {
    orbiscape::test::XdgSandbox sandbox;
    auto r = runProgram({orbiscape::test::binPath("orbiscape")}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs a graphical session"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("orbiscape compose"), std::string::npos);
}

// A program path that cannot be written into a desktop entry (a line break
// would make a second Exec= line) fails /install, and no entry is written.
TEST(TrayAppCommandLine, InstallRefusesAPathWithALineBreak) {
    orbiscape::test::XdgSandbox sandbox;
    const fs::path folder = sandbox.root() / "a\nExec=evil";
    fs::create_directories(folder);
    // The front door and the engine it runs the service in, side by side.
    for (const char* program : {"orbiscape", "orbiscape-engine"})
        fs::copy_file(orbiscape::test::binPath(program), folder / program);
    auto r = runProgram({(folder / "orbiscape").string(), "/install"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("orbiscape: cannot install the autostart entry: the program path"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(sandbox.configHome() / "autostart/orbiscape.desktop"));
    EXPECT_FALSE(fs::exists(sandbox.dataHome() / "applications/orbiscape.desktop"));
}
