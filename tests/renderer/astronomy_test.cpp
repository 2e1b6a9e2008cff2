// Sun, sidereal time and precession: published reference instants, calendar
// edges, and the geometric meaning of the horizon result.
#include "renderer/astronomy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <ostream>
#include <string>

#include "renderer/math_constants.h"
#include "renderer/matrix.h"
#include "support/utc_time.h"

namespace orbiscape {
namespace {

constexpr double kDeg = 1.0 / kDegToRad;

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
        {2012, 2, 29, 60}, {2012, 3, 1, 61},    {2013, 3, 1, 60},    {2013, 1, 17, 17}, {2000, 3, 1, 61},
        {1900, 3, 1, 60},  {2100, 12, 31, 365}, {2012, 12, 31, 366}, {2012, 2, 28, 59}, {2024, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sunDayOfYear(c.month, c.year, c.day), c.doy) << c.year << "-" << c.month << "-" << c.day;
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
                EXPECT_LT(sun.rightAscension, kTwoPi);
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

using test::utcTime;

struct SiderealCase {
    const char* name;
    std::tm utc;
    double degrees;
};
void PrintTo(const SiderealCase& c, std::ostream* os) { *os << c.name; }

double hms(int h, int m, double s) { return (h + m / 60.0 + s / 3600.0) * 15.0; }

class PublishedSiderealTime : public ::testing::TestWithParam<SiderealCase> {};

TEST_P(PublishedSiderealTime, MatchesTheReference) {
    const SiderealCase& c = GetParam();
    // A ten-thousandth of a second of time.
    EXPECT_NEAR(greenwichSiderealDegrees(c.utc), c.degrees, 1e-4 * 15.0 / 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Astronomy, PublishedSiderealTime,
                         ::testing::Values(
                             // Meeus, Astronomical Algorithms, examples 12.a and 12.b.
                             SiderealCase{"Meeus12a", utcTime(1987, 4, 10, 0, 0, 0), hms(13, 10, 46.3668)},
                             SiderealCase{"Meeus12b", utcTime(1987, 4, 10, 19, 21, 0), hms(8, 34, 57.0896)},
                             // Vallado, Fundamentals of Astrodynamics, example 3-5.
                             SiderealCase{"Vallado3_5", utcTime(1992, 8, 20, 12, 14, 0), 152.578787810},
                             // The formula's own value at J2000.0.
                             SiderealCase{"J2000", utcTime(2000, 1, 1, 12, 0, 0), 280.46061837}),
                         [](const ::testing::TestParamInfo<SiderealCase>& c) { return std::string(c.param.name); });

TEST(Astronomy, SiderealTimeAgreesWithTheSolarFormulasAcrossLeapYears) {
    // The almanac's low-precision sidereal clock and the full formula stay
    // together over decades: no drift through the leap-year cycle.
    std::tm first = utcTime(1990, 1, 1, 3, 7, 11);
    const std::time_t start = timegm(&first);
    for (int k = 0; k < 200; ++k) {
        const std::time_t stamp = start + static_cast<std::time_t>(k) * (97 * 86400 + 3701);
        std::tm t{};
        gmtime_r(&stamp, &t);
        SunPosition sun;
        computeSunPosition(t.tm_mon + 1, t.tm_year + 1900, sun, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        const double full = greenwichSiderealDegrees(t);
        ASSERT_GE(full, 0.0);
        ASSERT_LT(full, 360.0);
        ASSERT_NEAR(std::remainder(full - sun.siderealTime * 15.0, 360.0), 0.0, 0.002) << std::asctime(&t);
    }
}

TEST(Astronomy, DaysFromJ2000CountCalendarDays) {
    const std::time_t j2000 = 946728000;  // 2000-01-01 12:00:00 UTC
    for (const std::tm& t :
         {utcTime(1900, 3, 1, 0, 0, 0), utcTime(1999, 12, 31, 23, 59, 59), utcTime(2000, 2, 29, 6, 0, 0),
          utcTime(2000, 3, 1, 0, 0, 0), utcTime(2100, 3, 1, 12, 0, 0), utcTime(2024, 12, 31, 18, 30, 0)}) {
        std::tm copy = t;
        EXPECT_DOUBLE_EQ(daysFromJ2000(t), static_cast<double>(timegm(&copy) - j2000) / 86400.0) << std::asctime(&t);
    }
}

TEST(Astronomy, StarSpherePrecessesToTheDate) {
    // Meeus, example 21.b: theta Persei, J2000.0 place (proper motion applied)
    // precessed to 2028 November 13.19.
    const std::tm when = utcTime(2028, 11, 13, 4, 33, 36);
    const double ra0 = 41.054063 / kDeg, dec0 = 49.227750 / kDeg;
    const float star[4] = {static_cast<float>(std::cos(dec0) * std::sin(ra0)), static_cast<float>(std::sin(dec0)),
                           static_cast<float>(std::cos(dec0) * std::cos(ra0)), 0.0f};
    float m[16], v[4];
    starSphereMatrix(m, when);
    matrixMultiplyVector(v, m, star);
    // On the globe's axes: longitude of the point under the star, and its latitude.
    const double longitude = std::atan2(v[0], v[2]) * kDeg;
    const double ra = std::remainder(longitude + greenwichSiderealDegrees(when), 360.0);
    const double dec = std::asin(v[1]) * kDeg;
    EXPECT_NEAR(ra, hms(2, 46, 11.331), 2e-4);
    EXPECT_NEAR(dec, 49 + 20 / 60.0 + 54.54 / 3600.0, 2e-4);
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
        sun.siderealTime = 2.0 * kDeg / 15;
        computeSunHorizon(sun, dec * kDeg, 0.0);
        EXPECT_NEAR(sun.elevation, 90.0, 1e-6) << dec;
        EXPECT_TRUE(std::isfinite(sun.azimuth)) << dec;
    }
    EXPECT_EQ(checked, 1001);
}

}  // namespace
}  // namespace orbiscape
