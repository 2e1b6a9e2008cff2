// RenderParams: defaults, derived fields, the dump texts and the centre longitude.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <optional>

#include "renderer/render_params.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::LogCapture;

// Builds a UTC time on 20 March 2024 (tm_year counts from 1900 and tm_mon from 0), leaving the
// weekday and day-of-year fields at zero; the callers only change the clock, or, in the dump test,
// the month and day.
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

// Every field that reset touches is first set away from its default, so a field that reset skips
// shows as a failure; the comparison values below are the defaults.
TEST(RenderParams, ResetRestoresDefaultsButKeepsSizeAndDerivedFields) {
    RenderParams p;
    p.center = Center::at(12);
    p.bars = true;
    p.cloudfactor = 3;
    p.projection = Projection::Globe;
    p.antialias = true;
    p.mipmaps = true;
    p.nightDarken = 7;
    p.centerLatitude = -5;
    p.atmosphere = false;
    p.clouds = p.day = p.night = p.mask = "/some/file.jpg";
    p.canvasWidth = p.canvasHeight = p.canvasOffsetX = p.canvasOffsetY = 9;
    p.sphereScale = p.sphereOffsetX = p.sphereOffsetY = 2;
    p.stars = false;
    p.largeStars = true;
    p.magMin = p.magMax = 1;
    p.spinAngle = p.sunBrightness = p.angleOfView = 4;
    p.date.tm_year = 50;
    p.width = 640;
    p.height = 480;
    p.cloudsTime = 77;
    p.simpleShadows = true;

    // The date is checked in whole seconds, so two clock readings taken just before and after
    // reset bound the time that reset stored.
    const std::time_t before = std::time(nullptr);
    p.reset();
    const std::time_t after = std::time(nullptr);

    const RenderParams fresh;
    EXPECT_EQ(p.center, Center{Centering::Noon});
    EXPECT_FALSE(p.bars);
    EXPECT_EQ(p.cloudfactor, 90);
    EXPECT_EQ(p.projection, Projection::Flat);
    EXPECT_FALSE(p.antialias);
    EXPECT_FALSE(p.mipmaps);
    EXPECT_EQ(p.nightDarken, 50);
    EXPECT_EQ(p.centerLatitude, 30.0);
    EXPECT_TRUE(p.atmosphere);
    EXPECT_TRUE(p.clouds.empty() && p.day.empty() && p.night.empty() && p.mask.empty());
    EXPECT_EQ(p.canvasWidth + p.canvasHeight + p.canvasOffsetX + p.canvasOffsetY, 0);
    EXPECT_EQ(p.sphereScale, 1.0);
    EXPECT_EQ(p.sphereOffsetX, 0.0);
    EXPECT_EQ(p.sphereOffsetY, 0.0);
    EXPECT_TRUE(p.stars);
    EXPECT_FALSE(p.largeStars);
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
    // timegm reads the broken-down time as UTC and may normalise its argument, so it works on a
    // copy rather than on p.date itself.
    const std::time_t t = timegm(&d);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

// normalize takes the image size for the canvas when either canvas field is zero, e.g. 0 x 1080
// becomes 800 x 600; only a canvas with both sides set is kept.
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

// The cases show that clouds of "0", empty or four characters give factor 0, a missing file keeps
// the default 90, and only an existing file records its time; simpleShadows is set for a night of
// "0", empty or four characters.
TEST(RenderParams, NormalizeCloudsAndNight) {
    test::TempDir dir;
    const std::string cloudFile = (dir.path() / "clouds.jpg").string();
    test::writeFile(cloudFile, "x");
    // A known modification time, so the stored value can be checked exactly.
    struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    // Both access and modification times are set to the same value; the stored cloudsTime is
    // seconds times 1e9 plus nanoseconds, so 1700000000 s and 123456789 ns give
    // 1700000000123456789.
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
        // Starting from 5, an expected 0 proves that normalize wrote the field and did not just
        // leave it alone.
        p.cloudsTime = 5;  // always recomputed
        p.normalize();
        EXPECT_EQ(p.cloudfactor, c.expectFactor) << c.clouds;
        EXPECT_EQ(p.cloudsTime, c.expectTime) << c.clouds;
        EXPECT_EQ(p.simpleShadows, c.expectSimple) << c.night;
    }
}

// On the flat map, antialias is cleared and largeStars keeps its value; on the globe, antialias
// stays, and when it is on it also turns largeStars on.
TEST(RenderParams, NormalizeAntialiasOnlyOnTheGlobe) {
    struct Case {
        Projection projection;
        bool antialias, largeStars, expectAntialias, expectLarge;
    } cases[] = {
        {Projection::Flat, true, false, false, false},
        {Projection::Flat, true, true, false, true},  // the caller's value stays
        {Projection::Globe, true, false, true, true},
        {Projection::Globe, false, false, false, false},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.projection = c.projection;
        p.antialias = c.antialias;
        p.largeStars = c.largeStars;
        p.normalize();
        const bool globe = c.projection == Projection::Globe;
        EXPECT_EQ(p.antialias, c.expectAntialias) << globe << c.antialias << c.largeStars;
        EXPECT_EQ(p.largeStars, c.expectLarge) << globe << c.antialias << c.largeStars;
    }
}

