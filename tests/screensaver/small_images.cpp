/*
 * Builds, on the first call, a temporary folder holding this month's day image, the first night
 * image and the water mask shrunk to 512 x 256, plus a copy of the star catalog file. It returns
 * that folder's path, and later calls return the same string.
 */
#include "small_images.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include "renderer/star_catalog.h"
#include "settings/image_catalog.h"
#include "support/temp_env.h"

namespace orbiscape::test {

const std::string& smallImagesFolder() {
    // These are function-local statics, so the folder lasts until the process ends and the lambda
    // runs only once.
    static TempDir dir;
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        ImageCatalog shipped, small;
        shipped.ImagesFolder = ORBISCAPE_IMAGES_DIR;
        small.ImagesFolder = dir.path().string();
        const int month = CurrentUtcMonth();
        const std::pair<std::string, std::string> files[] = {
            {shipped.DayImagePath(-1, month), small.DayImagePath(-1, month)},
            {shipped.NightImagePath(0), small.NightImagePath(0)},
            {shipped.MaskPath(), small.MaskPath()},
        };
        for (const auto& [from, to] : files) {
            cv::Mat image = cv::imread(from, cv::IMREAD_UNCHANGED);
            if (image.empty()) continue;  // the program will say which one is missing
            cv::resize(image, image, cv::Size(512, 256), 0, 0, cv::INTER_AREA);
            cv::imwrite(to, image);
        }
        std::error_code ec;
        // The error code keeps a missing catalog from throwing, and the failure is not checked.
        fs::copy_file(fs::path(ORBISCAPE_IMAGES_DIR) / kStarCatalogFileName, dir.path() / kStarCatalogFileName, ec);
        return small.ImagesFolder;
    }();
    return folder;
}

}  // namespace orbiscape::test
