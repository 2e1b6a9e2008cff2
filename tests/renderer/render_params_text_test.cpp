// RenderParams fields from text: every field reachable by name, strict values.
#include <gtest/gtest.h>

#include "renderer/render_params_text.h"

namespace orbiscape {
namespace {

TEST(RenderParamsText, UtcTimesAreStrict) {
    struct Case {
        const char* text;
        bool ok;
        int year, mon, mday, hour, min, sec, wday, yday;
    } cases[] = {
        {"2024-03-20T12:00:00Z", true, 124, 2, 20, 12, 0, 0, 3, 79},
        {"2024-02-29T23:59:59Z", true, 124, 1, 29, 23, 59, 59, 4, 59},
        {"2000-12-31T00:00:00Z", true, 100, 11, 31, 0, 0, 0, 0, 365},
        {"2023-02-29T00:00:00Z", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2024-13-01T00:00:00Z", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2024-01-01T24:00:00Z", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2024-01-01T12:00:00", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2024-01-01 12:00:00Z", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2024-1-01T12:00:00Z", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = -1;
        EXPECT_EQ(parseUtcTime(c.text, t), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(t.tm_year, -1) << "left alone: " << c.text;
            continue;
        }
        EXPECT_EQ(t.tm_year, c.year) << c.text;
        EXPECT_EQ(t.tm_mon, c.mon) << c.text;
        EXPECT_EQ(t.tm_mday, c.mday) << c.text;
        EXPECT_EQ(t.tm_hour, c.hour) << c.text;
        EXPECT_EQ(t.tm_min, c.min) << c.text;
        EXPECT_EQ(t.tm_sec, c.sec) << c.text;
        EXPECT_EQ(t.tm_wday, c.wday) << c.text;
        EXPECT_EQ(t.tm_yday, c.yday) << c.text;
    }
}

TEST(RenderParamsText, EveryFieldLandsInItsOwnMember) {
    // Each field gets a value of its own; a name wired to the wrong member
    // shows as a missing or overwritten value below.
    const auto names = renderParamsFieldNames();
    ASSERT_EQ(names.size(), 32u);
    RenderParams p;
    int n = 0;
    for (const auto& name : names) {
        ++n;
        std::string value = std::to_string(100 + n);
        if (name == "date") value = "2001-02-03T04:05:06Z";
        if (name == "clouds" || name == "day" || name == "night" || name == "mask") value = "/x/" + name;
        if (name == "simpleShadows") value = "true";
        std::string error;
        ASSERT_TRUE(setRenderParamsField(p, name, value, &error)) << name << ": " << error;
    }
    EXPECT_EQ(p.date.tm_year, 101);
    EXPECT_EQ(p.date.tm_hour, 4);
    EXPECT_EQ(p.canvasWidth, 102);
    EXPECT_EQ(p.canvasHeight, 103);
    EXPECT_EQ(p.canvasOffsetX, 104);
    EXPECT_EQ(p.canvasOffsetY, 105);
    EXPECT_EQ(p.width, 106);
    EXPECT_EQ(p.height, 107);
    EXPECT_EQ(p.center, 108.0);
    EXPECT_EQ(p.bars, 109);
    EXPECT_EQ(p.cloudfactor, 110);
    EXPECT_EQ(p.spherical, 111);
    EXPECT_EQ(p.antialias, 112);
    EXPECT_EQ(p.mipmaps, 113);
    EXPECT_EQ(p.nightDarken, 114);
    EXPECT_EQ(p.centerLatitude, 115.0);
    EXPECT_EQ(p.atmosphere, 116);
    EXPECT_EQ(p.clouds, "/x/clouds");
    EXPECT_EQ(p.cloudsTime, 118);
    EXPECT_EQ(p.day, "/x/day");
    EXPECT_EQ(p.night, "/x/night");
    EXPECT_EQ(p.mask, "/x/mask");
    EXPECT_TRUE(p.simpleShadows);
    EXPECT_EQ(p.sphereScale, 123.0);
    EXPECT_EQ(p.sphereOffsetX, 124.0);
    EXPECT_EQ(p.sphereOffsetY, 125.0);
    EXPECT_EQ(p.stars, 126);
    EXPECT_EQ(p.largeStars, 127);
    EXPECT_EQ(p.magMin, 128);
    EXPECT_EQ(p.magMax, 129);
    EXPECT_EQ(p.spinAngle, 130.0);
    EXPECT_EQ(p.sunBrightness, 131.0);
    EXPECT_EQ(p.angleOfView, 132.0);
}

TEST(RenderParamsText, ValuesAreParsedInFull) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"bars", "1", true},
        {"bars", "+3", true},
        {"bars", "1.5", false},
        {"bars", "", false},
        {"bars", "2147483648", false},
        {"bars", "-2147483648", true},
        {"bars", " 1", false},
        {"center", "-95.5", true},
        {"center", "1e3", true},
        {"center", "inf", false},
        {"center", "nan", false},
        {"center", "1e999", false},
        {"center", "12abc", false},
        {"simpleShadows", "yes", false},
        {"cloudsTime", "9000000000", true},
        {"day", "", true},
        {"Center", "1", false},
        {"nosuch", "1", false},
    };
    for (const auto& c : cases) {
        RenderParams p;
        p.bars = 42;
        p.center = 4.25;
        std::string error;
        EXPECT_EQ(setRenderParamsField(p, c.name, c.value, &error), c.ok) << c.name << "=" << c.value;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(p.bars, 42) << "unchanged on failure";
            EXPECT_EQ(p.center, 4.25) << "unchanged on failure";
        }
    }
    RenderParams p;
    ASSERT_TRUE(setRenderParamsField(p, "center", "-95.5"));
    EXPECT_EQ(p.center, -95.5);
    ASSERT_TRUE(setRenderParamsField(p, "cloudsTime", "9000000000"));
    EXPECT_EQ(p.cloudsTime, 9000000000LL);
}

}  // namespace
}  // namespace orbiscape
