// The subcommands of orbiscape in one table (subcommands.cpp): name, help line
// and handler. Two programs share it: the front door `orbiscape`, which links
// nothing that draws and hands the heavy commands on, and `orbiscape-engine`,
// which runs them all.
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
    // Null in the front door for a command the engine runs.
    SubcommandFn run;
};

// In the order the help lists them.
std::span<const Subcommand> subcommands();
const Subcommand* findSubcommand(const std::string& name);

// The tray service, run when no subcommand is named (null in the front door).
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

// Replaces the front door by the engine program beside it with the same
// command line; returns only when that fails (the exit status, after one line).
int runInEngine(char** argv);

}  // namespace orbiscape::app
