// A user's desktop session from start to exit: the tray service under Xvfb with
// a window manager and a tray host, driven through its command path, the
// options dialog (pointer and keys) and the settings command, each step checked
// on the screen's pixels or on files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/os/command_sink.h"
#include "platform/os/single_instance.h"
#include "service/cloud_feed.h"
#include "support/background_process.h"
#include "support/http_server.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/x11_tray.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orbiscape::test::BackgroundProcess;
using orbiscape::test::binPath;
using orbiscape::test::runProgram;
using orbiscape::test::waitUntil;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Timer periods and waits run at this fraction: the battery period of a
// minute becomes 3 s, the mains period of an hour 3 min (longer than the test).
constexpr const char kTimeScale[] = "0.05";

double meanBrightness(const cv::Mat& bgra, const cv::Rect& area) {
    const cv::Scalar m = cv::mean(bgra(area));
    return (m[0] + m[1] + m[2]) / 3.0;
}

// Side patches at mid-height: space beside a centred globe, map on a flat one.
double edgeBrightness(const cv::Mat& bgra) {
    const int h = bgra.rows, w = bgra.cols;
    return std::min(meanBrightness(bgra, {0, h / 2 - 40, 24, 80}), meanBrightness(bgra, {w - 24, h / 2 - 40, 24, 80}));
}

// Mean absolute difference between the left and the right half.
double halvesDifference(const cv::Mat& bgra) {
    const int half = bgra.cols / 2;
    cv::Mat diff;
    cv::absdiff(bgra(cv::Rect(0, 0, half, bgra.rows)), bgra(cv::Rect(half, 0, half, bgra.rows)), diff);
    const cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3.0;
}

fs::file_time_type modified(const fs::path& file) {
    std::error_code ec;
    return fs::last_write_time(file, ec);
}

// A fake /sys/class/power_supply with a charger and a battery.
struct FakePowerSupply {
    fs::path root;
    explicit FakePowerSupply(fs::path where) : root(std::move(where)) {
        fs::create_directories(root / "AC");
        fs::create_directories(root / "BAT0");
        orbiscape::test::writeFile(root / "AC/type", "Mains\n");
        orbiscape::test::writeFile(root / "BAT0/type", "Battery\n");
        orbiscape::test::writeFile(root / "BAT0/present", "1\n");
        set(true);
    }
    // Replaced whole, so the service never reads half a value.
    void put(const fs::path& file, const std::string& text) {
        orbiscape::test::writeFile(file.string() + ".new", text);
        fs::rename(file.string() + ".new", file);
    }
    void set(bool onMains) {
        put(root / "AC/online", onMains ? "1\n" : "0\n");
        put(root / "BAT0/status", onMains ? "Charging\n" : "Discharging\n");
    }
};

