// One running service per user: an flock on the lock file "OrbiscapeMutex" in
// the runtime folder, held for the life of the process. The kernel drops it
// when the process dies, so a crash never blocks the next start.
#pragma once

#include <string>

namespace orbiscape {

class SingleInstanceLock {
public:
    enum class State { Acquired, AlreadyRunning, Failed };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    State acquire();
    void release();
    bool held() const { return fd_ >= 0; }

    static std::string lockPath();
    // True when some process holds the lock (another instance runs).
    static bool isHeldElsewhere();

private:
    int fd_ = -1;
};

}  // namespace orbiscape
