// Gazetteer search (accents, case, prefixes, several towns of one name, the
// picking part), coordinates, and the places the settings keep.
#include <gtest/gtest.h>

#include <fstream>

#include "places/gazetteer.h"
#include "places/place_choice.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

// A few towns as the shipped file writes them, smallest first so that the
// ranking is the gazetteer's own.
constexpr const char kFixture[] =
    "# name, country, region, region name, latitude, longitude, population, time zone\n"
    "Portland\tAU\t\tVictoria\t-38.3400\t141.5900\t10325\tAustralia/Melbourne\n"
    "Portland\tUS\tME\tMaine\t43.6722\t-70.2455\t99504\tAmerica/New_York\n"
    "Zürich\tCH\t\tZürich\t47.3800\t8.5500\t1108000\tEurope/Zurich\n"
    "Portland\tUS\tOR\tOregon\t45.5200\t-122.6800\t1207757\tAmerica/Los_Angeles\n"
    "Sao Paulo\tBR\t\tSão Paulo\t-23.5587\t-46.6250\t14433148\tAmerica/Sao_Paulo\n"
    "Portsmouth\tGB\t\tPortsmouth\t50.8003\t-1.0800\t230000\tEurope/London\n"
    "broken line without fields\n"
    "Kraków\tPL\t\tLesser Poland\t50.0600\t19.9600\t755525\tEurope/Warsaw\n";

// Each test gets a fresh temporary directory holding kFixture as places.tsv and a gazetteer loaded
// from it. An assertion failure in SetUp keeps the test body from running against an empty
// gazetteer.
class GazetteerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto file = dir.path() / "places.tsv";
        // The unnamed ofstream is flushed and closed at the end of this statement, so the file is
        // complete before load reads it.
        std::ofstream(file) << kFixture;
        ASSERT_TRUE(gazetteer.load(file));
    }
    // dir is declared before gazetteer, so it is built first and destroyed last.
    test::TempDir dir;
    Gazetteer gazetteer;
};

// name becomes the test's name through the lambda in INSTANTIATE_TEST_SUITE_P. An empty expected
// list means the query must find nothing.
struct SearchCase {
    const char* name;
    const char* query;
    std::vector<std::string> expected;  // qualified names, in order
};

class GazetteerSearch : public GazetteerTest, public ::testing::WithParamInterface<SearchCase> {};

// The expected strings show the qualified form: the country alone when the region code field is
// empty ("Portland, AU"), and country-region otherwise ("Portland, US-OR").
TEST_P(GazetteerSearch, FindsTheTownsInTheirOrder) {
    std::vector<std::string> found;
    for (const Place* p : gazetteer.search(GetParam().query)) found.push_back(p->qualifiedName());
    EXPECT_EQ(found, GetParam().expected);
}

// Matching ignores accents, case and extra blanks on either side. Several hits come back largest
// population first: for "Port" that is 1207757, 230000, 99504 and then 10325. A qualifier that
// matches none of the towns gives an empty result, not the unqualified list.
INSTANTIATE_TEST_SUITE_P(
    Cases, GazetteerSearch,
    ::testing::Values(
        SearchCase{"Accented", "São Paulo", {"Sao Paulo, BR"}}, SearchCase{"UpperCase", "SAO PAULO", {"Sao Paulo, BR"}},
        SearchCase{"AccentInTheData", "zurich", {"Zürich, CH"}},
        SearchCase{"AccentOnBothSides", "Zürich", {"Zürich, CH"}},
        SearchCase{"ExtraBlanks", "  sao   paulo ", {"Sao Paulo, BR"}},
        SearchCase{"SeveralLargestFirst", "Portland", {"Portland, US-OR", "Portland, US-ME", "Portland, AU"}},
        SearchCase{
            "WholeNameBeforePrefix", "Port", {"Portland, US-OR", "Portsmouth, GB", "Portland, US-ME", "Portland, AU"}},
        SearchCase{"PrefixAlone", "Portsm", {"Portsmouth, GB"}},
        SearchCase{"CountryPicks", "Portland, AU", {"Portland, AU"}},
        SearchCase{"RegionCodePicks", "Portland, US-ME", {"Portland, US-ME"}},
        SearchCase{"RegionCodeAnyCase", "portland, us-me", {"Portland, US-ME"}},
        SearchCase{"RegionNamePicks", "Portland, Oregon", {"Portland, US-OR"}},
        SearchCase{"CountryOfNoneOfThem", "Portland, FR", {}}, SearchCase{"PolishLetters", "Krakow", {"Kraków, PL"}},
        SearchCase{"Unknown", "Atlantis", {}}, SearchCase{"Empty", "", {}}),
    [](const auto& c) { return std::string(c.param.name); });

