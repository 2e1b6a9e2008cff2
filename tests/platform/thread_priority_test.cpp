// Thread priorities are per thread: idle on one thread leaves the others alone.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "platform/os/thread_priority.h"

namespace orbiscape {
namespace {

// The first assertion assumes the process starts at Normal priority. The later checks compare
// against that.
TEST(ThreadPriority, IdleIsPerThreadAndReadBack) {
    ASSERT_EQ(currentThreadPriority(), ThreadPriority::Normal);
    ThreadPriority seen = ThreadPriority::Normal;
    int policy = -1;
    // The worker lowers only itself. seen and policy are read after join(), which orders those
    // reads after the thread's writes.
    std::thread t([&] {
        ASSERT_TRUE(setCurrentThreadPriority(ThreadPriority::Idle));
        seen = currentThreadPriority();
        policy = sched_getscheduler(0);
    });
    t.join();
    EXPECT_EQ(seen, ThreadPriority::Idle);
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(currentThreadPriority(), ThreadPriority::Normal);
    // The main thread is still SCHED_OTHER, so the change did not spread through the process.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST(ThreadPriority, AnotherThreadCanBeLowered) {
    std::mutex m;
    std::condition_variable cv;
    bool lowered = false, done = false;
    ThreadPriority seen = ThreadPriority::Normal;
    // The worker blocks until lowered is set, so its reading happens only after the main thread
    // changed its priority through the handle.
    std::thread t([&] {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return lowered; });
        seen = currentThreadPriority();
        done = true;
        cv.notify_all();
    });
    // The priority is changed from outside, through the worker's pthread handle rather than from
    // within the thread.
    ASSERT_TRUE(setThreadPriority(t.native_handle(), ThreadPriority::Idle));
    {
        std::lock_guard<std::mutex> g(m);
        lowered = true;
    }
    cv.notify_all();
    t.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(seen, ThreadPriority::Idle);
}

}  // namespace
}  // namespace orbiscape
