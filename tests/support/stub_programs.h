// Stub programs for tests: small /bin/sh scripts in a private folder that
// record every call's arguments (one call = one list), so a test can put the
// folder on PATH in place of desktop tools and read back what they were given.
#pragma once

#include <string>
#include <vector>

#include "support/temp_env.h"

namespace orbiscape::test {

class StubPrograms {
public:
    StubPrograms();
    // A stub that records its call, prints `output` and exits with `status`.
    void add(const std::string& name, int status = 0, const std::string& output = "");
    // A stub that records its call, then runs `shellBody` (POSIX sh; "$@" are the arguments).
    void addScript(const std::string& name, const std::string& shellBody);
    // gsettings and xfconf-query that keep their values in files under
    // `store` (STUB_STORE must name it when they run), so that a set is seen
    // by the next get as with the real settings daemons. A gsettings key is
    // the file "SCHEMA.KEY"; an xfconf property the file "xfce" + its path
    // with '%' for '/'. Unset keys read as ''.
    void addStatefulDesktopTools();
    // Every call so far, in order: program name, then its arguments.
    std::vector<std::vector<std::string>> calls() const;
    std::string dir() const { return dir_.path().string(); }
    // The folder itself, for PATH.
    std::string pathValue() const { return dir(); }

private:
    TempDir dir_;
    std::string record_;
};

}  // namespace orbiscape::test
