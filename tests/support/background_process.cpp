/*
 * Runs a program in the background for tests and reports how it ended. The constructor forks and
 * execs the program with stdin from /dev/null, stderr appended to the output file and stdout
 * either there or to /dev/null, depending on Capture. running() polls with waitpid without
 * blocking and stores the exit status once the child is reaped. wait() and kill() both go through
 * running(), so neither signals nor reaps a child that has already ended. The destructor kills a
 * child that is still running and waits up to ten seconds for it.
 */
#include "support/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/temp_env.h"

namespace orbiscape::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                                     const std::filesystem::path& outputFile, Capture capture)
    : outputFile_(outputFile) {
    // The environment and argument arrays are built before fork, and the char pointers in envp and
    // args point into env and argvCopy, so those vectors must stay alive until execve in the
    // child.
    std::vector<std::string> env = childEnvironment(extraEnv, true);
    std::vector<std::string> argvCopy = argv;
    const std::vector<char*> envp = execArray(env), args = execArray(argvCopy);

    pid_ = fork();
    if (pid_ == 0) {
        // If /dev/null cannot be opened, devnull is -1, and the dup2 onto stdout below fails
        // without Capture::StdoutAndStderr, leaving the inherited stdout in place.
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) dup2(devnull, 0);
        // O_APPEND lets several processes given the same output file add to it without overwriting
        // each other.
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(capture == Capture::StdoutAndStderr ? out : devnull, 1);
            dup2(out, 2);
        }
        execve(args[0], args.data(), envp.data());
        // Reached only when execve fails. _exit with 127 leaves the forked copy of the test
        // process without running its atexit handlers or flushing its buffers.
        _exit(127);
    }
}

BackgroundProcess::~BackgroundProcess() {
    if (running()) {
        kill(SIGKILL);
        wait(std::chrono::seconds(10));
    }
}

bool BackgroundProcess::running() {
    // pid_ <= 0 means fork failed or this is the child side. status_ >= 0 means the child was
    // already reaped, and reaping it a second time would fail.
    if (pid_ <= 0 || status_ >= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // A normal exit gives its code and a signal gives 128 plus the signal number, so SIGKILL (9)
    // gives 137. A waitpid error records 255.
    status_ = r == pid_ ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : 255;
    return false;
}

int BackgroundProcess::wait(std::chrono::milliseconds limit) {
    // status_ is returned as it stands, so a child still running at the limit leaves the
    // not-yet-reaped value.
    waitUntil([this] { return !running(); }, limit);
    return status_;
}

void BackgroundProcess::kill(int signal) {
    if (running()) ::kill(pid_, signal);
}

std::string BackgroundProcess::output() const { return readFile(outputFile_); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is checked before the deadline, so a condition that holds right at the
        // deadline still counts as success. Otherwise the loop sleeps 50 ms between checks.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace orbiscape::test
