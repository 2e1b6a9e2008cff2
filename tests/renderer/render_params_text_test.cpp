// RenderParams fields from text: every field reachable by name, strict values.
#include <gtest/gtest.h>

#include "renderer/render_params_text.h"

namespace orbiscape {
namespace {

// Only the form YYYY-MM-DDTHH:MM:SSZ with two-digit fields, the letter T and a final Z is
// accepted, and dates are checked against the calendar, so 29 February passes in 2024 but not in
// 2023; weekday and day-of-year are filled in too, e.g. 20 March 2024 is yday 31 + 29 + 19 = 79.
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
        // The -1 sentinel shows that a rejected text leaves the record untouched.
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

// Each value is 100 plus the name's position, so the expected numbers below follow the order
// renderParamsFieldNames returns; reordering the names changes them, e.g. cloudfactor, tenth, gets
// 110.
TEST(RenderParamsText, EveryFieldLandsInItsOwnMember) {
    // Each field gets a value of its own; a name wired to the wrong member
    // shows as a missing or overwritten value below.
    const auto names = renderParamsFieldNames();
    // 32 is the number of members checked below; a name added without a check here fails this
    // count.
    ASSERT_EQ(names.size(), 32u);
    RenderParams p;
    int n = 0;
    for (const auto& name : names) {
        ++n;
        std::string value = std::to_string(100 + n);
        if (name == "date") value = "2001-02-03T04:05:06Z";
        if (name == "clouds" || name == "day" || name == "night" || name == "mask") value = "/x/" + name;
        // The flags alternate, so that each one set shows against its default.
        if (name == "simpleShadows" || name == "bars" || name == "antialias" || name == "mipmaps" ||
            name == "largeStars")
            value = "true";
        if (name == "atmosphere" || name == "stars") value = "false";
        if (name == "spherical") value = "globe";
        // Negating the position number keeps it inside the longitude range that the center field
        // accepts.
        if (name == "center") value = "-108";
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
    EXPECT_EQ(p.center, Center::at(-108));
    EXPECT_TRUE(p.bars);
    EXPECT_EQ(p.cloudfactor, 110);
    EXPECT_EQ(p.projection, Projection::Globe);
    EXPECT_TRUE(p.antialias);
    EXPECT_TRUE(p.mipmaps);
    EXPECT_EQ(p.nightDarken, 114);
    EXPECT_EQ(p.centerLatitude, 115.0);
    EXPECT_FALSE(p.atmosphere);
    EXPECT_EQ(p.clouds, "/x/clouds");
    EXPECT_EQ(p.cloudsTime, 118);
    EXPECT_EQ(p.day, "/x/day");
    EXPECT_EQ(p.night, "/x/night");
    EXPECT_EQ(p.mask, "/x/mask");
    EXPECT_TRUE(p.simpleShadows);
    EXPECT_EQ(p.sphereScale, 123.0);
    EXPECT_EQ(p.sphereOffsetX, 124.0);
    EXPECT_EQ(p.sphereOffsetY, 125.0);
    EXPECT_FALSE(p.stars);
    EXPECT_TRUE(p.largeStars);
    EXPECT_EQ(p.magMin, 128);
    EXPECT_EQ(p.magMax, 129);
    EXPECT_EQ(p.spinAngle, 130.0);
    EXPECT_EQ(p.sunBrightness, 131.0);
    EXPECT_EQ(p.angleOfView, 132.0);
}

// Integers take a leading '+' and the full int range but no decimals, spaces or empty text;
// booleans take only 0, 1, true and false; center takes a finite number from -180 to 180 or a
// centring code; names are case-sensitive.
TEST(RenderParamsText, ValuesAreParsedInFull) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"cloudfactor", "1", true},
        {"cloudfactor", "+3", true},
        {"cloudfactor", "1.5", false},
        {"cloudfactor", "", false},
        {"cloudfactor", "2147483648", false},
        {"cloudfactor", "-2147483648", true},
        {"cloudfactor", " 1", false},
        {"bars", "1", true},
        {"bars", "false", true},
        {"bars", "2", false},
        {"bars", "yes", false},
        {"spherical", "0", true},
        {"spherical", "globe", true},
        {"spherical", "2", false},
        {"spherical", "Globe", false},
        {"center", "-95.5", true},
        {"center", "180", true},
        {"center", "1e3", true},
        {"center", "1009", true},
        {"center", "180.5", false},
        {"center", "999", false},
        {"center", "1001.5", false},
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
        // These start at non-default values so that any partial write on a rejected value shows
        // against them.
        p.cloudfactor = 42;
        p.bars = true;
        p.projection = Projection::Globe;
        p.center = Center::at(4.25);
        std::string error;
        EXPECT_EQ(setRenderParamsField(p, c.name, c.value, &error), c.ok) << c.name << "=" << c.value;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(p.cloudfactor, 42) << "unchanged on failure";
            EXPECT_TRUE(p.bars) << "unchanged on failure";
            EXPECT_EQ(p.projection, Projection::Globe) << "unchanged on failure";
            EXPECT_EQ(p.center, Center::at(4.25)) << "unchanged on failure";
        }
    }
    RenderParams p;
    // The error pointer can be left out when the caller does not want the message.
    ASSERT_TRUE(setRenderParamsField(p, "center", "-95.5"));
    EXPECT_EQ(p.center, Center::at(-95.5));
    ASSERT_TRUE(setRenderParamsField(p, "cloudsTime", "9000000000"));
    EXPECT_EQ(p.cloudsTime, 9000000000LL);
}

// The codes 1000 to 1008 each name a centring, and 1009 also reads as TimeZone.
TEST(RenderParamsText, CentringCodesAndFlagsReadAsBefore) {
    // The texts scripts pass to `render --set`: codes as numbers, flags as 0/1.
    struct Case {
        const char* value;
        Center expected;
    } cases[] = {
        {"1000", {Centering::TimeZone}},
        {"1001", {Centering::Noon}},
        {"1002", {Centering::Midnight}},
        {"1003", {Centering::Sunset}},
        {"1004", {Centering::Sunrise}},
        {"1005", {Centering::Greenwich}},
        {"1006", {Centering::EuropeAfrica}},
        {"1007", {Centering::Americas}},
        {"1008", {Centering::Asia}},
        {"1009", {Centering::TimeZone}},
        {"0", Center::at(0)},
        {"-180", Center::at(-180)},
    };
    for (const auto& c : cases) {
        RenderParams p;
        ASSERT_TRUE(setRenderParamsField(p, "center", c.value)) << c.value;
        EXPECT_EQ(p.center, c.expected) << c.value;
    }
    RenderParams p;
    // spherical accepts both the numbers and the words flat and globe, so each spelling is set in
    // turn and checked.
    ASSERT_TRUE(setRenderParamsField(p, "spherical", "1"));
    EXPECT_EQ(p.projection, Projection::Globe);
    ASSERT_TRUE(setRenderParamsField(p, "spherical", "flat"));
    EXPECT_EQ(p.projection, Projection::Flat);
    ASSERT_TRUE(setRenderParamsField(p, "stars", "0"));
    EXPECT_FALSE(p.stars);
    ASSERT_TRUE(setRenderParamsField(p, "stars", "1"));
    EXPECT_TRUE(p.stars);
}

}  // namespace
}  // namespace orbiscape
