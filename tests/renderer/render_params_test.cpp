// RenderParams: defaults, derived fields, the dump texts and the centre longitude.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "renderer/render_params.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::LogCapture;

std::tm at(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 20;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(RenderParams, ResetRestoresDefaultsButKeepsSizeAndDerivedFields) {
    RenderParams p;
    p.center = 12;
    p.bars = 1;
    p.cloudfactor = 3;
    p.spherical = 1;
    p.antialias = 1;
    p.mipmaps = 1;
    p.nightDarken = 7;
    p.centerLatitude = -5;
    p.atmosphere = 0;
    p.clouds = p.day = p.night = p.mask = "/some/file.jpg";
    p.canvasWidth = p.canvasHeight = p.canvasOffsetX = p.canvasOffsetY = 9;
    p.sphereScale = p.sphereOffsetX = p.sphereOffsetY = 2;
    p.stars = 0;
    p.largeStars = 1;
    p.magMin = p.magMax = 1;
    p.spinAngle = p.sunBrightness = p.angleOfView = 4;
    p.date.tm_year = 50;
    p.width = 640;
    p.height = 480;
    p.cloudsTime = 77;
    p.simpleShadows = true;

    const std::time_t before = std::time(nullptr);
    p.reset();
    const std::time_t after = std::time(nullptr);

    const RenderParams fresh;
    EXPECT_EQ(p.center, 1001.0);
    EXPECT_EQ(p.bars, 0);
    EXPECT_EQ(p.cloudfactor, 90);
    EXPECT_EQ(p.spherical, 0);
    EXPECT_EQ(p.antialias, 0);
    EXPECT_EQ(p.mipmaps, 0);
    EXPECT_EQ(p.nightDarken, 50);
    EXPECT_EQ(p.centerLatitude, 30.0);
    EXPECT_EQ(p.atmosphere, 1);
    EXPECT_TRUE(p.clouds.empty() && p.day.empty() && p.night.empty() && p.mask.empty());
    EXPECT_EQ(p.canvasWidth + p.canvasHeight + p.canvasOffsetX + p.canvasOffsetY, 0);
    EXPECT_EQ(p.sphereScale, 1.0);
    EXPECT_EQ(p.sphereOffsetX, 0.0);
    EXPECT_EQ(p.sphereOffsetY, 0.0);
    EXPECT_EQ(p.stars, 1);
    EXPECT_EQ(p.largeStars, 0);
    EXPECT_EQ(p.magMin, 100);
    EXPECT_EQ(p.magMax, 100);
    EXPECT_EQ(p.spinAngle, 0.0);
    EXPECT_EQ(p.sunBrightness, 10.0);
    EXPECT_EQ(p.angleOfView, 0.0);
    // Untouched by reset.
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.cloudsTime, 77);
    EXPECT_TRUE(p.simpleShadows);
    // A new record starts with those at zero.
    EXPECT_EQ(fresh.width, 0);
    EXPECT_EQ(fresh.cloudsTime, 0);
    EXPECT_FALSE(fresh.simpleShadows);

    // The date is now, in UTC.
    std::tm d = p.date;
    const std::time_t t = timegm(&d);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST(RenderParams, NormalizeCanvasFollowsTheImageWhenTheProductIsZero) {
    struct Case {
        int cw, ch, expectW, expectH;
    } cases[] = {
        {0, 0, 800, 600},         // whole picture
        {0, 1080, 800, 600},      // one field zero counts as none
        {3840, 0, 800, 600},      // likewise
        {3840, 1080, 3840, 1080}  // a real canvas stays
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.canvasWidth = c.cw;
        p.canvasHeight = c.ch;
        p.width = 800;
        p.height = 600;
        p.normalize();
        EXPECT_EQ(p.canvasWidth, c.expectW) << c.cw << "x" << c.ch;
        EXPECT_EQ(p.canvasHeight, c.expectH) << c.cw << "x" << c.ch;
    }
}

TEST(RenderParams, NormalizeCloudsAndNight) {
    test::TempDir dir;
    const std::string cloudFile = (dir.path() / "clouds.jpg").string();
    test::writeFile(cloudFile, "x");
    // A known modification time, so the stored value can be checked exactly.
    struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, cloudFile.c_str(), times, 0), 0);

    struct Case {
        std::string clouds;
        std::string night;
        int expectFactor;
        std::int64_t expectTime;
        bool expectSimple;
    } cases[] = {
        {"0", "0", 0, 0, true},
        {"", "", 0, 0, true},
        {"/a.j", "/night.jpg", 0, 0, false},                             // 4 characters: no cloud image
        {dir.path().string() + "/missing.jpg", "/n.jpg", 90, 0, false},  // missing: factor kept
        {cloudFile, "/n.j", 90, 1700000000123456789LL, true},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.clouds = c.clouds;
        p.night = c.night;
        p.cloudsTime = 5;  // always recomputed
        p.normalize();
        EXPECT_EQ(p.cloudfactor, c.expectFactor) << c.clouds;
        EXPECT_EQ(p.cloudsTime, c.expectTime) << c.clouds;
        EXPECT_EQ(p.simpleShadows, c.expectSimple) << c.night;
    }
}

