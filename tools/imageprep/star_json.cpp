/*
 * Reads a GeoJSON star list through OpenCV's JSON FileStorage, turning each entry of "features"
 * into a vertex with starVertex, in file order. It stops at the first bad feature with a message
 * giving the file and that feature's zero-based index, which is the count of stars already pushed.
 */
#include "tools/imageprep/star_json.h"

#include <cmath>
#include <exception>

#include <opencv2/core.hpp>

namespace orbiscape::imageprep {

bool readStarJson(const std::filesystem::path& file, std::vector<StarVertex>& stars, std::string& error) {
    // Cleared first, so a failure leaves only the stars read before the bad feature.
    stars.clear();
    try {
        cv::FileStorage fs(file.string(), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
        if (!fs.isOpened()) {
            error = "cannot read " + file.string();
            return false;
        }
        const cv::FileNode features = fs["features"];
        if (!features.isSeq()) {
            error = file.string() + ": no \"features\" list";
            return false;
        }
        stars.reserve(features.size());
        for (auto it = features.begin(); it != features.end(); ++it) {
            const cv::FileNode star = *it;
            const cv::FileNode mag = star["properties"]["mag"];
            const cv::FileNode coords = star["geometry"]["coordinates"];
            // An integer magnitude such as 2 is taken as well as a real one.
            if (!mag.isReal() && !mag.isInt()) {
                error = file.string() + ": star " + std::to_string(stars.size()) + " has no magnitude";
                return false;
            }
            if (!coords.isSeq() || coords.size() != 2) {
                error = file.string() + ": star " + std::to_string(stars.size()) + " has no coordinates";
                return false;
            }
            const double ra = static_cast<double>(coords[0]);
            const double dec = static_cast<double>(coords[1]);
            const double m = static_cast<double>(mag);
            // Only declination is range-checked; right ascension need only be finite.
            if (!std::isfinite(ra) || !std::isfinite(dec) || !std::isfinite(m) || dec < -90.0 || dec > 90.0) {
                error = file.string() + ": star " + std::to_string(stars.size()) + " is out of range";
                return false;
            }
            stars.push_back(starVertex(ra, dec, m));
        }
    } catch (const std::exception&) {
        // OpenCV's parse errors are thrown as cv::Exception, which derives from std::exception,
        // and end here.
        error = file.string() + ": not a readable star list";
        return false;
    }
    return true;
}

}  // namespace orbiscape::imageprep
