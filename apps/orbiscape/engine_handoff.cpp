// The front door's way to the heavy commands: exec the engine program that is
// installed beside it, so the process keeps its id, its streams and its
// scheduling class.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_paths.h"
#include "subcommands.h"

namespace orbiscape::app {

int runInEngine(char** argv) {
    const std::string engine = executableFolder() + "/orbiscape-engine";
    execv(engine.c_str(), argv);
    std::fprintf(stderr, "orbiscape: cannot run %s: %s\n", engine.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace orbiscape::app
