// The service's two switches: /install (autostart entries, icon, start now)
// and /uninstall (stop the service, remove the wallpaper, the data folder,
// the entries and the icon; the settings stay).
#pragma once

#include <string>
#include <vector>

namespace orbiscape {

struct ImageCatalog;

enum class ServiceSwitch { None, Install, Uninstall };

// The switch the whole command line names, in any letter case; None otherwise.
ServiceSwitch parseServiceSwitch(const std::vector<std::string>& args);

// Writes the desktop entries for `executable` and starts it detached; the
// exit status (1 with one line on standard error when an entry is refused).
int installService(const std::string& executable);

// Closes a running service (waiting up to `closeWaitMs` for it to go), then
// removes what /install and the service left behind; the exit status.
int uninstallService(const ImageCatalog& catalog, int closeWaitMs);

}  // namespace orbiscape
