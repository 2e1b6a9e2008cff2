// What makes the service compose after the user looked away: logind's
// PrepareForSleep, the screensaver's ActiveChanged, and several causes close
// together making one call. (The buses themselves are exercised by the
// service test on private buses.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/wake_watch.h"
#include "support/qt_app.h"

namespace orbiscape {
namespace {

using namespace std::chrono_literals;

struct WakeRig {
    std::vector<std::string> calls;
    WakeWatch watch{QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")),
                    [this](const char* reason) { calls.emplace_back(reason); }};
    // Long enough for the settle time to pass.
    void settle() {
        test::runEventsUntil([] { return false; }, kWakeSettleTime + 500ms);
    }
};

TEST(WakeWatch, ResumeWakesGoingToSleepDoesNot) {
    test::qtApp();
    WakeRig rig;
    rig.watch.onPrepareForSleep(true);
    rig.settle();
    EXPECT_TRUE(rig.calls.empty());
    rig.watch.onPrepareForSleep(false);
    rig.settle();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"Resumed from sleep"});
}

TEST(WakeWatch, AShortLockLeavesThePictureALongOneRefreshesIt) {
    test::qtApp();
    WakeRig rig;
    rig.watch.onScreenSaverActive(true);
    rig.watch.onScreenSaverActive(false);
    rig.settle();
    EXPECT_TRUE(rig.calls.empty()) << "locked for a moment";
    // An unlock whose lock began before the service: how long is unknown, so long.
    rig.watch.onScreenSaverActive(false);
    rig.settle();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"Unlocked after a long lock"});
}

TEST(WakeWatch, CausesCloseTogetherMakeOneCallNamedByTheFirst) {
    test::qtApp();
    WakeRig rig;
    rig.watch.onPrepareForSleep(false);
    rig.watch.onScreenSaverActive(false);
    rig.watch.onPrepareForSleep(false);
    rig.settle();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"Resumed from sleep"});
}

}  // namespace
}  // namespace orbiscape
