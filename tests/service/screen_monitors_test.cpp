// The service's monitor source on Qt: the screens of a real X server (Xvfb
// through Qt's xcb platform, in a child process of this test program, since
// a process has one Qt platform), the ORBISCAPE_MONITORS override, and the
// watcher reporting a monitor added on the server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "service/screen_monitors.h"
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
    EXPECT_EQ(list, (MonitorList{{0, 0, 320, 200}}));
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
    MonitorList expected = {{-100, 0, 0, 150}, {0, 0, 220, 200}};
    if (list.size() == 2 && list[0] != expected[0]) std::swap(expected[0], expected[1]);
    EXPECT_EQ(list, expected);
}

TEST(ScreenMonitors, XcbScreensFollowTheServer) {
    test::Xvfb server(320, 200);
    ASSERT_TRUE(server.ok());
    auto r = test::runProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=ScreenMonitorsChild.*"},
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
