/*
 * Converts between a PlaceChoice and its stored text "name (lat, lon, zone)", and between lists of
 * them joined by ';', and turns what a user types into a PlaceChoice. resolvePlace tries, in
 * order, the stored form, bare "lat,lon" (borrowing the time zone of a gazetteer town within about
 * five degrees), then a gazetteer name search that takes the first match and notes others of the
 * same name. The list functions feed each entry through forEachListEntry and stop at the first
 * entry that fails. Coordinate range checks are left to parseCoordinates.
 */
#include "places/place_choice.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orbiscape {

namespace {

// Only spaces are trimmed, not tabs or other blanks.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Four decimals with trailing zeros cut: 52.5000 gives "52.5", 13.0000 gives "13" (the '.' stops
// the zero loop so integer zeros stay), and -0.00001 gives "-0.0000", then "-0", then "0".
std::string degrees(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Control bytes and ';' are refused; ';' separates the entries of a stored list, so a name holding
// it would split when the list is read back.
bool plainText(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == ';') return false;
    return true;
}

// Time zone names as the tz database spells them.
bool zoneName(std::string_view s) {
    // Empty, longer than 64, starting with '/' or holding ".." is refused; the loop then allows
    // only letters, digits and / _ - +, so "America/Sao_Paulo" and "Etc/GMT+3" pass.
    if (s.empty() || s.size() > 64 || s.front() == '/' || s.find("..") != std::string_view::npos) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
              c == '-' || c == '+'))
            return false;
    return true;
}

// Echoed text is cut to 80 characters so a long input does not swamp the message.
std::string quoted(std::string_view s) { return "'" + std::string(s.substr(0, 80)) + "'"; }

// Calls `use` with each non-empty, trimmed entry of a ';'-separated list,
// until it returns false; whether every entry was taken.
template <typename Use>
bool forEachListEntry(std::string_view text, Use use) {
    // The loop runs while start equals the size too, so text ending in ';' visits one empty last
    // entry, which is skipped; empty text yields nothing and returns true.
    for (size_t start = 0; start <= text.size();) {
        const size_t semi = text.find(';', start);
        const std::string_view entry =
            trimmed(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
        if (!entry.empty() && !use(entry)) return false;
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return true;
}

}  // namespace

// Without a name, two decimals and hemisphere letters: latitude -33.92, longitude 151.19 gives
// "33.92°S 151.19°E".
std::string PlaceChoice::label() const {
    if (name.empty()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f°%c %.2f°%c", std::abs(latitude), latitude < 0 ? 'S' : 'N',
                      std::abs(longitude), longitude < 0 ? 'W' : 'E');
        return buffer;
    }
    // "Portland, US-OR" is called "Portland".
    const size_t comma = name.rfind(", ");
    if (comma == std::string::npos) return name;
    const std::string_view code = std::string_view(name).substr(comma + 2);
    const bool isCode = code.size() >= 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z' &&
                        (code.size() == 2 || code[2] == '-');
    return isCode ? name.substr(0, comma) : name;
}

// With an empty name the text starts at "(", with no leading space; the zone is left out when
// unknown, giving "(52.52, 13.4)".
std::string placeChoiceText(const PlaceChoice& place) {
    std::string text = place.name;
    if (!text.empty()) text += ' ';
    text += "(" + degrees(place.latitude) + ", " + degrees(place.longitude);
    if (!place.timeZone.empty()) text += ", " + place.timeZone;
    return text + ")";
}

