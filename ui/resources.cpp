#include "ui/resources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void initOrbiscapeResources() { Q_INIT_RESOURCE(orbiscape); }

namespace orbiscape {

void initUiResources() {
    static const bool done = (initOrbiscapeResources(), true);
    (void)done;
}

QIcon programIcon() {
    initUiResources();
    return QIcon(QStringLiteral(":/orbiscape/orbiscape.png"));
}

}  // namespace orbiscape
