/*
 * Builds the program's two XDG desktop entries, a menu entry and an autostart entry that is the
 * same text plus X-GNOME-Autostart-enabled, and writes or removes them at the paths
 * desktopEntryPaths derives from the XDG config and data homes.
 */
#include "platform/autostart.h"

#include <filesystem>
#include <fstream>

#include "platform/xdg_paths.h"

namespace orbiscape {

namespace fs = std::filesystem;

DesktopEntryPaths desktopEntryPaths() {
    return {xdgConfigHome() + "/autostart/orbiscape.desktop", xdgDataHome() + "/applications/orbiscape.desktop"};
}

std::string quoteDesktopExec(const std::string& path) {
    // Two layers: the Exec quoting rule escapes " ` $ \ inside double quotes,
    // then the desktop file's string rule doubles every backslash.
    std::string quoted;
    // Example: the path /opt/a$b first becomes /opt/a\$b, then the string layer doubles the
    // backslash, giving "/opt/a\\$b"; a % is doubled, so 50% becomes 50%%.
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    std::string out = "\"";
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {
bool writeEntry(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Writing beside the target and renaming it over replaces the entry in one step; a failed
    // flush returns false before any rename.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}
}  // namespace

bool writeDesktopEntries(const std::string& executable, const std::string& iconPath) {
    std::string common =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Orbiscape\n"
        "Comment=The Earth as the Sun lights it now, as your wallpaper\n"
        "Exec=" + quoteDesktopExec(executable) + "\n"
        "Icon=" + iconPath + "\n"
        "Terminal=false\n"
        "Categories=Utility;\n";
    auto paths = desktopEntryPaths();
    bool ok = writeEntry(paths.application, common);
    // The autostart write runs even when the menu write failed, because ok is tested after it; the
    // result is true only when both succeeded.
    ok = writeEntry(paths.autostart, common + "X-GNOME-Autostart-enabled=true\n") && ok;
    return ok;
}

void removeDesktopEntries() {
    auto paths = desktopEntryPaths();
    std::error_code ec;
    // Each removal is tried whatever happened to the other.
    fs::remove(paths.autostart, ec);
    fs::remove(paths.application, ec);
}

}  // namespace orbiscape
