// The star table: one vertex per Hipparcos star (x, y, z on a sphere of radius
// 30000 and the visual magnitude), kept as a binary file in the images folder
// and read once when an engine is created.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orbiscape {

struct StarVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float magnitude = 0.0f;
};
static_assert(sizeof(StarVertex) == 16, "the table holds four packed floats per star");

inline constexpr const char* kStarCatalogFileName = "stars.bin";
inline constexpr std::size_t kStarCount = 118216;
inline constexpr std::size_t kStarCatalogBytes = kStarCount * sizeof(StarVertex);
inline constexpr float kStarSphereRadius = 30000.0f;

// Right ascension and declination in degrees: +y is the north celestial pole,
// +z right ascension 0 h, +x right ascension 6 h.
StarVertex starVertex(double rightAscensionDeg, double declinationDeg, double magnitude);

// Reads "stars.bin" from the folder. The file must hold exactly kStarCount
// little-endian vertices; anything else is logged and gives an empty table.
std::vector<StarVertex> loadStarCatalog(const std::filesystem::path& folder);

// Writes the table atomically (temporary file, then rename). False on failure.
bool writeStarCatalog(const std::filesystem::path& file, const std::vector<StarVertex>& stars);

}  // namespace orbiscape
