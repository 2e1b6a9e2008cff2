// Reads d3-celestial's star GeoJSON (id, magnitude, right ascension and
// declination in degrees) into star vertices, in file order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "renderer/star_catalog.h"

namespace orbiscape::imageprep {

bool readStarJson(const std::filesystem::path& file, std::vector<StarVertex>& stars, std::string& error);

}  // namespace orbiscape::imageprep
