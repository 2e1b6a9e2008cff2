// The images folder as `make data` writes it from the real packages: the star
// table holds the Hipparcos sky, the mask lies on the day image's water.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/image_header.h"
#include "renderer/star_catalog.h"
#include "renderer/texture_loader.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
const fs::path kImages = ORBISCAPE_IMAGES_DIR;

class ShippedData : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kImages / ".fetch-data.stamp")) GTEST_SKIP() << "no images yet (make data writes them)";
    }
};

TEST_F(ShippedData, StarTableHoldsTheBrightStarsWhereTheyAre) {
    test::LogCapture log;
    const std::vector<StarVertex> stars = loadStarCatalog(kImages, test::captureLog);
    ASSERT_EQ(stars.size(), kStarCount) << testing::PrintToString(log.lines());
    std::vector<StarVertex> byBrightness = stars;
    std::sort(byBrightness.begin(), byBrightness.end(),
              [](const StarVertex& a, const StarVertex& b) { return a.magnitude < b.magnitude; });
    // Sirius, then Canopus.
    const struct {
        float mag, x, y, z;
    } bright[] = {{-1.44f, 0.9392f, -0.2876f, -0.1875f}, {-0.62f, 0.6027f, -0.7954f, -0.0632f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(byBrightness[i].magnitude, bright[i].mag, 0.005f);
        EXPECT_NEAR(byBrightness[i].x / kStarSphereRadius, bright[i].x, 0.002f);
        EXPECT_NEAR(byBrightness[i].y / kStarSphereRadius, bright[i].y, 0.002f);
        EXPECT_NEAR(byBrightness[i].z / kStarSphereRadius, bright[i].z, 0.002f);
    }
    const auto naked =
        std::count_if(stars.begin(), stars.end(), [](const StarVertex& s) { return s.magnitude < 6.5f; });
    EXPECT_GT(naked, 8000);
    EXPECT_LT(naked, 9500);
    for (const StarVertex& s : stars) {
        const float r = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        ASSERT_NEAR(r, kStarSphereRadius, 1.0f);
    }
}

TEST_F(ShippedData, EveryImageIsWholeAndWithinTheTextureLimits) {
    int images = 0;
    for (const auto& entry : fs::directory_iterator(kImages)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".jpg" && ext != ".bmp") continue;
        ++images;
        SCOPED_TRACE(entry.path().filename().string());
        const ImageHeader header = readImageHeader(entry.path().string());
        EXPECT_TRUE(header.complete);
        EXPECT_FALSE(decodeTextureImage(entry.path().string(), 8192).empty());
    }
    EXPECT_EQ(images, 30);
}

TEST_F(ShippedData, MaskLiesOnTheDayImagesWater) {
    const cv::Mat mask = cv::imread((kImages / "bathy_mask.4096x2048.jpg").string());
    const cv::Mat day = cv::imread((kImages / "world.topo.bathy.200401.3x8192x4096.jpg").string());
    ASSERT_EQ(mask.size(), cv::Size(4096, 2048));
    ASSERT_EQ(day.size(), mask.size());
    std::vector<cv::Mat> ch;
    cv::split(day, ch);
    cv::Mat blue;  // clearly bluer than red: open water in the day image
    cv::subtract(ch[0], ch[2], blue, cv::noArray(), CV_16S);
    cv::Mat isBlue = blue > 8;
    cv::Mat water;
    cv::extractChannel(mask, water, 2);
    water = water > 127;
    const double waterShare = cv::countNonZero(water) / double(water.total());
    EXPECT_GT(waterShare, 0.6);
    EXPECT_LT(waterShare, 0.8);
    const double blueOnWater = cv::countNonZero(isBlue & water) / double(cv::countNonZero(water));
    const double blueOnLand = cv::countNonZero(isBlue & ~water) / double(cv::countNonZero(~water));
    EXPECT_GT(blueOnWater, 0.9);
    EXPECT_LT(blueOnLand, 0.15);
}

}  // namespace
}  // namespace orbiscape
