/*
 * Switches threads between SCHED_IDLE and SCHED_OTHER through pthread and sched calls, and never
 * moves a real-time thread. raiseProcessToNormal() goes through /proc/PID/task and lifts each idle
 * thread of another process on its own.
 */
#include "platform/os/thread_priority.h"

#include <errno.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orbiscape {

ThreadPriority currentThreadPriority() {
    int policy = SCHED_OTHER;
    sched_param param{};
    // A query that fails counts as Normal. So does every policy except SCHED_IDLE, including
    // SCHED_BATCH and the real-time ones.
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return ThreadPriority::Normal;
    return policy == SCHED_IDLE ? ThreadPriority::Idle : ThreadPriority::Normal;
}

bool setThreadPriority(pthread_t thread, ThreadPriority priority) {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0) return false;
    const int wanted = priority == ThreadPriority::Idle ? SCHED_IDLE : SCHED_OTHER;
    // A thread already at the wanted policy needs no call, so this succeeds even where a change
    // would be refused.
    if (policy == wanted) return true;
    // Real-time policies of a caller are left alone: only idle and normal are ours.
    if (policy != SCHED_IDLE && policy != SCHED_OTHER && policy != SCHED_BATCH) return false;
    // SCHED_OTHER and SCHED_IDLE accept only priority 0. Any value left over from a SCHED_BATCH
    // thread is cleared here.
    param.sched_priority = 0;
    return pthread_setschedparam(thread, wanted, &param) == 0;
}

bool setCurrentThreadPriority(ThreadPriority priority) { return setThreadPriority(pthread_self(), priority); }

bool raiseProcessToNormal(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    // An unreadable task folder means the process has ended or /proc is not available.
    if (ec) return false;
    bool all = true;
    for (const auto& task : tasks) {
        // Each entry name is a thread id. A name that is not a number parses as 0 and is skipped.
        const pid_t tid = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
        // Only idle threads are moved, so SCHED_BATCH and real-time threads keep their policy.
        if (tid <= 0 || sched_getscheduler(tid) != SCHED_IDLE) continue;
        sched_param param{};
        // A thread that ended meanwhile needs nothing.
        if (sched_setscheduler(tid, SCHED_OTHER, &param) != 0 && errno != ESRCH) all = false;
    }
    return all;
}

}  // namespace orbiscape