// The three lines come out in order: doubles with six decimals, flags as 0 or 1, the projection as
// "spherical: 1", and the date to the minute.
TEST(RenderParams, DumpWritesThreeLines) {
    LogCapture capture;
    RenderParams p;
    p.center = Center::at(-95);
    p.bars = true;
    p.cloudfactor = 40;
    p.projection = Projection::Globe;
    p.antialias = true;
    p.nightDarken = 70;
    p.centerLatitude = 12.5;
    p.atmosphere = false;
    p.clouds = "0";
    p.day = "/img/day.jpg";
    p.night = "/img/night.jpg";
    p.sphereScale = 0.75;
    p.sphereOffsetX = -0.1;
    p.sphereOffsetY = 0.25;
    // The 59 seconds must not show: 07:05:59 is written as 07:05, cut to the minute rather than
    // rounded.
    p.date = at(7, 5, 59);
    p.date.tm_mon = 0;
    p.date.tm_mday = 3;
    p.dump();
    std::vector<std::string> expected = {
        "render: center: -95.000000 bars: 1 cloudfactor: 40 spherical: 1 antialias: 1 nightDarken: 70",
        "render: spherical-center-latitude: 12.500000 atmosphere: 0 clouds: 0 day: /img/day.jpg night: /img/night.jpg",
        "render: sphereScale: 0.750000 sphereOffsetX: -0.100000 sphereOffsetY: 0.250000 date: 2024-01-03 07:05",
    };
    EXPECT_EQ(capture.lines(), expected);
}

// Fixed longitudes and the named regions ignore the clock; the sun centrings move 15 degrees an
// hour, e.g. Noon at 06:30 gives 180 - 6.5 * 15 = 82.5, with Midnight, Sunset and Sunrise at +180,
// +90 and -90 from Noon and the wrapping the comments note.
TEST(RenderParams, CenterLongitudeFollowsTheSun) {
    struct Case {
        Center center;
        int h, m, s;
        double expected;
    } cases[] = {
        {Center::at(180), 0, 0, 0, 180},         {Center::at(-180), 0, 0, 0, -180},
        {Center::at(37.5), 9, 0, 0, 37.5},       {{Centering::Noon}, 0, 0, 0, 180},
        {{Centering::Midnight}, 0, 0, 0, 0},     {{Centering::Noon}, 12, 0, 0, 0},
        {{Centering::Midnight}, 12, 0, 0, -180},  // 180 is reduced by 360
        {{Centering::Sunset}, 12, 0, 0, 90},     {{Centering::Sunrise}, 12, 0, 0, -90},
        {{Centering::Sunrise}, 18, 0, 0, 180},  // -180 is raised by 360
        {{Centering::Sunset}, 6, 0, 0, -180},   // 90 + 90 = 180, reduced
        {{Centering::Noon}, 6, 30, 0, 82.5},     {{Centering::Noon}, 23, 59, 59, -180 + 180.0 / 43200.0},
        {{Centering::Greenwich}, 3, 0, 0, 0},    {{Centering::EuropeAfrica}, 3, 0, 0, 14},
        {{Centering::Americas}, 3, 0, 0, -95},   {{Centering::Asia}, 3, 0, 0, 100},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.center = c.center;
        p.date = at(c.h, c.m, c.s);
        EXPECT_NEAR(centerLongitude(p), c.expected, 1e-9)
            << centerText(c.center) << " at " << c.h << ":" << c.m << ":" << c.s;
    }
}

// POSIX TZ signs run west-positive, so "XXX+12:30" is UTC-12:30; the whole hours of the standard
// offset, truncated toward zero and clamped to 12, are multiplied by 15, so IST gives 5 * 15 = 75.
TEST(RenderParams, CenterLongitudeOfTheTimeZoneIsItsStandardMeridian) {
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
        RenderParams p;
        p.center = Center{Centering::TimeZone};
        p.date = at(12, 0, 0);
        // Whole hours times 15 are exact in a double, so an exact comparison is used.
        EXPECT_EQ(centerLongitude(p), c.expected) << c.tz;
    }
    // ScopedEnv has already put TZ back; tzset makes the C library reload it, so later tests do
    // not run under the last zone tried.
    tzset();
}

// Stored values from -180 to 180 inclusive are fixed longitudes and each kCenter constant names a
// centring; anything else, such as 180.5 or 1010, gives no centre at all.
TEST(RenderParams, StoredCentringCodes) {
    struct Case {
        double stored;
        std::optional<Center> expected;
    } cases[] = {
        {-180, Center::at(-180)},
        {180, Center::at(180)},
        {-1, Center::at(-1)},
        {37.5, Center::at(37.5)},
        {kCenterTimeZone, Center{Centering::TimeZone}},
        {kCenterNoon, Center{Centering::Noon}},
        {kCenterMidnight, Center{Centering::Midnight}},
        {kCenterSunset, Center{Centering::Sunset}},
        {kCenterSunrise, Center{Centering::Sunrise}},
        {kCenterGreenwich, Center{Centering::Greenwich}},
        {kCenterEuropeAfrica, Center{Centering::EuropeAfrica}},
        {kCenterAmericas, Center{Centering::Americas}},
        {kCenterAsia, Center{Centering::Asia}},
        {kCenterHome, Center{Centering::TimeZone}},  // home is the settings' to resolve
        {180.5, std::nullopt},
        {-181, std::nullopt},
        {999, std::nullopt},
        {1001.5, std::nullopt},
        {1010, std::nullopt},
    };
    // Comparing optionals makes a wrongly accepted code and a wrong centring fail alike.
    for (const auto& c : cases) EXPECT_EQ(centerFromCode(c.stored), c.expected) << c.stored;
}

}  // namespace
}  // namespace orbiscape
