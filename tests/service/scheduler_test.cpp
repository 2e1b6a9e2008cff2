// The update scheduler on a real Qt event loop, with a fake power-supply
// folder, the settings store in a private XDG folder, a feed on 127.0.0.1 and
// timer periods shortened by a time scale.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include "platform/os/power_status.h"
#include "service/scheduler.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;

// File times count ten thousand ticks per millisecond, so the tests' minute is 60000 * 10000 =
// 600,000,000 ticks and thirty minutes back from kNow is kNow minus 18,000,000,000.
constexpr std::uint64_t kTicksPerMs = 10000;
// make() hands this fixed instant to every scheduler by default, so the delays computed from
// CloudsLastUpdated can be compared exactly rather than within a margin.
constexpr std::uint64_t kNow = 133500000000000000ull;  // a fixed UTC file time (2024)

// One recorded call of the startComposition hook: install is 1 for compositions from ApplySettings
// and 0 for those from refresh ticks, wakes, RefreshNow and resuming.
struct Composition {
    WallpaperJob job;
    int install;
    ThreadPriority priority;
};

// Each test gets its own XDG sandbox, log capture and local HTTP server; the hooks in make() write
// into the vectors and counters below instead of composing or opening a dialog.
class SchedulerTest : public ::testing::Test {
protected:
    // The stored feed host points at the local server, so every scheduler has a cloud source
    // unless a test clears CloudFeedHost and CloudImageUrl itself.
    void SetUp() override {
        test::qtApp();
        powerRoot = sandbox.root() / "power_supply";
        setMains(true);
        AppSettings settings;
        settings.CloudFeedHost = server.baseUrl();
        ASSERT_TRUE(settings.Save());
    }

    // A laptop's supplies: the charger online or not, the battery discharging when not.
    void setMains(bool online) {
        // The folders are created on every call so the helper also works after a case has removed
        // the whole power folder; only the file contents change between mains and battery.
        fs::create_directories(powerRoot / "AC");
        fs::create_directories(powerRoot / "BAT0");
        test::writeFile(powerRoot / "AC" / "type", "Mains\n");
        test::writeFile(powerRoot / "AC" / "online", online ? "1\n" : "0\n");
        test::writeFile(powerRoot / "BAT0" / "type", "Battery\n");
        test::writeFile(powerRoot / "BAT0" / "status", online ? "Charging\n" : "Discharging\n");
    }

    void store(const std::function<void(AppSettings&)>& change) {
        AppSettings settings;
        change(settings);
        ASSERT_TRUE(settings.Save());
    }

    // The defaults shrink every wait: timer periods by the time scale, the feed's polling to 50 µs
    // steps and a stalled transfer to one second, while cloudDelayMs and refreshPeriodMs still
    // report unscaled milliseconds.
    std::unique_ptr<Scheduler> make(std::function<std::uint64_t()> now = [] { return kNow; }) {
        Scheduler::Config config;
        config.feed.dataFolder = sandbox.dataHome();
        config.feed.waitStep = std::chrono::microseconds(50);
        config.feed.transfer.stallSeconds = 1;
        config.powerRoot = powerRoot;
        config.timeScale = 0.001;  // 1000 ms -> 1 ms
        config.now = std::move(now);
        Scheduler::Hooks hooks;
        // Records the job, install flag and priority in call order; nothing is composed, so tests
        // check the requests themselves.
        hooks.startComposition = [this](const WallpaperJob& job, int install, ThreadPriority p) {
            compositions.push_back({job, install, p});
        };
        // Lets a test pretend a composition is in progress by setting composing, without any real
        // work running.
        hooks.compositionRunning = [this] { return composing; };
        hooks.openOptions = [this] {
            ++optionsOpened;
            return optionsResult;
        };
        // Each finished cloud pass is appended here; tests wait on passes.size() to know a pass
        // ended.
        hooks.cloudPassEnded = [this](const CloudFeedReport& r) { passes.push_back(r); };
        return std::make_unique<Scheduler>(std::move(config), std::move(hooks));
    }

    // A cloud image from an earlier download in the data folder.
    void haveClouds() { test::writeFile(sandbox.dataHome() / kCloudFileName, "earlier clouds"); }