std::string whiteJpeg() {
    cv::Mat white(128, 256, CV_8UC3, cv::Scalar(255, 255, 255));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", white, bytes);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/trayer", "/usr/bin/openbox"})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(xvfb.ok());
        windowManager = std::make_unique<BackgroundProcess>(std::vector<std::string>{"/usr/bin/openbox"}, env(),
                                                            sandbox.root() / "openbox.log");
        trayHost = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "120",
                                     "--height", "32"},
            env(), sandbox.root() / "trayer.log");
    }

    std::vector<std::string> env() const {
        return {xvfb.displayEnv(),
                "WAYLAND_DISPLAY=",
                "XDG_CURRENT_DESKTOP=",  // the plain X11 root-window backend
                "XDG_SESSION_DESKTOP=",
                "DESKTOP_SESSION=",
                "QT_QPA_PLATFORM=xcb",
                "ORBISCAPE_MONITORS=",
                std::string("ORBISCAPE_TIME_SCALE=") + kTimeScale,
                "ORBISCAPE_POWER_SUPPLY_ROOT=" + power.root.string()};
    }

    void setSetting(const std::string& name, const std::string& value) {
        auto r = runProgram({binPath("orbiscape"), "settings", "set", name, value}, env(), 60);
        ASSERT_EQ(r.status, 0) << name << " " << value << ": " << r.err;
    }

    void send(const std::string& word) {
        ASSERT_TRUE(waitUntil([&] { return orbiscape::sendSinkCommand(word); }, 10s)) << word;
    }

    // Waits for a wallpaper that satisfies `check`; the last one seen.
    cv::Mat waitForWallpaper(const std::function<bool(const cv::Mat&)>& check, std::chrono::seconds limit) {
        cv::Mat seen;
        waitUntil(
            [&] {
                seen = orbiscape::test::rootWallpaper(xvfb.display());
                return seen.cols == kWidth && seen.rows == kHeight && check(seen);
            },
            limit);
        return seen;
    }

    // The part of the screen the dialog covers, as the user sees it.
    cv::Mat dialogPixels(cv::Rect& where) {
        where = orbiscape::test::windowRectTitled(xvfb.display(), "Orbiscape") & cv::Rect(0, 0, kWidth, kHeight);
        const cv::Mat screen = xvfb.captureRoot();
        if (where.empty() || screen.empty()) return {};
        return screen(where).clone();
    }

    // The preview: the largest dark area of the dialog (space or night), in
    // screen coordinates.
    cv::Rect previewArea() {
        cv::Rect dialog;
        const cv::Mat pixels = dialogPixels(dialog);
        if (pixels.empty()) return {};
        cv::Mat grey, dark;
        cv::cvtColor(pixels, grey, cv::COLOR_BGRA2GRAY);
        cv::threshold(grey, dark, 30, 255, cv::THRESH_BINARY_INV);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        cv::Rect best;
        for (const auto& c : contours) {
            const cv::Rect r = cv::boundingRect(c);
            if (r.area() > best.area()) best = r;
        }
        return best + dialog.tl();
    }

    // The spherical page's sliders fill their grooves with the highlight
    // colour; the flat page has none beside the preview.
    int highlightPixelsBeside(const cv::Rect& preview) {
        const cv::Mat screen = xvfb.captureRoot();
        const cv::Rect beside =
            cv::Rect(preview.br().x, preview.y, 260, preview.height) & cv::Rect(0, 0, kWidth, kHeight);
        if (screen.empty() || beside.empty()) return -1;
        const cv::Mat area = screen(beside);
        int n = 0;
        for (int y = 0; y < area.rows; ++y)
            for (int x = 0; x < area.cols; ++x) {
                const cv::Vec4b& p = area.at<cv::Vec4b>(y, x);
                if (p[0] > 150 && p[0] > p[2] + 60) ++n;
            }
        return n;
    }

    // Clicks along the tab row just above the preview until the flat page
    // shows: the first tab is Spherical, and the row holds nothing else.
    bool chooseFlatTab() {
        cv::Rect preview;
        // Until the dialog has painted, its window shows what lay beneath.
        if (!waitUntil(
                [&] {
                    preview = previewArea();
                    return preview.width > 100 && preview.height > 60 && preview.width < kWidth * 3 / 4 &&
                           highlightPixelsBeside(preview) >= 100;
                },
                30s))
            return false;
        for (int x = preview.x + 10; x < preview.x + preview.width / 2; x += 16) {
            if (!orbiscape::test::clickAt(xvfb.display(), x, preview.y - 18)) return false;
            if (waitUntil([&] { return highlightPixelsBeside(preview) < 20; }, 2s)) return true;
        }
        return false;
    }

    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::Xvfb xvfb{kWidth, kHeight, 24, {"+extension", "RANDR"}};
    FakePowerSupply power{sandbox.root() / "power_supply"};
    orbiscape::test::HttpServer feed;
    std::unique_ptr<BackgroundProcess> windowManager, trayHost;
    const fs::path dataFolder = sandbox.dataHome() / "Orbiscape";
};

