// The images folder as `make data` writes it from the real packages: the star
// table holds the Hipparcos sky, the mask lies on the day image's water, the
// day images follow the seasons and the night images keep the sea dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/image/image_header.h"
#include "renderer/star_catalog.h"
#include "renderer/texture_loader.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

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
    const std::vector<StarVertex> stars = loadStarCatalog(kImages);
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

std::string monthFile(const char* stem, int month) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.2004%02d.3x8192x4096.jpg", stem, month);
    return name;
}

// A box of latitudes and longitudes (degrees) on an equirectangular picture.
struct Box {
    double south, north, west, east;
    cv::Rect on(const cv::Size& size) const {
        const int x0 = static_cast<int>((west + 180.0) / 360.0 * size.width);
        const int x1 = static_cast<int>((east + 180.0) / 360.0 * size.width);
        const int y0 = static_cast<int>((90.0 - north) / 180.0 * size.height);
        const int y1 = static_cast<int>((90.0 - south) / 180.0 * size.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

class ShippedImages : public ShippedData {
protected:
    void SetUp() override {
        ShippedData::SetUp();
        if (IsSkipped()) return;
        cv::extractChannel(cv::imread((kImages / "bathy_mask.4096x2048.jpg").string()), water_, 2);
        ASSERT_FALSE(water_.empty());
        water_ = water_ > 127;
    }
    // Land (or water) of the box only; the mask is laid on the picture's grid.
    cv::Mat pick(const cv::Mat& image, const Box& box, bool water) const {
        cv::Mat onGrid;
        cv::resize(water_, onGrid, image.size(), 0, 0, cv::INTER_NEAREST);
        const cv::Mat w = onGrid(box.on(image.size()));
        return water ? w : cv::Mat(w == 0);
    }
    double brightness(const cv::Mat& image, const Box& box, bool water) const {
        const cv::Scalar m = cv::mean(image(box.on(image.size())), pick(image, box, water));
        return (m[0] + m[1] + m[2]) / 3.0;
    }
    // The share of snow-white ground in the box.
    double snowWhite(const cv::Mat& image, const Box& box) const {
        std::vector<cv::Mat> ch;
        cv::split(image(box.on(image.size())), ch);
        const cv::Mat white = cv::min(cv::min(ch[0], ch[1]), ch[2]) > 170;
        const cv::Mat land = pick(image, box, false);
        return cv::countNonZero(white & land) / static_cast<double>(cv::countNonZero(land));
    }
    cv::Mat water_;
};

TEST_F(ShippedImages, DayImagesFollowTheSeasonsOfEachHemisphere) {
    const Box farNorth{55, 90, -180, 180}, sahara{18, 30, -10, 30}, pacific{-10, 10, -170, -120},
        southAtlantic{-40, -20, -30, 0}, southernAndes{-50, -30, -72, -68}, newZealandAlps{-46, -42, 168, 172};
    for (const char* stem : {"world.topo.bathy", "world.topo"}) {
        SCOPED_TRACE(stem);
        std::vector<cv::Mat> months;
        for (int month = 1; month <= 12; ++month) {
            months.push_back(cv::imread((kImages / monthFile(stem, month)).string()));
            ASSERT_EQ(months.back().size(), cv::Size(4096, 2048)) << month;
        }
        const cv::Mat& january = months[0];
        const cv::Mat& july = months[6];
        // Snow over the northern land in winter, none in summer.
        EXPECT_GT(brightness(january, farNorth, false), brightness(july, farNorth, false) + 25.0);
        // Southern winter snow on the Andes and the Southern Alps.
        EXPECT_GT(snowWhite(july, southernAndes), snowWhite(january, southernAndes) + 0.05);
        EXPECT_GT(snowWhite(july, newZealandAlps), snowWhite(january, newZealandAlps) + 0.03);
        // The desert and the open sea have no seasons.
        for (int month = 1; month < 12; ++month) {
            SCOPED_TRACE(month + 1);
            EXPECT_NEAR(brightness(months[month], sahara, false), brightness(january, sahara, false), 4.0);
            EXPECT_NEAR(brightness(months[month], pacific, true), brightness(january, pacific, true), 1.0);
            EXPECT_NEAR(brightness(months[month], southAtlantic, true), brightness(january, southAtlantic, true), 1.0);
        }
        // Twelve different pictures.
        for (int a = 1; a <= 12; ++a) {
            for (int b = a + 1; b <= 12; ++b) {
                EXPECT_NE(test::readFile(kImages / monthFile(stem, a)), test::readFile(kImages / monthFile(stem, b)))
                    << a << " and " << b;
            }
        }
    }
}

// The open Arctic Ocean at night is no brighter than half of 20 levels once
// the night side is darkened to its default half, in every night image;
// the cities stay bright.
TEST_F(ShippedImages, NightImagesKeepTheArcticSeaDarkAndTheCitiesLit) {
    const Box arctic{75, 90, -180, 180}, lowCountries{48, 53, -1, 8}, eastCoast{39, 42, -77, -72};
    for (const char* name : {"land_lights_8192.jpg", "land_ocean_ice_lights_8192.jpg", "nightearth_8192.jpg"}) {
        SCOPED_TRACE(name);
        const cv::Mat night = cv::imread((kImages / name).string());
        ASSERT_FALSE(night.empty());
        const double sea = brightness(night, arctic, true);
        EXPECT_LT(sea, 20.0);
        for (const Box& cities : {lowCountries, eastCoast}) {
            EXPECT_GT(brightness(night, cities, false), std::max(35.0, 2.0 * sea));
        }
    }
}

// Drawn at the December solstice at midnight on the Greenwich meridian, as a
// flat map, with each night image: the open Arctic Ocean in the polar night
// is dark, the cities of the evening and of midnight are lit.
TEST_F(ShippedImages, ArcticSeaIsDarkAtNightWithEveryNightImage) {
    test::XdgSandbox sandbox;
    const Box arctic{75, 90, -180, 180}, lowCountries{48, 53, -1, 8}, eastCoast{39, 42, -77, -72};
    for (const char* name : {"land_lights_8192.jpg", "land_ocean_ice_lights_8192.jpg", "nightearth_8192.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path out = sandbox.root() / "night.png";
        const test::RunResult r = test::runProgram(
            {test::binPath("orbiscape-render"), "render", "--output", out.string(), "--size", "720x360", "--time",
             "2026-12-21T00:00:00Z", "--images", kImages.string(), "--set", "spherical=0", "--set", "center=0", "--set",
             "cloudfactor=0", "--set", "night=" + (kImages / name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const cv::Mat map = cv::imread(out.string());
        ASSERT_EQ(map.size(), cv::Size(720, 360));
        EXPECT_LT(brightness(map, arctic, true), 10.0);
        EXPECT_GT(brightness(map, lowCountries, false), 25.0);
        EXPECT_GT(brightness(map, eastCoast, false), 40.0);
    }
}

}  // namespace
}  // namespace orbiscape
