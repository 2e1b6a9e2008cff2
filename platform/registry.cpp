/*
 * Implements the settings store as one file, read and written in whole. readUnlocked() opens it
 * without blocking, checks that it is a regular file of bounded size, and parses it. tryRead()
 * wraps that in a shared flock on a sibling ".lock" file. update() takes the exclusive lock, reads
 * again, applies the change and replaces the file atomically. RegistryKey keeps a snapshot taken
 * at open, queues sets in pending_, and applies them all in one update() from close().
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/xdg_paths.h"

namespace orbiscape {

namespace fs = std::filesystem;

namespace {

// Larger files are not settings files; reading them would only cost memory.
constexpr size_t kMaxFileSize = 16u << 20;

// Holds an flock on the store's lock file for its lifetime. The lock lives in
// a file of its own because the store itself is replaced by rename.
class FileLock {
public:
    FileLock(const fs::path& file, int operation) {
        // If the lock file cannot be created or opened for writing, a read-only open is tried,
        // because flock works on either.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        int r;
        // The operation carries no LOCK_NB, so this waits for other holders. Only EINTR is
        // retried, and closing fd_ in the destructor releases the lock.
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

// For example, ".../orbiscape/registry" gets ".../orbiscape/registry.lock" in the same folder.
fs::path lockPathFor(const fs::path& file) { return file.parent_path() / (file.filename().string() + ".lock"); }

// Creates the folder (private to the user) and any missing parents.
bool makeFolder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // Parents are created first by recursion. The recursion stops at "/" (its own parent) and at a
    // relative path's empty parent.
    if (!dir.parent_path().empty() && dir.parent_path() != dir && !makeFolder(dir.parent_path())) return false;
    // EEXIST covers another process creating the folder at the same moment. The folder is accepted
    // only if it turns out to be a directory.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return fs::is_directory(dir, ec);
    return false;
}

}  // namespace

// A null log function is replaced by stderrLog, so log_ can always be called.
Registry::Registry(fs::path file, LogFn log) : file_(std::move(file)), log_(log ? log : stderrLog) {}

fs::path Registry::defaultFile() { return fs::path(xdgConfigHome()) / "orbiscape" / "registry"; }

Registry Registry::currentUser(LogFn log) { return Registry(defaultFile(), log); }

std::optional<RegistryData> Registry::readUnlocked(std::string* error) const {
    auto refuse = [&](const std::string& why) -> std::optional<RegistryData> {
        if (error) *error = "settings file " + file_.string() + " cannot be read: " + why;
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO or a device in its place cannot hang us.
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a path component that is not a folder, is an empty store rather than
        // an error.
        if (errno == ENOENT || errno == ENOTDIR) return RegistryData{};
        return refuse(std::strerror(errno));
    }
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("it is not a regular file");
    }
    // A stated size above the limit skips reading entirely. The check in the loop also catches a
    // file that grows while it is being read.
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
    // errno is captured before close() can change it. It is only used when failed is set.
    int readErrno = errno;
    ::close(fd);
    if (tooLarge) return refuse("it is too large to be a settings file");
    if (failed) return refuse(std::strerror(readErrno));
    std::string problem;
    // Parse problems only produce a warning. Whatever could be parsed is still returned, with the
    // rest left at defaults.
    RegistryData data = parseRegistry(text, &problem);
    if (!problem.empty())
        log_(LOG_MARK_WARNING "Settings file %s is damaged (%s); what cannot be read keeps its default", file_.c_str(),
             problem.c_str());
    return data;
}

std::optional<RegistryData> Registry::tryRead(std::string* error) const {
    std::error_code ec;
    // A missing store is answered before FileLock runs, so reading never creates the lock file. An
    // error from exists() is treated the same way.
    if (!fs::exists(file_, ec)) return RegistryData{};
    // Shared lock: a reader never sees a file that a writer is replacing.
    FileLock lock(lockPathFor(file_), LOCK_SH);
    // The result of lock.locked() is not checked here, so a lock file that cannot be opened or
    // locked does not stop the read.
    return readUnlocked(error);
}

RegistryData Registry::read() const {
    std::string error;
    std::optional<RegistryData> data = tryRead(&error);
    if (!data) {
        // Every failed tryRead() sets error to a text starting "settings file". Capitalising its
        // first letter turns it into the start of the log sentence.
        error[0] = 'S';
        log_(LOG_MARK_WARNING "%s; using defaults", error.c_str());
        return {};
    }
    return std::move(*data);
}

bool Registry::update(const std::function<bool(RegistryData&)>& change) {
    fs::path dir = file_.parent_path();
    if (!makeFolder(dir)) {
        log_(LOG_MARK_ERROR "Cannot save settings file %s: cannot create folder %s: %s", file_.c_str(), dir.c_str(),
             std::strerror(errno));
        return false;
    }
    // The exclusive lock is taken only after the folder exists, because the lock file lives in
    // that same folder.
    FileLock lock(lockPathFor(file_), LOCK_EX);
    if (!lock.locked()) {
        log_(LOG_MARK_ERROR "Cannot save settings file %s: cannot lock it: %s", file_.c_str(), std::strerror(errno));
        return false;
    }
    std::string error;
    // Reading under the exclusive lock means change() sees what other processes last wrote, so
    // their values are merged rather than overwritten.
    std::optional<RegistryData> current = readUnlocked(&error);
    if (!current) {
        // What cannot be read cannot be merged: replacing it would lose every
        // other value, so the file stays as it is.
        log_(LOG_MARK_ERROR "Cannot save settings: %s", error.c_str());
        return false;
    }
    RegistryData& data = *current;
    // A change that returns false leaves the file untouched and still counts as success.
    if (!change(data)) return true;
    std::string text = formatRegistry(data);

    // Private: the store may hold addresses and commands of the user's own.
    if (!writeFileAtomically(file_.string(), text.data(), text.size(), &error, FileAccess::Private)) {
        log_(LOG_MARK_ERROR "Cannot save settings file %s: %s", file_.c_str(), error.c_str());
        return false;
    }
    return true;
}

RegistryKey::~RegistryKey() { close(); }

RegistryKey::RegistryKey(RegistryKey&& other) noexcept { *this = std::move(other); }

// The target is closed first, which writes its own pending sets. The source is left closed with
// nothing pending, so its destructor writes nothing.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        close();
        registry_ = std::move(other.registry_);
        path_ = std::move(other.path_);
        snapshot_ = std::move(other.snapshot_);
        pending_ = std::move(other.pending_);
        mustCreate_ = other.mustCreate_;
        other.registry_.reset();
        other.pending_.clear();
        other.mustCreate_ = false;
    }
    return *this;
}

RegistryKey RegistryKey::open(const std::string& path, const Registry& registry) {
    RegistryKey key;
    // An invalid path, or a key missing from the store, gives a key that is not open. Because
    // read() turns an unreadable file into an empty store, such a file also means "missing".
    if (!isValidKeyPath(path)) return key;
    RegistryData data = registry.read();
    const RegistryKeyData* found = data.findKey(path);
    if (!found) return key;
    key.registry_ = registry;
    key.path_ = path;
    key.snapshot_ = *found;
    return key;
}

RegistryKey RegistryKey::create(const std::string& path, const Registry& registry) {
    RegistryKey key;
    if (!isValidKeyPath(path)) return key;
    RegistryData data = registry.read();
    key.registry_ = registry;
    key.path_ = path;
    if (const RegistryKeyData* found = data.findKey(path))
        key.snapshot_ = *found;
    else
        key.mustCreate_ = true;
    return key;
}

std::optional<RegistryValue> RegistryKey::query(const std::string& name) const {
    if (!isOpen()) return std::nullopt;
    // pending_ is searched newest first, so the last set of a name wins over earlier sets and over
    // the snapshot. Changes other processes make after open are not seen.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (sameRegistryName(it->first, name)) return it->second;
    if (const RegistryValue* v = snapshot_.find(name)) return *v;
    return std::nullopt;
}

std::optional<std::string> RegistryKey::queryString(const std::string& name) const {
    auto v = query(name);
    if (!v || v->type != RegistryType::String) return std::nullopt;
    return v->text;
}

std::optional<uint32_t> RegistryKey::queryDword(const std::string& name) const {
    auto v = query(name);
    if (!v || v->type != RegistryType::Dword) return std::nullopt;
    return static_cast<uint32_t>(v->number);
}

std::optional<uint64_t> RegistryKey::queryQword(const std::string& name) const {
    auto v = query(name);
    if (!v || v->type != RegistryType::Qword) return std::nullopt;
    return v->number;
}

bool RegistryKey::set(const std::string& name, RegistryValue value) {
    if (!isOpen() || !isValidValueName(name)) return false;
    // Repeated sets of one name are all kept. close() applies them in order, so the last one ends
    // up stored.
    pending_.emplace_back(name, std::move(value));
    return true;
}

bool RegistryKey::setString(const std::string& name, const std::string& value) {
    return set(name, RegistryValue::string(value));
}
bool RegistryKey::setDword(const std::string& name, uint32_t value) { return set(name, RegistryValue::dword(value)); }
bool RegistryKey::setQword(const std::string& name, uint64_t value) { return set(name, RegistryValue::qword(value)); }

bool RegistryKey::close() {
    if (!isOpen()) return true;
    bool ok = true;
    if (!pending_.empty() || mustCreate_) {
        // update() re-reads the file, so values this key did not set stay as others left them.
        // Missing keys and parents are created by createKey.
        ok = registry_->update([&](RegistryData& data) {
            RegistryKeyData& key = data.createKey(path_);
            for (auto& [name, value] : pending_) key.set(name, value);
            return true;
        });
    }
    // The key closes and pending sets are dropped even when the write failed. The destructor
    // ignores that result.
    registry_.reset();
    pending_.clear();
    mustCreate_ = false;
    return ok;
}

}  // namespace orbiscape
