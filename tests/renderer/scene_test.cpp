// Pixel tests of meaning on real renders through a Generator: where day and
// night fall, what the globe, the stars and the atmosphere look like, sun glint,
// spanning canvases, failures and reloads.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::LogCapture;
namespace fs = std::filesystem;

// 2024-03-20 (the March equinox) at the given UTC time.
std::tm equinox(int hour, int minute = 0) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 20;
    t.tm_hour = hour;
    t.tm_min = minute;
    std::time_t s = timegm(&t);
    std::tm out{};
    gmtime_r(&s, &out);
    return out;
}

// Mean of blue, green and red of one pixel.
int grey(const cv::Mat& m, int x, int y) {
    const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
    return (p[0] + p[1] + p[2]) / 3;
}

class SceneTest : public ::testing::Test {
protected:
    std::string image(const std::string& name, const cv::Mat& pixels) {
        const fs::path path = dir.path() / name;
        EXPECT_TRUE(cv::imwrite(path.string(), pixels));
        return path.string();
    }
    std::string uniform(const std::string& name, cv::Scalar bgr, int w = 64, int h = 32) {
        return image(name, cv::Mat(h, w, CV_8UC3, bgr));
    }

    // A record with small synthetic images: grey day, black night, all-land
    // mask, no clouds, no stars, no atmosphere.
    void plain(RenderParams& p) {
        p.date = equinox(12);
        p.day = uniform("day.png", cv::Scalar(200, 200, 200));
        p.night = uniform("night.png", cv::Scalar(0, 0, 0));
        p.mask = uniform("mask.png", cv::Scalar(0, 0, 0));
        p.clouds = "0";
        p.stars = false;
        p.atmosphere = false;
    }

    // The star table sits in the images folder beside the mask.
    void withStars() {
        fs::copy_file(fs::path(ORBISCAPE_IMAGES_DIR) / "stars.bin", dir.path() / "stars.bin",
                      fs::copy_options::overwrite_existing);
    }

    static cv::Mat render(Generator& engine, const RenderParams& p, int width, int height) {
        cv::Mat out(height, width, CV_8UC4, cv::Scalar(1, 2, 3, 4));
        EXPECT_TRUE(engine.RenderImage(p, test::viewOf(out)));
        return out;
    }

    test::TempDir dir;
    LogCapture capture;
};

// Longitude (degrees, interpolated) where the equator row falls below `level`
// going from the centre column outwards in direction `step`.
double crossing(const cv::Mat& m, int row, double level, int step) {
    const int w = m.cols;
    int x = w / 2;
    while (x + step >= 0 && x + step < w && grey(m, x + step, row) >= level) x += step;
    const double a = grey(m, x, row), b = grey(m, x + step, row);
    const double frac = (a - level) / (a - b);
    const double col = x + 0.5 + step * frac;
    return col / w * 360.0 - 180.0;
}

TEST_F(SceneTest, FlatMapAtEquinoxNoonIsLitAtZeroAndDarkAtTheDateLine) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Flat;
    p.center = Center::at(0);
    p.night = "0";
    p.nightDarken = 0;
    cv::Mat m = render(engine, p, 360, 180);
    const int row = 90;
    const int lit = grey(m, 180, row);
    EXPECT_GT(lit, 190);
    EXPECT_EQ(grey(m, 0, row), 0);
    EXPECT_EQ(grey(m, 359, row), 0);
    // The terminator is where the Sun stands at 0 degrees: the day factor there is
    // smoothstep(-12, 15, 0).
    const double t = 12.0 / 27.0;
    const double level = lit * t * t * (3 - 2 * t);
    const double east = crossing(m, row, level, +1);
    const double west = crossing(m, row, level, -1);
    EXPECT_NEAR(east, 90.0, 2.5);
    EXPECT_NEAR(west, -90.0, 2.5);
    EXPECT_NEAR(east - west, 180.0, 1.0);
    // Poles at the equinox sit on the terminator: neither fully lit nor black.
    EXPECT_LT(grey(m, 180, 0), lit * 0.8);
}

// On the night side a bright warm light keeps its strength; moonlit ice, as
// bright but blue, and dim ground are darkened by the night shadow.
TEST_F(SceneTest, NightLightsKeepTheirStrengthAndBrightIceIsDarkened) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Flat;
    p.center = Center::at(0);
    p.nightDarken = 30;
    // Patches around longitude -165, deep in the night at equinox noon.
    const struct {
        cv::Scalar bgr;
        int row;  // of the 32-row night image
        double strength;
    } patches[] = {
        {cv::Scalar(110, 180, 230), 8, 1.0},  // a city
        {cv::Scalar(210, 160, 60), 16, 0.3},  // sea ice
        {cv::Scalar(40, 40, 40), 24, 0.3},    // dim ground
    };
    cv::Mat night(32, 64, CV_8UC3, cv::Scalar::all(0));
    for (const auto& patch : patches) night(cv::Rect(0, patch.row - 2, 8, 5)).setTo(patch.bgr);
    p.night = image("lights.png", night);
    const cv::Mat m = render(engine, p, 360, 180);
    for (const auto& patch : patches) {
        SCOPED_TRACE(patch.row);
        const double level = (patch.bgr[0] + patch.bgr[1] + patch.bgr[2]) / 3.0;
        EXPECT_NEAR(grey(m, 22, patch.row * 180 / 32 + 2), level * patch.strength, 5.0);
    }
}

