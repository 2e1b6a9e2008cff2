/*
 * Computes the Sun's equatorial place from a calendar date with low-precision almanac formulas,
 * turns it into elevation and azimuth for a place on the globe, and builds the star sphere's
 * rotation from J2000.0 precession and Greenwich sidereal time. computeSunPosition must run before
 * computeSunHorizon, which reads the right ascension, declination and sidereal time left in the
 * shared SunPosition. SunUniforms later reads that same record through its pointer. The Sun's date
 * comes as month, day and year, the star sphere's as a UTC std::tm.
 */
#include "renderer/astronomy.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "renderer/math_constants.h"
#include "renderer/matrix.h"

namespace orbiscape {

namespace {

constexpr double kRad = kDegToRad;

// Length of the months before the indexed one; December's is never needed.
constexpr int kMonthLength[12] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool isLeapYear(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

}  // namespace

int sunDayOfYear(int month, int year, int day) {
    int doy = day;
    // kMonthLength[0] is 0, so index i holds month i's length and the loop adds months 1 to
    // month-1; the i < 12 bound keeps a month above 12 inside the array.
    for (int i = 0; i < month && i < 12; ++i) doy += kMonthLength[i];
    // After 28 February the table's 28-day February is one short in a leap year; 29 February
    // itself (month 2, doy 60) is already right. Example: 1 March 2024 is 1 + 31 + 28 = 60, raised
    // to 61.
    if (isLeapYear(year) && doy >= 60 && !(month == 2 && doy == 60)) ++doy;
    return doy;
}

void computeSunPosition(int month, int year, SunPosition& sun, int day, int hour, int minute, int second) {
    const int doy = sunDayOfYear(month, year, day);
    const double h = hour + minute / 60.0 + second / 3600.0;

    const int delta = year - 1949;
    const int leap = delta / 4;
    // 51545.0 on this scale is J2000.0, so t counts days from it. Example: 1 January 2000 12:00
    // gives delta 51, leap 12, jd = 32916.5 + 18615 + 12 + 1 + 0.5 = 51545.0, t = 0.
    const double jd = 32916.5 + 365.0 * delta + leap + doy + h / 24.0;
    const double t = jd - 51545.0;

    // fmod keeps the sign of t, so dates before J2000.0 give negative angles here, which the sines
    // accept.
    const double g = std::fmod(357.528 + 0.9856003 * t, 360.0) * kRad;
    const double meanLongitude = std::fmod(280.46 + 0.9856474 * t, 360.0);
    const double lambda = std::fmod(meanLongitude + 1.915 * std::sin(g) + 0.02 * std::sin(2.0 * g), 360.0) * kRad;
    const double epsilon = (23.439 - 0.0000004 * t) * kRad;

    const double num = std::cos(epsilon) * std::sin(lambda);
    const double den = std::cos(lambda);
    // atan alone gives only (-pi/2, pi/2); adding pi when cos(lambda) is negative, or 2pi when
    // only the numerator is, puts the result in its true quadrant within [0, 2pi).
    double ra = std::atan(num / den);
    if (den < 0.0)
        ra += kPi;
    else if (num < 0.0)
        ra += kTwoPi;

    sun.rightAscension = ra;
    sun.declination = std::asin(std::sin(epsilon) * std::sin(lambda));
    // Hours; fmod keeps the sign, so before J2000.0 this can be negative, hence the (-24, 24)
    // range.
    sun.siderealTime = std::fmod(6.697375 + 0.0657098242 * t + h, 24.0);
}

void computeSunHorizon(SunPosition& sun, double latitude, double longitude) {
    // Longitude enters at 15 degrees per hour; the hour angle below is only used through its sine
    // and cosine, so leftover whole turns do not matter.
    const double lmst = std::fmod(sun.siderealTime + longitude / 15.0, 24.0);
    const double ha = std::fmod(lmst * 15.0 * kRad - sun.rightAscension + kPi, kTwoPi) - kPi;
    const double phi = latitude * kRad;
    const double dec = sun.declination;

    // Both sines can round past +-1 where the Sun's path meets the zenith (at the
    // equator on an equinox); asin would then give NaN and a light point of NaN.
    const double el =
        std::asin(std::clamp(std::sin(dec) * std::sin(phi) + std::cos(dec) * std::cos(phi) * std::cos(ha), -1.0, 1.0));
    // asin gives only [-90, 90] degrees; the test below has the sign of cos(azimuth), so in that
    // half negative values get a full turn, and in the other half the angle is reflected to pi -
    // az.
    double az = std::asin(std::clamp(-std::sin(ha) * std::cos(dec) / std::cos(el), -1.0, 1.0));
    if (std::sin(dec) - std::sin(el) * std::sin(phi) >= 0.0) {
        if (std::sin(az) < 0.0) az += kTwoPi;
    } else {
        az = kPi - az;
    }
    // Degrees here, unlike the radians of rightAscension and declination.
    sun.elevation = el / kRad;
    sun.azimuth = az / kRad;
}

double daysFromJ2000(const std::tm& date) {
    // Days from 1970-01-01 of the civil date (proleptic Gregorian calendar).
    const int month = date.tm_mon + 1;
    // January and February count as months 11 and 12 of the year before, so the leap day ends the
    // year.
    const long long year = static_cast<long long>(date.tm_year) + 1900 - (month <= 2 ? 1 : 0);
    // Floors the division for negative years, so yoe below stays in 0..399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    // Days from 1 March: (153 * m + 2) / 5 gives month starts 0, 31, 61 for m = 0 (March), 1, 2.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example 1970-01-01: year 1969, era 4, yoe 369, doy 306, doe 135080, days 584388 + 135080 -
    // 719468 = 0.
    const long long days = era * 146097 + doe - 719468;
    const double seconds = date.tm_hour * 3600.0 + date.tm_min * 60.0 + date.tm_sec;
    // 2000-01-01 is day 10957 from 1970-01-01; J2000.0 is its noon.
    return static_cast<double>(days - 10957) + (seconds - 43200.0) / 86400.0;
}

double greenwichSiderealDegrees(const std::tm& date) {
    const double d = daysFromJ2000(date);
    const double t = d / 36525.0;
    const double gmst = 280.46061837 + 360.98564736629 * d + t * t * (0.000387933 - t / 38710000.0);
    const double angle = std::fmod(gmst, 360.0);
    // fmod keeps the sign of a negative sum, so one 360 brings it into [0, 360).
    return angle < 0.0 ? angle + 360.0 : angle;
}

PrecessionAngles precessionFromJ2000(const std::tm& date) {
    const double t = daysFromJ2000(date) / 36525.0;
    constexpr double kArcsec = 1.0 / 3600.0;
    PrecessionAngles p;
    // Polynomials in Julian centuries giving arcseconds, scaled to degrees; all three are 0 at
    // J2000.0.
    p.zeta = (2306.2181 + (0.30188 + 0.017998 * t) * t) * t * kArcsec;
    p.z = (2306.2181 + (1.09468 + 0.018203 * t) * t) * t * kArcsec;
    p.theta = (2004.3109 - (0.42665 + 0.041833 * t) * t) * t * kArcsec;
    return p;
}

void starSphereMatrix(float* m, const std::tm& date) {
    const PrecessionAngles p = precessionFromJ2000(date);
    // About +y a turn adds to right ascension (and to longitude on the globe);
    // about +x it is the turn about the axis towards 6 h.
    const double turn = p.z - greenwichSiderealDegrees(date);
    matrixIdentity(m);
    matrixRotate(m, m, static_cast<float>(turn), 0.0f, 1.0f, 0.0f);
    matrixRotate(m, m, static_cast<float>(-p.theta), 1.0f, 0.0f, 0.0f);
    matrixRotate(m, m, static_cast<float>(p.zeta), 0.0f, 1.0f, 0.0f);
}

// A uniform the program lacks gets -1, and glUniform calls with -1 are ignored, so a missing
// uniform is silently skipped.
SunUniforms::SunUniforms(const SunPosition* position, unsigned program)
    : sun(position),
      raLocation(glGetUniformLocation(program, "u_ra")),
      decLocation(glGetUniformLocation(program, "u_dec")),
      gmstLocation(glGetUniformLocation(program, "u_gmst")) {}

// Needs sun non-null and the program in use; radians and hours are narrowed to float.
void setSunUniforms(const SunUniforms& uniforms) {
    glUniform1f(uniforms.raLocation, static_cast<float>(uniforms.sun->rightAscension));
    glUniform1f(uniforms.decLocation, static_cast<float>(uniforms.sun->declination));
    glUniform1f(uniforms.gmstLocation, static_cast<float>(uniforms.sun->siderealTime));
}

}  // namespace orbiscape
