// Entry point of the orbiscape programs: a first word naming a subcommand runs
// it; no words or one switch (/install, /uninstall) start the tray service;
// anything else is refused. What a program cannot run itself it hands to the
// one that can, after the same checks, so errors and exit codes stay the same.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "orbiscape_version.h"
#include "platform/os/log.h"
#include "subcommands.h"

namespace {

void printUsage(FILE* out) {
    std::fprintf(out,
                 "usage: orbiscape [-v] [/install | /uninstall]\n"
                 "       orbiscape [-v] COMMAND [OPTIONS]\n"
                 "       orbiscape --version\n\n"
                 "With no command, runs the wallpaper service with its tray icon.\n"
                 "  /install, --install      start with the session from now on, and start now\n"
                 "  /uninstall, --uninstall  stop, remove the wallpaper, the data folder and the autostart entry\n"
                 "  -v, --verbose            show what is done; -vv the tracing too (ORBISCAPE_DEBUG=1, 2)\n\n"
                 "commands (each takes --help):\n");
    for (const auto& c : orbiscape::app::subcommands()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isServiceSwitch(const std::string& arg) {
    const std::string a = lower(arg);
    return a == "/install" || a == "/uninstall" || a == "--install" || a == "--uninstall";
}

int unknown(const char* what, const std::string& arg) {
    std::fprintf(stderr, "orbiscape: unknown %s '%s' (try 'orbiscape --help')\n", what, arg.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orbiscape::app;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Options of the program itself come before the command.
    size_t first = 0;
    for (; first < args.size(); ++first) {
        const std::string& a = args[first];
        if (a == "--help" || a == "-h" || a == "help") {
            printUsage(stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::printf("orbiscape %s\n", ORBISCAPE_VERSION);
            return 0;
        }
        if (!takeVerboseOption(a)) break;
    }
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(first));
    if (!args.empty()) {
        if (const Subcommand* c = findSubcommand(args[0]))
            return c->run ? c->run(std::vector<std::string>(args.begin() + 1, args.end()))
                          : runInProgram(c->program, argv);
        // The service takes one switch or nothing: anything else, a typo of
        // the switch included, must not start it.
        if (!isServiceSwitch(args[0]))
            return unknown(args[0][0] == '-' || args[0][0] == '/' ? "option" : "command", args[0]);
        if (args.size() > 1) return unknown("argument", args[1]);
    }
    const SubcommandFn service = serviceHandler();
    return service ? service(args) : runInProgram("orbiscape-engine", argv);
}
