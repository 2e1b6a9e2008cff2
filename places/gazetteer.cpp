/*
 * Reads a tab-separated list of places into memory, sorts it by population with the largest first,
 * and keeps a folded name key beside each place at the same index. Folding transliterates to
 * ASCII, lowercases, and collapses blanks, so both the stored keys and every query compare in one
 * form. search() matches the folded query as a prefix of each key, optionally filtered by a
 * country, country-region or region name written after the last comma. nearest() scans every place
 * by great-circle distance. Both need a successful load() first. shipped() performs that load once
 * per process.
 */
#include "places/gazetteer.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>

#include "platform/os/program_paths.h"

namespace orbiscape {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only fixed notation is accepted, so "1e3" fails. A leading '+' is removed first because
// from_chars rejects it. Text must be consumed entirely: "12.5x" gives nullopt.
std::optional<double> number(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Empty fields are kept: "a\t\tb" gives three parts and "" gives one. The parts are views into
// line.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == sep) {
            parts.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// glibc's transliteration of the C.UTF-8 locale turns "ü" into "u", "ß" into
// "ss", "Ł" into "L"; it works on the calling thread's locale only.
std::string transliterated(std::string_view text) {
    // The locale is made once per process, but uselocale applies only to this thread, so it is set
    // on each call and restored before returning.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return std::string(text);
    const locale_t previous = uselocale(utf8);
    std::string out;
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string in(text);
        char* inPtr = in.data();
        size_t inLeft = in.size();
        // Four bytes of output per input byte plus 16 leaves room for transliterations that
        // lengthen the text, such as "ß" to "ss".
        std::string buffer(in.size() * 4 + 16, '\0');
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        while (inLeft > 0) {
            // Success ends the loop, and E2BIG keeps what was converted so far. Any other error
            // skips one input byte and resumes.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) break;
            // A byte that is no UTF-8: skipped.
            ++inPtr;
            --inLeft;
        }
        buffer.resize(buffer.size() - outLeft);
        out = std::move(buffer);
        iconv_close(cd);
    } else {
        out = std::string(text);
    }
    uselocale(previous);
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool isCode(std::string_view s, size_t lo, size_t hi) {
    if (s.size() < lo || s.size() > hi) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// What the part after the last comma of a query picks.
struct Qualifier {
    std::string country;
    std::string region;
    std::string regionName;  // folded
    bool matches(const Place& p, const std::string& foldedRegionName) const {
        if (!country.empty() && p.country != country) return false;
        if (!region.empty() && p.region != region) return false;
        if (!regionName.empty() && foldedRegionName != regionName) return false;
        return true;
    }
};

// "de" gives country DE, and "us-ca" gives country US with region CA. Anything else, such as
// "Bavaria" or "A1", is matched as a folded region name.
Qualifier qualifierOf(std::string_view text) {
    Qualifier q;
    const std::string code = upper(trimmed(text));
    const size_t dash = code.find('-');
    if (dash == std::string::npos && isCode(code, 2, 2) && code.find_first_of("0123456789") == std::string::npos) {
        q.country = code;
    } else if (dash == 2 && isCode(std::string_view(code).substr(0, 2), 2, 2) &&
               isCode(std::string_view(code).substr(3), 1, 3)) {
        q.country = code.substr(0, 2);
        q.region = code.substr(3);
    } else {
        q.regionName = foldName(text);
    }
    return q;
}

// Haversine distance on a unit sphere, in radians of arc. The min() keeps rounding above 1 from
// giving asin a NaN.
double distanceRadians(double lat1, double lon1, double lat2, double lon2) {
    constexpr double k = 3.14159265358979323846 / 180.0;
    const double a = std::sin((lat2 - lat1) * k / 2), b = std::sin((lon2 - lon1) * k / 2);
    const double h = a * a + std::cos(lat1 * k) * std::cos(lat2 * k) * b * b;
    return 2 * std::asin(std::sqrt(std::min(1.0, h)));
}

}  // namespace

// For example "Paris, FR", or "Portland, US-OR" when a region is set.
std::string Place::qualifiedName() const {
    if (country.empty()) return name;
    return name + ", " + country + (region.empty() ? "" : "-" + region);
}

std::string foldName(std::string_view text) {
    const std::string ascii = transliterated(text);
    std::string out;
    for (char c : ascii) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool blank = c == ' ' || c == '\t';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '?') {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Both vectors are cleared first, so a failed load leaves an empty gazetteer. A row needs exactly
// 8 tab fields: name, country, region, region name, latitude, longitude, population and time zone.
bool Gazetteer::load(const std::filesystem::path& file, std::string* error) {
    places_.clear();
    keys_.clear();
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read the gazetteer " + file.string();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split(line, '\t');
        if (f.size() != 8) continue;
        const auto lat = number(f[4]), lon = number(f[5]);
        const auto pop = number(f[6]);
        if (f[0].empty() || f[7].empty() || !lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) continue;
        Place p;
        p.name = f[0];
        p.country = f[1];
        p.region = f[2];
        p.regionName = f[3];
        p.latitude = *lat;
        p.longitude = *lon;
        // A population that does not parse counts as 0 rather than dropping the place.
        p.population = pop ? static_cast<std::int64_t>(*pop) : 0;
        p.timeZone = f[7];
        places_.push_back(std::move(p));
    }
    // The sort is stable, so places of equal population keep file order. search() walks in this
    // order, so larger places come first.
    std::stable_sort(places_.begin(), places_.end(),
                     [](const Place& a, const Place& b) { return a.population > b.population; });
    // Keys are built after sorting so that keys_[i] always belongs to places_[i].
    keys_.reserve(places_.size());
    for (const Place& p : places_) keys_.push_back(foldName(p.name));
    if (places_.empty()) {
        if (error) *error = "the gazetteer " + file.string() + " holds no place";
        return false;
    }
    return true;
}

const Gazetteer& Gazetteer::shipped() {
    static Gazetteer gazetteer;
    static std::once_flag once;
    // call_once makes the first load safe when threads race. The load result is ignored.
    std::call_once(once, [] {
        const std::string folder = shippedImagesFolder();
        // Without its file the gazetteer stays empty and a search finds nothing.
        if (!folder.empty()) static_cast<void>(gazetteer.load(std::filesystem::path(folder) / kGazetteerFileName));
    });
    return gazetteer;
}

std::vector<const Place*> Gazetteer::search(std::string_view query, std::size_t limit) const {
    std::vector<const Place*> exact, prefix;
    std::string_view name = query;
    std::optional<Qualifier> qualifier;
    // Only the last comma splits off the qualifier, so "Springfield, US-IL" searches "Springfield"
    // within US-IL.
    if (const size_t comma = query.rfind(','); comma != std::string_view::npos) {
        name = query.substr(0, comma);
        qualifier = qualifierOf(query.substr(comma + 1));
    }
    const std::string key = foldName(name);
    if (key.empty() || limit == 0) return {};
    for (size_t i = 0; i < places_.size(); ++i) {
        const std::string& k = keys_[i];
        if (k.compare(0, key.size(), key) != 0) continue;
        const Place& p = places_[i];
        // A place's region name is folded only when the qualifier compares by region name.
        if (qualifier && !qualifier->matches(p, qualifier->regionName.empty() ? std::string() : foldName(p.regionName)))
            continue;
        (k.size() == key.size() ? exact : prefix).push_back(&p);
    }
    // Exact matches come before prefix matches, each group in population order, then the list is
    // cut to limit.
    exact.insert(exact.end(), prefix.begin(), prefix.end());
    if (exact.size() > limit) exact.resize(limit);
    return exact;
}

const Place* Gazetteer::nearest(double latitude, double longitude) const {
    const Place* best = nullptr;
    // 10 radians exceeds the largest possible arc, π, so the first place always wins. With no
    // places the result is nullptr. On ties the earlier, more populous place stays.
    double bestDistance = 10.0;
    for (const Place& p : places_) {
        const double d = distanceRadians(latitude, longitude, p.latitude, p.longitude);
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return best;
}

// Exactly one comma is allowed: "48.85, 2.35" gives {48.85, 2.35}. Out-of-range values or exponent
// form give nullopt.
std::optional<Coordinates> parseCoordinates(std::string_view text) {
    const auto parts = split(text, ',');
    if (parts.size() != 2) return std::nullopt;
    const auto lat = number(parts[0]), lon = number(parts[1]);
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return Coordinates{*lat, *lon};
}

}  // namespace orbiscape
