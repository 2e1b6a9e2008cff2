/*
 * Turns a stored WallpaperSetter value into a backend, and holds the helpers that backends share.
 * makeWallpaperBackend lowercases the setting and resolves "auto" either to the command backend or
 * to chooseWallpaperSetter's pick, which it makes from the environment facts that
 * currentSessionFacts gathers. It then looks the setter up in kFactories, whose order a
 * static_assert ties to kWallpaperSetters. The WallpaperBackend base runs tools under its time
 * limit and logs failures, and PreviousWallpaper stores remembered values as tab-separated lines.
 * Command templates are first split into words, then expanded per request.
 */
#include "platform/wallpaper/wallpaper_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/os/log.h"
#include "platform/wallpaper/backends.h"
#include "platform/wallpaper/setter_table.h"

namespace orbiscape {

constexpr Log kLog{"wallpaper"};

const char* wallpaperModeName(WallpaperMode mode) {
    switch (mode) {
    case WallpaperMode::Tile: return "tile";
    case WallpaperMode::Stretch: return "stretch";
    case WallpaperMode::NoPicture: return "none";
    }
    // Reached only for a value outside the enum's three names, which is then named like NoPicture.
    return "none";
}

bool WallpaperBackend::runQuietly(const std::vector<std::string>& argv, ProcessResult* result) {
    ProcessResult r = runProcess(argv, timeLimit_);
    bool ok = r.succeeded();
    if (result) *result = std::move(r);
    return ok;
}

// argv must hold at least the program name: it is read for the log line before anything else is
// checked.
bool WallpaperBackend::run(const std::vector<std::string>& argv, ProcessResult* result) {
    ProcessResult r = runProcess(argv, timeLimit_);
    bool ok = r.succeeded();
    if (!ok) fail(argv[0] + ": " + describeFailure(r, timeLimit_));
    if (result) *result = std::move(r);
    return ok;
}

// The default for backends that cannot read the desktop; callers then have nothing to restore
// from.
bool WallpaperBackend::readCurrent(PreviousWallpaper&) { return false; }

// Without an override, restoring means applying an empty NoPicture request marked permanent, so
// the result is whatever that backend's apply does with no picture; `previous` is ignored.
bool WallpaperBackend::restore(const PreviousWallpaper*) { return apply({"", WallpaperMode::NoPicture, true, 1}); }

void PreviousWallpaper::set(const std::string& name, const std::string& value) {
    // Refused silently. Setting a name twice appends a second line, but get keeps returning the
    // first value kept.
    if (name.find_first_of("\t\n") != std::string::npos || value.find_first_of("\t\n") != std::string::npos) return;
    values += name + "\t" + value + "\n";
}

bool PreviousWallpaper::get(const std::string& name, std::string& value) const {
    for (const auto& [n, v] : entries())
        if (n == name) {
            value = v;
            return true;
        }
    return false;
}

std::vector<std::pair<std::string, std::string>> PreviousWallpaper::entries() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // Splits at each newline and then at the first tab; a line with no tab is skipped, and a last
    // line without a newline is still read. Example: "a\tb\nc\td" gives (a,b), (c,d).
    while (start < values.size()) {
        std::size_t end = values.find('\n', start);
        if (end == std::string::npos) end = values.size();
        const std::string line = values.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return out;
}

void WallpaperBackend::fail(const std::string& why) {
    kLog.error("Could not set the wallpaper through %s: %s", name().c_str(), why.c_str());
}

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7f from reaching tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// One desktop name of XDG_CURRENT_DESKTOP (or a session name) to a setter.
std::string setterForDesktop(const std::string& desktop) {
    // The table's names are lowercase, so "KDE" or "Plasma" matches. The empty entries that pad
    // each row's array are skipped, so an empty desktop name never matches.
    const std::string d = lower(desktop);
    for (const auto& row : kWallpaperSetters)
        for (std::string_view name : row.desktops)
            if (!name.empty() && name == d) return std::string(row.name);
    return {};
}

using wallpaper::Limit;
using Factory = std::unique_ptr<WallpaperBackend> (*)(const std::string& commandTemplate, Limit limit);

// Adapts a factory that takes only the limit to the Factory signature, dropping the command
// template; only the command backend receives the template.
template <std::unique_ptr<WallpaperBackend> (*make)(Limit)>
std::unique_ptr<WallpaperBackend> plain(const std::string&, Limit limit) {
    return make(limit);
}

std::unique_ptr<WallpaperBackend> noBackend(const std::string&, Limit) { return wallpaper::makeNoBackend(); }

// Each setter's factory, in the order of kWallpaperSetters ("auto" has none:
// it stands for another setter).
constexpr std::pair<std::string_view, Factory> kFactories[] = {
    {"auto", nullptr},
    {"gnome", plain<wallpaper::makeGnomeBackend>},
    {"kde", plain<wallpaper::makeKdeBackend>},
    {"xfce", plain<wallpaper::makeXfceBackend>},
    {"mate", plain<wallpaper::makeMateBackend>},
    {"cinnamon", plain<wallpaper::makeCinnamonBackend>},
    {"cosmic", plain<wallpaper::makeCosmicBackend>},
    {"lxqt", plain<wallpaper::makeLxqtBackend>},
    {"lxde", plain<wallpaper::makeLxdeBackend>},
    {"deepin", plain<wallpaper::makeDeepinBackend>},
    {"sway", plain<wallpaper::makeSwayBackend>},
    {"swaybg", plain<wallpaper::makeSwaybgBackend>},
    {"x11", plain<wallpaper::makeX11RootBackend>},
    {"command", wallpaper::makeCommandBackend},
    {"none", noBackend},
};

// Evaluated at compile time: a setter added to the table without a factory at the same position
// fails the build.
constexpr bool factoriesFollowTheSetters() {
    if (std::size(kFactories) != std::size(kWallpaperSetters)) return false;
    for (size_t i = 0; i < std::size(kFactories); ++i)
        if (kFactories[i].first != kWallpaperSetters[i].name) return false;
    return true;
}
static_assert(factoriesFollowTheSetters(), "one factory per setter, in the order of kWallpaperSetters");

// An unset variable and a variable set to an empty string read the same.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Appends to `out` without clearing it, and drops empty pieces: "ubuntu::GNOME:" adds "ubuntu" and
// "GNOME".
void splitInto(const std::string& value, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) out.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

SessionFacts currentSessionFacts() {
    SessionFacts facts;
    // XDG_CURRENT_DESKTOP is read first, so its names win: chooseWallpaperSetter takes the first
    // name that maps to a setter.
    for (const char* var : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"})
        splitInto(env(var), facts.desktops);
    facts.sessionType = lower(env("XDG_SESSION_TYPE"));
    facts.swaySocket = !env("SWAYSOCK").empty();
    facts.waylandDisplay = !env("WAYLAND_DISPLAY").empty();
    facts.x11Display = !env("DISPLAY").empty();
    // Stored as callables, so the Wayland round trip and the PATH search happen only if
    // chooseWallpaperSetter gets that far.
    facts.layerShell = waylandHasLayerShell;
    facts.hasProgram = [](const std::string& name) { return !findProgram(name).empty(); };
    return facts;
}

std::string chooseWallpaperSetter(const SessionFacts& facts, std::string* why) {
    // A known desktop name decides before any socket or display variable. For "ubuntu:GNOME",
    // "ubuntu" already gives "gnome".
    for (const auto& desktop : facts.desktops)
        if (std::string setter = setterForDesktop(desktop); !setter.empty()) return setter;
    // SWAYSOCK wins over the session type.
    if (facts.swaySocket) return "sway";
    // A Wayland session even when XWayland sets DISPLAY: the X root window is
    // hidden behind the compositor's own background there.
    const bool wayland = facts.sessionType == "wayland" || (facts.sessionType.empty() && facts.waylandDisplay);
    if (wayland) {
        // The compositor is asked only when WAYLAND_DISPLAY is set and a layerShell function was
        // given; swaybg is accepted without a PATH check when no hasProgram function was given.
        const bool layerShell = facts.waylandDisplay && facts.layerShell && facts.layerShell();
        if (layerShell && (!facts.hasProgram || facts.hasProgram("swaybg"))) return "swaybg";
        if (why)
            *why = layerShell ? "this Wayland desktop is not known and swaybg is not installed; set WallpaperCommand"
                              : "this Wayland desktop is not known and offers no layer-shell for swaybg; set "
                                "WallpaperCommand";
        return {};
    }
    // Reached only outside Wayland, so a DISPLAY set by XWayland never leads here.
    if (facts.x11Display) return "x11";
    if (why) *why = "no desktop session found (no XDG_CURRENT_DESKTOP, DISPLAY or WAYLAND_DISPLAY)";
    return {};
}

std::string detectWallpaperSetter(std::string* why) { return chooseWallpaperSetter(currentSessionFacts(), why); }

std::unique_ptr<WallpaperBackend> makeWallpaperBackend(const std::string& storedSetter,
                                                       const std::string& commandTemplate,
                                                       std::chrono::milliseconds limit) {
    using namespace wallpaper;
    // Lowercased for matching, but the error message below quotes the setting as stored.
    std::string setter = lower(storedSetter);
    if (setter.empty() || setter == "auto") {
        // A template of only spaces and tabs counts as no command.
        bool hasCommand = commandTemplate.find_first_not_of(" \t") != std::string::npos;
        std::string why;
        setter = hasCommand ? "command" : detectWallpaperSetter(&why);
        if (setter.empty()) return makeUnavailableBackend("auto", why);
    }
    // The null "auto" entry is skipped; a setter named "command" gets the template as it is, even
    // an empty one.
    for (const auto& [name, make] : kFactories)
        if (make && name == setter) return make(commandTemplate, limit);
    return makeUnavailableBackend(storedSetter, "unknown WallpaperSetter '" + storedSetter + "'");
}

// Example: set-bg "{file}" 'a b' gives [set-bg, {file}, a b]. Inside double quotes a backslash
// escapes only " and \; inside single quotes nothing is escaped. A lone trailing backslash stays
// in the word, and "" yields one empty word because the opening quote already starts a word.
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
    // On an unclosed quote, the words read so far are cleared, so the caller never sees a partial
    // command.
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
                // compare stops at the end of the word, so a shorter remainder such as "{fi" never
                // matches.
                if (word.compare(i, key.size(), key) == 0) {
                    result += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
            // Example: "--file={file}" with the file "/a {mode}.png" becomes "--file=/a
            // {mode}.png".
            if (!replaced) result += word[i++];
        }
        out.push_back(result);
    }
    return out;
}

std::vector<OutputPicture> byPosition(std::vector<OutputPicture> outputs) {
    // The sort is stable, so outputs with equal corners keep their given order. Example: corners
    // (1920,0), (0,0), (0,1080) become (0,0), (0,1080), (1920,0).
    std::stable_sort(outputs.begin(), outputs.end(), [](const OutputPicture& a, const OutputPicture& b) {
        return a.rect.left != b.rect.left ? a.rect.left < b.rect.left : a.rect.top < b.rect.top;
    });
    return outputs;
}

const OutputPicture* primaryPicture(const WallpaperRequest& request) {
    for (const auto& o : request.outputs)
        if (o.rect.left == 0 && o.rect.top == 0) return &o;
    // With no output at the origin, the first in the request's order is taken, not the leftmost.
    return request.outputs.empty() ? nullptr : &request.outputs[0];
}

std::string fileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        // Each byte outside this set is escaped on its own, in uppercase hex: a space becomes %20,
        // and each byte of a UTF-8 letter gets its own %XX.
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
