// Entry point of orbiscape: a first word naming a subcommand runs it, anything
// else (no words, /install, /uninstall) starts the tray service.
#include <cstdio>
#include <string>
#include <vector>

#include "subcommand.h"

namespace orbiscape::app {

namespace {
std::vector<Subcommand>& table() {
    static std::vector<Subcommand> commands;
    return commands;
}
SubcommandFn& serviceFn() {
    static SubcommandFn fn = nullptr;
    return fn;
}
}  // namespace

bool registerSubcommand(const Subcommand& command) {
    table().push_back(command);
    return true;
}

const std::vector<Subcommand>& subcommands() { return table(); }

const Subcommand* findSubcommand(const std::string& name) {
    for (const auto& c : table())
        if (name == c.name) return &c;
    return nullptr;
}

bool registerService(SubcommandFn run) {
    serviceFn() = run;
    return true;
}

}  // namespace orbiscape::app

namespace {
void printUsage(FILE* out) {
    std::fprintf(out, "usage: orbiscape [/install | /uninstall]\n       orbiscape COMMAND [OPTIONS]\n\ncommands:\n");
    for (const auto& c : orbiscape::app::subcommands())
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}
}  // namespace

int main(int argc, char** argv) {
    using namespace orbiscape::app;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (const Subcommand* c = findSubcommand(args[0]))
            return c->run(std::vector<std::string>(args.begin() + 1, args.end()));
        if (args[0].rfind("-", 0) == 0 && args[0] != "--install" && args[0] != "--uninstall") {
            std::fprintf(stderr, "orbiscape: unknown option '%s' (try 'orbiscape help')\n", args[0].c_str());
            return 2;
        }
        if (args[0][0] != '/' && args[0][0] != '-') {
            std::fprintf(stderr, "orbiscape: unknown command '%s' (try 'orbiscape help')\n", args[0].c_str());
            return 2;
        }
    }
    if (!serviceFn()) {
        std::fprintf(stderr, "orbiscape: this build has no tray service; use 'orbiscape compose'\n");
        return 1;
    }
    return serviceFn()(args);
}
