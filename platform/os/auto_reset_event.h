// An auto-reset event: set wakes one waiter (or the next one to wait) and the
// event falls back to not signalled as that waiter returns.
#pragma once

#include <condition_variable>
#include <mutex>

namespace orbiscape {

class AutoResetEvent {
public:
    void set() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    // Waits without time limit.
    void wait() {
        std::unique_lock<std::mutex> g(mutex_);
        cv_.wait(g, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace orbiscape
