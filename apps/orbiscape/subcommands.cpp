#include "subcommands.h"

#include "platform/os/log.h"

// The front door leaves out every handler that needs the renderer, Qt or the
// image codecs, and the renderer program every one that needs Qt; their names
// and help lines stay, so all programs answer alike.
#if defined(ORBISCAPE_FRONT_DOOR)
#define ORBISCAPE_ENGINE(fn) nullptr
#define ORBISCAPE_RENDERER(fn) nullptr
#elif defined(ORBISCAPE_RENDER_PROGRAM)
#define ORBISCAPE_ENGINE(fn) nullptr
#define ORBISCAPE_RENDERER(fn) fn
#else
#define ORBISCAPE_ENGINE(fn) fn
#define ORBISCAPE_RENDERER(fn) fn
#endif

namespace orbiscape::app {

namespace {

constexpr const char kEngine[] = "orbiscape-engine";

constexpr Subcommand kSubcommands[] = {
    {"clouds", "fetch the cloud image once, now", ORBISCAPE_ENGINE(runClouds), kEngine},
    {"compose", "one wallpaper composition now, then exit", ORBISCAPE_ENGINE(runCompose), kEngine},
    {"options", "open the options dialog (or ask the running service to)", ORBISCAPE_ENGINE(runOptions), kEngine},
    {"render", "render one picture of the Earth to a file", ORBISCAPE_RENDERER(runRender), "orbiscape-render"},
    {"settings", "list, get, set or reset the stored settings", runSettings, nullptr},
};

}  // namespace

std::span<const Subcommand> subcommands() { return kSubcommands; }

const Subcommand* findSubcommand(const std::string& name) {
    for (const auto& c : kSubcommands)
        if (name == c.name) return &c;
    return nullptr;
}

SubcommandFn serviceHandler() { return ORBISCAPE_ENGINE(runService); }

bool takeVerboseOption(const std::string& arg) {
    static int count = 0;
    if (arg == "--verbose")
        ++count;
    else if (arg.size() >= 2 && arg[0] == '-' && arg.find_first_not_of('v', 1) == std::string::npos)
        count += static_cast<int>(arg.size()) - 1;  // -v, -vv
    else
        return false;
    // Never below what ORBISCAPE_DEBUG asks for.
    const LogLevel asked = count >= 2 ? LogLevel::Debug : LogLevel::Info;
    if (!logShows(asked)) setLogThreshold(asked);
    return true;
}

}  // namespace orbiscape::app
