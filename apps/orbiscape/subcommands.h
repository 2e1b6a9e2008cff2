// The subcommands of orbiscape in one table (subcommands.cpp): name, help line
// and handler. Three programs share it: the front door `orbiscape`, which links
// nothing that draws and hands the heavy commands on, `orbiscape-render`, which
// runs `render` without loading Qt, the network or the desktop libraries, and
// `orbiscape-engine`, which runs them all.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace orbiscape::app {

// Runs one subcommand; args excludes the program and subcommand names.
// Returns the process exit status (0 ok, 1 failure, 2 usage error).
using SubcommandFn = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    const char* name;
    const char* summary;
    // Null in a program that hands the command on.
    SubcommandFn run;
    // The program beside this one that runs it then (null: every program does).
    const char* program;
};

// In the order the help lists them.
std::span<const Subcommand> subcommands();
const Subcommand* findSubcommand(const std::string& name);

// The tray service, run when no subcommand is named (null but in the engine).
SubcommandFn serviceHandler();

// -v and --verbose, taken by the program and by every subcommand: progress
// lines are shown. True when arg was one of them.
bool takeVerboseOption(const std::string& arg);

// The handlers, each in a file of its own.
int runClouds(const std::vector<std::string>& args);
int runCompose(const std::vector<std::string>& args);
int runOptions(const std::vector<std::string>& args);
int runRender(const std::vector<std::string>& args);
int runSettings(const std::vector<std::string>& args);
int runService(const std::vector<std::string>& args);

// Replaces this process by `program` from the same folder with the same
// command line; returns only when that fails (the exit status, after one line).
int runInProgram(const char* program, char** argv);

}  // namespace orbiscape::app
