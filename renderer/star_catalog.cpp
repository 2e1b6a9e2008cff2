/*
 * Converts a star's right ascension, declination and magnitude into a vertex on the star sphere.
 * It also reads the binary star table, refusing the whole table when the size, the read or any
 * value is wrong, and writes a table through a temporary file that is then renamed over the
 * target. Any refusal is logged and gives an empty vector.
 */
#include "renderer/star_catalog.h"
#include "renderer/math_constants.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/os/log.h"

namespace orbiscape {

namespace {
constexpr Log kLog{"render"};
}  // namespace

// The bytes are read straight into StarVertex memory, so the file's byte order must be the
// machine's.
static_assert(std::endian::native == std::endian::little, "the star table is stored little-endian");

StarVertex starVertex(double rightAscensionDeg, double declinationDeg, double magnitude) {
    const double a = rightAscensionDeg * kDegToRad;
    const double d = declinationDeg * kDegToRad;
    StarVertex v;
    // Example: right ascension 90 and declination 0 give x = 30000, y = 0 and z close to 0.
    v.x = static_cast<float>(kStarSphereRadius * std::cos(d) * std::sin(a));
    v.y = static_cast<float>(kStarSphereRadius * std::sin(d));
    v.z = static_cast<float>(kStarSphereRadius * std::cos(d) * std::cos(a));
    v.magnitude = static_cast<float>(magnitude);
    return v;
}

std::vector<StarVertex> loadStarCatalog(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kStarCatalogFileName;
    const std::string name = file.string();
    std::error_code ec;
    // Checking the size first refuses a wrong file before the table is allocated.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        kLog.warning("Could not read the star catalogue %s!", name.c_str());
        return {};
    }
    if (size != kStarCatalogBytes) {
        kLog.warning("The star catalogue %s has %llu bytes instead of %llu!", name.c_str(),
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(kStarCatalogBytes));
        return {};
    }
    std::vector<StarVertex> stars(kStarCount);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(stars.data()), static_cast<std::streamsize>(kStarCatalogBytes))) {
        kLog.warning("Could not read the star catalogue %s!", name.c_str());
        return {};
    }
    // A single NaN or infinity in any field rejects the entire table, not just that star.
    for (const StarVertex& s : stars) {
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !std::isfinite(s.magnitude)) {
            kLog.warning("The star catalogue %s holds invalid numbers!", name.c_str());
            return {};
        }
    }
    return stars;
}

bool writeStarCatalog(const std::filesystem::path& file, const std::vector<StarVertex>& stars) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(stars.data()),
                  static_cast<std::streamsize>(stars.size() * sizeof(StarVertex)));
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    // If the rename fails, the temporary file is removed and the existing target is left as it
    // was.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace orbiscape
