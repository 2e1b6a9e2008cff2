#include "platform/program_paths.h"

#include <filesystem>
#include <system_error>

#ifndef ORBISCAPE_INSTALL_DATADIR
#define ORBISCAPE_INSTALL_DATADIR "/usr/local/share"
#endif

namespace orbiscape {

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string shippedImagesFolder() {
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        // Beside the program (build tree), then where a relocated install put
        // them (a --prefix chosen at install time, a tarball, an AppImage).
        for (const char* relative : {"images", "../share/orbiscape/images"}) {
            std::error_code ec;
            const auto candidate = (std::filesystem::path(folder) / relative).lexically_normal();
            if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
        }
    }
    return std::string(ORBISCAPE_INSTALL_DATADIR) + "/orbiscape/images";
}

}  // namespace orbiscape

namespace orbiscape {

std::string usableImagesFolder(const std::string& stored) {
    std::error_code ec;
    if (!stored.empty() && std::filesystem::is_directory(stored, ec)) return stored;
    std::string shipped = shippedImagesFolder();
    return shipped.empty() ? stored : shipped;
}

}  // namespace orbiscape
