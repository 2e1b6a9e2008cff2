// ImageCatalog path rules, folders, the UTC month, and the settings-to-record
// mapping built on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "settings/image_catalog.h"
#include "settings/render_mapping.h"
#include "support/temp_env.h"
#include "support/utc_time.h"

namespace orbiscape {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::writeFile;
using test::XdgSandbox;

// Sets only the two folders. The image name lists come from the default-constructed catalog, as
// the size checks that follow rely on.
ImageCatalog catalogIn(const std::string& images, const std::string& data) {
    ImageCatalog c;
    c.ImagesFolder = images;
    c.DataFolder = data;
    return c;
}

// DayImagePath treats -1 as the topographic image of the given zero-based month, so month 5 gives
// 200406, and -2 as the bathymetric image of that month. Selections 0..11 are topographic and
// 12..23 bathymetric, each a fixed month whatever the month argument: 13 gives bathy 200402. Any
// other selection, such as 24, 30, -3, -5 or -7, gives topographic 200401.
TEST(ImageCatalog, DaySelectionsResolveByMonth) {
    const ImageCatalog c = catalogIn("/img", "/data");
    ASSERT_EQ(c.DayImages.size(), 24u);
    // DayImages holds 24 names, matching the 12 topographic and 12 bathymetric names behind
    // selections 0..23.
    ASSERT_EQ(c.TopoImages.size(), 12u);
    ASSERT_EQ(c.BathyImages.size(), 12u);
    struct Case {
        int selection, month;
        const char* name;
    } cases[] = {
        {-1, 5, "world.topo.200406.3x8192x4096.jpg"},       {-2, 5, "world.topo.bathy.200406.3x8192x4096.jpg"},
        {-1, 0, "world.topo.200401.3x8192x4096.jpg"},       {-2, 11, "world.topo.bathy.200412.3x8192x4096.jpg"},
        {13, 0, "world.topo.bathy.200402.3x8192x4096.jpg"}, {13, 9, "world.topo.bathy.200402.3x8192x4096.jpg"},
        {11, 3, "world.topo.200412.3x8192x4096.jpg"},       {12, 3, "world.topo.bathy.200401.3x8192x4096.jpg"},
        {23, 3, "world.topo.bathy.200412.3x8192x4096.jpg"}, {0, 7, "world.topo.200401.3x8192x4096.jpg"},
        {24, 7, "world.topo.200401.3x8192x4096.jpg"},       {-5, 7, "world.topo.200401.3x8192x4096.jpg"},
        {-3, 7, "world.topo.200401.3x8192x4096.jpg"},       {30, 2, "world.topo.200401.3x8192x4096.jpg"},
        {-7, 2, "world.topo.200401.3x8192x4096.jpg"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.DayImagePath(k.selection, k.month), std::string("/img/") + k.name)
            << "selection " << k.selection << " month " << k.month;
}

TEST(ImageCatalog, NightCloudAndFixedPaths) {
    const ImageCatalog c = catalogIn("/img", "/data");
    EXPECT_EQ(c.NightImagePath(0), "/img/land_lights_8192.jpg");
    EXPECT_EQ(c.NightImagePath(1), "/img/land_ocean_ice_lights_8192.jpg");
    EXPECT_EQ(c.NightImagePath(2), "/img/nightearth_8192.jpg");
    // Indexes outside 0..2, including -1, give the text "0" instead of a path, the same text
    // CloudImagePath(false) returns.
    for (int index : {-1, 3, 5, -2}) EXPECT_EQ(c.NightImagePath(index), "0") << index;
    EXPECT_EQ(c.CloudImagePath(true), "/data/clouds.jpg");
    EXPECT_EQ(c.CloudImagePath(false), "0");
    EXPECT_EQ(c.MaskPath(), "/img/bathy_mask.4096x2048.jpg");
    EXPECT_EQ(c.BlackImagePath(), "/img/black.bmp");
    EXPECT_EQ(c.CurrentWallpaperPath(), "/data/current.bmp");
}

// One rule for every picture: the downloaded clouds, else the shipped sample.
TEST(ImageCatalog, CloudsAreTheDownloadElseTheSample) {
    // CloudImagePath(true) takes the downloaded file in the data folder when it is a regular file.
    // Otherwise it takes the sample in the images folder when that exists. With neither, it still
    // returns the download's path.
    TempDir dir;
    const std::filesystem::path images = dir.path() / "images", data = dir.path() / "data";
    std::filesystem::create_directories(images);
    std::filesystem::create_directories(data);
    const ImageCatalog c = catalogIn(images.string(), data.string());
    const std::string downloaded = (data / "clouds.jpg").string(), sample = (images / "clouds.jpg").string();

    EXPECT_EQ(c.CloudImagePath(true), downloaded) << "neither exists: the download's path";
    writeFile(sample, "sample");
    EXPECT_EQ(c.CloudImagePath(true), sample);
    EXPECT_EQ(c.CloudImagePath(false), "0");
    // A directory at the download's path does not count as the download, so the sample is chosen.
    std::filesystem::create_directories(downloaded);  // not a file
    EXPECT_EQ(c.CloudImagePath(true), sample);
    std::filesystem::remove(downloaded);
    writeFile(downloaded, "downloaded");
    EXPECT_EQ(c.CloudImagePath(true), downloaded);
}

// FillIn takes ImagesFolder from the Images setting and DataFolder from XDG_DATA_HOME plus
// "Orbiscape". With false as the second argument, the folder is not created.
TEST(ImageCatalog, FillInTakesTheDataFolderAndTheImagesSetting) {
    XdgSandbox sandbox;
    AppSettings stored = AppSettings::defaults();
    stored.Images = (sandbox.root() / "install" / "images").string();
    // Saving to the current user's file means each AppSettings() passed to FillIn below reads this
    // Images value.
    ASSERT_TRUE(stored.Save());

    ImageCatalog fresh;
    // A new catalog starts with both folders empty until FillIn sets them.
    EXPECT_TRUE(fresh.DataFolder.empty());
    EXPECT_TRUE(fresh.ImagesFolder.empty());

    const auto data = sandbox.dataHome() / "Orbiscape";
    ImageCatalog screensaver;
    screensaver.FillIn(AppSettings(), false);
    EXPECT_EQ(screensaver.DataFolder, data.string());
    EXPECT_FALSE(std::filesystem::exists(data)) << "the screensaver does not create the data folder";

    ImageCatalog service;
    service.FillIn(AppSettings());
    EXPECT_EQ(service.DataFolder, data.string());
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_EQ(service.ImagesFolder, stored.Images);
    // A second call with the folder already present still succeeds and leaves the folder in place.
    service.FillIn(AppSettings());  // an existing folder is fine
    EXPECT_TRUE(std::filesystem::is_directory(data));

    // Without XDG_DATA_HOME the folder is below the home folder, parents made.
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    ImageCatalog home;
    home.FillIn(AppSettings());
    // The expected path puts the home folder at the sandbox root.
    EXPECT_EQ(home.DataFolder, (sandbox.root() / ".local" / "share" / "Orbiscape").string());
    EXPECT_TRUE(std::filesystem::is_directory(home.DataFolder));
}

// Around New Year the month follows UTC, not the local clock.
TEST(ImageCatalog, MonthIsTakenInUtc) {
    // Months are zero-based, as in std::tm. localMonth confirms the zone took effect; utcMonth is
    // what UtcMonth must return.
    struct Case {
        const char* tz;
        std::time_t when;
        int localMonth, utcMonth;
        const char* dayImage;
    } cases[] = {
        // 2024-01-01 04:30 UTC is 23:30 on 31 December five hours west.
        {"EST5", 1704083400, 11, 0, "world.topo.200401.3x8192x4096.jpg"},
        // 2023-12-31 20:00 UTC is 05:00 on 1 January nine hours east.
        {"JST-9", 1704052800, 0, 11, "world.topo.200412.3x8192x4096.jpg"},
    };
    const ImageCatalog c = catalogIn("/img", "/data");
    for (const auto& k : cases) {
        ScopedEnv tz("TZ", k.tz);
        // tzset makes localtime_r pick up the TZ that ScopedEnv just set.
        tzset();
        std::tm local{};
        localtime_r(&k.when, &local);
        // If the zone had no effect, the local and UTC months would agree and the check below
        // would prove nothing.
        ASSERT_EQ(local.tm_mon, k.localMonth) << k.tz << ": the time zone did not take effect";
        EXPECT_EQ(UtcMonth(k.when), k.utcMonth) << k.tz;
        EXPECT_EQ(c.DayImagePath(-1, UtcMonth(k.when)), std::string("/img/") + k.dayImage);
    }
    // ScopedEnv has restored TZ by now, and tzset reloads it for the tests that run later.
    tzset();
}

// Real monthly pictures dropped into the images folder under the catalog's
// names: the picture read for an instant is the one of that instant's month.
TEST(ImageCatalog, MonthlyPicturesInTheFolderAreTheMonthOfTheInstant) {
    TempDir dir;
    const ImageCatalog c = catalogIn(dir.path().string(), "/data");
    // Each month its own colour: blue counts the month, red tells the set.
    auto colourOf = [](int month, bool bathy) { return cv::Scalar(month * 20, 90, bathy ? 200 : 40); };
    for (int month = 0; month < 12; ++month) {
        for (const bool bathy : {false, true}) {
            const std::string& name = (bathy ? c.BathyImages : c.TopoImages)[static_cast<std::size_t>(month)];
            // Real JPEG files under the catalog's own names, small at 8 by 16 pixels.
            ASSERT_TRUE(cv::imwrite((dir.path() / name).string(), cv::Mat(8, 16, CV_8UC3, colourOf(month, bathy))));
        }
    }
    // Months here run 1..12 for utcStamp, while the catalog index is month - 1.
    for (int month = 1; month <= 12; ++month) {
        for (const bool bathy : {false, true}) {
            // The first and the last hour of the month, in UTC.
            const int nextYear = month == 12 ? 2027 : 2026, next = month == 12 ? 1 : month + 1;
            for (const std::time_t when :
                 {test::utcStamp(2026, month, 1, 0, 0, 0), test::utcStamp(nextYear, next, 1, 0, 0, 0) - 1}) {
                SCOPED_TRACE(testing::Message()
                             << "month " << month << (bathy ? " bathymetric" : " topographic") << " at " << when);
                const cv::Mat picture = cv::imread(c.DayImagePath(bathy ? -2 : -1, UtcMonth(when)));
                ASSERT_FALSE(picture.empty());
                const cv::Vec3b pixel = picture.at<cv::Vec3b>(4, 8);
                const cv::Scalar expected = colourOf(month - 1, bathy);
                // JPEG is lossy, so the centre pixel's channels are only checked to within 4.
                EXPECT_NEAR(pixel[0], expected[0], 4);
                EXPECT_NEAR(pixel[2], expected[2], 4);
            }
        }
    }
}

// The time is 2024-07-14 09:41 UTC: tm_year counts from 1900 and tm_mon from 0, so bathymetric
// selection -2 gives the 200407 image.
TEST(RenderMapping, SettingsFillTheRecordAsTheComposerDoes) {
    const ImageCatalog c = catalogIn("/img", "/data");
    std::tm utc{};
    utc.tm_year = 124;
    utc.tm_mon = 6;
    utc.tm_mday = 14;
    utc.tm_hour = 9;
    utc.tm_min = 41;

    AppSettings s = AppSettings::defaults();
    s.CenterOn = -105;
    s.Crop = 0;
    s.CloudFactor = 37;
    s.Spherical = 0;
    s.NightShadow = 64;
    s.SphericalLatitude = -45;
    s.Clouds = 0;
    s.DaytimeImage = -2;
    s.NighttimeImage = 2;
    s.SphereSize = 125;
    s.SphereOffsetX = -250;
    s.SphereOffsetY = 500;
    s.SunBrightness = 250;
    s.AngleOfView = -4500;

    RenderParams p;
    p.canvasWidth = 3200;
    p.canvasOffsetX = 1920;
    p.spinAngle = 12.5;
    FillRenderParams(p, s, c, utc);
    EXPECT_EQ(p.date.tm_mon, 6);
    EXPECT_EQ(p.date.tm_hour, 9);
    EXPECT_EQ(p.date.tm_min, 41);
    EXPECT_EQ(p.center, Center::at(-105.0));
    // Crop 0 turns bars on; Crop 1 further down turns them off.
    EXPECT_TRUE(p.bars);
    EXPECT_EQ(p.cloudfactor, 37);
    EXPECT_EQ(p.projection, Projection::Flat);
    EXPECT_TRUE(p.antialias);
    EXPECT_EQ(p.nightDarken, 64);
    EXPECT_DOUBLE_EQ(p.centerLatitude, -45.0);
    EXPECT_TRUE(p.atmosphere);
    // Clouds 0 gives the text "0" rather than a path.
    EXPECT_EQ(p.clouds, "0");
    EXPECT_EQ(p.day, "/img/world.topo.bathy.200407.3x8192x4096.jpg");
    EXPECT_EQ(p.night, "/img/nightearth_8192.jpg");
    EXPECT_EQ(p.mask, "/img/bathy_mask.4096x2048.jpg");
    // SphereSize 125 divided by 100 gives 1.25, and each offset is divided by 1000 (-250 gives
    // -0.25).
    EXPECT_DOUBLE_EQ(p.sphereScale, 1.25);
    EXPECT_DOUBLE_EQ(p.sphereOffsetX, -0.25);
    EXPECT_DOUBLE_EQ(p.sphereOffsetY, 0.5);
    // SunBrightness is divided by 10 (250 gives 25) and AngleOfView by 100 (-4500 gives -45).
    EXPECT_DOUBLE_EQ(p.sunBrightness, 25.0);
    EXPECT_DOUBLE_EQ(p.angleOfView, -45.0);
    // The canvas and the other fields stay as the caller set them.
    EXPECT_EQ(p.canvasWidth, 3200);
    EXPECT_EQ(p.canvasOffsetX, 1920);
    EXPECT_DOUBLE_EQ(p.spinAngle, 12.5);

    s.Crop = 1;
    s.Clouds = 1;
    s.NighttimeImage = -1;
    s.SphereSize = -1;  // read as unsigned
    FillRenderParams(p, s, c, utc);
    EXPECT_FALSE(p.bars);
    EXPECT_EQ(p.clouds, "/data/clouds.jpg");
    EXPECT_EQ(p.night, "0");
    // -1 read as unsigned is 4294967295, which divided by 100 gives the scale.
    EXPECT_DOUBLE_EQ(p.sphereScale, 4294967295.0 / 100.0);
}

}  // namespace
}  // namespace orbiscape
