#include "support/background_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace orbiscape::test {

namespace {
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }
}  // namespace

int countOf(const std::string& haystack, const std::string& text) {
    int n = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++n;
    return n;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool overridden = false;
        for (const auto& x : extraEnv)
            if (nameOf(entry) == nameOf(x)) overridden = true;
        if (!overridden) env.push_back(entry);
    }
    for (const auto& x : extraEnv)
        if (x.find('=') != std::string::npos && x.back() != '=') env.push_back(x);
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy) args.push_back(s.data());
    args.push_back(nullptr);
    const std::string errPath = (dir_.path() / "stderr").string();

    pid_ = fork();
    if (pid_ == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        if (err >= 0) dup2(err, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

BackgroundProgram::~BackgroundProgram() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitExit(10);
    }
}

std::string BackgroundProgram::err() const { return readFile(dir_.path() / "stderr"); }

bool BackgroundProgram::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool BackgroundProgram::waitForText(const std::string& text, int count, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (countOf(err(), text) >= count) return true;
        if (!running()) return countOf(err(), text) >= count;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::optional<int> BackgroundProgram::waitExit(int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

}  // namespace orbiscape::test