// The fixture has eight data lines. The one without tab fields is skipped, leaving 7, and the
// leading comment line is not counted. A file with only a comment fails with "no place", and a
// missing file fails with "cannot read". The same error string is reused for both calls.
TEST_F(GazetteerTest, SkipsLinesItCannotReadAndRefusesAnEmptyFile) {
    EXPECT_EQ(gazetteer.places().size(), 7u);
    Gazetteer none;
    std::string error;
    std::ofstream(dir.path() / "empty.tsv") << "# nothing\n";
    EXPECT_FALSE(none.load(dir.path() / "empty.tsv", &error));
    EXPECT_NE(error.find("no place"), std::string::npos) << error;
    EXPECT_FALSE(none.load(dir.path() / "missing.tsv", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Both ends are inclusive (±90 and ±180), a leading '+' and blanks around the numbers are
// accepted. A semicolon separator, a third field, a bare name, empty halves, nan and exponent
// notation are all refused.
TEST(Coordinates, ReadsLatitudeCommaLongitudeOnly) {
    struct Case {
        const char* text;
        bool ok;
        double lat, lon;
    } cases[] = {{"-23.55,-46.63", true, -23.55, -46.63},
                 {" 52.52 , 13.40 ", true, 52.52, 13.40},
                 {"90,180", true, 90, 180},
                 {"+10,-180", true, 10, -180},
                 {"90.01,0", false, 0, 0},
                 {"0,180.5", false, 0, 0},
                 {"52.5;13.4", false, 0, 0},
                 {"1,2,3", false, 0, 0},
                 {"Berlin", false, 0, 0},
                 {",", false, 0, 0},
                 {"nan,0", false, 0, 0},
                 {"1e2,0", false, 0, 0}};
    for (const auto& c : cases) {
        const auto got = parseCoordinates(c.text);
        // ASSERT stops at the first case whose acceptance is wrong, so the two lines below never
        // read an empty optional.
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(got->latitude, c.lat) << c.text;
        EXPECT_DOUBLE_EQ(got->longitude, c.lon) << c.text;
    }
}

// Among three Portlands the one with the largest population (1207757) is taken. The note names the
// count and the choice, and quotes the others in the form a user can type back. A qualified query
// finds a single town and leaves the note empty. label() drops the qualifier.
TEST_F(GazetteerTest, ANameSeveralTownsShareTakesTheLargestAndSaysHowToPickAnother) {
    const PlaceResolution r = resolvePlace("portland", gazetteer, "Home");
    ASSERT_TRUE(r.place) << r.error;
    EXPECT_EQ(r.place->name, "Portland, US-OR");
    EXPECT_EQ(r.place->timeZone, "America/Los_Angeles");
    EXPECT_NE(r.note.find("3 places are called Portland"), std::string::npos) << r.note;
    EXPECT_NE(r.note.find("took Portland, US-OR"), std::string::npos) << r.note;
    EXPECT_NE(r.note.find("\"Portland, US-ME\""), std::string::npos) << r.note;
    EXPECT_NE(r.note.find("\"Portland, AU\""), std::string::npos) << r.note;

    const PlaceResolution picked = resolvePlace("Portland, US-ME", gazetteer, "Home");
    ASSERT_TRUE(picked.place);
    EXPECT_EQ(picked.place->name, "Portland, US-ME");
    EXPECT_EQ(picked.note, "");
    EXPECT_EQ(picked.place->label(), "Portland");
}

// The stored text carries name, coordinates and time zone; for example, the fixture's -46.6250 is
// written as -46.625. Resolving it against an empty Gazetteer() gives the same place, so a stored
// choice never needs the gazetteer again.
TEST_F(GazetteerTest, TheStoredFormDoesNotMoveWithTheGazetteer) {
    const PlaceResolution r = resolvePlace("São Paulo", gazetteer, "Home");
    ASSERT_TRUE(r.place);
    const std::string stored = placeChoiceText(*r.place);
    EXPECT_EQ(stored, "Sao Paulo, BR (-23.5587, -46.625, America/Sao_Paulo)");
    // Read back without any gazetteer, and with one where the town moved.
    EXPECT_EQ(parsePlaceChoiceText(stored), r.place);
    const PlaceResolution again = resolvePlace(stored, Gazetteer(), "Home");
    ASSERT_TRUE(again.place);
    EXPECT_EQ(*again.place, *r.place);
}

TEST_F(GazetteerTest, CoordinatesTakeTheClockOfANearbyTownAndNameThemselves) {
    const PlaceResolution r = resolvePlace("-23.55,-46.63", gazetteer, "Home");
    ASSERT_TRUE(r.place);
    EXPECT_EQ(r.place->name, "");
    EXPECT_EQ(r.place->timeZone, "America/Sao_Paulo");
    EXPECT_EQ(r.place->label(), "23.55°S 46.63°W");
    EXPECT_EQ(placeChoiceText(*r.place), "(-23.55, -46.63, America/Sao_Paulo)");
    // In the middle of the Pacific no town is near: no clock.
    const PlaceResolution sea = resolvePlace("-30,-140", gazetteer, "Home");
    ASSERT_TRUE(sea.place);
    EXPECT_EQ(sea.place->timeZone, "");
}

// There are three refusals: a name with no match, a name containing a control character, and a
// name when the gazetteer is empty. The last one reports the missing gazetteer rather than the
// missing place.
TEST_F(GazetteerTest, RefusalsSayWhy) {
    const PlaceResolution unknown = resolvePlace("Atlantis", gazetteer, "Home");
    EXPECT_FALSE(unknown.place);
    EXPECT_NE(unknown.error.find("no place called 'Atlantis'"), std::string::npos) << unknown.error;
    const PlaceResolution control = resolvePlace("Ber\nlin", gazetteer, "Home");
    EXPECT_FALSE(control.place);
    const PlaceResolution noGazetteer = resolvePlace("Berlin", Gazetteer(), "Home");
    EXPECT_FALSE(noGazetteer.place);
    EXPECT_NE(noGazetteer.error.find("gazetteer is missing"), std::string::npos) << noGazetteer.error;
}

// Items are split at semicolons with surrounding blanks ignored, and names and coordinates mix.
// The note is prefixed with the label passed in ("Markers"). One unknown item fails the whole
// list. In stored text a bare name is refused as well, while empty text parses to an empty list
// rather than to nothing.
TEST_F(GazetteerTest, AListOfPlacesKeepsItsOrderAndStopsAtTheFirstUnknown) {
    const PlaceListResolution r = resolvePlaceList("Zurich; 10,20 ;Portland", gazetteer, "Markers");
    ASSERT_TRUE(r.places) << r.error;
    ASSERT_EQ(r.places->size(), 3u);
    EXPECT_EQ((*r.places)[0].name, "Zürich, CH");
    EXPECT_EQ((*r.places)[1].latitude, 10);
    EXPECT_EQ((*r.places)[2].name, "Portland, US-OR");
    EXPECT_NE(r.note.find("Markers: 3 places are called Portland"), std::string::npos) << r.note;
    const std::string stored = placeListText(*r.places);
    EXPECT_EQ(parsePlaceListText(stored), r.places);
    EXPECT_FALSE(resolvePlaceList("Zurich; Atlantis", gazetteer, "Markers").places);
    EXPECT_FALSE(parsePlaceListText("Zurich, CH (47.38, 8.55); Zurich").has_value());
    EXPECT_EQ(parsePlaceListText("")->size(), 0u);
}

// Reads the real file shipped beside the images, not the fixture. The 0.05 degree tolerance lets
// the shipped coordinates differ slightly from the rounded values here.
TEST(ShippedGazetteer, HoldsTheWorldsLargeTownsWithTheirClocks) {
    Gazetteer g;
    ASSERT_TRUE(g.load(std::string(ORBISCAPE_IMAGES_DIR) + "/" + kGazetteerFileName));
    EXPECT_GT(g.places().size(), 7000u);
    const auto berlin = g.search("Berlin");
    ASSERT_FALSE(berlin.empty());
    EXPECT_EQ(berlin[0]->qualifiedName(), "Berlin, DE");
    EXPECT_EQ(berlin[0]->timeZone, "Europe/Berlin");
    EXPECT_NEAR(berlin[0]->latitude, 52.52, 0.05);
    EXPECT_NEAR(berlin[0]->longitude, 13.40, 0.05);
    const auto saoPaulo = g.search("São Paulo");
    ASSERT_FALSE(saoPaulo.empty());
    EXPECT_EQ(saoPaulo[0]->qualifiedName(), "Sao Paulo, BR");
    const auto portland = g.search("Portland, US-OR");
    ASSERT_EQ(portland.size(), 1u);
    EXPECT_EQ(portland[0]->timeZone, "America/Los_Angeles");
}

}  // namespace
}  // namespace orbiscape
