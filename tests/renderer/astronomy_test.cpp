// Sun and sidereal time: almanac reference instants, calendar edges, and the
// geometric meaning of the horizon result.
#include "renderer/astronomy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace orbiscape {
namespace {

constexpr double kDeg = 180.0 / 3.141592653589793;

SunPosition sunAt(int year, int month, int day, int hour, int minute, int second) {
    SunPosition sun;
    computeSunPosition(month, year, sun, day, hour, minute, second);
    computeSunHorizon(sun, 0.0, 0.0);
    return sun;
}

TEST(Astronomy, AlmanacReferenceInstants) {
    struct Case {
        int year, month, day, hour;
        double ra, dec, gmst, elevation, azimuth;
    };
    // Reference values of the low-precision solar formulas.
    const Case cases[] = {
        {2000, 1, 1, 12, 4.909364, -0.402009, 18.697375, 66.9526, 178.0599},
        {2014, 6, 21, 12, 1.571688, 0.409051, 5.973796, 66.5592, 1.0244},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        const SunPosition sun = sunAt(c.year, c.month, c.day, c.hour, 0, 0);
        EXPECT_NEAR(sun.rightAscension, c.ra, 5e-6);
        EXPECT_NEAR(sun.declination, c.dec, 5e-6);
        EXPECT_NEAR(sun.siderealTime, c.gmst, 5e-6);
        EXPECT_NEAR(sun.elevation, c.elevation, 5e-4);
        EXPECT_NEAR(sun.azimuth, c.azimuth, 5e-4);
    }
}

TEST(Astronomy, DeclinationInDegreesAtTheReferenceInstants) {
    EXPECT_NEAR(sunAt(2000, 1, 1, 12, 0, 0).declination * kDeg, -23.0334, 5e-4);
    EXPECT_NEAR(sunAt(2014, 6, 21, 12, 0, 0).declination * kDeg, 23.4369, 5e-4);
    EXPECT_NEAR(sunAt(2000, 1, 1, 12, 0, 0).rightAscension * kDeg, 281.2858, 5e-4);
}

TEST(Astronomy, DayOfYearAcrossLeapDays) {
    struct Case {
        int year, month, day, doy;
    };
    const Case cases[] = {
        {2012, 2, 29, 60}, {2012, 3, 1, 61},  {2013, 3, 1, 60},   {2013, 1, 17, 17},
        {2000, 3, 1, 61},  {1900, 3, 1, 60},  {2100, 12, 31, 365}, {2012, 12, 31, 366},
        {2012, 2, 28, 59}, {2024, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sunDayOfYear(c.month, c.year, c.day), c.doy)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(Astronomy, MidnightAfterTheLastDayOfFebruaryIsTheFirstOfMarch) {
    // Hour 24 of the last February day and hour 0 of 1 March are the same instant
    // only when the leap-day rule counts the right days.
    for (const int year : {2012, 2013, 2000, 1900}) {
        const int lastFeb = sunDayOfYear(3, year, 1) - sunDayOfYear(2, year, 1);
        SunPosition end;
        computeSunPosition(2, year, end, lastFeb, 24, 0, 0);
        SunPosition start;
        computeSunPosition(3, year, start, 1, 0, 0, 0);
        EXPECT_NEAR(end.rightAscension, start.rightAscension, 1e-12) << year;
        EXPECT_NEAR(end.declination, start.declination, 1e-12) << year;
        EXPECT_EQ(lastFeb, (year % 4 == 0 && year != 1900) ? 29 : 28) << year;
    }
}

TEST(Astronomy, RightAscensionStaysInRangeAllYear) {
    double minDec = 1.0, maxDec = -1.0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 28; day += 3) {
            for (int hour = 0; hour < 24; hour += 5) {
                SunPosition sun;
                computeSunPosition(month, 2023, sun, day, hour, 17, 45);
                EXPECT_GE(sun.rightAscension, 0.0);
                EXPECT_LT(sun.rightAscension, 2.0 * 3.141592653589793);
                EXPECT_GT(sun.siderealTime, -24.0);
                EXPECT_LT(sun.siderealTime, 24.0);
                minDec = std::min(minDec, sun.declination);
                maxDec = std::max(maxDec, sun.declination);
            }
        }
    }
    // The year sweeps the full tropic to tropic range.
    EXPECT_NEAR(maxDec * kDeg, 23.44, 0.05);
    EXPECT_NEAR(minDec * kDeg, -23.44, 0.05);
}

TEST(Astronomy, SunIsOverheadAtTheSubsolarPoint) {
    SunPosition sun;
    computeSunPosition(9, 2021, sun, 14, 7, 30, 0);
    // Longitude where the local sidereal time equals the right ascension.
    double lon = (sun.rightAscension * kDeg / 15.0 - sun.siderealTime) * 15.0;
    lon = std::remainder(lon, 360.0);
    computeSunHorizon(sun, sun.declination * kDeg, lon);
    EXPECT_NEAR(sun.elevation, 90.0, 0.01);

    // A quarter turn of the Earth later the Sun is on that place's horizon, in the west.
    computeSunHorizon(sun, 0.0, std::remainder(lon - 90.0, 360.0));
    EXPECT_NEAR(sun.elevation, 0.0, 0.5);
    computeSunHorizon(sun, 0.0, std::remainder(lon + 90.0, 360.0));
    EXPECT_NEAR(sun.elevation, 0.0, 0.5);
    EXPECT_NEAR(sun.azimuth, 270.0, 25.0);
}

TEST(Astronomy, AzimuthQuadrants) {
    // Greenwich at the equator: the Sun rises in the east and sets in the west,
    // and at the June solstice noon it stands to the north.
    const SunPosition morning = sunAt(2014, 6, 21, 7, 0, 0);
    EXPECT_GT(morning.elevation, 0.0);
    EXPECT_GT(morning.azimuth, 45.0);
    EXPECT_LT(morning.azimuth, 90.0);
    const SunPosition evening = sunAt(2014, 6, 21, 17, 0, 0);
    EXPECT_GT(evening.azimuth, 270.0);
    EXPECT_LT(evening.azimuth, 315.0);
    const SunPosition midnight = sunAt(2014, 12, 21, 0, 0, 0);
    EXPECT_LT(midnight.elevation, -60.0);
    EXPECT_GE(midnight.azimuth, 0.0);
    EXPECT_LT(midnight.azimuth, 360.0);
}

std::tm utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    time_t stamp = timegm(&t);  // fills the day of year
    gmtime_r(&stamp, &t);
    return t;
}