TEST_F(SceneTest, FlatMapCentringAndWrapping) {
    cv::Mat westEast(32, 64, CV_8UC3, cv::Scalar(0, 0, 255));        // west half red
    westEast(cv::Rect(32, 0, 32, 32)).setTo(cv::Scalar(255, 0, 0));  // east half blue
    struct Case {
        double center;
        int column;  // of a 64-wide picture
        bool red;
    };
    const Case cases[] = {{0, 8, true},    {0, 56, false},  {90, 56, true},
                          {90, 24, false}, {-90, 8, false}, {-90, 40, true}};
    Generator engine;
    RenderParams p;
    plain(p);
    p.day = image("westeast.png", westEast);
    p.projection = Projection::Flat;
    p.night = "0";
    p.nightDarken = 100;  // night side is the day image: colours everywhere
    for (const Case& c : cases) {
        p.center = Center::at(c.center);
        cv::Mat m = render(engine, p, 64, 32);
        const cv::Vec4b px = m.at<cv::Vec4b>(16, c.column);
        EXPECT_EQ(px[2] > px[0], c.red) << "centre " << c.center << " column " << c.column;
    }
    // Wider than 2:1: the neighbouring copies fill the sides without a gap.
    p.center = Center::at(37);
    cv::Mat wide = render(engine, p, 160, 32);
    for (int x = 0; x < wide.cols; ++x) ASSERT_EQ(wide.at<cv::Vec4b>(16, x)[3], 255) << "column " << x;
}

TEST_F(SceneTest, GlobeCentredOnNoonIsLitOnMidnightDark) {
    for (bool atmosphere : {false, true}) {
        Generator engine;
        RenderParams p;
        plain(p);
        p.projection = Projection::Globe;
        p.atmosphere = atmosphere;
        p.center = Center{Centering::Noon};
        cv::Mat noon = render(engine, p, 96, 96);
        p.center = Center{Centering::Midnight};
        cv::Mat midnight = render(engine, p, 96, 96);
        EXPECT_GT(grey(noon, 48, 48), 100) << "atmosphere " << atmosphere;
        EXPECT_LT(grey(midnight, 48, 48), 15) << "atmosphere " << atmosphere;
        EXPECT_EQ(noon.at<cv::Vec4b>(48, 48)[3], 255);
        EXPECT_EQ(noon.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 0, 0)) << "corner stays transparent black";
    }
}

// Mean colour of the pixels at distance r (+-0.5) from the picture centre.
cv::Vec3d ringMean(const cv::Mat& m, double r) {
    cv::Vec3d sum(0, 0, 0);
    int n = 0;
    const double cx = m.cols / 2.0, cy = m.rows / 2.0;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (std::abs(d - r) > 0.5) continue;
            const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
            sum += cv::Vec3d(p[0], p[1], p[2]);
            ++n;
        }
    return n ? sum / n : sum;
}

TEST_F(SceneTest, DaySideOfTheLimbShowsTheBlueRing) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Globe;
    p.centerLatitude = 0;
    p.center = Center{Centering::Noon};
    p.atmosphere = true;
    cv::Mat with = render(engine, p, 256, 256);
    p.atmosphere = false;
    cv::Mat without = render(engine, p, 256, 256);
    // Globe radius 2 seen from 10 units fills 81.6 % of the side: 104.5 px; the
    // shell of 2.05 reaches 107.2 px.
    const double r = 106.0;
    const cv::Vec3d ring = ringMean(with, r), bare = ringMean(without, r);
    EXPECT_GT(ring[0], 40) << "blue";
    EXPECT_GT(ring[0], ring[2] * 1.5) << "blue over red";
    EXPECT_LT(bare[0] + bare[1] + bare[2], 1.0);
    EXPECT_LT(ringMean(with, 118)[0], 1.0) << "nothing beyond the shell";
}

TEST_F(SceneTest, StarsShineOffTheGlobeOnly) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Globe;
    p.center = Center{Centering::Midnight};
    withStars();
    p.stars = false;
    cv::Mat dark = render(engine, p, 200, 200);
    p.stars = true;
    cv::Mat stars = render(engine, p, 200, 200);
    const double radius = 0.8165 * 100;
    int points = 0, outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 100);
            if (d < radius - 1.5) {
                ASSERT_EQ(stars.at<cv::Vec4b>(y, x), dark.at<cv::Vec4b>(y, x)) << x << "," << y;
            } else if (d > radius + 1.5) {
                ++outside;
                ASSERT_EQ(dark.at<cv::Vec4b>(y, x), cv::Vec4b(0, 0, 0, 0));
                if (grey(stars, x, y) > 40) ++points;
            }
        }
    EXPECT_GE(points, 10);
    EXPECT_LT(points, outside / 20) << "stars are sparse points";
}

