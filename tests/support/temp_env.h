// Test helpers: a private temporary folder and scoped environment variables, so
// each test has its own XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbiscape::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for its lifetime, then restores the old value.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temp folder with XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR inside
// it, a refusing proxy for every address but the loopback, and session and
// system bus addresses where no bus is.
class XdgSandbox {
public:
    XdgSandbox();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path configHome() const { return dir_.path() / "config"; }
    std::filesystem::path dataHome() const { return dir_.path() / "data"; }
    std::filesystem::path stateHome() const { return dir_.path() / "state"; }
    std::filesystem::path runtimeDir() const { return dir_.path() / "runtime"; }

private:
    TempDir dir_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

// The environment for a child program: this process's, with each extraEnv
// entry ("NAME=value") replacing the one of the same name. "NAME=" sets NAME
// empty, or leaves it out when emptyRemoves.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnv, bool emptyRemoves);
// Pointers into the strings, ending in a null one, as execve takes them.
std::vector<char*> execArray(std::vector<std::string>& strings);

// Runs a command (argument vector, no shell) with extra environment entries
// ("NAME=value"), returns its exit status and collected stdout / stderr.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                     int timeoutSeconds = 120);

// Path of a program built into build/bin.
std::string binPath(const std::string& name);

}  // namespace orbiscape::test
