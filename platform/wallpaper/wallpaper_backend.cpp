#include "platform/wallpaper/wallpaper_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/wallpaper/backends.h"

namespace orbiscape {

const char* wallpaperModeName(WallpaperMode mode) {
    switch (mode) {
    case WallpaperMode::Tile: return "tile";
    case WallpaperMode::Stretch: return "stretch";
    case WallpaperMode::NoPicture: return "none";
    }
    return "none";
}

bool WallpaperBackend::runQuietly(const std::vector<std::string>& argv, ProcessResult* result) {
    ProcessResult r = runProcess(argv, timeLimit_);
    bool ok = r.succeeded();
    if (result) *result = std::move(r);
    return ok;
}

bool WallpaperBackend::run(const std::vector<std::string>& argv, ProcessResult* result) {
    ProcessResult r = runProcess(argv, timeLimit_);
    bool ok = r.succeeded();
    if (!ok) fail(argv[0] + ": " + describeFailure(r, timeLimit_));
    if (result) *result = std::move(r);
    return ok;
}

void WallpaperBackend::fail(const std::string& why) {
    log_(LOG_MARK_ERROR "Could not set the wallpaper through %s: %s", name().c_str(), why.c_str());
}

const std::vector<std::string>& wallpaperSetterNames() {
    static const std::vector<std::string> names = {"auto", "gnome", "kde",    "xfce",    "mate", "cinnamon",
                                                   "sway", "swaybg", "x11", "command", "none"};
    return names;
}

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// One desktop name of XDG_CURRENT_DESKTOP (or a session name) to a setter.
std::string setterForDesktop(const std::string& desktop) {
    const std::string d = lower(desktop);
    if (d == "gnome" || d == "gnome-classic" || d == "gnome-flashback" || d == "ubuntu" || d == "unity" ||
        d == "budgie" || d == "budgie-desktop" || d == "pantheon" || d == "pop" || d == "cosmic" || d == "deepin")
        return "gnome";
    if (d == "kde" || d == "plasma" || d == "plasmawayland" || d == "plasmax11") return "kde";
    if (d == "xfce" || d == "xfce4" || d == "xubuntu") return "xfce";
    if (d == "mate") return "mate";
    if (d == "x-cinnamon" || d == "cinnamon" || d == "cinnamon2d") return "cinnamon";
    if (d == "sway") return "sway";
    if (d == "hyprland" || d == "river" || d == "wayfire" || d == "labwc" || d == "niri" || d == "dwl" ||
        d == "wlroots")
        return "swaybg";
    return {};
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string detectWallpaperSetter() {
    for (const char* var : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        std::string value = env(var);
        size_t start = 0;
        while (start < value.size()) {
            size_t end = value.find(':', start);
            if (end == std::string::npos) end = value.size();
            std::string setter = setterForDesktop(value.substr(start, end - start));
            if (!setter.empty()) return setter;
            start = end + 1;
        }
    }
    if (!env("SWAYSOCK").empty()) return "sway";
    if (!env("WAYLAND_DISPLAY").empty() && env("DISPLAY").empty()) return "swaybg";
    if (!env("DISPLAY").empty()) return "x11";
    return {};
}

std::unique_ptr<WallpaperBackend> makeWallpaperBackend(const std::string& storedSetter,
                                                       const std::string& commandTemplate, LogFn log,
                                                       std::chrono::milliseconds limit) {
    using namespace wallpaper;
    std::string setter = lower(storedSetter);
    if (setter.empty() || setter == "auto") {
        bool hasCommand = commandTemplate.find_first_not_of(" \t") != std::string::npos;
        setter = hasCommand ? "command" : detectWallpaperSetter();
        if (setter.empty())
            return makeUnavailableBackend("auto", "no desktop session found (no XDG_CURRENT_DESKTOP, DISPLAY or WAYLAND_DISPLAY)", log);
    }
    if (setter == "gnome") return makeGnomeBackend(log, limit);
    if (setter == "cinnamon") return makeCinnamonBackend(log, limit);
    if (setter == "mate") return makeMateBackend(log, limit);
    if (setter == "kde") return makeKdeBackend(log, limit);
    if (setter == "xfce") return makeXfceBackend(log, limit);
    if (setter == "sway") return makeSwayBackend(log, limit);
    if (setter == "swaybg") return makeSwaybgBackend(log, limit);
    if (setter == "x11") return makeX11RootBackend(log, limit);
    if (setter == "command") return makeCommandBackend(commandTemplate, log, limit);
    if (setter == "none") return makeNoBackend(log);
    return makeUnavailableBackend(storedSetter, "unknown WallpaperSetter '" + storedSetter + "'", log);
}

bool splitCommandTemplate(const std::string& text, std::vector<std::string>& words, std::string* error) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < text.size() &&
                       (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        if (error) *error = std::string("unclosed ") + quote + " in WallpaperCommand";
        words.clear();
        return false;
    }
    if (inWord) words.push_back(word);
    if (words.empty()) {
        if (error) *error = "WallpaperCommand is empty";
        return false;
    }
    return true;
}

std::vector<std::string> expandCommandTemplate(const std::vector<std::string>& words, const WallpaperRequest& request) {
    const std::pair<std::string, std::string> fields[] = {
        {"{file}", request.file},
        {"{mode}", wallpaperModeName(request.mode)},
        {"{permanent}", request.permanent ? "1" : "0"},
    };
    std::vector<std::string> out;
    for (const auto& word : words) {
        // Left to right, never re-reading substituted text: a file name that
        // itself holds "{mode}" stays as it is.
        std::string result;
        size_t i = 0;
        while (i < word.size()) {
            bool replaced = false;
            for (const auto& [key, value] : fields) {
                if (word.compare(i, key.size(), key) == 0) {
                    result += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) result += word[i++];
        }
        out.push_back(result);
    }
    return out;
}

std::string fileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace orbiscape
