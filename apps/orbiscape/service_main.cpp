// The tray service: what `orbiscape` runs with no subcommand (and for
// /install and /uninstall).
#include "service/orbiscape_app.h"
#include "subcommands.h"

// The icon and feed address live in the service library's resources, which a
// static library must register by hand (from the global namespace).
static void initServiceResources() { Q_INIT_RESOURCE(orbiscape); }

namespace orbiscape::app {

int runService(const std::vector<std::string>& args) {
    initServiceResources();
    COrbiscapeApp app;
    return app.Run(args);
}

}  // namespace orbiscape::app
