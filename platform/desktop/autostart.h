// XDG desktop entries: the autostart entry that starts the service at login
// and the menu entry with the icon.
#pragma once

#include <optional>
#include <string>

namespace orbiscape {

struct DesktopEntryPaths {
    std::string autostart;    // $XDG_CONFIG_HOME/autostart/orbiscape.desktop
    std::string application;  // $XDG_DATA_HOME/applications/orbiscape.desktop
};

DesktopEntryPaths desktopEntryPaths();

// Quotes a program path as one argument of an Exec= line: the Exec quoting
// rules, then the desktop file's string escapes.
std::string quoteDesktopExec(const std::string& path);

// The whole Exec= value that runs the program at path, or nothing when the
// path cannot be written into an entry (a line break or another control
// character). A '%' must be doubled in Exec=, but GLib looks for the program
// under its doubled name; such a path is started through env, whose name
// GLib finds.
[[nodiscard]] std::optional<std::string> desktopExecValue(const std::string& path);

// The menu entry an install put in place (beside the program's own share
// folder, else in $XDG_DATA_DIRS), or empty when there is none.
std::string installedMenuEntry(const std::string& executable);

// Writes the autostart entry for the program at executable (an absolute
// path), and the menu entry where no installed one exists; each replaced whole
// through a new temporary file. False, with the reason in *error, when a path
// cannot be written into an entry or a write fails.
[[nodiscard]] bool writeDesktopEntries(const std::string& executable, const std::string& iconPath,
                                       std::string* error = nullptr);
// Removes the autostart entry and the menu entry; missing files are fine.
void removeDesktopEntries();

}  // namespace orbiscape
