// The update checker on the service's loop, against a feed on 127.0.0.1.
#include <gtest/gtest.h>

#include <vector>

#include "service/update_schedule.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using Outcome = UpdateCheckResult::Outcome;
using test::HttpResponse;

// One RSS item whose title and sparkle:version both carry version. Against the checker's 1.0.0,
// feedWith("1.0.0") is up to date and feedWith("3.1") is newer. The enclosure URL is never fetched
// here.
std::string feedWith(const std::string& version) {
    return "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><item><title>Orbiscape " +
           version + "</title><enclosure url=\"https://example.invalid/o.tar.gz\" sparkle:version=\"" + version +
           "\"/></item></channel></rss>";
}

// A schedule made by make shares the server, the state file and reports with every other schedule
// from this Rig. The daily test relies on this to carry LastCheck from one schedule to the next.
struct Rig {
    test::XdgSandbox sandbox;
    test::HttpServer server;
    KeyFileStore state{sandbox.stateHome() / "orbiscape/state"};
    // Read by the automatic-check predicate. The lambdas capture this, so the Rig must outlive
    // every schedule it makes.
    bool allowed = true;
    std::vector<UpdateCheckResult> reports;

    std::unique_ptr<UpdateSchedule> make(const std::string& path) {
        UpdateChecker checker("1.0.0", server.url(path));
        checker.setAutomaticCheck([this] { return allowed; }, state);
        return std::make_unique<UpdateSchedule>(std::move(checker),
                                                [this](const UpdateCheckResult& r) { reports.push_back(r); });
    }
};

TEST(UpdateSchedule, AUserRequestReportsEveryOutcome) {
    test::qtApp();
    Rig rig;
    rig.server.on("/feed.xml", HttpResponse::ok(feedWith("1.0.0")));
    rig.server.on("/broken.xml", HttpResponse::withStatus(500));
    for (const char* path : {"/feed.xml", "/broken.xml"}) {
        rig.reports.clear();
        auto schedule = rig.make(path);
        schedule->checkUpdateWithUi();
        // A second request while one is in flight must not start another fetch; hits == 1 confirms
        // this.
        schedule->checkUpdateWithUi();  // one check in flight, not two
        ASSERT_TRUE(test::runEventsUntil([&] { return !rig.reports.empty(); })) << path;
        // A further 100 ms gives any duplicate report time to arrive before the reports are
        // counted.
        test::runEventsUntil([] { return false; }, std::chrono::milliseconds(100));
        ASSERT_EQ(rig.reports.size(), 1u) << path;
        EXPECT_TRUE(rig.reports[0].userAsked);
        // The 500 response gives Failed. Because the user asked, even an up-to-date or failed
        // outcome is reported.
        EXPECT_EQ(rig.reports[0].outcome, std::string(path) == "/feed.xml" ? Outcome::UpToDate : Outcome::Failed);
        EXPECT_EQ(rig.server.hits(path), 1) << path;
    }
}

TEST(UpdateSchedule, TheAutomaticCheckSpeaksOnlyOfNewReleasesAndOnlyOnceADay) {
    test::qtApp();
    Rig rig;
    rig.server.on("/same.xml", HttpResponse::ok(feedWith("1.0.0")));
    rig.server.on("/new.xml", HttpResponse::ok(feedWith("3.1")));
    auto quiet = rig.make("/same.xml");
    // A zero delay starts the first automatic check at once.
    quiet->init(std::chrono::milliseconds(0));
    // Waiting for checking() to clear makes sure the LastCheck write is finished before the next
    // schedule reads the state.
    ASSERT_TRUE(test::runEventsUntil([&] { return rig.server.hits("/same.xml") == 1 && !quiet->checking(); }));
    EXPECT_TRUE(rig.reports.empty()) << "nothing new, nothing said";

    // Checked a moment ago: the next automatic check waits a day.
    auto loud = rig.make("/new.xml");
    loud->init(std::chrono::milliseconds(0));
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    // No hit after 200 ms shows the recent LastCheck held the check back.
    EXPECT_EQ(rig.server.hits("/new.xml"), 0);

    // Writing an old LastCheck makes the automatic check due again for the next schedule.
    ASSERT_TRUE(rig.state.update([](KeyFile& f) { return f.set("Updates", "LastCheck", "2020-01-01T00:00:00Z"); }));
    loud = rig.make("/new.xml");
    loud->init(std::chrono::milliseconds(0));
    ASSERT_TRUE(test::runEventsUntil([&] { return !rig.reports.empty(); }));
    EXPECT_FALSE(rig.reports[0].userAsked);
    EXPECT_EQ(rig.reports[0].outcome, Outcome::NewVersion);
    EXPECT_EQ(rig.reports[0].release.version, "3.1");
}

// Exit drops a check in flight at once, whatever the server does.
TEST(UpdateSchedule, DestroyedDuringAStalledCheckEndsAtOnce) {
    test::qtApp();
    Rig rig;
    HttpResponse stall = HttpResponse::ok("x");
    // The server accepts the request but never sends headers, so the check stays pending until it
    // is dropped.
    stall.stallBeforeHeaders = true;
    rig.server.on("/stall.xml", stall);
    auto schedule = rig.make("/stall.xml");
    schedule->checkUpdateWithUi();
    ASSERT_TRUE(test::runEventsUntil([&] { return rig.server.hits("/stall.xml") == 1; }));
    EXPECT_TRUE(schedule->checking());
    // Destroying the schedule during the stalled check must deliver no report, even after the
    // event loop runs on.
    schedule.reset();
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.reports.empty());
}

}  // namespace
}  // namespace orbiscape