    // Counts recorded compositions with the given install flag, e.g. count(1) is the number of
    // applies that composed.
    int count(int install) const {
        int n = 0;
        for (const auto& c : compositions) n += c.install == install;
        return n;
    }

    test::XdgSandbox sandbox;
    test::LogCapture logs;
    test::HttpServer server;
    fs::path powerRoot;
    std::vector<Composition> compositions;
    std::vector<CloudFeedReport> passes;
    bool composing = false;
    int optionsOpened = 0;
    int optionsResult = 0;
};

// ---- the cloud schedule ----------------------------------------------------

struct DelayCase {
    const char* name;
    // In file-time ticks, as CloudsLastUpdated is stored.
    std::uint64_t lastUpdated;  // 0 = never
    // Seconds, as CloudUpdateFreqSec is stored.
    int storedInterval;
    std::int64_t expectedMs;
};

// Expected delays are the stored interval minus the time since the last download: hourly, 30
// minutes ago gives 3600000 - 1800000 = 1800000 ms, and exactly one interval ago gives 0; never,
// 60 days back or a time in the future give the 5000 ms first-pass delay.
TEST_F(SchedulerTest, CloudDelayFollowsTheLastDownloadAndTheInterval) {
    const std::uint64_t minute = 60000 * kTicksPerMs;
    const DelayCase cases[] = {
        {"never downloaded", 0, 3600, 5000},
        {"30 minutes ago, hourly", kNow - 30 * minute, 3600, 1800000},
        {"1 hour ago, every 2 hours", kNow - 60 * minute, 7200, 3600000},
        {"stored 600 loads as 3600", kNow - 30 * minute, 600, 1800000},
        {"60 days ago", kNow - 60ull * 24 * 60 * minute, 3600, 5000},
        {"just now", kNow, 3600, 3600000},
        {"exactly one interval ago", kNow - 60 * minute, 3600, 0},
        {"one hour in the future", kNow + 60 * minute, 3600, 5000},
    };
    // A cloud file must exist, or the last download's time would be ignored and every case would
    // expect 5000.
    haveClouds();
    for (const auto& c : cases) {
        store([&](AppSettings& s) {
            s.CloudsLastUpdated = c.lastUpdated;
            s.CloudUpdateFreqSec = c.storedInterval;
        });
        // A fresh scheduler per case, so each one reads the values just stored.
        auto scheduler = make();
        int id = scheduler->ScheduleCloudUpdate();
        EXPECT_NE(id, 0) << c.name;
        EXPECT_EQ(scheduler->cloudDelayMs(), c.expectedMs) << c.name;
    }
}

// With AutoUpdateClouds off, ScheduleCloudUpdate returns 0 and ApplySettings still succeeds,
// leaving no cloud timer.
TEST_F(SchedulerTest, NoCloudTimerWhenAutoUpdateIsOff) {
    store([](AppSettings& s) { s.AutoUpdateClouds = 0; });
    auto scheduler = make();
    EXPECT_EQ(scheduler->ScheduleCloudUpdate(), 0);
    EXPECT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
}

// Two applies without any cloud source: neither sets a cloud timer, and the explanation is logged
// only once across both.
TEST_F(SchedulerTest, NoCloudTimerWithoutACloudSourceAndOneLogLine) {
    store([](AppSettings& s) {
        s.CloudFeedHost = "";
        s.CloudImageUrl = "";
    });
    auto scheduler = make();
    EXPECT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
    EXPECT_EQ(logs.count("clouds: No cloud source (CloudImageUrl or CloudFeedHost) is set; cloud downloads are off"),
              1);
}

// A direct image URL is asked for no more often than every three hours: hourly stored becomes
// three hours, minus the hour elapsed, 7200000 ms; four hours stored stays, minus one hour,
// 10800000 ms.
TEST_F(SchedulerTest, TheDirectImageIsAskedForEveryThreeHoursAtMost) {
    const std::uint64_t minute = 60000 * kTicksPerMs;
    const DelayCase cases[] = {
        {"hourly stored, 1 hour ago", kNow - 60 * minute, 3600, 2 * 3600000},
        {"every 4 hours stored, 1 hour ago", kNow - 60 * minute, 4 * 3600, 3 * 3600000},
        {"never downloaded", 0, 3600, 5000},
    };
    haveClouds();
    for (const auto& c : cases) {
        store([&](AppSettings& s) {
            // The feed host from SetUp is cleared so only the direct image is the source.
            s.CloudFeedHost = "";
            s.CloudImageUrl = server.url("/clouds.jpg");
            s.CloudsLastUpdated = c.lastUpdated;
            s.CloudUpdateFreqSec = c.storedInterval;
        });
        auto scheduler = make();
        EXPECT_NE(scheduler->ScheduleCloudUpdate(), 0) << c.name;
        EXPECT_EQ(scheduler->cloudDelayMs(), c.expectedMs) << c.name;
    }
}

