/*
 * Keeps one service per user by holding an exclusive flock on a file in the runtime folder.
 * acquire() opens or creates that file and takes the lock without waiting, and the descriptor held
 * in fd_ keeps it. release() and the destructor close that descriptor, which drops the lock.
 * isHeldElsewhere() probes the same file with a shared lock it gives back at once.
 */
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/runtime_dir.h"

namespace orbiscape {

std::string SingleInstanceLock::lockPath() {
    std::string dir = runtimeDir();
    // An empty path means there is no private runtime folder, and acquire() then reports Failed.
    return dir.empty() ? std::string() : dir + "/OrbiscapeMutex";
}

SingleInstanceLock::~SingleInstanceLock() { release(); }

SingleInstanceLock::State SingleInstanceLock::acquire() {
    // A second acquire() on an object that already holds the lock changes nothing.
    if (fd_ >= 0) return State::Acquired;
    std::string path = lockPath();
    if (path.empty()) return State::Failed;
    // O_NOFOLLOW refuses a symbolic link put in place of the lock file, and 0600 keeps a newly
    // created file to this user.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return State::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close() may overwrite it. Only EWOULDBLOCK, meaning another
        // holder, counts as AlreadyRunning.
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? State::AlreadyRunning : State::Failed;
    }
    fd_ = fd;
    return State::Acquired;
}

void SingleInstanceLock::release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool SingleInstanceLock::isHeldElsewhere() {
    std::string path = lockPath();
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock is refused only while someone holds the exclusive one. When the probe
    // succeeds, the close() below gives it back at once.
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

}  // namespace orbiscape
