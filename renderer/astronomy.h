// Where the Sun stands for a UTC instant (low-precision almanac formulas, days from
// J2000.0), and the sidereal time and precession that place the star sphere.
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
void computeSunPosition(int month, int year, SunPosition& sun, int day, int hour, int minute, int second);

// Reads right ascension, declination and sidereal time, writes elevation and azimuth
// as seen from the given latitude and longitude (degrees).
void computeSunHorizon(SunPosition& sun, double latitude, double longitude);

// Days from J2000.0 (2000-01-01 12:00 UTC) to the instant of the UTC fields
// year, month, day of month, hour, minute and second.
double daysFromJ2000(const std::tm& date);

// Greenwich mean sidereal time as an angle in degrees, [0, 360), for the UTC
// instant (IAU 1982, UT1 taken as UTC, no equation of the equinoxes).
double greenwichSiderealDegrees(const std::tm& date);

// The IAU 1976 precession angles from J2000.0 to the instant, in degrees:
// equatorial coordinates of date are those of J2000.0 turned by zeta about the
// pole, by -theta about the axis towards right ascension 6 h, then by z about
// the pole.
struct PrecessionAngles {
    double zeta = 0.0;
    double z = 0.0;
    double theta = 0.0;
};
PrecessionAngles precessionFromJ2000(const std::tm& date);

// The rotation (4x4, column-major) that takes the star catalogue's J2000.0
// directions (+y north pole, +z right ascension 0 h, +x 6 h) into the globe's
// own axes at the instant: precession to the date, then the Earth's turn by
// the sidereal time.
void starSphereMatrix(float* matrix, const std::tm& date);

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
