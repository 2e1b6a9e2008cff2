// The Qt resources of the programs (icon and images, under ":/orbiscape/"),
// built into this library; call initUiResources() once before using them.
#pragma once

#include <QIcon>

namespace orbiscape {

void initUiResources();

// The program's icon.
QIcon programIcon();

}  // namespace orbiscape
