// The star field against the real sky: bright named stars in a real render land
// where precession (IAU 1976), Greenwich mean sidereal time (IAU 1982) and the
// camera put them, at an instant and a year later.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>

#include "renderer/generator.h"
#include "renderer/math_constants.h"
#include "renderer/render_params.h"
#include "support/image_mat.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "support/utc_time.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
constexpr double kDeg = kDegToRad;

struct NamedStar {
    const char* name;
    double ra;   // J2000.0, degrees
    double dec;  // J2000.0, degrees
};

double hms(int h, int m, double s) { return (h + m / 60.0 + s / 3600.0) * 15.0; }
double dms(int d, int m, double s) { return (d < 0 ? -1 : 1) * (std::abs(d) + m / 60.0 + s / 3600.0); }

// ICRS places at J2000.0.
const NamedStar kStars[] = {
    {"Sirius", hms(6, 45, 8.917), dms(-16, 42, 58.02)}, {"Canopus", hms(6, 23, 57.110), dms(-52, 41, 44.38)},
    {"Rigel", hms(5, 14, 32.272), dms(-8, 12, 5.90)},   {"Vega", hms(18, 36, 56.336), dms(38, 47, 1.28)},
    {"Polaris", hms(2, 31, 49.09), dms(89, 15, 50.8)},
};

using test::utcStamp;

// Greenwich mean sidereal time in degrees, IAU 1982 in its seconds form:
// the value at 0h UT plus the sidereal rate times the UT of the day.
double gmstDegrees(std::time_t stamp) {
    const std::time_t midnight = stamp - stamp % 86400;
    const double tu = (midnight / 86400.0 + 2440587.5 - 2451545.0) / 36525.0;
    const double gmst0 = 24110.54841 + tu * (8640184.812866 + tu * (0.093104 - 6.2e-6 * tu));
    const double seconds = std::fmod(gmst0 + 1.00273790935 * static_cast<double>(stamp - midnight), 86400.0);
    return (seconds < 0 ? seconds + 86400.0 : seconds) / 240.0;
}

// A J2000.0 place precessed to the instant (IAU 1976, Meeus eq. 21.4), degrees.
void precess(std::time_t stamp, double ra0, double dec0, double& ra, double& dec) {
    const double t = (stamp / 86400.0 + 2440587.5 - 2451545.0) / 36525.0;
    const double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) / 3600.0 * kDeg;
    const double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) / 3600.0 * kDeg;
    const double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) / 3600.0 * kDeg;
    const double a0 = ra0 * kDeg, d0 = dec0 * kDeg;
    const double A = std::cos(d0) * std::sin(a0 + zeta);
    const double B = std::cos(theta) * std::cos(d0) * std::cos(a0 + zeta) - std::sin(theta) * std::sin(d0);
    const double C = std::sin(theta) * std::cos(d0) * std::cos(a0 + zeta) + std::cos(theta) * std::sin(d0);
    ra = (std::atan2(A, B) + z) / kDeg;
    dec = std::asin(C) / kDeg;
}

// The camera of the picture: the globe (radius 2) at the origin turned so that
// latitude `lat`, longitude `lon` faces the eye at (0, 0, 10); a perspective
// window of half height 1 / (4 scale) at distance 1. Stars lie 30000 away.
struct Camera {
    double lat, lon, scale;
    int width, height;

    // Pixel (x right, y down, pixel centres at .5) of the star with the given
    // declination that stands over longitude `lonOfStar`.
    cv::Point2d pixel(double dec, double lonOfStar) const {
        const double d = dec * kDeg, l = lonOfStar * kDeg;
        const double ex = std::cos(d) * std::sin(l), ey = std::sin(d), ez = std::cos(d) * std::cos(l);
        const double yaw = -lon * kDeg, tilt = lat * kDeg;
        const double x1 = std::cos(yaw) * ex + std::sin(yaw) * ez;
        const double z1 = -std::sin(yaw) * ex + std::cos(yaw) * ez;
        const double y2 = std::cos(tilt) * ey - std::sin(tilt) * z1;
        const double z2 = std::sin(tilt) * ey + std::cos(tilt) * z1;
        const double xv = 30000.0 * x1, yv = 30000.0 * y2, zv = 30000.0 * z2 - 10.0;
        const double aspect = static_cast<double>(width) / height;
        const double xn = xv / -zv * 4.0 * scale / aspect;
        const double yn = yv / -zv * 4.0 * scale;
        return {(xn + 1.0) / 2.0 * width, (1.0 - yn) / 2.0 * height};
    }
};

