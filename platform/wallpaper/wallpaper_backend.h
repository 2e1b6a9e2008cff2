// Desktop wallpaper backends: one per kind of desktop (GNOME family, KDE
// Plasma, XFCE, MATE, Cinnamon, COSMIC, LXQt, LXDE, Deepin, sway/wlroots, the
// plain X11 root window) and a user command; chosen by the WallpaperSetter
// setting, "auto" from the session.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/monitors.h"
#include "platform/image/image.h"
#include "platform/os/process.h"
#include "platform/wallpaper/mutter_layout.h"
#include "platform/wallpaper/setter_table.h"

namespace orbiscape {

// Tile: the picture at its own size, its top-left pixel at the top-left corner
// of the whole desktop (originX/originY say where that lies from the primary
// monitor's corner), repeated; where a desktop would repeat it per monitor, it
// spans instead. Stretch: scaled over the desktop. NoPicture ("none"): no
// picture at all.
enum class WallpaperMode { Tile, Stretch, NoPicture };

const char* wallpaperModeName(WallpaperMode mode);  // "tile", "stretch", "none"

// One output's own picture: exactly its part of the composite, at its size.
struct OutputPicture {
    std::string name;  // the output's name (sway, RandR, Qt screen)
    std::string file;  // absolute path
    MonitorRect rect;  // where it lies, in device pixels from the primary's corner
};

struct WallpaperRequest {
    std::string file;  // absolute path; empty with WallpaperMode::NoPicture
    WallpaperMode mode = WallpaperMode::Tile;
    // true: make the choice permanent (settings applied, uninstall); false: a
    // passing change (periodic refresh). Only backends that can tell use it.
    bool permanent = false;
    int monitorCount = 1;
    // The file's top-left pixel from the primary monitor's top-left corner
    // (zero or negative: monitors left of or above the primary).
    int32_t originX = 0, originY = 0;
    // A picture per output, for backends that place pictures per output
    // (placesPerOutput()); empty otherwise: `file` then serves every output.
    std::vector<OutputPicture> outputs = {};
    // The lock screen shows the picture too (the primary monitor's), where the
    // desktop has one to set: GNOME and KDE Plasma.
    bool lockScreen = false;
};

constexpr std::chrono::milliseconds kWallpaperToolTimeLimit{10000};

// What a desktop showed before Orbiscape's first picture, to give it back.
struct PreviousWallpaper {
    // The backend's own settings, one "name<TAB>value" line each, values as
    // the desktop's tool printed them.
    std::string values;
    // A picture the desktop held only in memory (the X11 root), 8-bit BGRA:
    // set by readCurrent, kept by the caller.
    Image picture;
    // Where the caller kept that picture, for restore.
    std::string pictureFile;

    // One value; a line break or tab in it would split the record, so such a
    // value is not kept.
    void set(const std::string& name, const std::string& value);
    // The value of `name`; false when none was kept.
    bool get(const std::string& name, std::string& value) const;
    // Every name<TAB>value pair, in the order kept.
    std::vector<std::pair<std::string, std::string>> entries() const;
};

class WallpaperBackend {
public:
    explicit WallpaperBackend(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {}
    virtual ~WallpaperBackend() = default;
    // Names the backend in log lines, e.g. "GNOME (gsettings)".
    virtual std::string name() const = 0;
    // Shows the request's picture; false (with one log line) when it could not.
    [[nodiscard]] virtual bool apply(const WallpaperRequest& request) = 0;
    // True when the desktop shows a picture per output and wants
    // WallpaperRequest::outputs rather than the composite.
    virtual bool placesPerOutput() const { return false; }
    // Where the desktop fits a spanned picture to its own logical screen (GNOME
    // with fractional scaling): its monitors in those coordinates. Nothing
    // where the composite's device pixels are shown as they are.
    virtual std::optional<LogicalLayout> spanLayout() { return std::nullopt; }
    // Reads what the desktop shows now; false when this backend cannot tell
    // (or the desktop's tool cannot be asked).
    [[nodiscard]] virtual bool readCurrent(PreviousWallpaper& out);
    // Puts `previous` back; with nothing remembered (null), the desktop's own
    // default picture. False (with one log line) when the desktop refused.
    [[nodiscard]] virtual bool restore(const PreviousWallpaper* previous);

protected:
    // Runs one tool; a tool that is missing, fails or hangs gives one log line
    // naming this backend and false.
    bool run(const std::vector<std::string>& argv, ProcessResult* result = nullptr);
    // The same without the log line, for steps that may fail on older desktops.
    bool runQuietly(const std::vector<std::string>& argv, ProcessResult* result = nullptr);
    void fail(const std::string& why);

    std::chrono::milliseconds timeLimit_;
};

// What the choice of a setter looks at.
struct SessionFacts {
    std::vector<std::string> desktops;  // XDG_CURRENT_DESKTOP's names, then the session names
    std::string sessionType;            // XDG_SESSION_TYPE: "wayland", "x11", ... or empty
    bool swaySocket = false;            // SWAYSOCK
    bool waylandDisplay = false;        // WAYLAND_DISPLAY
    bool x11Display = false;            // DISPLAY
    // Asked only when needed: whether the Wayland compositor offers
    // wlr-layer-shell, and whether a program is on PATH.
    std::function<bool()> layerShell;
    std::function<bool(const std::string&)> hasProgram;
};

// The facts of this process's session, from its environment.
SessionFacts currentSessionFacts();

// The setter that fits the session: the desktop's name first; else sway by
// its socket; in a Wayland session swaybg where the compositor offers
// layer-shell; the X11 root only in an X11 session. Empty when nothing fits,
// with *why saying so.
std::string chooseWallpaperSetter(const SessionFacts& facts, std::string* why = nullptr);

// chooseWallpaperSetter(currentSessionFacts()).
std::string detectWallpaperSetter(std::string* why = nullptr);

// True when the Wayland compositor named by WAYLAND_DISPLAY offers
// zwlr_layer_shell_v1 (what swaybg draws with).
bool waylandHasLayerShell();

// The backend for a stored setter and command template. "auto" uses the
// command when one is set, else detectWallpaperSetter(). An unknown setter, or
// "auto" with nothing detected, gives a backend whose apply() logs why and
// fails, so callers never have to handle a missing backend.
std::unique_ptr<WallpaperBackend> makeWallpaperBackend(const std::string& setter, const std::string& commandTemplate,
                                                       std::chrono::milliseconds timeLimit = kWallpaperToolTimeLimit);

// Splits a command template into words: white space separates, '...' and
// "..." quote, a backslash escapes the next character. No other expansion.
// False (with *error) on an unclosed quote or an empty template.
[[nodiscard]] bool splitCommandTemplate(const std::string& text, std::vector<std::string>& words, std::string* error);

// The template's words with {file}, {mode} and {permanent} (1 or 0) replaced
// inside each word, so a file name with spaces stays one argument.
std::vector<std::string> expandCommandTemplate(const std::vector<std::string>& words, const WallpaperRequest& request);

// The outputs' pictures ordered by their top-left corner (left to right,
// then top to bottom): the order desktops that number their screens by
// position can match.
std::vector<OutputPicture> byPosition(std::vector<OutputPicture> outputs);

// The picture of the primary monitor (the one at the origin), else the first;
// for desktops that take one picture for every screen. Null when there is none.
const OutputPicture* primaryPicture(const WallpaperRequest& request);

// "file://" URI of an absolute path, percent-encoded.
std::string fileUri(const std::string& path);

}  // namespace orbiscape
