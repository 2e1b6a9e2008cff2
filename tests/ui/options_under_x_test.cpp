// `orbiscape options` under Xvfb. With no service running the dialog opens in
// its own process, its preview shows the lit globe (read back from the screen),
// and the keyboard moves the zoom trackbar and presses OK, which saves. With the
// service running, the service opens its dialog and OK recomposes the wallpaper.
#include <gtest/gtest.h>

#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "platform/os/command_sink.h"
#include "settings/app_settings.h"
#include "support/background_program.h"
#include "support/temp_env.h"
#include "support/xvfb.h"
#include "x_display.h"

namespace orbiscape {
namespace {

struct Preview {
    cv::Rect area;           // the dark space around the globe
    double litShare = 0;     // share of the central disc that is lit
    double colourShare = 0;  // share of the central disc in colour (land and sea), not grey
    bool darkCorners = false;
};

// Finds the largest dark region on screen (the preview's space) and looks at
// the disc in its middle, where the globe is.
Preview findPreview(const cv::Mat& screen) {
    Preview p;
    cv::Mat bgr, dark;
    cv::cvtColor(screen, bgr, cv::COLOR_BGRA2BGR);
    cv::inRange(bgr, cv::Scalar(0, 0, 0), cv::Scalar(30, 30, 30), dark);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids);
    int best = -1;
    for (int i = 1; i < n; ++i)
        if (best < 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)) best = i;
    if (best < 0) return p;
    p.area = cv::Rect(stats.at<int>(best, cv::CC_STAT_LEFT), stats.at<int>(best, cv::CC_STAT_TOP),
                      stats.at<int>(best, cv::CC_STAT_WIDTH), stats.at<int>(best, cv::CC_STAT_HEIGHT));
    const cv::Point centre(p.area.x + p.area.width / 2, p.area.y + p.area.height / 2);
    // Well inside the globe, clear of the polar night of any season.
    const int radius = std::min(p.area.width, p.area.height) / 7;
    int disc = 0, lit = 0, coloured = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
            if ((x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y) > radius * radius) continue;
            const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
            ++disc;
            if (std::max({c[0], c[1], c[2]}) > 30) ++lit;
            if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 12) ++coloured;
        }
    p.litShare = disc ? double(lit) / disc : 0;
    p.colourShare = disc ? double(coloured) / disc : 0;
    // Mostly dark 8x8 patches just inside each corner: a star may sit on any
    // one pixel there, and the stars turn with the hour.
    const int m = 3, side = 8;
    auto darkPatch = [&](int x, int y) {
        const cv::Rect patch = cv::Rect(x, y, side, side) & cv::Rect(0, 0, dark.cols, dark.rows);
        return patch.area() == side * side && cv::countNonZero(dark(patch)) >= side * side * 3 / 4;
    };
    const int right = p.area.br().x - m - side, bottom = p.area.br().y - m - side;
    p.darkCorners = darkPatch(p.area.x + m, p.area.y + m) && darkPatch(right, p.area.y + m) &&
                    darkPatch(p.area.x + m, bottom) && darkPatch(right, bottom);
    return p;
}

