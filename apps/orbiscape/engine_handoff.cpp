// The way to the heavy commands: exec the program that is installed beside
// this one, so the process keeps its id, its streams and its
// scheduling class.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_paths.h"
#include "subcommands.h"

namespace orbiscape::app {

int runInProgram(const char* program, char** argv) {
    const std::string path = executableFolder() + "/" + program;
    execv(path.c_str(), argv);
    std::fprintf(stderr, "orbiscape: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace orbiscape::app
