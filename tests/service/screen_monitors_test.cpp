// The service's monitor source on Qt: the screens of a real X server (Xvfb
// through Qt's xcb platform) and of a real headless sway (Qt's wayland
// platform), each in a child process of this test program, since a process
// has one Qt platform; outputs of mixed scales in device pixels, as the
// compositor's own output list gives them too; the
// ORBISCAPE_MONITORS override, and the watcher reporting a monitor added on
// the server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/desktop/session_monitors.h"
#include "service/screen_monitors.h"
#include "support/headless_sway.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace orbiscape {
namespace {

// Runs in the child, on the xcb platform of the parent's Xvfb.
TEST(ScreenMonitorsChild, DISABLED_XcbScreensAndWatcher) {
    test::qtApp();
    MonitorList list;
    ASSERT_TRUE(EnumerateScreenMonitors(list));
    EXPECT_EQ(list, (MonitorList{{0, 0, 320, 200, "screen"}}));
    int changes = 0;
    ScreenWatcher watcher([&] { ++changes; });
    // A second monitor left of the server's own output, which stays primary.
    ASSERT_TRUE(test::declareMonitors(std::getenv("DISPLAY"), {{100, 0, 220, 200}, {0, 0, 100, 150}}));
    EXPECT_TRUE(test::runEventsUntil([&] { return changes > 0 && QGuiApplication::screens().size() == 2; },
                                     std::chrono::seconds(20)));
    // The server's burst of notices for one change is reported once.
    test::runEventsUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(EnumerateScreenMonitors(list));
    MonitorList expected = {{-100, 0, 0, 150, "TEST-1"}, {0, 0, 220, 200, "TEST-0"}};
    if (list.size() == 2 && list[0] != expected[0]) std::swap(expected[0], expected[1]);
    EXPECT_EQ(list, expected);
}

// Runs in the child: the screens listed as the parent expects them.
TEST(ScreenMonitorsChild, DISABLED_ScreensAsExpected) {
    test::qtApp();
    MonitorList list;
    ASSERT_TRUE(EnumerateScreenMonitors(list));
    EXPECT_EQ(formatMonitorLayout(list), std::getenv("EXPECTED_MONITORS"));
    if (QGuiApplication::platformName().startsWith("wayland")) {
        // `orbiscape compose` asks the compositor itself and must agree.
        test::ScopedEnv sway("SWAYSOCK", std::nullopt);
        MonitorList compositors;
        ASSERT_TRUE(EnumerateMonitors(compositors));
        EXPECT_EQ(compositors, list);
    }
}

// Runs the child on a platform; true when its check passed.
void expectChildSees(const std::vector<std::string>& env, const std::string& expected) {
    std::vector<std::string> all = env;
    all.push_back("EXPECTED_MONITORS=" + expected);
    all.push_back("ORBISCAPE_MONITORS=");
    auto r = test::runProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=ScreenMonitorsChild.DISABLED_ScreensAsExpected"},
                              all, 120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// A scale-2 screen right of a scale-1 primary on X11: Qt keeps the corner in
// device pixels and scales the size; the monitors touch and do not overlap.
TEST(ScreenMonitors, XcbMixedScales) {
    test::Xvfb server(800, 300);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(test::declareMonitors(server.display(), {{0, 0, 400, 300}, {400, 0, 400, 300}}));
    expectChildSees({server.displayEnv(), "QT_QPA_PLATFORM=xcb", "QT_SCREEN_SCALE_FACTORS=TEST-0=1;TEST-1=2"},
                    "400x300+0+0:TEST-0,400x300+400+0:TEST-1");
}

// Qt's wayland platform on a headless sway: a scale-2 2560x1440 output beside
// a scale-1 1024x768 one (logically at 1280,0) lies at 2560 in device pixels.
TEST(ScreenMonitors, WaylandMixedScales) {
    test::HeadlessSway sway;
    if (!sway.ok()) GTEST_SKIP() << sway.why();
    ASSERT_TRUE(sway.layout({{2560, 1440, 0, 0, 2}, {1024, 768, 1280, 0, 1}}));
    std::vector<std::string> env = sway.env();
    env.insert(env.end(), {"QT_QPA_PLATFORM=wayland", "DISPLAY="});
    expectChildSees(env, "2560x1440+0+0:HEADLESS-1,1024x768+2560+0:HEADLESS-2");
}

TEST(ScreenMonitors, XcbScreensFollowTheServer) {
    test::Xvfb server(320, 200);
    ASSERT_TRUE(server.ok());
    auto r = test::runProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=ScreenMonitorsChild.DISABLED_XcbScreensAndWatcher"},
                              {server.displayEnv(), "QT_QPA_PLATFORM=xcb", "ORBISCAPE_MONITORS="}, 120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(ScreenMonitors, EnvironmentLayoutWins) {
    test::qtApp();
    test::ScopedEnv layout("ORBISCAPE_MONITORS", "100x50+0+0,30x20-30+0");
    MonitorList list;
    ASSERT_TRUE(EnumerateScreenMonitors(list));
    EXPECT_EQ(list, (MonitorList{{0, 0, 100, 50}, {-30, 0, 0, 20}}));
}

}  // namespace
}  // namespace orbiscape
