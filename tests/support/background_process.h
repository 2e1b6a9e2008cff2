// A program started in the background for a test (argument vector, extra
// environment, output into a file), killed if it still runs when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orbiscape::test {

class BackgroundProcess {
public:
    // What goes into the output file; the rest is discarded.
    enum class Capture { StdoutAndStderr, StderrOnly };

    // extraEnv as for childEnvironment, "NAME=" leaving NAME out.
    BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                      const std::filesystem::path& outputFile, Capture capture = Capture::StdoutAndStderr);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the exit; the status (128 + signal when killed), or -1 on time-out.
    int wait(std::chrono::milliseconds limit);
    void kill(int signal);
    std::string output() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::filesystem::path outputFile_;
};

// Polls condition every 50 ms until it holds or limit passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace orbiscape::test