struct Instant {
    const char* name;
    int year, month, day, hour, minute, second;
};
void PrintTo(const Instant& instant, std::ostream* os) { *os << instant.name; }

class SkyTest : public ::testing::TestWithParam<Instant> {
protected:
    // A globe of plain synthetic images with the real star table beside them;
    // no clouds, no atmosphere, no antialiasing.
    void plainGlobeWithStars(RenderParams& p) {
        const auto write = [this](const char* name, int value) {
            const fs::path path = dir.path() / name;
            EXPECT_TRUE(cv::imwrite(path.string(), cv::Mat(32, 64, CV_8UC3, cv::Scalar::all(value))));
            return path.string();
        };
        p.day = write("day.png", 200);
        p.night = write("night.png", 0);
        p.mask = write("mask.png", 0);
        fs::copy_file(fs::path(ORBISCAPE_IMAGES_DIR) / "stars.bin", dir.path() / "stars.bin",
                      fs::copy_options::overwrite_existing);
        p.clouds = "0";
        p.projection = Projection::Globe;
        p.stars = true;
        p.atmosphere = false;
        p.antialias = false;
    }

    test::TempDir dir;
    test::LogCapture capture;
};

// Centre of the bright pixels (grey 200 and up) within `radius` of `at`;
// (-1, -1) when there are none.
cv::Point2d brightCentre(const cv::Mat& m, cv::Point2d at, int radius) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y)
        for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
            if (x < 0 || y < 0 || x >= m.cols || y >= m.rows) continue;
            const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
            const double grey = (p[0] + p[1] + p[2]) / 3.0;
            if (grey < 200 || std::hypot(x + 0.5 - at.x, y + 0.5 - at.y) > radius) continue;
            sx += grey * (x + 0.5);
            sy += grey * (y + 0.5);
            sw += grey;
        }
    return sw > 0 ? cv::Point2d(sx / sw, sy / sw) : cv::Point2d(-1, -1);
}

TEST_P(SkyTest, NamedBrightStarsLandWhereTheSkyHasThem) {
    const Instant& when = GetParam();
    Generator engine;
    RenderParams p;
    plainGlobeWithStars(p);
    const std::time_t stamp = utcStamp(when.year, when.month, when.day, when.hour, when.minute, when.second);
    gmtime_r(&stamp, &p.date);
    const double gmst = gmstDegrees(stamp);
    constexpr int kWidth = 1024, kHeight = 768;
    for (const NamedStar& star : kStars) {
        double ra, dec;
        precess(stamp, star.ra, star.dec, ra, dec);
        // Look at the sky 17 degrees from the star towards the equator: the
        // globe, 11.5 degrees in radius, covers the middle of the view.
        const double lookDec = dec > 0 ? dec - 17.0 : dec + 17.0;
        Camera camera{-lookDec, std::remainder(ra - gmst - 180.0, 360.0), 0.7, kWidth, kHeight};
        p.centerLatitude = camera.lat;
        p.center = Center::at(camera.lon);
        p.sphereScale = camera.scale;
        cv::Mat out(kHeight, kWidth, CV_8UC4);
        ASSERT_TRUE(engine.RenderImage(p, test::viewOf(out))) << engine.RenderFailure();

        const cv::Point2d expected = camera.pixel(dec, ra - gmst);
        ASSERT_GT(expected.x, 20);
        ASSERT_LT(expected.x, kWidth - 20);
        ASSERT_GT(expected.y, 20);
        ASSERT_LT(expected.y, kHeight - 20);
        const cv::Point2d found = brightCentre(out, expected, 8);
        EXPECT_LE(std::hypot(found.x - expected.x, found.y - expected.y), 1.5)
            << star.name << " expected at " << expected << ", bright pixels centred at " << found;
    }
}

INSTANTIATE_TEST_SUITE_P(Sky, SkyTest,
                         ::testing::Values(Instant{"Equinox2021", 2021, 3, 20, 12, 0, 0},
                                           Instant{"AYearLater", 2022, 3, 20, 12, 0, 0},
                                           Instant{"Evening2017", 2017, 12, 21, 17, 20, 43}),
                         [](const ::testing::TestParamInfo<Instant>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace orbiscape
