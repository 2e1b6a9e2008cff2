#include "platform/os/program_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#ifndef ORBISCAPE_INSTALL_DATADIR
#define ORBISCAPE_INSTALL_DATADIR "/usr/local/share"
#endif
// The install's folders as seen from each other, so that a relocated install
// (another prefix, a tarball) still finds its helpers and its front program.
#ifndef ORBISCAPE_HELPERS_FROM_BIN
#define ORBISCAPE_HELPERS_FROM_BIN "../libexec/orbiscape"
#endif
#ifndef ORBISCAPE_BIN_FROM_HELPERS
#define ORBISCAPE_BIN_FROM_HELPERS "../../bin"
#endif

namespace orbiscape {

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

namespace {

bool isProgram(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string helperProgram(const std::string& name) {
    const std::filesystem::path folder = executableFolder();
    const auto installed = (folder / ORBISCAPE_HELPERS_FROM_BIN / name).lexically_normal();
    if (isProgram(installed)) return installed.string();
    return (folder / name).string();
}

std::string frontProgram() {
    const std::filesystem::path folder = executableFolder();
    const auto beside = folder / "orbiscape";
    if (isProgram(beside)) return beside.string();
    const auto installed = (folder / ORBISCAPE_BIN_FROM_HELPERS / "orbiscape").lexically_normal();
    return isProgram(installed) ? installed.string() : beside.string();
}

std::string shippedImagesFolder() {
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        // Beside the program (build tree), then where a relocated install put
        // them (a --prefix chosen at install time, a tarball, an AppImage).
        for (const std::string& relative : {std::string("images"), std::string("../share/orbiscape/images"),
                                            std::string(ORBISCAPE_BIN_FROM_HELPERS) + "/../share/orbiscape/images"}) {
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
