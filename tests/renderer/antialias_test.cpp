// An antialiased frame (drawn doubled, in bands, halved on the GPU) against
// the same doubled frame read back whole and halved on the CPU by an area
// resize: the pixels agree within one level per channel. A band is drawn
// with its own viewport origin, where the rasteriser may snap a triangle edge
// differently: on noise textures a few pixels in a million then take a
// neighbouring texel.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include "renderer/generator.h"
#include "renderer/render_engine.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

struct SizeCase {
    const char* name;
    int width, height;
    int strayPerMillion;  // pixels allowed more than one level off
};

class AntialiasedFrame : public testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override { setRenderLog(test::captureLog); }
    void TearDown() override { setRenderLog(stdoutLog); }

    // Noise textures: every texel differs, so a shifted or mirrored row shows.
    std::string noise(const std::string& name, int seed) {
        cv::Mat m(256, 512, CV_8UC3);
        cv::RNG rng(seed);
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        const fs::path path = dir.path() / name;
        EXPECT_TRUE(cv::imwrite(path.string(), m));
        return path.string();
    }
    void fill(RenderParams& p) {
        p.day = noise("day.png", 1);
        p.night = noise("night.png", 2);
        p.mask = noise("mask.png", 3);
        p.clouds = "0";
        p.spherical = 1;  // the flat map is never antialiased
        p.stars = 0;      // star points are drawn larger when antialiased
        p.atmosphere = 1;
        p.date.tm_year = 124;
        p.date.tm_mon = 2;
        p.date.tm_mday = 20;
        p.date.tm_hour = 9;
    }

    test::TempDir dir;
    test::LogCapture capture;
};

TEST_P(AntialiasedFrame, EqualsTheDoubledFrameHalvedByAreaWithinOne) {
    const SizeCase& c = GetParam();
    Generator g;
    fill(g);
    g.antialias = 1;
    cv::Mat antialiased(c.height, c.width, CV_8UC4, cv::Scalar::all(7));
    ASSERT_TRUE(g.RenderImage(antialiased));

    g.antialias = 0;
    cv::Mat doubled(2 * c.height, 2 * c.width, CV_8UC4);
    ASSERT_TRUE(g.RenderImage(doubled));
    cv::Mat expected;
    cv::resize(doubled, expected, antialiased.size(), 0, 0, cv::INTER_AREA);

    cv::Mat diff;
    cv::absdiff(antialiased, expected, diff);
    cv::Mat largest;
    cv::reduce(diff.reshape(1, static_cast<int>(diff.total())), largest, 1, cv::REDUCE_MAX);
    const int stray = cv::countNonZero(largest > 1);
    EXPECT_LE(stray, static_cast<double>(diff.total()) * c.strayPerMillion / 1e6)
        << stray << " pixels differ by more than one level";
    // The picture is a globe in black space, not an empty frame that
    // trivially agrees.
    cv::Mat grey;
    cv::cvtColor(antialiased, grey, cv::COLOR_BGRA2GRAY);
    EXPECT_GT(cv::countNonZero(grey), static_cast<int>(antialiased.total() / 4));
    EXPECT_EQ(grey.at<uchar>(1, 1), 0);
}

// The preview fits in one band; the desktop-sized frame is drawn in several.
INSTANTIATE_TEST_SUITE_P(Sizes, AntialiasedFrame,
                         testing::Values(SizeCase{"OneBand", 230, 130, 0}, SizeCase{"SeveralBands", 1100, 1000, 50}),
                         [](const testing::TestParamInfo<SizeCase>& c) { return c.param.name; });

TEST(DoubledBands, AreEvenAndCoverTheFrameWithinTheLimit) {
    struct Case {
        int width, height, rows;
    } cases[] = {
        {920, 520, 520},     // a preview: one band
        {3840, 2160, 546},   // 1920x1080 doubled: four bands
        {20000, 4000, 104},  // wide: thin bands, still even
        {1 << 22, 8, 2},     // wider than the limit: two rows at least
        {0, 10, 10},
    };
    for (const Case& c : cases) {
        const int rows = doubledBandRows(c.width, c.height);
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(rows % 2 == 0 || rows == c.height, true);
        if (rows > 2) {
            EXPECT_LE(static_cast<long>(rows) * c.width, kBandPixels);
        }
    }
}

}  // namespace
}  // namespace orbiscape
