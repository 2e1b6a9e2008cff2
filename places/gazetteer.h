// Gazetteer: the world's cities and towns the program ships (name, country,
// region, position, population, time zone), found by name; and places given
// by their coordinates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbiscape {

// The gazetteer's file in the images folder.
inline constexpr const char kGazetteerFileName[] = "places.tsv";

struct Place {
    std::string name;
    std::string country;     // ISO 3166 two-letter code
    std::string region;      // the region's code where the source has one ("OR"), else empty
    std::string regionName;  // "Oregon"
    double latitude = 0.0;   // degrees north
    double longitude = 0.0;  // degrees east
    std::int64_t population = 0;
    std::string timeZone;  // IANA name

    // The name with what picks this place among others of the same name:
    // "Portland, US-OR", "Berlin, DE".
    std::string qualifiedName() const;
};

class Gazetteer {
public:
    // Reads a gazetteer file; false (and why in *error) when it cannot be read
    // or holds no place. A line that cannot be read is skipped.
    [[nodiscard]] bool load(const std::filesystem::path& file, std::string* error = nullptr);
    // The one the program ships (the images folder beside the program), read
    // on first use; empty when it is missing.
    static const Gazetteer& shipped();

    bool empty() const { return places_.empty(); }
    // Largest first.
    const std::vector<Place>& places() const { return places_; }

    // Places whose name is `query` or starts with it, accents and case aside:
    // whole names before prefixes, each group largest first. The query may end
    // in ", CC", ", CC-RR" or ", region name" to pick among places of one name.
    std::vector<const Place*> search(std::string_view query, std::size_t limit = 10) const;

    // The place nearest to a point (null when empty).
    const Place* nearest(double latitude, double longitude) const;

private:
    std::vector<Place> places_;
    std::vector<std::string> keys_;  // folded names, by index
};

// A name as it is compared: lower-case ASCII, accents dropped ("São Paulo" and
// "sao paulo" fold alike), runs of blanks made one, trimmed.
std::string foldName(std::string_view text);

struct Coordinates {
    double latitude = 0.0;
    double longitude = 0.0;
};

// "lat,lon" in decimal degrees ("-23.55,-46.63", blanks allowed around the
// numbers); none when it is not that or out of range.
std::optional<Coordinates> parseCoordinates(std::string_view text);

}  // namespace orbiscape
