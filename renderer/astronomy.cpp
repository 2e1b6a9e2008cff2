#include "renderer/astronomy.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace orbiscape {

namespace {

constexpr double kRad = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Length of the months before the indexed one; December's is never needed.
constexpr int kMonthLength[12] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};

bool isLeapYear(int year) {
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

}  // namespace

int sunDayOfYear(int month, int year, int day) {
    int doy = day;
    for (int i = 0; i < month && i < 12; ++i) doy += kMonthLength[i];
    if (isLeapYear(year) && doy >= 60 && !(month == 2 && doy == 60)) ++doy;
    return doy;
}

void computeSunPosition(int month, int year, SunPosition& sun, int day, int hour, int minute,
                        int second) {
    const int doy = sunDayOfYear(month, year, day);
    const double h = hour + minute / 60.0 + second / 3600.0;

    const int delta = year - 1949;
    const int leap = delta / 4;
    const double jd = 32916.5 + 365.0 * delta + leap + doy + h / 24.0;
    const double t = jd - 51545.0;

    const double g = std::fmod(357.528 + 0.9856003 * t, 360.0) * kRad;
    const double meanLongitude = std::fmod(280.46 + 0.9856474 * t, 360.0);
    const double lambda =
        std::fmod(meanLongitude + 1.915 * std::sin(g) + 0.02 * std::sin(2.0 * g), 360.0) * kRad;
    const double epsilon = (23.439 - 0.0000004 * t) * kRad;

    const double num = std::cos(epsilon) * std::sin(lambda);
    const double den = std::cos(lambda);
    double ra = std::atan(num / den);
    if (den < 0.0)
        ra += kPi;
    else if (num < 0.0)
        ra += kTwoPi;

    sun.rightAscension = ra;
    sun.declination = std::asin(std::sin(epsilon) * std::sin(lambda));
    sun.siderealTime = std::fmod(6.697375 + 0.0657098242 * t + h, 24.0);
}

void computeSunHorizon(SunPosition& sun, double latitude, double longitude) {
    const double lmst = std::fmod(sun.siderealTime + longitude / 15.0, 24.0);
    const double ha = std::fmod(lmst * 15.0 * kRad - sun.rightAscension + kPi, kTwoPi) - kPi;
    const double phi = latitude * kRad;
    const double dec = sun.declination;

    // Both sines can round past +-1 where the Sun's path meets the zenith (at the
    // equator on an equinox); asin would then give NaN and a light point of NaN.
    const double el = std::asin(std::clamp(
        std::sin(dec) * std::sin(phi) + std::cos(dec) * std::cos(phi) * std::cos(ha), -1.0, 1.0));
    double az = std::asin(std::clamp(-std::sin(ha) * std::cos(dec) / std::cos(el), -1.0, 1.0));
    if (std::sin(dec) - std::sin(el) * std::sin(phi) >= 0.0) {
        if (std::sin(az) < 0.0) az += kTwoPi;
    } else {
        az = kPi - az;
    }
    sun.elevation = el / kRad;
    sun.azimuth = az / kRad;
}

float starSiderealAngle(const std::tm& date) {
    const int s =
        date.tm_sec + 60 * (date.tm_min + 60 * (date.tm_hour + 24 * (date.tm_yday - 1)));
    return static_cast<float>(s * 360.0 / 86164.1015625);
}

SunUniforms::SunUniforms(const SunPosition* position, unsigned program)
    : sun(position),
      raLocation(glGetUniformLocation(program, "u_ra")),
      decLocation(glGetUniformLocation(program, "u_dec")),
      gmstLocation(glGetUniformLocation(program, "u_gmst")) {}

void setSunUniforms(const SunUniforms& uniforms) {
    glUniform1f(uniforms.raLocation, static_cast<float>(uniforms.sun->rightAscension));
    glUniform1f(uniforms.decLocation, static_cast<float>(uniforms.sun->declination));
    glUniform1f(uniforms.gmstLocation, static_cast<float>(uniforms.sun->siderealTime));
}

}  // namespace orbiscape