TEST(OptionsUnderX, PreviewShowsTheLitGlobeAndOkSavesTheNewZoom) {
    test::Xvfb xvfb(1280, 900);
    ASSERT_TRUE(xvfb.ok());
    // A grey root, so that the only large dark area on screen is the preview's space.
    ASSERT_TRUE(test::paintRoot(xvfb.display(), 0x808080));
    test::XdgSandbox sandbox;
    AppSettings settings = AppSettings::defaults();
    settings.Images = ORBISCAPE_IMAGES_DIR;
    settings.CenterOn = 1001;  // noon faces the viewer: the day side
    settings.Clouds = 0;
    ASSERT_TRUE(settings.Save());

    test::BackgroundProgram options({test::binPath("orbiscape"), "-vv", "options"},
                                    {xvfb.displayEnv(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(options.started());
    ASSERT_TRUE(options.waitForText("RenderImage() - size:", 1, 120)) << options.err();

    Preview preview;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        preview = findPreview(xvfb.captureRoot());
    } while (preview.litShare < 0.9 && options.running() && std::chrono::steady_clock::now() < deadline);

    EXPECT_GE(preview.area.width, 150) << options.err();
    EXPECT_GE(preview.area.height, 100);
    EXPECT_TRUE(preview.darkCorners) << "space around the globe";
    EXPECT_GE(preview.litShare, 0.9) << "the middle of the preview is the globe's day side";
    // Not how much ocean: at noon over Asia the middle is mostly land (about 0.9
    // in colour at every hour, a fifth blue at the least).
    EXPECT_GE(preview.colourShare, 0.6) << "in the colours of land and sea, not grey";
    ASSERT_TRUE(options.running()) << "the dialog stays open until the user closes it";

    // Alt+Z goes to the zoom trackbar, Page Up moves it a page (10), Return is OK.
    const int renders = test::countOf(options.err(), "RenderImage() - size:");
    ASSERT_TRUE(test::pressKey(xvfb.display(), "z", true));
    ASSERT_TRUE(test::pressKey(xvfb.display(), "Prior"));
    EXPECT_TRUE(options.waitForText("RenderImage() - size:", renders + 1, 60)) << "the move renders a preview";
    ASSERT_TRUE(test::pressKey(xvfb.display(), "Return"));
    EXPECT_EQ(options.waitExit(60), 0) << options.err();
    EXPECT_EQ(AppSettings().SphereSize, settings.SphereSize + 10);
    EXPECT_EQ(AppSettings().CenterOn, 1001);
}

// Width of the lit globe across the middle row of the composed wallpaper; 0
// while there is none.
int globeWidth(const std::filesystem::path& wallpaper) {
    std::error_code ec;
    if (!std::filesystem::exists(wallpaper, ec)) return 0;
    const cv::Mat image = cv::imread(wallpaper.string(), cv::IMREAD_COLOR);
    if (image.empty()) return 0;
    int lit = 0;
    const int y = image.rows / 2;
    for (int x = 0; x < image.cols; ++x) {
        const cv::Vec3b c = image.at<cv::Vec3b>(y, x);
        if (std::max({c[0], c[1], c[2]}) > 30) ++lit;
    }
    return lit;
}

template <typename Pred>
bool waitFor(Pred pred, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

TEST(OptionsUnderX, RunningServiceOpensItsDialogAndOkRecomposesWithTheNewZoom) {
    test::Xvfb xvfb(800, 600);
    ASSERT_TRUE(xvfb.ok());
    test::XdgSandbox sandbox;
    AppSettings settings = AppSettings::defaults();
    settings.Images = ORBISCAPE_IMAGES_DIR;
    settings.CenterOn = 1001;
    settings.Clouds = 0;
    settings.CloudImageUrl = "";  // the service fetches nothing from outside
    ASSERT_TRUE(settings.Save());
    const std::filesystem::path wallpaper = sandbox.dataHome() / "Orbiscape" / "current.bmp";

    test::BackgroundProgram service(
        {test::binPath("orbiscape")},
        {xvfb.displayEnv(), "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=", "QT_QPA_PLATFORM=xcb", "ORBISCAPE_MONITORS="});
    int before = 0;
    ASSERT_TRUE(waitFor([&] { return (before = globeWidth(wallpaper)) > 0; }, 120)) << service.err();

    // Without a display of its own the command can only hand the request on.
    const test::RunResult options =
        test::runProgram({test::binPath("orbiscape"), "options"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    ASSERT_EQ(options.status, 0) << options.err;
    ASSERT_TRUE(waitFor([&] { return test::focusedWindowTitle(xvfb.display()) == "Orbiscape"; }, 60)) << service.err();

    ASSERT_TRUE(test::pressKey(xvfb.display(), "z", true));
    ASSERT_TRUE(test::pressKey(xvfb.display(), "Prior"));
    ASSERT_TRUE(test::pressKey(xvfb.display(), "Return"));
    EXPECT_TRUE(waitFor([] { return AppSettings().SphereSize == 90; }, 60)) << service.err();
    int after = 0;
    EXPECT_TRUE(waitFor([&] { return (after = globeWidth(wallpaper)) > before * 1.06; }, 120))
        << "globe " << before << " px wide at zoom 80, " << after << " px after OK";

    EXPECT_TRUE(sendSinkCommand("exit"));
    EXPECT_EQ(service.waitExit(60), 0) << service.err();
}

}  // namespace
}  // namespace orbiscape