TEST_F(SceneTest, SunGlintBrightensWaterNearTheSubSolarPointAndNotLand) {
    cv::Mat westWater(32, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    westWater(cv::Rect(0, 0, 32, 32)).setTo(cv::Scalar(255, 255, 255));
    Generator engine;
    RenderParams p;
    plain(p);
    p.day = uniform("sea.png", cv::Scalar(80, 40, 20));
    p.projection = Projection::Globe;
    p.centerLatitude = 0;
    p.center = Center{Centering::Noon};
    cv::Mat land = render(engine, p, 128, 128);
    p.mask = image("westwater.png", westWater);
    cv::Mat glint = render(engine, p, 128, 128);
    // West of the centre is water, east is land.
    for (int dx : {3, 5, 8}) {
        EXPECT_GT(grey(glint, 64 - dx, 64), grey(land, 64 - dx, 64) + 30) << "water " << dx << " px west";
        EXPECT_EQ(glint.at<cv::Vec4b>(64, 63 + dx), land.at<cv::Vec4b>(64, 63 + dx)) << "land " << dx << " px east";
    }
    // Far from the sub-solar point, near the western limb, water hardly shines.
    EXPECT_LE(grey(glint, 64 - 45, 64), grey(land, 64 - 45, 64) + 3);
}

TEST_F(SceneTest, SpanningTilesRenderTheSamePixelsAsTheWholePicture) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Globe;
    withStars();
    p.stars = true;
    p.atmosphere = true;
    p.center = Center::at(20);
    cv::Mat whole = render(engine, p, 128, 64);
    cv::Mat tiled(64, 128, CV_8UC4, cv::Scalar::all(0));
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            p.canvasWidth = 128;
            p.canvasHeight = 64;
            p.canvasOffsetX = tx * 64;
            p.canvasOffsetY = ty * 32;
            render(engine, p, 64, 32).copyTo(tiled(cv::Rect(tx * 64, ty * 32, 64, 32)));
        }
    cv::Mat diff;
    cv::absdiff(whole, tiled, diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 2.0);
    EXPECT_GT(cv::countNonZero(whole.reshape(1)), 1000) << "the picture is not empty";
}

// The flat map is drawn without its day image, but the Generator says what it
// went without; the next frame with its images is whole again.
TEST_F(SceneTest, FlatMapWithoutItsDayImageSaysSoForThatFrameOnly) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Flat;
    const std::string missing = (dir.path() / "no-such-day.jpg").string();
    const std::string good = p.day;
    p.day = missing;
    render(engine, p, 64, 32);
    EXPECT_EQ(engine.RenderFailure(), "could not load the image '" + missing + "'");
    EXPECT_GE(capture.find("render: Could not load texture from " + missing + "!"), 0);
    EXPECT_EQ(capture.count("render: FATAL ERROR"), 0);

    p.day = good;
    const cv::Mat whole = render(engine, p, 64, 32);
    EXPECT_EQ(engine.RenderFailure(), "");
    EXPECT_GT(cv::countNonZero(whole.reshape(1)), 1000);
}

TEST_F(SceneTest, MissingDayImageLogsAndLeavesLaterFramesBlank) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.projection = Projection::Globe;
    p.stars = true;
    const std::string missing = (dir.path() / "no-such-day.jpg").string();
    const std::string good = p.day;
    p.day = missing;
    EXPECT_EQ(engine.RenderFailure(), "");
    cv::Mat first = render(engine, p, 64, 64);
    EXPECT_EQ(engine.RenderFailure(), "could not load the image '" + missing + "'");
    EXPECT_EQ(cv::countNonZero(first.reshape(1)), 0);
    const int loadLine = capture.find("render: Could not load texture from " + missing + "!");
    const int fatal = capture.find("render: FATAL ERROR");
    ASSERT_GE(loadLine, 0);
    EXPECT_GT(fatal, loadLine);

    p.day = good;
    cv::Mat second = render(engine, p, 64, 64);
    EXPECT_EQ(cv::countNonZero(second.reshape(1)), 0);
    EXPECT_EQ(capture.count("render: FATAL ERROR"), 1);
}

TEST_F(SceneTest, CloudFileRewrittenInPlaceIsReloaded) {
    Generator engine;
    RenderParams p;
    plain(p);
    p.day = uniform("dark.png", cv::Scalar(40, 40, 40));
    p.projection = Projection::Flat;
    p.center = Center::at(0);
    p.cloudfactor = 90;
    const std::string clouds = uniform("clouds.png", cv::Scalar(0, 0, 0));
    p.clouds = clouds;
    const int before = grey(render(engine, p, 64, 32), 32, 16);
    EXPECT_LT(before, 50);

    uniform("clouds.png", cv::Scalar(255, 255, 255));
    fs::last_write_time(clouds, fs::last_write_time(clouds) + std::chrono::seconds(2));
    const int after = grey(render(engine, p, 64, 32), 32, 16);
    EXPECT_GT(after, 200) << "white clouds at 90 %";
}

}  // namespace
}  // namespace orbiscape