// A pass that brought nothing (a portal page, a server down) is not repeated
// every five seconds: the wait doubles up to the normal interval, and a pass
// that brings clouds ends the back-off. The clock stands still.
TEST_F(SchedulerTest, PassesThatStoreNothingBackOffToTheInterval) {
    // Never downloaded, so the first delay is 5000 ms whether or not a cloud file exists.
    store([](AppSettings& s) { s.CloudsLastUpdated = 0; });
    auto scheduler = make();
    EXPECT_NE(scheduler->ScheduleCloudUpdate(), 0);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000);
    // Parameters arrived but no image was stored, the pass this test treats as bringing nothing.
    CloudFeedReport nothing;
    nothing.parametersArrived = true;
    std::vector<std::int64_t> delays;
    // 5000 doubles after each empty pass up to 2560000; the next doubling, 5120000, is held at
    // 3600000, and later passes stay there.
    for (int i = 0; i < 12; ++i) {
        scheduler->OnCloudPassEnded(nothing);
        delays.push_back(scheduler->cloudDelayMs());
    }
    const std::vector<std::int64_t> expected = {10000,  20000,   40000,   80000,   160000,  320000,
                                                640000, 1280000, 2560000, 3600000, 3600000, 3600000};
    EXPECT_EQ(delays, expected);
    CloudFeedReport stored;
    stored.imageStored = true;
    // A pass that stored an image ends the back-off; the delay then comes from the store, which
    // still says never and so gives 5000.
    scheduler->OnCloudPassEnded(stored);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000);  // CloudsLastUpdated is still 0 in the store
    scheduler->Shutdown();
}

// ---- applying the settings ---------------------------------------------------

struct PowerCase {
    const char* name;
    // Edits the power folder before the scheduler is made and before its first power query.
    std::function<void(const fs::path&)> prepare;
    int expectedPeriod;
};

// An empty power folder gives the mains period, while a missing folder, where the query fails,
// gives the battery period; the cases run in this order on the same folder.
TEST_F(SchedulerTest, RefreshPeriodFollowsThePowerLine) {
    store([](AppSettings& s) {
        s.UpdateFreq = 60000;
        s.UpdateFreqBattery = 900000;
    });
    const PowerCase cases[] = {
        {"mains", [this](const fs::path&) { setMains(true); }, 60000},
        {"battery", [this](const fs::path&) { setMains(false); }, 900000},
        {"cannot tell (255)",
         [](const fs::path& root) {
             fs::remove_all(root);
             fs::create_directories(root);
         },
         60000},
        {"query fails at the first apply", [](const fs::path& root) { fs::remove_all(root); }, 900000},
    };
    for (const auto& c : cases) {
        c.prepare(powerRoot);
        // Cleared so each case sees only the single composition of its own apply.
        compositions.clear();
        auto scheduler = make();
        EXPECT_EQ(scheduler->ApplySettings(), 1) << c.name;
        EXPECT_NE(scheduler->refreshTimer(), 0) << c.name;
        EXPECT_EQ(scheduler->refreshPeriodMs(), c.expectedPeriod) << c.name;
        ASSERT_EQ(compositions.size(), 1u) << c.name;
        // Applying settings composes once, installing the result, at normal priority.
        EXPECT_EQ(compositions[0].install, 1) << c.name;
        EXPECT_EQ(compositions[0].priority, ThreadPriority::Normal) << c.name;
    }
}

