// Markers drawn over real renders: each dot where an independent projection
// of its latitude and longitude puts it, none on the far side of the globe,
// labels beside their dots and never over each other, and the local times of
// the instant drawn.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "places/local_time.h"
#include "places/place_marks.h"
#include "places/place_overlay.h"
#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "support/image_mat.h"
#include "support/utc_time.h"

namespace orbiscape {
namespace {

// Written out so that the expected positions do not depend on any of the code under test.
constexpr double kPi = 3.14159265358979323846;

// The date is fixed and antialiasing, stars and atmosphere are off. A record and its copy with an
// overlay added then differ only where the overlay draws, which changed() relies on.
RenderParams baseRecord(bool globe, double center, double centerLatitude) {
    RenderParams p;
    p.date = test::utcTime(2026, 3, 20, 12, 0, 0);
    p.projection = globe ? Projection::Globe : Projection::Flat;
    p.center = Center::at(center);
    p.centerLatitude = centerLatitude;
    p.antialias = false;
    p.stars = false;
    p.atmosphere = false;
    const std::string images = ORBISCAPE_IMAGES_DIR;
    p.day = images + "/world.topo.bathy.200403.3x8192x4096.jpg";
    p.night = images + "/land_lights_8192.jpg";
    p.mask = images + "/bathy_mask.4096x2048.jpg";
    return p;
}

// One engine for every test: the images are read once.
Generator& sharedGenerator() {
    // Never deleted, so the generator is not destroyed during static teardown while other statics
    // may already be gone.
    static Generator* generator = new Generator;
    return *generator;
}

// The picture starts as zeroed four-channel pixels. EXPECT rather than ASSERT lets a failed render
// still return a picture, and the dot tests then fail on the pixel count.
cv::Mat render(const RenderParams& record, int width, int height) {
    cv::Mat picture(height, width, CV_8UC4, cv::Scalar::all(0));
    Generator& generator = sharedGenerator();
    EXPECT_TRUE(generator.RenderImage(record, test::viewOf(picture)));
    EXPECT_EQ(generator.RenderFailure(), "");
    return picture;
}

// Pixels that differ between two pictures.
cv::Mat changed(const cv::Mat& a, const cv::Mat& b) {
    // The bitwise OR of the three colour differences is at least the largest of them, so any
    // colour channel that moved by more than 8 marks the pixel. The fourth channel is ignored.
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat grey(a.rows, a.cols, CV_8U);
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x) {
            const auto d = diff.at<cv::Vec4b>(y, x);
            grey.at<std::uint8_t>(y, x) = (d[0] | d[1] | d[2]) > 8 ? 255 : 0;
        }
    return grey;
}

struct Centroid {
    double x = 0, y = 0;
    int count = 0;
};

// Pixel centres sit at +0.5, so a lone pixel at column 3, row 4 gives (3.5, 4.5), in the same
// continuous coordinates as independentProjection. An empty mask leaves count 0 and the position
// (0, 0).
Centroid centroidOf(const cv::Mat& mask) {
    Centroid c;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (mask.at<std::uint8_t>(y, x)) {
                c.x += x + 0.5;
                c.y += y + 0.5;
                ++c.count;
            }
    if (c.count) c.x /= c.count, c.y /= c.count;
    return c;
}

// An overlay holding a single unnamed mark at the given place, used only to find where its dot
// lands.
std::shared_ptr<PlaceOverlay> dotAt(double lat, double lon) {
    return std::make_shared<PlaceOverlay>(std::vector<PlaceMark>{{"", lat, lon, "", true}}, false);
}

// The projections worked out from the globe's and the map's geometry alone:
// a sphere of radius 2 seen from 10 units through a frustum whose shorter
// half-side is 1 / (4 x scale) at distance 1; a map as wide as twice its
// height with the centre longitude in the middle.
struct Expected {
    bool seen;
    double x, y;
};

// The flat case has a map 2H wide centred at W/2. remainder wraps the longitude offset into [-180,
// 180]: with the centre at 170 and longitude -179.5, the offset is -349.5, which becomes 10.5. At
// W=480, H=240 that gives x = 240 + 10.5/360·480 = 254, right of the middle rather than at the far
// left.
Expected independentProjection(const RenderParams& p, int W, int H, double lat, double lon) {
    const double L = p.center.longitude;
    if (p.projection == Projection::Flat) {
        double d = std::remainder(lon - L, 360.0);
        return {true, W / 2.0 + d / 360.0 * 2.0 * H, H / 2.0 - lat / 180.0 * H};
    }
    // Rotates the unit-sphere point by the centre longitude, then tilts it by the centre latitude,
    // leaving z2 pointing at the viewer. For Berlin at its own centre, y2 = 0 and z2 = 1.
    const double phi = lat * kPi / 180, d = (lon - L) * kPi / 180, t = p.centerLatitude * kPi / 180;
    const double x = std::cos(phi) * std::sin(d), y = std::sin(phi), z = std::cos(phi) * std::cos(d);
    const double y2 = y * std::cos(t) - z * std::sin(t), z2 = y * std::sin(t) + z * std::cos(t);
    // A camera 10 units from a radius-2 sphere sees its silhouette where z = 2/10 on the unit
    // sphere. Points with z2 at or below 0.2 lie beyond the rim.
    if (z2 <= 0.2) return {false, 0, 0};
    const double s = p.sphereScale, c = static_cast<double>(W) / H;
    // Perspective division: the surface point is 2·z2 closer than the sphere centre's distance of
    // 10. The results are then scaled by the frustum half-sides, wider by the aspect c. A point at
    // z2 = 1 on the axis lands at (W/2, H/2).
    const double xs = 2 * x / (10 - 2 * z2), ys = 2 * y2 / (10 - 2 * z2);
    const double xn = xs / (c / (4 * s)), yn = ys / (1 / (4 * s));
    return {true, (xn + 1) / 2 * W, (1 - yn) / 2 * H};
}

struct MarkerCase {
    const char* name;
    bool globe;
    double center, centerLatitude;
    double lat, lon;
};

class MarkerPosition : public ::testing::TestWithParam<MarkerCase> {};

// The globe is drawn at 400x300, and the map at 2:1 so that it fills the width. The dot is where
// the two renders differ. More than 10 changed pixels are required, and its centroid must lie
// within one pixel of the expected point.
TEST_P(MarkerPosition, DotSitsWhereTheIndependentProjectionPutsIt) {
    const MarkerCase& c = GetParam();
    const int W = c.globe ? 400 : 480, H = c.globe ? 300 : 240;
    RenderParams plain = baseRecord(c.globe, c.center, c.centerLatitude);
    RenderParams marked = plain;
    marked.overlay = dotAt(c.lat, c.lon);
    const Centroid dot = centroidOf(changed(render(plain, W, H), render(marked, W, H)));
    const Expected e = independentProjection(plain, W, H, c.lat, c.lon);
    ASSERT_TRUE(e.seen);
    ASSERT_GT(dot.count, 10) << "no dot drawn";
    EXPECT_NEAR(dot.x, e.x, 1.0);
    EXPECT_NEAR(dot.y, e.y, 1.0);
}

// The date-line cases put the marker on each side of 180 with the centre at 170, so the wrapping
// in both projections is exercised.
INSTANTIATE_TEST_SUITE_P(Places, MarkerPosition,
                         ::testing::Values(MarkerCase{"FlatTokyo", false, 0, 0, 35.685, 139.751},
                                           MarkerCase{"FlatSydneyCentred150", false, 150, 0, -33.92, 151.185},
                                           MarkerCase{"FlatEastOfTheDateLine", false, 170, 0, -10, -179.5},
                                           MarkerCase{"FlatWestOfTheDateLine", false, 170, 0, 15, 178.5},
                                           MarkerCase{"FlatBuenosAires", false, -60, 0, -34.6, -58.4},
                                           MarkerCase{"GlobeBerlinAtTheMiddle", true, 13.4, 52.52, 52.52, 13.4},
                                           MarkerCase{"GlobeSydneyFromTheSouth", true, 140, -20, -33.92, 151.185},
                                           MarkerCase{"GlobeAcrossTheDateLine", true, -170, 0, 10, 179},
                                           MarkerCase{"GlobeSouthAmerica", true, -50, -30, -40, -70},
                                           MarkerCase{"GlobeNorthEdge", true, 0, 0, 60, 20}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(FarSide, AMarkerBehindTheGlobeIsNotDrawn) {
    RenderParams plain = baseRecord(1, 0, 0);
    RenderParams marked = plain;
    // Longitude 180 faces away; 80 degrees east is near the rim but in view.
    marked.overlay = std::make_shared<PlaceOverlay>(
        std::vector<PlaceMark>{{"Behind", 0, 180, "", false}, {"Back", 30, -120, "", false}}, false);
    EXPECT_EQ(cv::countNonZero(changed(render(plain, 320, 240), render(marked, 320, 240))), 0);
    const auto overlay = std::static_pointer_cast<const PlaceOverlay>(marked.overlay);
    // layout returns nothing for marks out of view, so hidden marks get no label box as well as no
    // dot.
    EXPECT_TRUE(overlay->layout(marked, 320, 240).empty());

    marked.overlay = dotAt(0, 75);
    EXPECT_GT(cv::countNonZero(changed(render(plain, 320, 240), render(marked, 320, 240))), 10);
}

// Twenty cities of Europe, largest first.
std::vector<PlaceMark> europe() {
    // The order matters: the test below expects London, Paris and Berlin (indices 0, 1 and 3) to
    // keep their labels.
    return {{"London", 51.50, -0.12, "Europe/London", false},
            {"Paris", 48.87, 2.33, "Europe/Paris", false},
            {"Madrid", 40.40, -3.68, "Europe/Madrid", false},
            {"Berlin", 52.52, 13.40, "Europe/Berlin", false},
            {"Rome", 41.90, 12.48, "Europe/Rome", false},
            {"Barcelona", 41.38, 2.18, "Europe/Madrid", false},
            {"Milan", 45.47, 9.19, "Europe/Rome", false},
            {"Hamburg", 53.55, 10.00, "Europe/Berlin", false},
            {"Vienna", 48.20, 16.37, "Europe/Vienna", false},
            {"Brussels", 50.83, 4.33, "Europe/Brussels", false},
            {"Amsterdam", 52.35, 4.92, "Europe/Amsterdam", false},
            {"Munich", 48.13, 11.57, "Europe/Berlin", false},
            {"Prague", 50.08, 14.47, "Europe/Prague", false},
            {"Zurich", 47.38, 8.55, "Europe/Zurich", false},
            {"Cologne", 50.93, 6.95, "Europe/Berlin", false},
            {"Frankfurt", 50.10, 8.68, "Europe/Berlin", false},
            {"Lyon", 45.77, 4.83, "Europe/Paris", false},
            {"Turin", 45.07, 7.67, "Europe/Rome", false},
            {"Rotterdam", 51.92, 4.48, "Europe/Amsterdam", false},
            {"Copenhagen", 55.68, 12.56, "Europe/Copenhagen", false}};
}

TEST(Labels, BesideTheirDotsAndNeverOverEachOtherInACrowdedEurope) {
    const int W = 960, H = 540;
    RenderParams plain = baseRecord(1, 10, 50);
    plain.sphereScale = 1.6;
    RenderParams marked = plain;
    auto overlay = std::make_shared<PlaceOverlay>(europe(), true);
    marked.overlay = overlay;
    // The checks index placed in the order of europe(), so layout is expected to return one entry
    // per visible mark in input order.
    const auto placed = overlay->layout(marked, W, H);
    ASSERT_EQ(placed.size(), 20u) << "every city faces the camera";

    int labelled = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].labelled) continue;
        ++labelled;
        const auto& a = placed[i];
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const auto& b = placed[j];
            if (!b.labelled) continue;
            // The inequalities are strict, so two boxes that only share an edge do not count as
            // meeting.
            const bool meet = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(meet) << a.text << " and " << b.text;
        }
        // Beside its own dot: the box's near edge within a few pixels of it.
        const double dx = std::max({a.left - a.dot.x, a.dot.x - a.right, 0.0});
        const double dy = std::max({a.top - a.dot.y, a.dot.y - a.bottom, 0.0});
        EXPECT_LT(std::hypot(dx, dy), 12.0) << a.text;
    }
    // The largest cities keep theirs; crowding drops some of the smaller.
    EXPECT_TRUE(placed[0].labelled && placed[1].labelled && placed[3].labelled);
    EXPECT_GE(labelled, 10);

    // Text pixels in each label's box: light strokes on a dark outline.
    const cv::Mat before = render(plain, W, H), after = render(marked, W, H);
    for (const auto& m : placed) {
        if (!m.labelled) continue;
        int light = 0, dark = 0;
        for (int y = m.top; y < m.bottom; ++y)
            for (int x = m.left; x < m.right; ++x) {
                const auto p = after.at<cv::Vec4b>(y, x);
                const auto q = before.at<cv::Vec4b>(y, x);
                if (p == q) continue;
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
                if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++dark;
            }
        EXPECT_GT(light, 15) << m.text;
        EXPECT_GT(dark, 15) << m.text;
    }
}

