/*
 * Reads and switches the scheduling policy of threads between the idle policy and the normal one,
 * using pthread calls.
 */
#include "platform/thread_priority.h"

#include <sched.h>

namespace orbiscape {

ThreadPriority currentThreadPriority() {
    int policy = SCHED_OTHER;
    sched_param param{};
    // When the policy cannot be read, the thread is taken as normal; batch threads also count as
    // normal.
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return ThreadPriority::Normal;
    return policy == SCHED_IDLE ? ThreadPriority::Idle : ThreadPriority::Normal;
}

bool setThreadPriority(pthread_t thread, ThreadPriority priority) {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0) return false;
    const int wanted = priority == ThreadPriority::Idle ? SCHED_IDLE : SCHED_OTHER;
    if (policy == wanted) return true;
    // Real-time policies of a caller are left alone: only idle and normal are ours.
    if (policy != SCHED_IDLE && policy != SCHED_OTHER && policy != SCHED_BATCH) return false;
    // The non-real-time policies accept only priority 0, so any value read back is cleared.
    param.sched_priority = 0;
    return pthread_setschedparam(thread, wanted, &param) == 0;
}

bool setCurrentThreadPriority(ThreadPriority priority) { return setThreadPriority(pthread_self(), priority); }

}  // namespace orbiscape