TEST(RenderParams, NormalizeAntialiasOnlyOnTheGlobe) {
    struct Case {
        int spherical, antialias, largeStars, expectAntialias, expectLarge;
    } cases[] = {
        {0, 1, 0, 0, 0},
        {0, 1, 1, 0, 1},  // the caller's value stays
        {1, 1, 0, 1, 1},
        {1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.spherical = c.spherical;
        p.antialias = c.antialias;
        p.largeStars = c.largeStars;
        p.normalize();
        EXPECT_EQ(p.antialias, c.expectAntialias) << c.spherical << c.antialias << c.largeStars;
        EXPECT_EQ(p.largeStars, c.expectLarge) << c.spherical << c.antialias << c.largeStars;
    }
}

TEST(RenderParams, DumpWritesThreeLines) {
    LogCapture capture;
    RenderParams p;
    p.center = -95;
    p.bars = 1;
    p.cloudfactor = 40;
    p.spherical = 1;
    p.antialias = 1;
    p.nightDarken = 70;
    p.centerLatitude = 12.5;
    p.atmosphere = 0;
    p.clouds = "0";
    p.day = "/img/day.jpg";
    p.night = "/img/night.jpg";
    p.sphereScale = 0.75;
    p.sphereOffsetX = -0.1;
    p.sphereOffsetY = 0.25;
    p.date = at(7, 5, 59);
    p.date.tm_mon = 0;
    p.date.tm_mday = 3;
    p.dump(test::captureLog);
    std::vector<std::string> expected = {
        "center: -95.000000 bars: 1 cloudfactor: 40 spherical: 1 antialias: 1 nightDarken: 70",
        "spherical-center-latitude: 12.500000 atmosphere: 0 clouds: 0 day: /img/day.jpg night: /img/night.jpg",
        "sphereScale: 0.750000 sphereOffsetX: -0.100000 sphereOffsetY: 0.250000 date: 2024-01-03 07:05",
    };
    EXPECT_EQ(capture.lines(), expected);
}

TEST(RenderParams, CenterLongitudeFollowsTheSun) {
    struct Case {
        double center;
        int h, m, s;
        double expected;
    } cases[] = {
        {180, 0, 0, 0, 180},    {-180, 0, 0, 0, -180},
        {37.5, 9, 0, 0, 37.5},  {1001, 0, 0, 0, 180},
        {1002, 0, 0, 0, 0},     {1001, 12, 0, 0, 0},
        {1002, 12, 0, 0, -180},  // 180 is reduced by 360
        {1003, 12, 0, 0, 90},   {1004, 12, 0, 0, -90},
        {1004, 18, 0, 0, 180},  // -180 is raised by 360
        {1003, 6, 0, 0, -180},  // 90 + 90 = 180, reduced
        {1001, 6, 30, 0, 82.5}, {1001, 23, 59, 59, -180 + 180.0 / 43200.0},
        {1005, 3, 0, 0, 0},     {1006, 3, 0, 0, 14},
        {1007, 3, 0, 0, -95},   {1008, 3, 0, 0, 100},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.center = c.center;
        p.date = at(c.h, c.m, c.s);
        EXPECT_NEAR(centerLongitude(p), c.expected, 1e-9) << c.center << " at " << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST(RenderParams, CenterLongitudeFallsBackToTheTimeZoneMeridian) {
    struct Case {
        const char* tz;
        double expected;
    } cases[] = {
        {"UTC0", 0},       {"XXX+12:30", -180},  // UTC-12:30: h = -12
        {"XXX-14", 180},                         // UTC+14: clamped to 12
        {"IST-5:30", 75},                        // UTC+5:30: h = 5
        {"EST5EDT", -75},                        // standard time, daylight saving not applied
        {"XXX+3:59", -45},                       // truncated toward zero
    };
    for (const auto& c : cases) {
        test::ScopedEnv tz("TZ", std::string(c.tz));
        for (double code : {1000.0, 180.5, -181.0, 1009.0}) {
            RenderParams p;
            p.center = code;
            p.date = at(12, 0, 0);
            EXPECT_EQ(centerLongitude(p), c.expected) << c.tz << " code " << code;
        }
    }
    tzset();
}

}  // namespace
}  // namespace orbiscape