// The size doubles from 1080 to 2160 lines, and a portrait monitor gets the same size as a
// landscape one. At 320x180 the result is 9, not the 2.5 that simple proportion would give.
TEST(Labels, ScaleWithTheMonitor) {
    EXPECT_EQ(labelPixelSize(1920, 1080), 15);
    EXPECT_EQ(labelPixelSize(3840, 2160), 30);
    EXPECT_EQ(labelPixelSize(1080, 1920), 15);
    EXPECT_EQ(labelPixelSize(320, 180), 9);
}

struct TimeCase {
    const char* name;
    const char* zone;
    int month, day, hour, minute;
    const char* label;
};

class LocalTime : public ::testing::TestWithParam<TimeCase> {};

// With the flag the label appends the local HH:MM of the given instant; without it the label is
// the bare name.
TEST_P(LocalTime, LabelCarriesTheClockOfTheInstantDrawn) {
    const TimeCase& c = GetParam();
    const PlaceMark mark{"Here", 0, 0, c.zone, false};
    EXPECT_EQ(markLabel(mark, test::utcTime(2026, c.month, c.day, c.hour, c.minute, 0), true), c.label);
    EXPECT_EQ(markLabel(mark, test::utcTime(2026, c.month, c.day, c.hour, c.minute, 0), false), "Here");
}

