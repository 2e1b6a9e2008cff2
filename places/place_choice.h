// The places a user chooses (home, the markers), as the settings keep them:
// the name resolved once, with its coordinates and time zone, so that a later
// gazetteer does not move them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "places/gazetteer.h"

namespace orbiscape {

struct PlaceChoice {
    std::string name;  // "Berlin, DE"; empty for a place given by coordinates
    double latitude = 0.0;
    double longitude = 0.0;
    std::string timeZone;  // IANA name; empty when unknown

    // What a label calls it: the name without its picking part ("Berlin"), or
    // the coordinates ("52.52°N 13.40°E").
    std::string label() const;
    bool operator==(const PlaceChoice&) const = default;
};

// The stored form: "Berlin, DE (52.5218, 13.4015, Europe/Berlin)".
std::string placeChoiceText(const PlaceChoice& place);
// Reads the stored form only (no gazetteer involved).
std::optional<PlaceChoice> parsePlaceChoiceText(std::string_view text);

struct PlaceResolution {
    std::optional<PlaceChoice> place;
    std::string note;   // which of several places was taken, and how to pick another
    std::string error;  // why nothing was taken
};

// A place as people write it: the stored form, "lat,lon", or a name from the
// gazetteer (", CC" or ", CC-RR" picks among places of one name). `what`
// names it in messages ("Home").
PlaceResolution resolvePlace(std::string_view text, const Gazetteer& gazetteer, std::string_view what);

// A list of places, separated by ';', as stored.
std::string placeListText(const std::vector<PlaceChoice>& places);
// The stored list; none when one of its entries is not in the stored form.
std::optional<std::vector<PlaceChoice>> parsePlaceListText(std::string_view text);
// Every entry resolved as resolvePlace does; the notes joined, the first
// error ends it.
struct PlaceListResolution {
    std::optional<std::vector<PlaceChoice>> places;
    std::string note;
    std::string error;
};
PlaceListResolution resolvePlaceList(std::string_view text, const Gazetteer& gazetteer, std::string_view what);

}  // namespace orbiscape
