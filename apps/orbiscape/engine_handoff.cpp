// The way to the heavy commands: exec the helper program installed with this
// one, so the process keeps its id, its streams and its scheduling class.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/program_paths.h"
#include "subcommands.h"

namespace orbiscape::app {

int runInProgram(const char* program, char** argv) {
    const std::string path = helperProgram(program);
    execv(path.c_str(), argv);
    std::fprintf(stderr, "orbiscape: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace orbiscape::app
