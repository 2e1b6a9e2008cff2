#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/write_all.h"

namespace orbiscape {

namespace {

// The process umask without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* error,
                         FileAccess access) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot create a file in " + dir.string());

    struct stat old {};
    // Permission bits only: set-id and sticky bits of the file replaced (or
    // of whatever a link there points at) are no business of the new one.
    const mode_t mode = access == FileAccess::Private     ? 0600
                        : ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777)
                                                          : (0666 & ~currentUmask());
    bool ok = ::fchmod(fd, mode) == 0;
    std::string what = "cannot write";
    ok = ok && writeAll(fd, std::string_view(static_cast<const char*>(data), size));
    if (ok && ::fsync(fd) != 0) ok = false;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
        what = "cannot replace";
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        return fail(error, what + " " + path);
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace orbiscape
