// Subcommands of the orbiscape program register themselves here, so each lives
// in a file of its own and main() only dispatches.
#pragma once

#include <string>
#include <vector>

namespace orbiscape::app {

// Runs one subcommand; args excludes the program and subcommand names.
// Returns the process exit status (0 ok, 1 failure, 2 usage error).
using SubcommandFn = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    const char* name;
    const char* summary;
    SubcommandFn run;
};

bool registerSubcommand(const Subcommand& command);
const std::vector<Subcommand>& subcommands();
const Subcommand* findSubcommand(const std::string& name);

// -v and --verbose, taken by the program and by every subcommand: progress
// lines are shown. True when arg was one of them.
bool takeVerboseOption(const std::string& arg);

// The tray service, run when the first word is not a subcommand.
bool registerService(SubcommandFn run);

}  // namespace orbiscape::app

#define ORBISCAPE_CONCAT_INNER(a, b) a##b
#define ORBISCAPE_CONCAT(a, b) ORBISCAPE_CONCAT_INNER(a, b)
#define ORBISCAPE_SUBCOMMAND(NAME, SUMMARY, FN)                           \
    static const bool ORBISCAPE_CONCAT(orbiscape_subcommand_, __LINE__) = \
        ::orbiscape::app::registerSubcommand({NAME, SUMMARY, FN})
