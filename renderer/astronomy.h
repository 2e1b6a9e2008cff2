// Where the Sun stands for a UTC instant (low-precision almanac formulas, days from
// J2000.0) and the angle by which the star sphere is turned.
#pragma once

#include <ctime>

namespace orbiscape {

struct SunPosition {
    double rightAscension = 0.0;  // radians, [0, 2pi)
    double declination = 0.0;     // radians
    double siderealTime = 0.0;    // Greenwich mean sidereal time, hours, (-24, 24)
    double elevation = 0.0;       // degrees, seen from computeSunHorizon's place
    double azimuth = 0.0;         // degrees, [0, 360)
};

// Day of the year counted from 1 (1 January) for month 1-12 of a full year.
int sunDayOfYear(int month, int year, int day);

// Writes right ascension, declination and sidereal time; month 1-12, full year.
void computeSunPosition(int month, int year, SunPosition& sun, int day, int hour, int minute,
                        int second);

// Reads right ascension, declination and sidereal time, writes elevation and azimuth
// as seen from the given latitude and longitude (degrees).
void computeSunHorizon(SunPosition& sun, double latitude, double longitude);

// Degrees the star sphere has turned since the start of the day before 1 January,
// from the UTC fields of date (0-based day of year); not reduced modulo 360.
float starSiderealAngle(const std::tm& date);

// Uploads the Sun's place to a linked surface program: the "u_ra", "u_dec" and
// "u_gmst" uniforms. Holds a pointer to the engine's SunPosition, not a copy.
struct SunUniforms {
    const SunPosition* sun = nullptr;
    int raLocation = -1;
    int decLocation = -1;
    int gmstLocation = -1;

    // Looks the three uniforms up in the linked program (needs the context current).
    SunUniforms(const SunPosition* position, unsigned program);
};

// With the program in use: one single-float uniform per value, in the order
// right ascension, declination, sidereal time.
void setSunUniforms(const SunUniforms& uniforms);

}  // namespace orbiscape
