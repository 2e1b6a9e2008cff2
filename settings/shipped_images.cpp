/*
 * Locates the images shipped with the program: the running program's folder comes from
 * /proc/self/exe, the shipped folder is the images folder beside it or else
 * ../share/orbiscape/images, and usableImagesFolder prefers a stored folder that exists.
 */
#include "settings/shipped_images.h"

#include <filesystem>

namespace orbiscape {

namespace fs = std::filesystem;

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty string, which shippedImagesFolder takes as no folder found.
    return ec ? std::string() : exe.parent_path().string();
}

std::string shippedImagesFolder() {
    std::string folder = executableFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    const fs::path beside = fs::path(folder) / "images";
    if (fs::is_directory(beside, ec)) return beside.string();
    const fs::path installed = fs::path(folder).parent_path() / "share" / "orbiscape" / "images";
    if (fs::is_directory(installed, ec)) return installed.string();
    return {};
}

std::string usableImagesFolder(const std::string& stored) {
    std::error_code ec;
    if (!stored.empty() && fs::is_directory(stored, ec)) return stored;
    std::string shipped = shippedImagesFolder();
    return shipped.empty() ? stored : shipped;
}

}  // namespace orbiscape
