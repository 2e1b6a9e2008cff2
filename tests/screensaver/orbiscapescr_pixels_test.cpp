// What the screensaver shows, read back from a private Xvfb: the globe in
// each monitor's part of the window, copies for equal-sized monitors, one
// picture in the preview, and a black screen without images.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <opencv2/core.hpp>

#include <algorithm>

#include "renderer/render_params.h"
#include "settings/app_settings.h"
#include "small_images.h"
#include "support/background_program.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

using orbiscape::AppSettings;
using orbiscape::test::BackgroundProgram;
using orbiscape::test::binPath;
using orbiscape::test::TempDir;
using orbiscape::test::XdgSandbox;
using orbiscape::test::Xvfb;

namespace {

const std::vector<std::string> kGlxArgs = {"+extension", "GLX", "+extension", "RANDR"};

// Three monitors in a row; the first and third are the same size.
const char kThreeMonitors[] = "100x100+0+0,80x100+100+0,100x100+180+0";
constexpr int kWidth = 280, kHeight = 100;

AppSettings withImages(const std::string& folder) {
    AppSettings s = AppSettings::defaults();
    s.Images = folder;
    s.Clouds = 0;
    // The globe's middle under the Sun, so that it is lit at any hour of the run.
    s.CenterOn = orbiscape::kCenterNoon;
    return s;
}

// Median grey of a small square: the globe is bright, space is dark between
// its scattered stars.
double brightness(const cv::Mat& image, int cx, int cy, int half = 4) {
    std::vector<double> grey;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) {
            const cv::Vec4b p = image.at<cv::Vec4b>(y, x);
            grey.push_back((p[0] + p[1] + p[2]) / 3.0);
        }
    std::nth_element(grey.begin(), grey.begin() + grey.size() / 2, grey.end());
    return grey[grey.size() / 2];
}

// Waits until the frames flow after the first one (which loads the images),
// then reads the screen back.
cv::Mat screenWhileRunning(BackgroundProgram& scr, const Xvfb& x) {
    if (!scr.waitForText("avgFPS", 2)) return {};
    return x.captureRoot();
}

}  // namespace

TEST(OrbiscapescrPixels, EqualSizedMonitorsShowTheSamePicture) {
    XdgSandbox sandbox;
    ASSERT_TRUE(withImages(orbiscape::test::smallImagesFolder()).Save());
    Xvfb x(kWidth, kHeight, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    BackgroundProgram scr({binPath("orbiscapescr"), "-root"},
                          {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2",
                           std::string("ORBISCAPE_MONITORS=") + kThreeMonitors});
    const cv::Mat screen = screenWhileRunning(scr, x);
    ASSERT_FALSE(screen.empty()) << scr.err();
    EXPECT_EQ(scr.err().find("FATAL ERROR"), std::string::npos) << scr.err();

    const cv::Mat first = screen(cv::Rect(0, 0, 100, 100));
    const cv::Mat second = screen(cv::Rect(100, 0, 80, 100));
    const cv::Mat third = screen(cv::Rect(180, 0, 100, 100));
    // Each monitor has a globe in its middle, black space at its corners.
    EXPECT_GT(brightness(screen, 50, 50), 30.0);
    EXPECT_GT(brightness(screen, 140, 50), 30.0);
    EXPECT_LT(brightness(screen, 4, 4), 10.0);
    // The third is a pixel copy of the first; the second is a picture of its own.
    EXPECT_EQ(cv::norm(first, third, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(first(cv::Rect(0, 0, 80, 100)), second, cv::NORM_INF), 0.0);
}

TEST(OrbiscapescrPixels, PreviewAndStretchedShowOnePicture) {
    struct Case {
        const char* name;
        bool preview;
        int stretched;
    } cases[] = {{"preview", true, 0}, {"stretched", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XdgSandbox sandbox;
        AppSettings settings = withImages(orbiscape::test::smallImagesFolder());
        settings.Stretched = c.stretched;
        ASSERT_TRUE(settings.Save());
        Xvfb x(kWidth, kHeight, 24, kGlxArgs);
        ASSERT_TRUE(x.ok());
        std::vector<std::string> argv = {binPath("orbiscapescr"), "-root"};
        if (c.preview) argv.push_back("/p");
        BackgroundProgram scr(argv, {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2",
                                     std::string("ORBISCAPE_MONITORS=") + kThreeMonitors});
        const cv::Mat screen = screenWhileRunning(scr, x);
        ASSERT_FALSE(screen.empty()) << scr.err();
        // One globe in the middle of the whole window; where the first
        // monitor's globe would be is space.
        EXPECT_GT(brightness(screen, kWidth / 2, kHeight / 2), 30.0);
        EXPECT_LT(brightness(screen, 50, 50), 10.0);
        EXPECT_LT(brightness(screen, 230, 50), 10.0);
    }
}

// The world clock's markers over the spinning globe: their yellow dots show,
// and none without them.
TEST(OrbiscapescrPixels, PlaceMarkersAreDrawnOverTheGlobe) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "world clock" : "no markers");
        XdgSandbox sandbox;
        AppSettings settings = withImages(orbiscape::test::smallImagesFolder());
        settings.WorldClock = marked ? 1 : 0;
        settings.SphereSize = 150;
        ASSERT_TRUE(settings.Save());
        Xvfb x(320, 240, 24, kGlxArgs);
        ASSERT_TRUE(x.ok());
        BackgroundProgram scr({binPath("orbiscapescr"), "-root"},
                              {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
        const cv::Mat screen = screenWhileRunning(scr, x);
        ASSERT_FALSE(screen.empty()) << scr.err();
        int yellow = 0;
        for (int y = 0; y < screen.rows; ++y)
            for (int xx = 0; xx < screen.cols; ++xx) {
                const cv::Vec4b p = screen.at<cv::Vec4b>(y, xx);
                yellow += p[2] > 230 && p[1] > 190 && p[1] < 235 && p[0] < 110;
            }
        if (marked)
            EXPECT_GE(yellow, 8) << "the dots of the cities in view";
        else
            EXPECT_LT(yellow, 8);
    }
}

TEST(OrbiscapescrPixels, MissingImagesGiveABlackScreenThatStillEndsOnInput) {
    XdgSandbox sandbox;
    TempDir empty;
    ASSERT_TRUE(withImages(empty.path().string()).Save());
    Xvfb x(160, 120, 24, kGlxArgs);
    ASSERT_TRUE(x.ok());
    BackgroundProgram scr({binPath("orbiscapescr")}, {x.displayEnv(), "XSCREENSAVER_WINDOW=", "ORBISCAPE_DEBUG=2"});
    ASSERT_TRUE(scr.waitForText("FATAL ERROR", 1, 30)) << scr.err();
    // Frames go on after the failure: the pace is still measured and logged.
    ASSERT_TRUE(scr.waitForText("avgFPS", 2)) << scr.err();
    const cv::Mat screen = x.captureRoot();
    ASSERT_FALSE(screen.empty());
    std::vector<cv::Mat> channels;
    cv::split(screen, channels);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cv::countNonZero(channels[c]), 0) << "channel " << c;

    Display* display = XOpenDisplay(x.display().c_str());
    ASSERT_NE(display, nullptr);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 10, 10);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_EQ(scr.waitExit(20), 0) << scr.err();
    EXPECT_EQ(orbiscape::test::countOf(scr.err(), "FATAL ERROR"), 1) << "latched, logged once";
}
