// LXQt's and LXDE's desktops for real: pcmanfm-qt and pcmanfm draw their
// desktop on a private Xvfb with two monitors, and the backends hand them a
// composite; each monitor the tool reaches shows its own part of it.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include "platform/os/process.h"
#include "platform/wallpaper/wallpaper_backend.h"
#include "support/background_process.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A wide primary monitor and a smaller one right of it, top-aligned.
const test::MonitorBox kLeft{0, 0, 400, 240}, kRight{400, 0, 240, 160};

// A composite no two places of which look alike: any shift or scaling shows.
cv::Mat composite() {
    cv::Mat picture(240, 640, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = {uchar(x * 255 / 639), uchar(y * 255 / 239),
                                           uchar((x / 40 + y / 40) % 2 * 200)};
    return picture;
}

// The largest channel difference inside one monitor's rectangle.
double difference(const cv::Mat& root, const cv::Mat& expected, const test::MonitorBox& m) {
    if (root.size() != expected.size() || root.type() != CV_8UC4) return 255;
    cv::Mat shown;
    cv::cvtColor(root, shown, cv::COLOR_BGRA2BGR);
    const cv::Rect r(m.x, m.y, m.width, m.height);
    return cv::norm(shown(r), expected(r), cv::NORM_INF);
}

class PcmanfmDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(test::declareMonitors(server.display(), {kLeft, kRight}));
        bus = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
            std::vector<std::string>{}, sandbox.root() / "bus.log");
        std::string address;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const std::string out = bus->output();
                address = out.substr(0, out.find('\n'));
                return out.find('\n') != std::string::npos;
            },
            10s));
        for (const auto& [name, value] :
             std::vector<std::pair<std::string, std::string>>{{"DISPLAY", server.display()},
                                                              {"DBUS_SESSION_BUS_ADDRESS", address},
                                                              // No desktop icons over the picture: an empty home.
                                                              {"HOME", sandbox.root().string()},
                                                              {"XDG_SESSION_TYPE", "x11"},
                                                              {"QT_QPA_PLATFORM", "xcb"}})
            env.push_back(std::make_unique<test::ScopedEnv>(name, value));
        env.push_back(std::make_unique<test::ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
        file = (sandbox.dataHome() / "desktop-1.png").string();
        fs::create_directories(sandbox.dataHome());
        ASSERT_TRUE(cv::imwrite(file, picture));
    }

    // Hands the composite to the setter until `monitor` shows its own part
    // (the desktop window may come up after the tool answers).
    bool showsItsPart(const std::string& setter, const test::MonitorBox& monitor, double* worst) {
        const WallpaperRequest request{file, WallpaperMode::Tile, true, 2};
        auto backend = makeWallpaperBackend(setter, "");
        EXPECT_FALSE(backend->placesPerOutput()) << setter;
        return test::waitUntil(
            [&] {
                if (!backend->apply(request)) return false;
                *worst = difference(server.captureRoot(), picture, monitor);
                return *worst <= 2;
            },
            30s);
    }

    test::XdgSandbox sandbox;
    test::Xvfb server{640, 240};
    std::unique_ptr<test::BackgroundProcess> bus;
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    const cv::Mat picture = composite();
    std::string file;
};

TEST_F(PcmanfmDesktop, LxqtShowsEachMonitorItsOwnPart) {
    if (findProgram("pcmanfm-qt").empty()) GTEST_SKIP() << "pcmanfm-qt is not installed";
    test::BackgroundProcess desktop({findProgram("pcmanfm-qt"), "--desktop", "--profile=lxqt"}, {},
                                    sandbox.root() / "pcmanfm-qt.log");
    // Its command line talks to the desktop through this bus name; asked
    // before, it would become the desktop itself.
    ASSERT_TRUE(test::waitUntil(
        [] {
            return test::runProgram(
                       {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.pcmanfm.PCManFM"},
                       {}, 10)
                       .out.find("boolean true") != std::string::npos;
        },
        20s))
        << desktop.output();
    double worst = 255;
    EXPECT_TRUE(showsItsPart("lxqt", kLeft, &worst)) << "primary: " << worst << "\n" << desktop.output();
    EXPECT_LE(difference(server.captureRoot(), picture, kRight), 2) << "second monitor";
}

// pcmanfm's command line reaches its first monitor's desktop only.
TEST_F(PcmanfmDesktop, LxdeShowsTheFirstMonitorItsOwnPart) {
    if (findProgram("pcmanfm").empty()) GTEST_SKIP() << "pcmanfm is not installed";
    // Where gvfs is installed (every GNOME or MATE machine) the desktop offers
    // the Trash and mounted volumes as icons, over the picture: none here.
    fs::create_directories(sandbox.configHome() / "pcmanfm/LXDE");
    test::writeFile(sandbox.configHome() / "pcmanfm/LXDE/desktop-items-0.conf",
                    "[*]\nshow_trash=0\nshow_documents=0\nshow_mounts=0\n");
    test::BackgroundProcess desktop({findProgram("pcmanfm"), "--desktop", "--profile=LXDE"}, {},
                                    sandbox.root() / "pcmanfm.log");
    // Its command line talks to the desktop through this socket.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::string display = server.display();
            return fs::exists(sandbox.runtimeDir() / ("pcmanfm-socket--" + display.substr(display.find(':') + 1)));
        },
        20s))
        << desktop.output();
    double worst = 255;
    EXPECT_TRUE(showsItsPart("lxde", kLeft, &worst)) << "first monitor: " << worst << "\n" << desktop.output();
}

}  // namespace
}  // namespace orbiscape
