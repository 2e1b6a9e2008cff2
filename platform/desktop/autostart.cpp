#include "platform/desktop/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/xdg_paths.h"

namespace orbiscape {

namespace fs = std::filesystem;

namespace {

bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The string escapes of a desktop entry value: a backslash doubled, a leading
// space kept as \s (it would be trimmed otherwise).
std::string desktopString(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            out += "\\\\";
        else if (text[i] == ' ' && i == 0)
            out += "\\s";
        else
            out += text[i];
    }
    return out;
}

bool writeEntry(const std::string& path, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return writeFileAtomically(path, text.data(), text.size(), error);
}

}  // namespace

std::string installedMenuEntry(const std::string& executable) {
    std::vector<fs::path> shares;
    // A relocatable install keeps its entry beside its programs.
    if (!executable.empty()) shares.push_back(fs::path(executable).parent_path().parent_path() / "share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) shares.push_back(dir);
    std::error_code ec;
    for (const auto& share : shares)
        if (const fs::path entry = share / "applications/orbiscape.desktop"; fs::is_regular_file(entry, ec))
            return entry.string();
    return {};
}

DesktopEntryPaths desktopEntryPaths() {
    return {xdgConfigHome() + "/autostart/orbiscape.desktop", xdgDataHome() + "/applications/orbiscape.desktop"};
}

std::string quoteDesktopExec(const std::string& path) {
    // Two layers: the Exec quoting rule escapes " ` $ \ inside double quotes
    // and doubles %, then the string rule doubles every backslash.
    std::string quoted;
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return "\"" + desktopString(quoted) + "\"";
}

std::optional<std::string> desktopExecValue(const std::string& path) {
    if (path.empty() || hasControl(path)) return std::nullopt;
    const std::string quoted = quoteDesktopExec(path);
    return path.find('%') == std::string::npos ? quoted : "env " + quoted;
}

bool writeDesktopEntries(const std::string& executable, const std::string& iconPath, std::string* error) {
    const std::optional<std::string> exec = desktopExecValue(executable);
    if (!exec) {
        if (error) *error = "the program path cannot be written into a desktop entry (it holds a control character)";
        return false;
    }
    if (hasControl(iconPath)) {
        if (error) *error = "the icon path cannot be written into a desktop entry (it holds a control character)";
        return false;
    }
    std::string common =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Orbiscape\n"
        "Comment=The Earth as the Sun lights it now, as your wallpaper\n"
        "Exec=" +
        *exec +
        "\n"
        "Icon=" +
        desktopString(iconPath) +
        "\n"
        "Terminal=false\n"
        "Categories=Utility;\n"
        // Gone with the program: no dead entry after it is removed without /uninstall.
        "TryExec=" +
        desktopString(executable) + "\n";
    auto paths = desktopEntryPaths();
    std::string first, second;
    // A menu entry of ours would hide the installed one, with its actions.
    bool ok = !installedMenuEntry(executable).empty() || writeEntry(paths.application, common, &first);
    ok = writeEntry(paths.autostart, common + "X-GNOME-Autostart-enabled=true\n", &second) && ok;
    if (!ok && error) *error = first.empty() ? second : first;
    return ok;
}

void removeDesktopEntries() {
    auto paths = desktopEntryPaths();
    std::error_code ec;
    fs::remove(paths.autostart, ec);
    fs::remove(paths.application, ec);
}

}  // namespace orbiscape