// Clouds = 0 keeps the cloud timer; its 5000 ms delay follows from no cloud file having been
// written in this test.
TEST_F(SchedulerTest, ApplyTakesTheSnapshotAndSetsTheCloudTimer) {
    store([](AppSettings& s) {
        s.SphereSize = 123;
        s.Clouds = 0;  // does not stop downloads
    });
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->job().SphereSize, 123);
    EXPECT_EQ(compositions.back().job, scheduler->job());
    EXPECT_NE(scheduler->cloudTimer(), 0);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000);
    // A later change is seen only when applied again.
    store([](AppSettings& s) { s.SphereSize = 250; });
    // job() is the snapshot taken at the last apply, so a stored change waits for the next
    // ApplySettings.
    EXPECT_EQ(scheduler->job().SphereSize, 123);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->job().SphereSize, 250);
    EXPECT_EQ(compositions.back().job.SphereSize, 250);
}

// CenterOn = -1 makes ApplySettings open the options and return their result: 0 when cancelled, 1
// when accepted, and neither time does this scheduler compose or set a timer.
TEST_F(SchedulerTest, FirstRunOpensTheOptionsInstead) {
    store([](AppSettings& s) { s.CenterOn = -1; });
    auto scheduler = make();
    optionsResult = 0;  // cancelled
    EXPECT_EQ(scheduler->ApplySettings(), 0);
    optionsResult = 1;
    EXPECT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(optionsOpened, 2);
    EXPECT_TRUE(compositions.empty());
    EXPECT_EQ(scheduler->refreshTimer(), 0);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
}

// A stored period of 0 is raised to kMinRefreshMs.
TEST_F(SchedulerTest, TooShortRefreshPeriodIsRaised) {
    store([](AppSettings& s) { s.UpdateFreq = 0; });
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->refreshPeriodMs(), kMinRefreshMs);
}

// ---- timers on the event loop -------------------------------------------------

TEST_F(SchedulerTest, RefreshTicksComposeAtIdlePriority) {
    // A 60000 ms period runs every 60 ms here; clouds are off so only refresh ticks reach the
    // hook.
    store([](AppSettings& s) {
        s.UpdateFreq = 60000;  // 60 ms at this scale
        s.AutoUpdateClouds = 0;
    });
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return count(0) >= 2; }));
    // Compositions from the apply run at normal priority, those from ticks at idle priority.
    for (const auto& c : compositions) EXPECT_EQ(c.priority, c.install ? ThreadPriority::Normal : ThreadPriority::Idle);
    EXPECT_EQ(count(1), 1);
}

TEST_F(SchedulerTest, RefreshTickWhileACompositionRunsIsSkipped) {
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    composing = true;
    // Calling TimerCallback with the refresh timer's id stands in for a tick; with a composition
    // running it starts none.
    scheduler->TimerCallback(scheduler->refreshTimer());
    EXPECT_EQ(count(0), 0);
    composing = false;
    scheduler->TimerCallback(scheduler->refreshTimer());
    EXPECT_EQ(count(0), 1);
    // Applying settings composes even while another composition runs.
    composing = true;
    // ApplySettings does not consult compositionRunning: count(1) is 2, the first apply and this
    // one.
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(count(1), 2);
}

TEST_F(SchedulerTest, UnpluggingAndPluggingReapplyAndSwitchThePeriod) {
    store([](AppSettings& s) {
        s.UpdateFreq = 3600000;
        s.UpdateFreqBattery = 900000;
    });
    auto scheduler = make();
    // The watch is started before the first apply, so the changes below are seen by a scheduler
    // that has already applied once.
    scheduler->StartPowerWatch();
    ASSERT_TRUE(scheduler->powerWatched());
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->refreshPeriodMs(), 3600000);

    setMains(false);
    // Unplugging is noticed on the event loop and reapplies the settings, a second install
    // composition, with the battery period.
    ASSERT_TRUE(test::runEventsUntil([&] { return count(1) == 2; }));
    EXPECT_EQ(scheduler->powerSource(), PowerSource::Battery);
    EXPECT_EQ(scheduler->refreshPeriodMs(), 900000);
    auto logged = [](const std::string& line) {
        const auto lines = test::capturedLogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(logged("schedule: Now on battery: refreshing every 900000 ms"));

    setMains(true);
    ASSERT_TRUE(test::runEventsUntil([&] { return count(1) == 3; }));
    EXPECT_EQ(scheduler->powerSource(), PowerSource::Mains);
    EXPECT_EQ(scheduler->refreshPeriodMs(), 3600000);
    EXPECT_TRUE(logged("schedule: Now on mains power: refreshing every 3600000 ms"));

    // No change, no new apply.
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(count(1), 3);
}