TEST(Astronomy, StarAngleStartsOneDayBeforeNewYear) {
    EXPECT_FLOAT_EQ(starSiderealAngle(utc(2021, 1, 2, 0, 0, 0)), 0.0f);
    EXPECT_LT(starSiderealAngle(utc(2021, 1, 1, 23, 59, 59)), 0.0f);
    EXPECT_GT(starSiderealAngle(utc(2021, 1, 1, 0, 0, 0)), -361.0f);
}

TEST(Astronomy, StarAngleFollowsSiderealTime) {
    // Between two instants the star sphere turns by as much as the sidereal clock.
    const std::tm a = utc(2019, 2, 3, 4, 5, 6);
    const std::tm b = utc(2019, 11, 23, 21, 40, 2);
    SunPosition sa, sb;
    computeSunPosition(a.tm_mon + 1, a.tm_year + 1900, sa, a.tm_mday, a.tm_hour, a.tm_min,
                       a.tm_sec);
    computeSunPosition(b.tm_mon + 1, b.tm_year + 1900, sb, b.tm_mday, b.tm_hour, b.tm_min,
                       b.tm_sec);
    const double stars = starSiderealAngle(b) - starSiderealAngle(a);
    const double clock = (sb.siderealTime - sa.siderealTime) * 15.0;
    EXPECT_NEAR(std::remainder(stars - clock, 360.0), 0.0, 0.05);
    EXPECT_GT(stars, 360.0 * 290);  // not reduced modulo 360
}

// At an equinox the Sun's path at the equator runs through the zenith, where the
// azimuth formula's sine argument is +-1 up to rounding: it must stay a number.
TEST(Astronomy, HorizonStaysFiniteOnTheZenithPath) {
    int checked = 0;
    for (int k = -500; k <= 500; ++k) {
        SunPosition sun;
        sun.declination = 0.0;
        sun.rightAscension = 1.0 + k * 1e-3;
        sun.siderealTime = 4.0 + k * 0.01;
        computeSunHorizon(sun, 0.0, 0.0);
        ASSERT_TRUE(std::isfinite(sun.elevation)) << k;
        ASSERT_TRUE(std::isfinite(sun.azimuth)) << k;
        EXPECT_GE(sun.azimuth, 0.0);
        EXPECT_LT(sun.azimuth, 360.0);
        ++checked;
    }
    // Overhead exactly: the Sun's own place.
    for (const double dec : {0.0, 0.1, -0.3, 0.409}) {
        SunPosition sun;
        sun.declination = dec;
        sun.rightAscension = 2.0;
        sun.siderealTime = 2.0 * 180 / 3.141592653589793 / 15;
        computeSunHorizon(sun, dec * kDeg, 0.0);
        EXPECT_NEAR(sun.elevation, 90.0, 1e-6) << dec;
        EXPECT_TRUE(std::isfinite(sun.azimuth)) << dec;
    }
    EXPECT_EQ(checked, 1001);
}

}  // namespace
}  // namespace orbiscape