// On 29 March 2026 Berlin moves its clocks forward at 01:00 UTC: 00:59 UTC reads 01:59, and one
// minute later reads 03:00. Chatham at +13:45 turns 12:00 UTC into 01:45 the next day. An unknown
// or empty zone gives the name only.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTime,
    ::testing::Values(TimeCase{"TokyoNoDst", "Asia/Tokyo", 1, 15, 0, 41, "Here 09:41"},
                      TimeCase{"BerlinWinter", "Europe/Berlin", 1, 15, 12, 0, "Here 13:00"},
                      TimeCase{"BerlinSummer", "Europe/Berlin", 7, 1, 12, 0, "Here 14:00"},
                      TimeCase{"BerlinLastWinterMinute", "Europe/Berlin", 3, 29, 0, 59, "Here 01:59"},
                      TimeCase{"BerlinFirstSummerMinute", "Europe/Berlin", 3, 29, 1, 0, "Here 03:00"},
                      TimeCase{"NewYorkSummer", "America/New_York", 7, 1, 3, 30, "Here 23:30"},
                      TimeCase{"IndiaHalfHour", "Asia/Kolkata", 7, 1, 12, 0, "Here 17:30"},
                      TimeCase{"NepalQuarterHour", "Asia/Kathmandu", 7, 1, 12, 0, "Here 17:45"},
                      TimeCase{"NewfoundlandHalfHourSummer", "America/St_Johns", 7, 1, 12, 0, "Here 09:30"},
                      TimeCase{"AdelaideWinter", "Australia/Adelaide", 7, 1, 12, 0, "Here 21:30"},
                      TimeCase{"AdelaideSummer", "Australia/Adelaide", 1, 15, 12, 0, "Here 22:30"},
                      TimeCase{"ChathamNextDay", "Pacific/Chatham", 1, 15, 12, 0, "Here 01:45"},
                      TimeCase{"UnknownZoneNoTime", "Nowhere/Atlantis", 1, 15, 12, 0, "Here"},
                      TimeCase{"NoZoneNoTime", "", 1, 15, 12, 0, "Here"}),
    [](const auto& c) { return std::string(c.param.name); });

