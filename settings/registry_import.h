// The one-time import of the settings file of earlier versions: `registry`
// beside orbiscape.conf, typed values under "SOFTWARE\Orbiscape".
#pragma once

#include "settings/app_settings.h"

namespace orbiscape {

// When an old `registry` file lies beside the settings file, carries every
// value over (settings into orbiscape.conf, the recorded cloud download and
// the update checker's last check into the state file) and renames it
// `registry.imported`, so that it is imported once. A value of the settings
// file written since stays only where the old file has none. False (logged)
// when the old file is there and cannot be read or the new ones cannot be
// written: it then stays as it is, to be tried again.
[[nodiscard]] bool ImportRegistryFile(const SettingsStore& store);

}  // namespace orbiscape
