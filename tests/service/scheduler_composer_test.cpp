// The scheduler driving the real composer: applying the settings and the
// refresh ticks write the wallpaper from the applied job.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/display/monitors.h"
#include "service/composer.h"
#include "service/scheduler.h"
#include "support/bmp_reader.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

TEST(SchedulerWithComposer, ApplyAndRefreshTicksWriteTheWallpaper) {
    test::qtApp();
    test::XdgSandbox sandbox;
    test::LogCapture logs;
    AppSettings settings;
    settings.Images = ORBISCAPE_IMAGES_DIR;
    settings.CenterOn = 1001;  // the Sun's longitude: the lit side in the middle
    settings.Spherical = 0;
    settings.Clouds = 0;
    settings.AutoUpdateClouds = 0;
    settings.UpdateFreq = 60000;  // 60 ms at the test's time scale
    ASSERT_TRUE(settings.Save());

    const fs::path power = sandbox.root() / "power_supply" / "AC";
    fs::create_directories(power);
    test::writeFile(power / "type", "Mains\n");
    test::writeFile(power / "online", "1\n");

    Composer::Config composerConfig;
    composerConfig.enumerate = [](MonitorList& list) {
        auto layout = parseMonitorLayout("64x32+0+0");
        if (!layout) return false;
        list = *layout;
        return true;
    };
    composerConfig.install = false;
    Composer composer(composerConfig);

    Scheduler::Config config;
    config.feed.dataFolder = sandbox.dataHome() / "Orbiscape";
    config.powerRoot = power.parent_path();
    config.timeScale = 0.001;
    Scheduler::Hooks hooks = Scheduler::ComposerHooks(composer);
    int refreshStarts = 0, startsWhileRunning = 0;
    hooks.startComposition = [&, start = hooks.startComposition](const WallpaperJob& job, int install,
                                                                 ThreadPriority p) {
        if (install == 0) ++refreshStarts;
        if (install == 0 && composer.Running()) ++startsWhileRunning;
        start(job, install, p);
    };
    Scheduler scheduler(config, hooks);

    const fs::path wallpaper = sandbox.dataHome() / "Orbiscape" / "current.bmp";
    ASSERT_EQ(scheduler.ApplySettings(), 1);
    ASSERT_TRUE(composer.WaitForComposition());
    EXPECT_EQ(composer.Job(), WallpaperJob::From(AppSettings()));
    std::string problem;
    cv::Mat first = test::readWallpaperBitmap(wallpaper.string(), &problem);
    ASSERT_FALSE(first.empty()) << problem;
    EXPECT_EQ(first.size(), cv::Size(64, 32));
    EXPECT_GT(cv::countNonZero(first.reshape(1)), 0) << "the map should show something";

    // The next refresh tick composes again; ticks while it runs start nothing more.
    fs::remove(wallpaper);
    // A tick composes at idle priority, which waits for every busy thread on the machine.
    ASSERT_TRUE(test::runEventsUntil([&] { return fs::exists(wallpaper); }, std::chrono::seconds(240)));
    ASSERT_TRUE(test::runEventsUntil([&] { return refreshStarts >= 2; }));
    EXPECT_EQ(startsWhileRunning, 0) << "refresh ticks queued compositions behind a running one";
    scheduler.Shutdown();
    EXPECT_TRUE(composer.WaitForComposition());
}

}  // namespace
}  // namespace orbiscape