// localTimeText yields five characters (HH:MM). At least 11 distinct readings among at least 12
// cities show the list spans the zones. With the last flag set and no home or markers, the overlay
// holds exactly the world-clock places; without it, no overlay is made.
TEST(WorldClock, ADozenCitiesAcrossTheTimeZones) {
    const auto& places = worldClockPlaces();
    EXPECT_GE(places.size(), 12u);
    std::set<std::string> offsets;
    for (const auto& p : places) {
        const std::string t = localTimeText(p.timeZone, test::utcTime(2026, 1, 15, 12, 0, 0));
        EXPECT_EQ(t.size(), 5u) << p.name;
        offsets.insert(t);
    }
    EXPECT_GE(offsets.size(), 11u) << "the cities tell different times";
    const auto overlay = placeOverlay("", true, "", true, true);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(std::static_pointer_cast<const PlaceOverlay>(overlay)->marks().size(), places.size());
    EXPECT_FALSE(placeOverlay("", true, "", true, false)) << "nothing to mark, no overlay";
}

// Tokyo appears both as home and among the markers. It is kept once, first and flagged home, and
// its mark name drops the ", JP" qualifier. The second call shows that stored marker text without
// a time zone is still accepted.
TEST(PlaceOverlayMarks, HomeFirstAndAPlaceNamedTwiceDrawnOnce) {
    const auto overlay = std::static_pointer_cast<const PlaceOverlay>(placeOverlay(
        "Tokyo, JP (35.685, 139.7514, Asia/Tokyo)", true,
        "Paris, FR (48.8667, 2.3333, Europe/Paris); Tokyo, JP (35.685, 139.7514, Asia/Tokyo)", true, true));
    ASSERT_TRUE(overlay);
    const auto& marks = overlay->marks();
    ASSERT_GE(marks.size(), 2u);
    EXPECT_TRUE(marks[0].home);
    EXPECT_EQ(marks[0].name, "Tokyo");
    EXPECT_EQ(marks[1].name, "Paris");
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const PlaceMark& m) { return m.name == "Tokyo"; }), 1);
    // The home marker switched off leaves the markers.
    const auto noHome = std::static_pointer_cast<const PlaceOverlay>(
        placeOverlay("Tokyo, JP (35.685, 139.7514, Asia/Tokyo)", false, "Paris, FR (48.8667, 2.3333)", false, false));
    ASSERT_TRUE(noHome);
    ASSERT_EQ(noHome->marks().size(), 1u);
    EXPECT_FALSE(noHome->marks()[0].home);
}

}  // namespace
}  // namespace orbiscape