// A 32x16 solid-colour image encoded as JPEG, served as the downloaded clouds.
std::string jpegBytes() {
    cv::Mat image(16, 32, CV_8UC3, cv::Scalar(10, 200, 30));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The parameters name the image and a 7200 s poll interval; after the pass the next delay is
// measured from this download with the real clock, so up to a minute of elapsed time is allowed.
TEST_F(SchedulerTest, CloudTimerRunsAPassAndItsEndSetsTheNextTimer) {
    const std::string image = jpegBytes();
    server.on("/c.jpg", HttpResponse::ok(image));
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/c.jpg") + "\ncloudpollinterval=7200\n"));
    // The real clock, because the pass records its download time and the next delay is computed
    // from it.
    auto scheduler = make(FileTimeNow);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000);

    // The 5000 ms first-pass delay runs in 5 ms at this scale.
    ASSERT_TRUE(test::runEventsUntil([&] { return passes.size() == 1; }));
    EXPECT_TRUE(passes[0].imageStored);
    EXPECT_EQ(test::readFile(sandbox.dataHome() / "clouds.jpg"), image);
    // The next download follows the new interval, measured from this one.
    EXPECT_NE(scheduler->cloudTimer(), 0);
    EXPECT_GT(scheduler->cloudDelayMs(), 7200000 - 60000);
    EXPECT_LE(scheduler->cloudDelayMs(), 7200000);
}

// A store that cannot take the record of a download (a read-only settings
// folder; here the file-size limit, which binds root too): the image counts
// as current, the next pass still waits a whole interval, and why is said once.
TEST_F(SchedulerTest, AnUnrecordedDownloadStillWaitsAWholeInterval) {
    const std::string image = jpegBytes();
    // The image must fit under the 4096-byte file-size limit set below, so only the settings
    // rewrite, over 8192 bytes, is refused.
    ASSERT_LT(image.size(), 2048u);
    server.on("/clouds.jpg", HttpResponse::ok(image));
    // A long address makes the settings file larger than the limit below.
    store([&](AppSettings& s) {
        s.CloudFeedHost = "";
        s.CloudImageUrl = server.url("/clouds.jpg") + "?pad=" + std::string(8192, 'p');
        s.CloudsLastUpdated = 0;
    });
    // The store's contents before the passes, compared afterwards to show no rewrite succeeded.
    const fs::path settingsFile = KeyFileStore::settingsFile();
    const std::string before = test::readFile(settingsFile);
    ASSERT_GT(before.size(), 8192u);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the test process.
    auto* const previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto scheduler = make(FileTimeNow);
    // The first pass follows from OnCloudsDone, with no ApplySettings.
    scheduler->OnCloudsDone();
    const bool firstPass = test::runEventsUntil([&] { return passes.size() == 1; });
    // The timer's next pass, at once.
    if (firstPass) scheduler->TimerCallback(scheduler->cloudTimer());
    // The results are kept in bools so the limit and the signal handler are restored before any
    // ASSERT can leave the test early.
    const bool secondPass = firstPass && test::runEventsUntil([&] { return passes.size() == 2; });
    scheduler->Shutdown();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    ASSERT_TRUE(secondPass);
    EXPECT_EQ(test::readFile(settingsFile), before) << "the store was written after all";
    for (const auto& pass : passes) {
        EXPECT_TRUE(pass.imageStored);
        EXPECT_TRUE(pass.recordFailed);
    }
    EXPECT_EQ(test::readFile(sandbox.dataHome() / "clouds.jpg"), image);
    // Two requests for the image, one per pass; both stored it but neither was recorded.
    EXPECT_EQ(server.hits("/clouds.jpg"), 2);
    // Three hours from this pass, not five seconds.
    EXPECT_GT(scheduler->cloudDelayMs(), 3 * 3600000 - 60000);
    // The failed record is logged once, though both passes failed to record.
    EXPECT_EQ(logs.count("clouds: the download could not be recorded in the state file " +
                         KeyFileStore::stateFile().string() + "; the clouds are fetched once an interval all the same"),
              1);
}

