// Thread priorities: idle (SCHED_IDLE) for background work, normal (SCHED_OTHER)
// otherwise, set per thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

namespace orbiscape {

enum class ThreadPriority { Normal, Idle };

// Priority of the calling thread.
ThreadPriority currentThreadPriority();

// Sets the priority of a thread / of the calling thread; false when refused.
// Linux lets an unprivileged thread go down to idle but not always back up
// (RLIMIT_NICE), so prefer lowering a new thread over lowering yourself.
bool setThreadPriority(pthread_t thread, ThreadPriority priority);
bool setCurrentThreadPriority(ThreadPriority priority);

// Moves every thread of process `pid` from idle to normal; false when one
// was refused (an unprivileged caller, RLIMIT_NICE) or the process is gone.
[[nodiscard]] bool raiseProcessToNormal(pid_t pid);

}  // namespace orbiscape
