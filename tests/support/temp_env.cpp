/*
 * Sets up isolated surroundings for tests: a temporary folder deleted with its contents,
 * environment variables restored on scope exit, and an XDG sandbox built from both. runProgram
 * forks and execs a program with childEnvironment's merged environment, and collects stdout and
 * stderr through two pipes until both close or a deadline passes. The sandbox and ScopedEnv change
 * this process's environment, so any child started while they live inherits it.
 */
#include "support/temp_env.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orbiscape::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp fills in the X's inside templ's own buffer and creates the folder with owner-only
    // access.
    std::string templ = (fs::temp_directory_path() / "orbiscape-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : name_(name) {
    // The old value is saved first so the destructor can restore it; if the variable was unset, it
    // is unset again at the end.
    if (const char* old = std::getenv(name.c_str())) old_ = old;
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

XdgSandbox::XdgSandbox() {
    for (const auto& d : {configHome(), dataHome(), runtimeDir()}) fs::create_directories(d);
    // XDG_RUNTIME_DIR must be owner-only (0700) under the XDG base directory rules.
    fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", configHome().string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", dataHome().string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_STATE_HOME", stateHome().string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtimeDir().string()));
    // No test reaches the machine's own buses: a test that wants one starts its own.
    for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
        env_.push_back(std::make_unique<ScopedEnv>(bus, "unix:path=" + (root() / "no-bus").string()));
    env_.push_back(std::make_unique<ScopedEnv>("HOME", root().string()));
    // Nothing a test starts may reach past this machine, whatever address a
    // default setting names: all but the loopback goes to a proxy port that
    // refuses, so no outside name is even looked up.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        env_.push_back(std::make_unique<ScopedEnv>(name, "http://127.0.0.1:9"));
    for (const char* name : {"no_proxy", "NO_PROXY"})
        env_.push_back(std::make_unique<ScopedEnv>(name, "127.0.0.1,localhost"));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnv, bool emptyRemoves) {
    // The name keeps its '=', so "LANG=C" replaces "LANG=en_US.UTF-8" but not "LANGUAGE=en".
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool overridden = false;
        for (const auto& x : extraEnv) overridden = overridden || nameOf(entry) == nameOf(x);
        if (!overridden) env.push_back(entry);
    }
    // Entries with no '=' are never added; with emptyRemoves, "NAME=" removes NAME, since the old
    // entry was already dropped above.
    for (const auto& x : extraEnv)
        if (x.find('=') != std::string::npos && !(emptyRemoves && x.back() == '=')) env.push_back(x);
    return env;
}

std::vector<char*> execArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                     int timeoutSeconds) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;

    std::vector<std::string> envStrings = childEnvironment(extraEnv, false);
    std::vector<std::string> argvCopy = argv;
    const std::vector<char*> envp = execArray(envStrings), args = execArray(argvCopy);

    pid_t pid = fork();
    // The pipe ends become fds 1 and 2, which dup2 leaves open across exec; argv[0] must be a
    // path, since execve does not search PATH, and a failed exec exits 127.
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    // Reading ends once both pipes report end of file, that is, when every holder of their write
    // ends has exited or closed them.
    while (open > 0) {
        int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                     .count();
        // Past the deadline the child gets SIGKILL; output read so far is kept.
        if (ms <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // A poll that times out or is interrupted loops back to the deadline check.
        if (poll(fds, 2, ms) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, n);
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    // Statuses: the exit code as is, -2 after a time-out, 128 plus the signal number after a
    // signal (137 for a SIGKILL from elsewhere); -1 remains when a pipe could not be made.
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed)
        result.status = -2;
    else if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else
        result.status = 128 + WTERMSIG(status);
    return result;
}

std::string binPath(const std::string& name) { return std::string(ORBISCAPE_BIN_DIR) + "/" + name; }

}  // namespace orbiscape::test