TEST_F(SchedulerTest, FailedPassesRetryAfterAGrowingWait) {
    // /none.jpg is never registered on the server, so no image can be stored.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/none.jpg") + "\n"));
    auto scheduler = make(FileTimeNow);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return passes.size() == 2; }));
    EXPECT_FALSE(passes[0].imageStored);
    // The server counted six requests for the missing image across the two passes.
    EXPECT_EQ(server.hits("/none.jpg"), 6);
    // 5 s doubled after each of the two passes that stored nothing.
    EXPECT_EQ(scheduler->cloudDelayMs(), 20000);
}

TEST_F(SchedulerTest, CloudTimerDuringADownloadStartsNoSecondOne) {
    // The server holds the parameters request open before its headers, so the download stays
    // running.
    HttpResponse stall = HttpResponse::ok("x");
    stall.stallBeforeHeaders = true;
    server.on(kCloudParamsPath, stall);
    auto scheduler = make(FileTimeNow);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return server.hits(kCloudParamsPath) == 1; }));
    // The cloud timer is killed once it fires, leaving cloudTimer() at 0 during the pass.
    EXPECT_EQ(scheduler->cloudTimer(), 0);  // killed when it fired
    EXPECT_TRUE(scheduler->cloudDownloadRunning());

    int again = scheduler->ScheduleCloudUpdate();
    ASSERT_NE(again, 0);
    // A timer firing while a download runs starts no second request: the hit count stays at 1.
    scheduler->TimerCallback(again);
    EXPECT_EQ(server.hits(kCloudParamsPath), 1);

    // The exit sequence drops the running download at once, leaving no
    // temporary file behind.
    scheduler->Shutdown();
    EXPECT_FALSE(scheduler->cloudDownloadRunning());
    EXPECT_EQ(scheduler->refreshTimer(), 0);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
}

// Id 0 and an id unlike both live timers change nothing: no composition, the cloud timer kept, no
// download started.
TEST_F(SchedulerTest, UnknownTimerIdsAreIgnored) {
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    int refresh = scheduler->refreshTimer(), cloud = scheduler->cloudTimer();
    scheduler->TimerCallback(0);
    scheduler->TimerCallback(refresh + cloud + 12345);
    EXPECT_EQ(compositions.size(), 1u);
    EXPECT_EQ(scheduler->cloudTimer(), cloud);
    EXPECT_FALSE(scheduler->cloudDownloadRunning());
}

}  // namespace
}  // namespace orbiscape

namespace orbiscape {
namespace {

// ---- clouds at once, wake-ups, pause ------------------------------------------

// The last download's time says when the next is due only while its file is
// there and came from the source set now.
TEST_F(SchedulerTest, MissingCloudsOrANewSourceAreDueAtOnce) {
    const std::uint64_t minute = 60000 * kTicksPerMs;
    // Thirty minutes ago with the hourly interval, so the expected delay below is 1800000 ms.
    store([&](AppSettings& s) { s.CloudsLastUpdated = kNow - 30 * minute; });
    haveClouds();
    auto scheduler = make();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 1800000);

    fs::remove(sandbox.dataHome() / kCloudFileName);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000) << "the file is gone";

    haveClouds();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 1800000);
    // A feed host differing from SetUp's makes the next apply treat the clouds as due; the apply
    // after that measures from the stored time again.
    store([&](AppSettings& s) { s.CloudFeedHost = server.url("/other"); });
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000) << "the source changed";
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 1800000) << "and only once";
    scheduler->Shutdown();
}

// A data folder emptied (by /uninstall, then /install) while the store keeps
// a recent download time: the clouds come from the server within seconds.
TEST_F(SchedulerTest, RemovedCloudsAreDownloadedAgainFromTheServer) {
    // The store says a download happened just now, but the data folder holds no cloud file, so the
    // first pass runs after 5 seconds and fetches the image.
    const std::string image = jpegBytes();
    server.on("/c.jpg", HttpResponse::ok(image));
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/c.jpg") + "\ncloudpollinterval=7200\n"));
    store([](AppSettings& s) { s.CloudsLastUpdated = FileTimeNow(); });
    auto scheduler = make(FileTimeNow);
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return passes.size() == 1; }));
    EXPECT_TRUE(passes[0].imageStored);
    EXPECT_EQ(test::readFile(sandbox.dataHome() / kCloudFileName), image);
    scheduler->Shutdown();
}

