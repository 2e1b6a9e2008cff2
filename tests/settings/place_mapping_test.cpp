// Home in the render record: centring on it puts it at the middle of the
// globe (latitude too) and on the flat map's middle meridian; the markers
// reach the record as its overlay.
#include <gtest/gtest.h>

#include "places/place_overlay.h"
#include "renderer/screen_projection.h"
#include "settings/render_mapping.h"
#include "support/utc_time.h"

namespace orbiscape {
namespace {

constexpr const char kBerlin[] = "Berlin, DE (52.5218, 13.4015, Europe/Berlin)";
constexpr const char kSydney[] = "Sydney, AU (-33.92, 151.1852, Australia/Sydney)";

RenderParams mapped(const AppSettings& s) {
    RenderParams p;
    ImageCatalog catalog;
    FillRenderParams(p, s, catalog, test::utcTime(2026, 1, 15, 12, 0, 0));
    return p;
}

TEST(PlaceMapping, CentringOnHomePutsItAtTheMiddleOfTheGlobeAndTheMap) {
    for (const char* home : {kBerlin, kSydney}) {
        AppSettings s = AppSettings::defaults();
        s.Home = home;
        s.CenterOn = kCenterHome;
        const auto place = parsePlaceChoiceText(home);
        ASSERT_TRUE(place);
        for (int spherical : {1, 0}) {
            s.Spherical = spherical;
            const RenderParams p = mapped(s);
            EXPECT_DOUBLE_EQ(centerLongitude(p), place->longitude);
            const auto points = projectToCanvas(p, 1920, 1080, place->latitude, place->longitude);
            ASSERT_EQ(points.size(), 1u) << home;
            EXPECT_NEAR(points[0].x, 960.0, 1.0) << home << " spherical " << spherical;
            if (spherical) {
                EXPECT_DOUBLE_EQ(p.centerLatitude, place->latitude);
                EXPECT_NEAR(points[0].y, 540.0, 1.0) << home;
            }
        }
    }
}

TEST(PlaceMapping, WithoutAHomeTheHomeCentreIsTheTimeZonesMeridian) {
    AppSettings s = AppSettings::defaults();
    s.CenterOn = kCenterHome;
    RenderParams p = mapped(s);
    EXPECT_EQ(p.center, Center{Centering::TimeZone});
    EXPECT_DOUBLE_EQ(centerLongitude(p), timeZoneMeridian());
    EXPECT_DOUBLE_EQ(p.centerLatitude, SettingDefaults::SphericalLatitude);
    EXPECT_FALSE(p.overlay) << "nothing to mark";
    // A home not chosen as the centre leaves the centre alone but is marked.
    s.CenterOn = 1001;
    s.Home = kBerlin;
    p = mapped(s);
    EXPECT_EQ(p.center, Center{Centering::Noon});
    ASSERT_TRUE(p.overlay);
    const auto* overlay = dynamic_cast<const PlaceOverlay*>(p.overlay.get());
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->marks().size(), 1u);
    EXPECT_EQ(overlay->marks()[0].name, "Berlin");
    EXPECT_TRUE(overlay->marks()[0].home);
    s.ShowHomeMarker = 0;
    EXPECT_FALSE(mapped(s).overlay);
}

}  // namespace
}  // namespace orbiscape
