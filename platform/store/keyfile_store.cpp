#include "platform/store/keyfile_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/atomic_file.h"
#include "platform/os/log.h"
#include "platform/os/xdg_paths.h"

namespace orbiscape {

constexpr Log kLog{"settings"};

namespace fs = std::filesystem;

namespace {

// Larger files are not settings files; reading them would only cost memory.
constexpr size_t kMaxFileSize = 16u << 20;
// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Holds an flock on the store's lock file for its lifetime. The lock lives in
// a file of its own because the store itself is replaced by rename.
class FileLock {
public:
    FileLock(const fs::path& file, int operation) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        int r;
        do r = ::flock(fd_, operation);
        while (r != 0 && errno == EINTR);
        locked_ = r == 0;
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

fs::path lockPathFor(const fs::path& file) { return file.parent_path() / (file.filename().string() + ".lock"); }

// Creates the folder (private to the user) and any missing parents.
bool makeFolder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (!dir.parent_path().empty() && dir.parent_path() != dir && !makeFolder(dir.parent_path())) return false;
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return fs::is_directory(dir, ec);
    return false;
}

// The file a write must replace: the path itself, or where its chain of
// symbolic links ends (the target need not exist yet).
std::optional<fs::path> linkTarget(fs::path file, std::string* error) {
    for (int n = 0; n < kMaxLinks; ++n) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
        fs::path next = fs::read_symlink(file, ec);
        if (ec) {
            *error = ec.message();
            return std::nullopt;
        }
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    *error = std::strerror(ELOOP);
    return std::nullopt;
}

}  // namespace

KeyFileStore::KeyFileStore(fs::path file) : file_(std::move(file)) {}

fs::path KeyFileStore::settingsFile() { return fs::path(xdgConfigHome()) / "orbiscape" / "orbiscape.conf"; }

fs::path KeyFileStore::stateFolder() { return fs::path(xdgStateHome()) / "orbiscape"; }

fs::path KeyFileStore::stateFile() { return stateFolder() / "state"; }

std::optional<KeyFile> KeyFileStore::readUnlocked(const fs::path& file, std::string* error, bool reportDamage) const {
    auto refuse = [&](const std::string& why) -> std::optional<KeyFile> {
        if (error) *error = "file " + file_.string() + " cannot be read: " + why;
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO or a device in its place cannot hang us.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return KeyFile{};
        return refuse(std::strerror(errno));
    }
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("it is not a regular file");
    }
    bool tooLarge = static_cast<uint64_t>(st.st_size) > kMaxFileSize;
    bool failed = false;
    if (!tooLarge) {
        text.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > kMaxFileSize) {
                tooLarge = true;
                break;
            }
        }
    }
    int readErrno = errno;
    ::close(fd);
    if (tooLarge) return refuse("it is too large to be a settings file");
    if (failed) return refuse(std::strerror(readErrno));
    std::string problem;
    KeyFile data = parseKeyFile(text, &problem);
    if (!problem.empty() && reportDamage)
        kLog.warning("File %s is damaged (%s); what cannot be read keeps its default", file_.c_str(), problem.c_str());
    return data;
}

std::optional<KeyFile> KeyFileStore::tryRead(std::string* error) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return KeyFile{};
    // Shared lock: a reader never sees a file that a writer is replacing.
    FileLock lock(lockPathFor(file_), LOCK_SH);
    return readUnlocked(file_, error);
}

bool KeyFileStore::readable(std::string* error) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return true;
    FileLock lock(lockPathFor(file_), LOCK_SH);
    return readUnlocked(file_, error, false).has_value();
}

KeyFile KeyFileStore::read() const {
    std::string error;
    std::optional<KeyFile> data = tryRead(&error);
    if (!data) {
        error[0] = 'F';
        kLog.warning("%s; using defaults", error.c_str());
        return {};
    }
    return std::move(*data);
}

bool KeyFileStore::update(const std::function<bool(KeyFile&)>& change, const std::string& header) const {
    fs::path dir = file_.parent_path();
    if (!makeFolder(dir)) {
        kLog.error("Cannot save %s: cannot create folder %s: %s", file_.c_str(), dir.c_str(), std::strerror(errno));
        return false;
    }
    FileLock lock(lockPathFor(file_), LOCK_EX);
    if (!lock.locked()) {
        kLog.error("Cannot save %s: cannot lock it: %s", file_.c_str(), std::strerror(errno));
        return false;
    }
    std::string error;
    const std::optional<fs::path> target = linkTarget(file_, &error);
    if (!target) {
        kLog.error("Cannot save %s: cannot follow its link: %s", file_.c_str(), error.c_str());
        return false;
    }
    std::optional<KeyFile> current = readUnlocked(*target, &error);
    if (!current) {
        // What cannot be read cannot be merged: replacing it would lose every
        // other value, so the file stays as it is.
        kLog.error("Cannot save: %s", error.c_str());
        return false;
    }
    KeyFile& data = *current;
    const bool fresh = data.groups.size() <= 1 && (data.groups.empty() || data.groups[0].lines.empty());
    if (!change(data)) return true;
    std::string text = formatKeyFile(data);
    if (fresh && !header.empty()) text = header + "\n" + text;

    // Private: the file may hold addresses and commands of the user's own.
    if (!writeFileAtomically(target->string(), text.data(), text.size(), &error, FileAccess::Private)) {
        kLog.error("Cannot save %s: %s", file_.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace orbiscape