std::optional<PlaceChoice> parsePlaceChoiceText(std::string_view text) {
    text = trimmed(text);
    // The last '(' is taken, so a name that itself holds '(' still reads as long as the
    // coordinates come last.
    const size_t open = text.rfind('(');
    if (open == std::string_view::npos || text.empty() || text.back() != ')') return std::nullopt;
    PlaceChoice place;
    place.name = trimmed(text.substr(0, open));
    if (!plainText(place.name)) return std::nullopt;
    // The text between the parentheses, both dropped.
    std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t comma = inside.find(',', start);
        parts.push_back(trimmed(inside.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Latitude and longitude are required, the zone optional; a fourth part fails.
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    // Rejoined as "lat,lon" so parseCoordinates applies its own syntax and range checks.
    auto coordinates = parseCoordinates(std::string(parts[0]) + "," + std::string(parts[1]));
    if (!coordinates) return std::nullopt;
    place.latitude = coordinates->latitude;
    place.longitude = coordinates->longitude;
    if (parts.size() == 3) {
        if (!zoneName(parts[2])) return std::nullopt;
        place.timeZone = parts[2];
    }
    return place;
}

PlaceResolution resolvePlace(std::string_view text, const Gazetteer& gazetteer, std::string_view what) {
    PlaceResolution r;
    text = trimmed(text);
    // The stored form is tried first so a saved setting reads back unchanged whatever the
    // gazetteer now holds.
    if (auto stored = parsePlaceChoiceText(text)) {
        r.place = std::move(stored);
        return r;
    }
    if (auto coordinates = parseCoordinates(text)) {
        PlaceChoice place;
        place.latitude = coordinates->latitude;
        place.longitude = coordinates->longitude;
        // The clock of a point is the one of the nearest town that is near.
        if (const Place* near = gazetteer.nearest(place.latitude, place.longitude)) {
            // Distance in degrees, with the longitude difference wrapped by remainder into
            // -180..180 and scaled by cos(latitude); at latitude 60, a town 10° east counts as 5°,
            // and 25 is not under 25, so its zone is not taken. With no town close enough the zone
            // stays empty.
            const double dLat = near->latitude - place.latitude;
            const double dLon = std::remainder(near->longitude - place.longitude, 360.0) *
                                std::cos(place.latitude * 3.14159265358979323846 / 180.0);
            if (dLat * dLat + dLon * dLon < 5.0 * 5.0) place.timeZone = near->timeZone;
        }
        r.place = std::move(place);
        return r;
    }
    // Reached only when the text is neither stored form nor coordinates.
    if (!plainText(text) || text.size() > 200) {
        r.error = std::string(what) + " must be a place name or latitude,longitude, not " + quoted(text);
        return r;
    }
    if (gazetteer.empty()) {
        r.error = std::string(what) + ": the gazetteer is missing; give latitude,longitude (\"52.52,13.40\")";
        return r;
    }
    // Up to 50 matches so places sharing the taken name can be counted and offered.
    const auto found = gazetteer.search(text, 50);
    if (found.empty()) {
        r.error = std::string(what) + ": no place called " + quoted(text) +
                  " in the gazetteer; give latitude,longitude (\"52.52,13.40\") or a larger town near it";
        return r;
    }
    // The header's search puts whole-name matches first, each group largest first, so this is the
    // largest exact match when there is one.
    const Place& taken = *found.front();
    r.place = PlaceChoice{taken.qualifiedName(), taken.latitude, taken.longitude, taken.timeZone};
    // Others of the same name (whole-name matches), or of the name's prefix.
    std::vector<const Place*> others;
    const std::string takenKey = foldName(taken.name);
    for (const Place* p : found)
        if (p != &taken && foldName(p->name) == takenKey) others.push_back(p);
    if (!others.empty()) {
        // The count includes the taken place; at most three alternatives are quoted, then "..."
        // when more remain.
        r.note = std::string(what) + ": " + std::to_string(others.size() + 1) + " places are called " + taken.name +
                 "; took " + taken.qualifiedName() + (taken.regionName.empty() ? "" : " (" + taken.regionName + ")") +
                 ", the largest; for another, give ";
        for (size_t i = 0; i < others.size() && i < 3; ++i)
            r.note += (i == 0 ? "\"" : ", \"") + others[i]->qualifiedName() + "\"";
        if (others.size() > 3) r.note += "...";
    }
    return r;
}

// Entries are joined by "; ", which forEachListEntry splits and trims when reading back.
std::string placeListText(const std::vector<PlaceChoice>& places) {
    std::string text;
    for (const auto& p : places) text += (text.empty() ? "" : "; ") + placeChoiceText(p);
    return text;
}

// Any entry not in the stored form makes the whole result none; empty text gives an empty list,
// not none.
std::optional<std::vector<PlaceChoice>> parsePlaceListText(std::string_view text) {
    std::vector<PlaceChoice> places;
    const bool whole = forEachListEntry(text, [&](std::string_view entry) {
        auto place = parsePlaceChoiceText(entry);
        if (place) places.push_back(std::move(*place));
        return place.has_value();
    });
    if (!whole) return std::nullopt;
    return places;
}

PlaceListResolution resolvePlaceList(std::string_view text, const Gazetteer& gazetteer, std::string_view what) {
    PlaceListResolution r;
    std::vector<PlaceChoice> places;
    // The first entry that cannot be resolved stops the walk and its error is kept; notes gathered
    // before it remain in r.note.
    const bool whole = forEachListEntry(text, [&](std::string_view entry) {
        PlaceResolution one = resolvePlace(entry, gazetteer, what);
        if (!one.place) {
            r.error = one.error;
            return false;
        }
        if (!one.note.empty()) r.note += (r.note.empty() ? "" : "\n") + one.note;
        places.push_back(std::move(*one.place));
        return true;
    });
    // Places are set only when every entry resolved, so a failed list never yields a partial one.
    if (whole) r.places = std::move(places);
    return r;
}

}  // namespace orbiscape