TEST_F(DesktopSession, FromAutostartToExit) {
    // The user's stored choices: a long period on mains, a short one on battery;
    // the night image that shows land, ocean and ice at full night brightness
    // (so the night side of a map is not black like space); the update check
    // goes to the local server, which knows no appcast.
    setSetting("UpdateFreq", "3600000");
    setSetting("NighttimeImage", "1");
    setSetting("NightShadow", "100");
    setSetting("UpdateFreqBattery", "60000");
    setSetting("UpdateFeedUrl", feed.url("/appcast.xml"));
    setSetting("CloudImageUrl", "");  // no clouds from outside; the feed comes later
    ASSERT_TRUE(waitUntil([&] { return orbiscape::test::trayIconCount(xvfb.display()) == 0; }, 20s))
        << "the tray host did not come up";

    // 1. Started as autostart would: no arguments.
    BackgroundProcess service({binPath("orbiscape")}, env(), sandbox.root() / "service.log");
    const fs::path current = dataFolder / "current.bmp";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(current); }, 90s)) << service.output();
    EXPECT_TRUE(waitUntil([&] { return orbiscape::test::trayIconCount(xvfb.display()) >= 1; }, 20s))
        << service.output();
    // A globe on the root window: a lit centre with space at the sides.
    ASSERT_TRUE(waitUntil(
        [&] {
            cv::Mat root = xvfb.captureRoot();
            return !root.empty() && meanBrightness(root, {kWidth / 2 - 20, kHeight / 2 - 20, 40, 40}) > 30;
        },
        30s))
        << service.output();
    const cv::Mat globe = waitForWallpaper([](const cv::Mat&) { return true; }, 10s);
    ASSERT_FALSE(globe.empty()) << "no _XROOTPMAP_ID wallpaper";
    EXPECT_GT(meanBrightness(globe, {kWidth / 2 - 20, kHeight / 2 - 20, 40, 40}), 30);
    EXPECT_LT(edgeBrightness(globe), 4) << "the sides of a globe wallpaper should be space";

    // 2. The tray's Options command, through the command path: the dialog opens.
    ASSERT_FALSE(orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"));
    auto options = runProgram({binPath("orbiscape"), "options"}, env(), 30);
    ASSERT_EQ(options.status, 0) << options.err;
    ASSERT_TRUE(waitUntil([&] { return orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"); }, 30s))
        << service.output();

    // 3. In the dialog: the Flat tab, then OK (the default button) with Return.
    ASSERT_TRUE(chooseFlatTab()) << service.output();
    ASSERT_TRUE(orbiscape::test::pressKey(xvfb.display(), "Return"));
    ASSERT_TRUE(waitUntil([&] { return !orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"); }, 30s))
        << "OK should close the dialog\n"
        << service.output();
    auto stored = runProgram({binPath("orbiscape"), "settings", "get", "Spherical"}, env(), 30);
    EXPECT_EQ(stored.out, "flat\n") << stored.err;
    const cv::Mat flat = waitForWallpaper([](const cv::Mat& m) { return edgeBrightness(m) > 8; }, 60s);
    ASSERT_GT(edgeBrightness(flat), 8) << "the flat map should fill the width\n" << service.output();
    EXPECT_GT(halvesDifference(flat), 10) << "one map across the screen: its halves differ";

    // 4. A local cloud feed delivers a pure white cloud image.
    const std::string white = whiteJpeg();
    feed.on("/feed/white.jpg", orbiscape::test::HttpResponse::ok(white));
    feed.on(orbiscape::kCloudParamsPath, orbiscape::test::HttpResponse::ok("cloudimage=" + feed.url("/feed/white.jpg") +
                                                                           "\r\ncloudpollinterval=3600\r\n"));
    setSetting("CloudFeedHost", feed.baseUrl());
    send("apply");
    const fs::path clouds = dataFolder / "clouds.jpg";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(clouds) && orbiscape::test::readFile(clouds) == white; }, 60s))
        << "hits " << feed.hits(orbiscape::kCloudParamsPath) << "\n"
        << service.output();
    // The next composition shows the clouds: the whole map is brighter.
    send("apply");
    const cv::Rect whole(0, 0, kWidth, kHeight);
    const double clear = meanBrightness(flat, whole);
    const cv::Mat cloudy =
        waitForWallpaper([&](const cv::Mat& m) { return meanBrightness(m, whole) > clear + 20; }, 60s);
    EXPECT_GT(meanBrightness(cloudy, whole), clear + 20) << service.output();

    // 5. On mains nothing recomposes for a while (the hour-long period)...
    auto lastChange = std::chrono::steady_clock::now();
    auto lastTime = modified(current);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (modified(current) != lastTime) {
                lastTime = modified(current);
                lastChange = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - lastChange > 5s;
        },
        60s))
        << "the wallpaper kept changing on mains power";
    // ...on battery the minute-long period takes over: compositions follow each other.
    power.set(false);
    int compositions = 0;
    waitUntil(
        [&] {
            if (modified(current) != lastTime) {
                lastTime = modified(current);
                ++compositions;
            }
            return compositions >= 3;
        },
        60s);
    EXPECT_GE(compositions, 3) << "no periodic refresh on battery\n" << service.output();

    // 6. A second monitor: the screen splits into two side by side. The desktop
    // goes black, then each monitor gets a map of its own.
    const cv::Mat beforeSplit = orbiscape::test::rootWallpaper(xvfb.display());
    EXPECT_GT(halvesDifference(beforeSplit), 10);
    orbiscape::test::RootWallpaperWatcher watcher(xvfb.display());
    ASSERT_TRUE(orbiscape::test::declareMonitors(xvfb.display(),
                                                 {{0, 0, kWidth / 2, kHeight}, {kWidth / 2, 0, kWidth / 2, kHeight}}));
    // Periodic battery refreshes may still land before the change is seen.
    bool sawBlack = false, sawSplit = false;
    for (cv::Mat m; !sawSplit && !(m = watcher.next(60s)).empty();) {
        if (m.size() != cv::Size(kWidth, kHeight)) continue;
        if (meanBrightness(m, whole) < 1)
            sawBlack = true;
        else if (sawBlack && halvesDifference(m) < 3 && meanBrightness(m, whole) > 20)
            sawSplit = true;
    }
    EXPECT_TRUE(sawBlack) << "no black wallpaper while recomposing\n" << service.output();
    EXPECT_TRUE(sawSplit) << "both monitors should show the same map";

    // 7. Exit from the tray icon's menu (right click, then its "E&xit"): the
    // service ends on its own, frees its lock and leaves the last wallpaper.
    const auto icons = orbiscape::test::trayIconAreas(xvfb.display());
    ASSERT_EQ(icons.size(), 1u);
    const cv::Point icon = (icons[0].tl() + icons[0].br()) / 2;
    ASSERT_TRUE(orbiscape::test::clickAt(xvfb.display(), icon.x, icon.y, 3));
    ASSERT_TRUE(waitUntil([&] { return orbiscape::test::popupShownBy(xvfb.display(), "orbiscape"); }, 20s))
        << "no menu on the tray icon\n"
        << service.output();
    ASSERT_TRUE(orbiscape::test::pressKey(xvfb.display(), "x"));
    EXPECT_EQ(service.wait(50s), 0) << service.output();
    EXPECT_FALSE(orbiscape::SingleInstanceLock::isHeldElsewhere());
    EXPECT_FALSE(orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"));
    const cv::Mat after = orbiscape::test::rootWallpaper(xvfb.display());
    ASSERT_FALSE(after.empty());
    EXPECT_GT(meanBrightness(after, whole), 20);
}