TEST_F(SchedulerTest, WakeComposesAtOnceAndSetsTheCloudTimerFromTheWallClock) {
    const std::uint64_t minute = 60000 * kTicksPerMs;
    std::uint64_t now = kNow;
    store([&](AppSettings& s) { s.CloudsLastUpdated = kNow - 30 * minute; });
    haveClouds();
    // The clock lambda captures now by reference, so advancing it below moves the scheduler's
    // clock.
    auto scheduler = make([&] { return now; });
    scheduler->Wake("Resumed from sleep");
    EXPECT_TRUE(compositions.empty()) << "nothing before the settings are applied";
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->cloudDelayMs(), 1800000);

    // Two hours asleep: the download fell due meanwhile.
    now += 120 * minute;
    // 150 minutes since the download exceeds the hourly interval, so the cloud delay drops to
    // 5000; the wake also composes once, without installing, at normal priority.
    scheduler->Wake("Resumed from sleep");
    ASSERT_EQ(compositions.size(), 2u);
    EXPECT_EQ(compositions[1].install, 0);
    EXPECT_EQ(compositions[1].priority, ThreadPriority::Normal);
    EXPECT_EQ(scheduler->cloudDelayMs(), 5000);
    EXPECT_EQ(logs.count("schedule: Resumed from sleep: composing now"), 1);

    // Paused: a wake changes nothing.
    scheduler->SetPaused(true);
    scheduler->Wake("The clock was changed");
    EXPECT_EQ(compositions.size(), 2u);
    scheduler->Shutdown();
}

// Pausing kills both timers and stores PauseUpdates; pausedChanged reports each switch, recorded
// in told.
TEST_F(SchedulerTest, PauseStopsTheTimersIsStoredAndResumeComposes) {
    auto scheduler = make();
    std::vector<bool> told;
    scheduler->pausedChanged = [&](bool p) { told.push_back(p); };
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_NE(scheduler->refreshTimer(), 0);
    ASSERT_NE(scheduler->cloudTimer(), 0);

    scheduler->SetPaused(true);
    EXPECT_TRUE(scheduler->paused());
    EXPECT_EQ(scheduler->refreshTimer(), 0);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
    EXPECT_EQ(AppSettings().PauseUpdates, 1);
    // Applying settings while paused composes what the user chose, and sets no timer.
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(count(1), 2);
    EXPECT_EQ(scheduler->refreshTimer(), 0);
    EXPECT_EQ(scheduler->cloudTimer(), 0);
    // Refresh now still composes.
    scheduler->RefreshNow();
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(scheduler->refreshTimer(), 0);

    // A new scheduler (a restart) starts paused.
    auto restarted = make();
    ASSERT_EQ(restarted->ApplySettings(), 1);
    EXPECT_TRUE(restarted->paused());
    EXPECT_EQ(restarted->refreshTimer(), 0);
    restarted->Shutdown();

    scheduler->SetPaused(false);
    EXPECT_FALSE(scheduler->paused());
    EXPECT_EQ(AppSettings().PauseUpdates, 0);
    EXPECT_NE(scheduler->refreshTimer(), 0);
    EXPECT_NE(scheduler->cloudTimer(), 0);
    // RefreshNow and the resume each composed once without installing, so count(0) is 2.
    EXPECT_EQ(count(0), 2) << "resuming composes at once";
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    scheduler->Shutdown();
}

// The first run's dialog is open in a nested loop while the power watch
// ticks (on mains, unlike the battery the scheduler assumes before its first
// look): no second dialog is opened behind it, and no period is announced.
TEST_F(SchedulerTest, PowerWatchBeforeTheFirstApplyChangesNothing) {
    // CenterOn = -1 marks a first run, but without an apply the power watch neither opens the
    // options nor composes.
    store([](AppSettings& s) { s.CenterOn = -1; });
    auto scheduler = make();
    scheduler->StartPowerWatch();
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(optionsOpened, 0);
    // No captured line announces a new period.
    for (const auto& line : test::capturedLogLines()) EXPECT_EQ(line.find("Now on"), std::string::npos) << line;
    EXPECT_TRUE(compositions.empty());
}

}  // namespace
}  // namespace orbiscape
