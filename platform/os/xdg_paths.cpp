/*
 * Resolves the user's home and XDG base folders from the environment. Any value that is not an
 * absolute path is treated as unset, and each folder then falls back to its documented default
 * under homeDir().
 */
#include "platform/os/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orbiscape {

namespace {
// The XDG base directory rules ignore relative values.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // An unset, empty or relative value all give the empty string, which callers take to mean the
    // default.
    return (v && v[0] == '/') ? std::string(v) : std::string();
}
}  // namespace

std::string homeDir() {
    if (std::string h = absoluteEnv("HOME"); !h.empty()) return h;
    // If HOME is unusable, the passwd entry is tried. If that fails too, "/tmp" is used so that
    // every path derived from it stays absolute.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string xdgConfigHome() {
    std::string v = absoluteEnv("XDG_CONFIG_HOME");
    return v.empty() ? homeDir() + "/.config" : v;
}

std::string xdgDataHome() {
    std::string v = absoluteEnv("XDG_DATA_HOME");
    return v.empty() ? homeDir() + "/.local/share" : v;
}

std::string xdgStateHome() {
    std::string v = absoluteEnv("XDG_STATE_HOME");
    return v.empty() ? homeDir() + "/.local/state" : v;
}

}  // namespace orbiscape
