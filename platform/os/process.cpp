/*
 * runProcess resolves the program with findProgram and starts it through spawnNormal or spawnIdle,
 * with both output streams on one pipe. It then loops: reap without blocking, kill the process
 * group at the deadline or on cancel, and read the pipe into the capped output. spawnDetached
 * forks twice so the program is reparented, and its id comes back over a pipe. describeFailure
 * turns a ProcessResult into a log line.
 */
#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace orbiscape {

namespace {

// Past 64 KiB the pipe is still read and emptied with the bytes dropped, so the tool never blocks
// on a full pipe.
constexpr size_t kMaxOutput = 64 * 1024;

// The pointers point into `args`, which must outlive them, which is why runProcess copies the
// const argv first.
std::vector<char*> argvPointers(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (auto& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

int statusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGKILL (9) gives 137; a status that is neither an exit nor a signal gives -1.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Standard input from /dev/null, output and errors into `out`, a process
// group of its own (a time-out then also stops whatever the tool started), no
// blocked signals. -1 when it could not be started.
pid_t spawnNormal(const std::string& program, std::vector<char*>& argv, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group whose id is its pid, which is what
    // kill(-pid) targets.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// The same in SCHED_IDLE, which posix_spawn cannot set: fork, then only
// system calls until exec. A child that cannot go idle does not run at all.
pid_t spawnIdle(const std::string& program, std::vector<char*>& argv, int out) {
    const char* path = program.c_str();
    char* const* args = argv.data();
    const pid_t pid = fork();
    // Without this, the parent could send kill(-pid) before the child had made its group.
    if (pid > 0) setpgid(pid, pid);  // either side may be first
    if (pid != 0) return pid;
    setpgid(0, 0);
    sched_param param{};
    // Exit 126 marks a set-up failure and 127 a failed exec, and statusCode reports them as they
    // are.
    if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    // Only a descriptor above 2 is a spare copy to close, since 0, 1 and 2 are the standard
    // streams after the dup2 calls.
    if (in > 2) close(in);
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    execve(path, args, environ);
    _exit(127);
}

}  // namespace

std::string findProgram(const std::string& name) {
    if (name.empty()) return {};
    auto runnable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    // A path with a slash is checked as given, never searched.
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry, as in "/usr/bin::/bin" or a trailing colon, means the current
        // folder. The `<=` test lets that last empty entry be tried.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (runnable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit,
                         ThreadPriority priority, const std::atomic<bool>* cancel) {
    ProcessResult result;
    if (argv.empty()) return result;
    std::string program = findProgram(argv[0]);
    if (program.empty()) return result;

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the executed program, except through the dup2 copies on
    // descriptors 1 and 2.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    std::vector<std::string> args = argv;
    auto ptrs = argvPointers(args);
    pid_t pid = priority == ThreadPriority::Idle ? spawnIdle(program, ptrs, pipeFds[1])
                                                 : spawnNormal(program, ptrs, pipeFds[1]);
    // The parent drops its write end, so read reports end of file once the tool and whatever it
    // started have closed theirs.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return result;
    }
    result.started = true;

    auto deadline = std::chrono::steady_clock::now() + timeLimit;
    int readFd = pipeFds[0];
    int status = 0;
    bool exited = false;
    while (true) {
        if (!exited) {
            pid_t w = waitpid(pid, &status, WNOHANG);
            // An error other than EINTR, such as ECHILD, also counts as exited.
            if (w == pid || (w < 0 && errno != EINTR)) exited = true;
        }
        // Once the tool has ended, take what is buffered and stop: a helper it
        // left behind may hold the pipe open for ever.
        if (exited && readFd < 0) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const bool cancelled = cancel && cancel->load();
        if (!exited && (left.count() <= 0 || cancelled)) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed tool, and exitStatus is then left at -1.
            waitpid(pid, &status, 0);
            (cancelled ? result.cancelled : result.timedOut) = true;
            break;
        }
        if (readFd < 0) {
            usleep(10000);
            continue;
        }
        pollfd p{readFd, POLLIN, 0};
        // While the tool runs, poll waits up to 20 ms. After it has ended, the 0 ms poll only
        // drains what is buffered, and an empty pipe is closed.
        int ready = poll(&p, 1, exited ? 0 : 20);
        if (ready > 0) {
            char buf[4096];
            ssize_t n = read(readFd, buf, sizeof buf);
            if (n > 0) {
                if (result.output.size() < kMaxOutput)
                    result.output.append(buf, std::min<size_t>(n, kMaxOutput - result.output.size()));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(readFd);
            readFd = -1;
        } else if (exited) {
            close(readFd);
            readFd = -1;
        }
    }
    if (readFd >= 0) close(readFd);
    if (!result.timedOut && !result.cancelled) result.exitStatus = statusCode(status);
    return result;
}

pid_t spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::string program = findProgram(argv[0]);
    if (program.empty()) return -1;
    std::vector<std::string> args = argv;
    auto ptrs = argvPointers(args);
    int pipeFds[2];
    // Pointers are built before forking, and the pipe carries the grandchild's id from the middle
    // process back here.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (child == 0) {
        // The middle process hands the grandchild's id back and ends, so the
        // grandchild belongs to init and leaves no zombie here.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execv(program.c_str(), ptrs.data());
            _exit(127);
        }
        // When the second fork failed, grandchild is -1, and that is what the caller gets.
        ssize_t ignored = write(pipeFds[1], &grandchild, sizeof grandchild);
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    pid_t grandchild = -1;
    // A short read, as when the middle process died before writing, also gives -1.
    if (read(pipeFds[0], &grandchild, sizeof grandchild) != sizeof grandchild) grandchild = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return grandchild;
}

std::string describeFailure(const ProcessResult& result, std::chrono::milliseconds timeLimit) {
    if (!result.started) return "not found";
    if (result.timedOut) return "timed out after " + std::to_string(timeLimit.count()) + " ms";
    std::string text = "exit status " + std::to_string(result.exitStatus);
    // Only the first output line is kept, with trailing CR and spaces cut, up to 200 bytes: "bad
    // input\r\nmore" gives "exit status 1: bad input".
    std::string first = result.output.substr(0, result.output.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    if (!first.empty()) text += ": " + first.substr(0, 200);
    return text;
}

}  // namespace orbiscape
