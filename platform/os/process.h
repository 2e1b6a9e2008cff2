// Runs other programs with an argument vector (never through a shell): found
// on PATH, standard input from /dev/null, output collected, and killed with
// their process group when they outlast a time limit.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/os/thread_priority.h"

namespace orbiscape {

struct ProcessResult {
    bool started = false;    // false: the program was not found or could not be run
    bool timedOut = false;   // killed at the time limit
    bool cancelled = false;  // killed when asked to
    int exitStatus = -1;     // exit code, or 128 + signal
    std::string output;      // standard output and error together (first 64 KiB)

    bool succeeded() const { return started && !timedOut && exitStatus == 0; }
};

// `priority` Idle starts the program in SCHED_IDLE, set before it runs a line
// of its own, so every thread it ever starts is idle too; Normal leaves it the
// caller's. When `cancel` turns true the program is killed like at the limit.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit,
                         ThreadPriority priority = ThreadPriority::Normal, const std::atomic<bool>* cancel = nullptr);

// Full path of a program on PATH (a name with a slash is taken as it is), or empty.
std::string findProgram(const std::string& name);

// Starts a program that keeps running on its own (it is not a child of this
// process, so nothing has to reap it). Returns its process id, or -1.
pid_t spawnDetached(const std::vector<std::string>& argv);

// One line for the log: "not found", "timed out after N ms", "exit status N: <first output line>".
std::string describeFailure(const ProcessResult& result, std::chrono::milliseconds timeLimit);

}  // namespace orbiscape
