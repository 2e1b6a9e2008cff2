// The wallpaper composer on the real renderer: the monitor layouts checked on
// the written "current.bmp" (header, where each monitor's picture sits, which
// strips stay black), the tiling shift, failures, and compositions on threads
// of their own. Installing goes through a stub command that records its calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "service/composer.h"
#include "settings/render_mapping.h"
#include "support/bmp_reader.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

std::time_t fixedTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 20;
    t.tm_hour = 12;
    return timegm(&t);
}

bool allZero(const cv::Mat& m) { return cv::countNonZero(m.reshape(1)) == 0; }
// Black, and opaque like every pixel of a wallpaper.
bool opaqueBlack(const cv::Mat& m) {
    return cv::norm(m, cv::Mat(m.size(), m.type(), cv::Scalar(0, 0, 0, 255)), cv::NORM_INF) == 0;
}
bool opaque(const cv::Mat& m) {
    cv::Mat alpha;
    cv::extractChannel(m, alpha, 3);
    return cv::countNonZero(alpha != 255) == 0;
}
// A render as the wallpaper shows it: the same colours, alpha 255.
cv::Mat asOpaque(const cv::Mat& m) {
    cv::Mat out;
    cv::bitwise_or(m, cv::Scalar(0, 0, 0, 255), out);
    return out;
}
// The picture file a desktop was handed (opaque, so stored without alpha).
cv::Mat handed(const std::string& path) {
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR), bgra;
    if (!bgr.empty()) cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stub notes its arguments and the scheduling policy it inherited
        // from the composer thread (field 41 of /proc/PID/stat; 5 = idle).
        stubs.addScript("setwall", "set -- $(/bin/cat /proc/$$/stat); shift 40; echo \"$1\" >> '" +
                                       (stubs.dir() + "/.policy") + "'");
        path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue());
        settings.Images = ORBISCAPE_IMAGES_DIR;
        settings.CenterOn = 1001;  // the Sun's longitude: a lit globe at the centre
        settings.Clouds = 0;
        settings.WallpaperSetter = "command";
        settings.WallpaperCommand = "setwall {file} {mode} {permanent}";
        ASSERT_TRUE(settings.Save());
    }

    Composer::Config config() {
        Composer::Config c;
        c.enumerate = [this](MonitorList& list) {
            list = monitors;
            return true;
        };
        c.clock = fixedTime;
        return c;
    }

    // What the renderer draws for one monitor on its own, at the same instant.
    cv::Mat reference(const MonitorRect& m, const MonitorRect& bounds, bool stretched) {
        Generator generator;
        RenderParams g;
        std::time_t t = fixedTime();
        std::tm utc{};
        gmtime_r(&t, &utc);
        FillRenderParams(g, WallpaperJob::From(settings), Composer::DefaultCatalog(), utc);
        if (stretched) {
            g.canvasWidth = bounds.width();
            g.canvasHeight = bounds.height();
            g.canvasOffsetX = m.left - bounds.left;
            g.canvasOffsetY = m.top - bounds.top;
        }
        cv::Mat image(m.height(), m.width(), CV_8UC4);
        EXPECT_TRUE(generator.RenderImage(g, test::viewOf(image)));
        EXPECT_FALSE(allZero(image)) << "a reference picture must show something";
        return image;
    }

    std::string wallpaperPath() const { return (sandbox.dataHome() / "Orbiscape" / "current.bmp").string(); }

    cv::Mat written() {
        std::string problem;
        cv::Mat m = test::readWallpaperBitmap(wallpaperPath(), &problem);
        EXPECT_FALSE(m.empty()) << problem;
        return m;
    }

    std::vector<std::string> policies() const {
        std::vector<std::string> out;
        std::istringstream in(test::readFile(stubs.dir() + "/.policy"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    std::unique_ptr<test::ScopedEnv> path;
    test::LogCapture log;
    AppSettings settings = AppSettings::defaults();
    MonitorList monitors;
};

// The layouts, scaled down by ten so the suite stays quick.
TEST_F(ComposerTest, Layouts) {
    const MonitorRect primary{0, 0, 192, 108};
    struct Placed {
        int monitor;   // index into the layout
        cv::Point at;  // where its picture sits in the file
    };
    struct Case {
        const char* name;
        const char* layout;
        int stretched;
        int reconfig;
        cv::Size file;
        std::vector<Placed> placed;
        std::vector<cv::Rect> black;  // strips no monitor covers
    } cases[] = {
        {"one monitor", "192x108+0+0", 0, 1, {192, 108}, {{0, {0, 0}}}, {}},
        {"side by side",
         "192x108+0+0,128x102+192+0",
         0,
         1,
         {320, 108},
         {{0, {0, 0}}, {1, {192, 0}}},
         {{192, 102, 128, 6}}},
        {"side by side, spanning",
         "192x108+0+0,128x102+192+0",
         1,
         1,
         {320, 108},
         {{0, {0, 0}}, {1, {192, 0}}},
         {{192, 102, 128, 6}}},
        {"left of the primary, shifted",
         "192x108+0+0,128x102-128+0",
         0,
         1,
         {320, 108},
         {{0, {0, 0}}, {1, {192, 0}}},
         {{192, 102, 128, 6}}},
        {"left of the primary, as composed",
         "192x108+0+0,128x102-128+0",
         0,
         0,
         {320, 108},
         {{0, {128, 0}}, {1, {0, 0}}},
         {{0, 102, 128, 6}}},
        {"above the primary, shifted",
         "192x108+0+0,160x90+0-90",
         0,
         1,
         {192, 198},
         {{0, {0, 0}}, {1, {0, 108}}},
         {{160, 108, 32, 90}}},
        {"above the primary, as composed",
         "192x108+0+0,160x90+0-90",
         0,
         0,
         {192, 198},
         {{0, {0, 90}}, {1, {0, 0}}},
         {{160, 0, 32, 90}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitors = *parseMonitorLayout(c.layout);
        ASSERT_EQ(monitors[0], primary);
        settings.Stretched = c.stretched;
        settings.ShiftForMonitorsLeftOrAbove = c.reconfig;
        ASSERT_TRUE(settings.Save());
        test::LogCapture caseLog;
        Composer composer(config());
        composer.SetJob(WallpaperJob::From(settings));
        ASSERT_TRUE(composer.ComposeWallpaper(1));

        cv::Mat file = written();
        ASSERT_EQ(file.size(), c.file);
        EXPECT_EQ(fs::file_size(wallpaperPath()), 54u + 4u * c.file.width * c.file.height);
        const MonitorRect bounds = Bounds(monitors);
        for (const auto& p : c.placed) {
            const MonitorRect& m = monitors[p.monitor];
            cv::Mat expected = reference(m, bounds, c.stretched == 1);
            EXPECT_TRUE(same(file(cv::Rect(p.at, expected.size())), asOpaque(expected))) << "monitor " << p.monitor;
        }
        for (const auto& strip : c.black) EXPECT_TRUE(opaqueBlack(file(strip))) << strip;
        EXPECT_TRUE(opaque(file));
        // The desktop gets the composite as composed: each monitor at its
        // place from the top-left corner of the whole arrangement.
        const auto call = stubs.calls().back();
        ASSERT_EQ(call.size(), 4u);
        EXPECT_EQ(call[2], "tile");
        EXPECT_EQ(call[3], "1");
        const cv::Mat desktop = handed(call[1]);
        ASSERT_EQ(desktop.size(), c.file);
        for (size_t i = 0; i < monitors.size(); ++i) {
            const MonitorRect& m = monitors[i];
            EXPECT_TRUE(same(desktop(cv::Rect(m.left - bounds.left, m.top - bounds.top, m.width(), m.height())),
                             asOpaque(reference(m, bounds, c.stretched == 1))))
                << "monitor " << i << " on the desktop";
        }
        EXPECT_EQ(composer.Layout().get(), monitors);

        // One line says what is composed for which monitors.
        const std::string line = "compose: Composing " + std::to_string(bounds.width()) + "x" +
                                 std::to_string(bounds.height()) + " for " + std::to_string(monitors.size()) +
                                 (monitors.size() == 1 ? " monitor: " : " monitors: ") + formatMonitorLayout(monitors);
        EXPECT_EQ(caseLog.count(line), 1) << line;
    }
    // Every run installed a picture of its own.
    EXPECT_EQ(stubs.calls().size(), std::size(cases));
}

// The full-size case: the header of a 1920 x 1080 picture.
TEST_F(ComposerTest, FullHdFile) {
    monitors = {{0, 0, 1920, 1080}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    ASSERT_TRUE(composer.ComposeWallpaper(0));
    EXPECT_EQ(fs::file_size(wallpaperPath()), 8294454u);
    cv::Mat file = written();
    EXPECT_EQ(file.size(), cv::Size(1920, 1080));
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(std::regex_match(calls[0][1], std::regex(".*/Orbiscape/desktop-[0-9]+\\.png"))) << calls[0][1];
    EXPECT_EQ(calls[0][2], "tile");
    EXPECT_EQ(calls[0][3], "0");
}

// A monitor the renderer cannot draw (antialiased, wider than any GL surface)
// stays black; the others are drawn and the file is still written and
// installed. The result tells which monitor failed.
TEST_F(ComposerTest, FailedMonitorStaysBlack) {
    monitors = {{0, 0, 64, 36}, {64, 0, 64 + 16000, 10}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    const CompositionResult result = composer.Compose(0);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.rendered, (std::vector<bool>{true, false}));
    EXPECT_TRUE(result.installAttempted && result.installed);
    EXPECT_FALSE(result.ok());
    cv::Mat file = written();
    ASSERT_EQ(file.size(), cv::Size(16064, 36));
    EXPECT_TRUE(same(file(cv::Rect(0, 0, 64, 36)), asOpaque(reference(monitors[0], Bounds(monitors), false))));
    EXPECT_TRUE(opaqueBlack(file(cv::Rect(64, 0, 16000, 36))));
    EXPECT_EQ(stubs.calls().size(), 1u);
}

// Layouts no picture can hold, and failures deep inside a run: the run ends
// with false and one log line, nothing escapes it, the previous picture stays.
TEST_F(ComposerTest, ImpossibleLayoutsAndThrowingPartsEndTheRunOnly) {
    monitors = {{0, 0, 32, 18}};
    {
        Composer composer(config());
        composer.SetJob(WallpaperJob::From(settings));
        ASSERT_TRUE(composer.ComposeWallpaper(1));
    }
    const std::string before = test::readFile(wallpaperPath());
    struct Case {
        const char* name;
        MonitorList layout;
        bool throws;
        const char* logged;
    } cases[] = {
        {"huge monitor", {{0, 0, 100000, 100000}}, false, "larger than 16384"},
        {"side by side, too wide", {{0, 0, 16384, 100}, {16384, 0, 32768, 100}, {-16384, 0, 0, 100}}, false, "span"},
        {"too many pixels", {{0, 0, 16384, 16384}, {0, 16384, 16384, 32768}}, false, "span"},
        {"monitor source throws", {{0, 0, 32, 18}}, true, "Composition failed: std::bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture caseLog;
        Composer::Config cfg = config();
        cfg.enumerate = [&c](MonitorList& list) {
            if (c.throws) throw std::bad_alloc();
            list = c.layout;
            return true;
        };
        Composer composer(cfg);
        composer.SetJob(WallpaperJob::From(settings));
        CompositionResult result;
        EXPECT_NO_THROW(result = composer.Compose(1));
        EXPECT_FALSE(result.written);
        EXPECT_FALSE(result.ok());
        ASSERT_EQ(caseLog.lines().size(), 1u);
        EXPECT_NE(caseLog.lines()[0].find(c.logged), std::string::npos) << caseLog.lines()[0];
        EXPECT_EQ(test::readFile(wallpaperPath()), before);
        // A composition on its own thread ends the same way.
        composer.StartComposition(0);
        EXPECT_TRUE(composer.WaitForComposition());
    }
    EXPECT_EQ(stubs.calls().size(), 1u);
}

// A write that fails leaves the previous picture in place and installs nothing.
TEST_F(ComposerTest, FailedWriteKeepsThePreviousFileAndInstallsNothing) {
    monitors = {{0, 0, 96, 54}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    ASSERT_TRUE(composer.ComposeWallpaper(1));
    const std::string before = test::readFile(wallpaperPath());
    ASSERT_EQ(stubs.calls().size(), 1u);

    monitors = {{0, 0, 128, 72}};
    {
        // Files of this process may not grow past 1000 bytes for a while.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old;
        tiny.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool ok = composer.ComposeWallpaper(1);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(test::readFile(wallpaperPath()), before);
    EXPECT_EQ(stubs.calls().size(), 1u) << "nothing installed after a failed write";
    EXPECT_EQ(log.count("compose: Could not write " + wallpaperPath()), 0) << "the line names the reason too";
    bool named = false;
    for (const auto& line : log.lines())
        named |= line.rfind("compose: Could not write " + wallpaperPath() + ": ", 0) == 0;
    EXPECT_TRUE(named);
    for (const auto& entry : fs::directory_iterator(sandbox.dataHome() / "Orbiscape"))
        EXPECT_TRUE(entry.path().filename() == "current.bmp" ||
                    entry.path().filename().string().rfind("desktop-", 0) == 0)
            << "left behind: " << entry.path();
}

// When no monitor can be drawn there is nothing worth showing: no file is
// written, nothing installed, and the previous wallpaper stays.
TEST_F(ComposerTest, NoMonitorDrawnKeepsThePreviousWallpaper) {
    monitors = {{0, 0, 64, 36}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    ASSERT_TRUE(composer.ComposeWallpaper(1));
    const std::string before = test::readFile(wallpaperPath());
    const size_t installs = stubs.calls().size();

    // Within the layout limit, but twice as wide (antialiased) as a frame can be.
    monitors = {{0, 0, 10000, 10}};
    const CompositionResult result = composer.Compose(1);
    EXPECT_EQ(result.rendered, std::vector<bool>{false});
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.installAttempted);
    EXPECT_EQ(test::readFile(wallpaperPath()), before);
    EXPECT_EQ(stubs.calls().size(), installs) << "nothing installed";
    EXPECT_EQ(log.count("compose: No monitor could be drawn; the wallpaper stays as it was"), 1);
}

TEST_F(ComposerTest, NoMonitorsWritesNothing) {
    monitors = {};
    Composer composer(config());
    EXPECT_FALSE(composer.ComposeWallpaper(1));
    EXPECT_FALSE(fs::exists(wallpaperPath()));
    EXPECT_TRUE(stubs.calls().empty());
    EXPECT_EQ(log.count("compose: No monitors found; nothing composed"), 1);
}

// Requests on threads of their own: each carries its install flag and
// priority, and they run one after the other, at most one waiting.
TEST_F(ComposerTest, CompositionsOnThreadsCarryFlagAndPriority) {
    monitors = {{0, 0, 64, 36}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    composer.StartComposition(1, ThreadPriority::Normal);
    EXPECT_TRUE(composer.WaitForComposition());
    composer.StartComposition(0, ThreadPriority::Idle);
    // An idle thread waits for every busy one on the machine.
    EXPECT_TRUE(composer.WaitForComposition(std::chrono::seconds(240)));
    EXPECT_FALSE(composer.Running());
    auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].back(), "1");
    EXPECT_EQ(calls[1].back(), "0");
    EXPECT_EQ(policies(), (std::vector<std::string>{"0", "5"}));  // SCHED_OTHER, then SCHED_IDLE

    // Several at once: the first runs, the others merge into one waiting run
    // that keeps the permanent install of any of them.
    composer.StartComposition(0, ThreadPriority::Normal);
    composer.StartComposition(1, ThreadPriority::Normal);
    composer.StartComposition(0, ThreadPriority::Normal);
    EXPECT_TRUE(composer.WaitForComposition());
    calls = stubs.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].back(), "0");
    EXPECT_EQ(calls[3].back(), "1");
    // Each run's engine ends before the next one starts.
    int live = 0, most = 0;
    for (const auto& line : log.lines()) {
        if (line == "render: Entering thread...") most = std::max(most, ++live);
        if (line == "render: Leaving thread...") --live;
    }
    EXPECT_EQ(most, 1) << "runs never overlap";
    EXPECT_EQ(live, 0);
}

// A monitor change installs the black picture, then composes with flag 0;
// the same monitors again change nothing.
TEST_F(ComposerTest, MonitorChangeDetection) {
    monitors = {{0, 0, 64, 36}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    composer.Layout().set(monitors);
    EXPECT_FALSE(composer.DetectMonitorChange());
    EXPECT_FALSE(composer.Running());
    EXPECT_TRUE(stubs.calls().empty());

    monitors = {{0, 0, 64, 36}, {64, 0, 96, 36}};
    EXPECT_TRUE(composer.DetectMonitorChange());
    EXPECT_TRUE(composer.WaitForComposition());
    const std::string black = std::string(ORBISCAPE_IMAGES_DIR) + "/black.bmp";
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"setwall", black, "stretch", "0"}));
    EXPECT_EQ(handed(calls[1][1]).size(), cv::Size(96, 36));
    EXPECT_EQ(written().size(), cv::Size(96, 36));
    EXPECT_FALSE(composer.DetectMonitorChange());

    // The same monitors in another order count as a change.
    std::swap(monitors[0], monitors[1]);
    EXPECT_TRUE(composer.DetectMonitorChange());
    EXPECT_TRUE(composer.WaitForComposition());
    EXPECT_EQ(stubs.calls().size(), 4u);
}

// The run's own Generator keeps one engine, with one context and one set of
// loaded textures, from the first monitor to the last.
TEST_F(ComposerTest, OneEnginePerRun) {
    monitors = {{0, 0, 64, 36}, {64, 0, 128, 36}, {-64, 0, 0, 36}};
    Composer composer(config());
    composer.SetJob(WallpaperJob::From(settings));
    const bool ok = composer.ComposeWallpaper(0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(log.count("render: RenderImage() - size: 64x36"), 3);
    EXPECT_EQ(log.count("render: Initializing context..."), 1);
    EXPECT_EQ(log.count("render: Destroying context..."), 1) << "the engine ends with the run";
}

TEST(ShiftForTiling, MovesTheOriginsPixelFirst) {
    // Each pixel holds its own column and row.
    Image m(7, 5, 4);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* p = m.pixel(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = p[3] = 9;
        }
    struct Case {
        MonitorRect screen;
    } cases[] = {{{-3, 0, 4, 5}}, {{0, -2, 7, 3}}, {{-3, -2, 4, 3}}, {{-6, -4, 1, 1}}, {{0, 0, 7, 5}}};
    for (const auto& c : cases) {
        const Image out = ShiftForTiling(m, c.screen);
        ASSERT_EQ(out.width(), 7);
        ASSERT_EQ(out.height(), 5);
        const int a = -c.screen.left, b = -c.screen.top;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(std::memcmp(out.pixel(x, y), m.pixel((x + a) % 7, (y + b) % 5), 4), 0)
                    << x << "," << y << " for " << a << "," << b;
    }
}

}  // namespace
}  // namespace orbiscape
