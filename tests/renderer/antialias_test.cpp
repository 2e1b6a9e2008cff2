// An antialiased frame drawn doubled (in bands, halved on the GPU) against
// the same doubled frame read back whole and halved on the CPU by an area
// resize: the pixels agree within one level per channel. A band is drawn
// with its own viewport origin, where the rasteriser may snap a triangle edge
// differently: on noise textures a few pixels in a million then take a
// neighbouring texel. Large frames are multisampled instead: on the shipped
// imagery the picture stays that of the doubled frame to the eye, and the
// globe's edge is really smoothed.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include "renderer/generator.h"
#include "renderer/render_engine.h"
#include "renderer/render_params.h"
#include "support/image_mat.h"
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
        p.projection = Projection::Globe;  // the flat map is never antialiased
        p.stars = false;                   // star points are drawn larger when antialiased
        p.atmosphere = true;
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
    // Whatever the environment asks for.
    test::ScopedEnv doubledOnly("ORBISCAPE_MULTISAMPLE", "0");
    Generator engine;
    RenderParams p;
    fill(p);
    p.antialias = true;
    cv::Mat antialiased(c.height, c.width, CV_8UC4, cv::Scalar::all(7));
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(antialiased)));

    p.antialias = false;
    cv::Mat doubled(2 * c.height, 2 * c.width, CV_8UC4);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(doubled)));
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

// The shipped day, night and water images, no clouds or stars (points are
// drawn differently by design), multisampled as asked, at a size drawn in
// several bands.
class MultisampledFrame : public testing::Test {
protected:
    static void fill(RenderParams& p) {
        const std::string images = ORBISCAPE_IMAGES_DIR;
        p.day = images + "/world.topo.200403.3x8192x4096.jpg";
        p.night = images + "/land_lights_8192.jpg";
        p.mask = images + "/bathy_mask.4096x2048.jpg";
        p.clouds = "0";
        p.projection = Projection::Globe;
        p.stars = false;
        p.date.tm_year = 126;
        p.date.tm_mon = 2;
        p.date.tm_mday = 20;
        p.date.tm_hour = 12;
        p.date.tm_min = p.date.tm_sec = 0;  // not the minute the test runs in
    }

    test::LogCapture capture;
    test::ScopedEnv multisampling{"ORBISCAPE_MULTISAMPLE", "1"};
};

TEST_F(MultisampledFrame, LooksLikeTheDoubledFrameHalved) {
    constexpr int kWidth = 1600, kHeight = 900;
    ASSERT_LT(doubledBandRows(2 * kWidth, 2 * kHeight), 2 * kHeight) << "a size drawn in doubled bands";
    ASSERT_TRUE(std::filesystem::exists(std::string(ORBISCAPE_IMAGES_DIR) + "/bathy_mask.4096x2048.jpg"))
        << "run scripts/fetch-data.sh first";
    Generator engine;
    RenderParams p;
    fill(p);
    p.atmosphere = true;
    p.antialias = true;
    cv::Mat multisampled(kHeight, kWidth, CV_8UC4);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(multisampled)));
    cv::Mat halved(kHeight, kWidth, CV_8UC4);
    {
        test::ScopedEnv doubledOnly("ORBISCAPE_MULTISAMPLE", "0");
        ASSERT_TRUE(engine.RenderImage(p, test::viewOf(halved)));
    }

    cv::Mat diff;
    cv::absdiff(multisampled, halved, diff);
    const cv::Scalar mean = cv::mean(diff);
    const double meanOfChannels = (mean[0] + mean[1] + mean[2] + mean[3]) / 4;
    // Texels are sampled once per pixel rather than four times: fine
    // detail differs a little, the picture not at all. The larger
    // differences sit on the thin bright rim of the atmosphere.
    EXPECT_LT(meanOfChannels, 1.5) << "mean difference";
    cv::Mat largest;
    cv::reduce(diff.reshape(1, static_cast<int>(diff.total())), largest, 1, cv::REDUCE_MAX);
    EXPECT_LT(cv::countNonZero(largest > 48), static_cast<int>(diff.total() / 300)) << "pixels more than 48 levels off";
    EXPECT_GT(cv::countNonZero(largest), 0) << "both frames were drawn the same way";
    // A globe in black space, not two empty frames that trivially agree.
    cv::Mat grey;
    cv::cvtColor(multisampled, grey, cv::COLOR_BGRA2GRAY);
    EXPECT_GT(cv::countNonZero(grey), static_cast<int>(multisampled.total() / 4));
    EXPECT_EQ(grey.at<uchar>(1, 1), 0);
}

