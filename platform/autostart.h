// XDG desktop entries: the autostart entry that starts the service at login
// and the menu entry with the icon.
#pragma once

#include <string>

namespace orbiscape {

struct DesktopEntryPaths {
    std::string autostart;    // $XDG_CONFIG_HOME/autostart/orbiscape.desktop
    std::string application;  // $XDG_DATA_HOME/applications/orbiscape.desktop
};

DesktopEntryPaths desktopEntryPaths();

// Quotes a program path for an Exec= line of a desktop entry.
std::string quoteDesktopExec(const std::string& path);

// Writes both entries for the program at executable (an absolute path).
bool writeDesktopEntries(const std::string& executable, const std::string& iconPath);
// Removes the autostart entry and the menu entry; missing files are fine.
void removeDesktopEntries();

}  // namespace orbiscape