// Without the atmosphere the globe meets transparent space in a hard edge:
// antialiased, the pixels along it are partly covered.
TEST_F(MultisampledFrame, SmoothsTheGlobesEdge) {
    Generator engine;
    RenderParams p;
    fill(p);
    p.atmosphere = false;
    auto partlyCovered = [](const cv::Mat& image) {
        cv::Mat alpha;
        cv::extractChannel(image, alpha, 3);
        return cv::countNonZero((alpha > 0) & (alpha < 255));
    };
    p.antialias = false;
    cv::Mat sharp(900, 1600, CV_8UC4);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(sharp)));
    EXPECT_EQ(partlyCovered(sharp), 0);
    p.antialias = true;
    cv::Mat smooth(900, 1600, CV_8UC4);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(smooth)));
    // The limb is about 2300 pixels around; most of them are partly covered.
    EXPECT_GT(partlyCovered(smooth), 1000);
    // Along the middle rows the first lit pixel of the left limb lies
    // between space and the globe (where the limb passes a pixel's sample
    // positions it can be whole).
    int partialFirsts = 0;
    for (int row = 350; row < 550; ++row) {
        int x = 0;
        while (x < 800 && smooth.at<cv::Vec4b>(row, x)[3] == 0) ++x;
        ASSERT_LT(x, 800) << "no globe on row " << row;
        partialFirsts += smooth.at<cv::Vec4b>(row, x)[3] < 255;
    }
    EXPECT_GT(partialFirsts, 100);
}

// Tiles of a spanning canvas, each multisampled in its own bands, make up the
// whole multisampled picture: a band in the wrong rows would show.
TEST_F(MultisampledFrame, SpanningTilesMakeUpTheWholePicture) {
    Generator engine;
    RenderParams p;
    fill(p);
    p.atmosphere = true;
    p.antialias = true;
    cv::Mat whole(900, 2000, CV_8UC4);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(whole)));
    cv::Mat tiled(900, 2000, CV_8UC4, cv::Scalar::all(7));
    p.canvasWidth = 2000;
    p.canvasHeight = 900;
    for (int tx = 0; tx < 2; ++tx) {
        p.canvasOffsetX = tx * 1000;
        cv::Mat tile = tiled(cv::Rect(tx * 1000, 0, 1000, 900)).clone();
        ASSERT_TRUE(engine.RenderImage(p, test::viewOf(tile)));
        tile.copyTo(tiled(cv::Rect(tx * 1000, 0, 1000, 900)));
    }
    // Each tile has its own viewport origin, where the rasteriser may snap
    // an edge of the mesh differently: a few pixels in a million differ.
    cv::Mat diff;
    cv::absdiff(whole, tiled, diff);
    cv::Mat largest;
    cv::reduce(diff.reshape(1, static_cast<int>(diff.total())), largest, 1, cv::REDUCE_MAX);
    EXPECT_LE(cv::countNonZero(largest > 2), 10);
    cv::Mat grey;
    cv::cvtColor(whole, grey, cv::COLOR_BGRA2GRAY);
    EXPECT_GT(cv::countNonZero(grey), static_cast<int>(whole.total() / 6)) << "the picture is not empty";
}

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

namespace orbiscape {
namespace {

TEST(MultisampledBands, HoldAsManySamplesAsADoubledBandHasPixels) {
    struct Case {
        int width, height, rows;
    } cases[] = {
        {1920, 1080, 273},                   // four bands
        {1600, 900, 327},  {460, 260, 260},  // one band
        {1 << 22, 8, 1},                     // wider than the limit: one row at least
        {0, 10, 10},
    };
    for (const Case& c : cases) {
        const int rows = multisampledBandRows(c.width, c.height);
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
        if (rows > 1) {
            EXPECT_LE(static_cast<long>(rows) * c.width * kAntialiasSamples, kBandPixels);
        }
    }
}

}  // namespace
}  // namespace orbiscape
