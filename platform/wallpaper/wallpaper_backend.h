// Desktop wallpaper backends: one per kind of desktop (GNOME family, KDE
// Plasma, XFCE, MATE, Cinnamon, sway/wlroots, the plain X11 root window) and a
// user command; chosen by the WallpaperSetter setting, "auto" from the session.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/process.h"

namespace orbiscape {

// Tile: the picture's top-left pixel at the primary monitor's top-left corner,
// repeated (where a desktop would repeat it per monitor, it spans instead).
// Stretch: scaled over the desktop. NoPicture ("none"): no picture at all.
enum class WallpaperMode { Tile, Stretch, NoPicture };

const char* wallpaperModeName(WallpaperMode mode);  // "tile", "stretch", "none"

struct WallpaperRequest {
    std::string file;  // absolute path; empty with WallpaperMode::NoPicture
    WallpaperMode mode = WallpaperMode::Tile;
    // true: make the choice permanent (settings applied, uninstall); false: a
    // passing change (periodic refresh). Only backends that can tell use it.
    bool permanent = false;
    int monitorCount = 1;
};

constexpr std::chrono::milliseconds kWallpaperToolTimeLimit{10000};

class WallpaperBackend {
public:
    WallpaperBackend(LogFn log, std::chrono::milliseconds timeLimit) : log_(log), timeLimit_(timeLimit) {}
    virtual ~WallpaperBackend() = default;
    // Names the backend in log lines, e.g. "GNOME (gsettings)".
    virtual std::string name() const = 0;
    // Shows the request's picture; false (with one log line) when it could not.
    virtual bool apply(const WallpaperRequest& request) = 0;

protected:
    // Runs one tool; a tool that is missing, fails or hangs gives one log line
    // naming this backend and false.
    bool run(const std::vector<std::string>& argv, ProcessResult* result = nullptr);
    // The same without the log line, for steps that may fail on older desktops.
    bool runQuietly(const std::vector<std::string>& argv, ProcessResult* result = nullptr);
    void fail(const std::string& why);

    LogFn log_;
    std::chrono::milliseconds timeLimit_;
};

// The setter names a user may store: "auto", "gnome", "kde", "xfce", "mate",
// "cinnamon", "sway", "swaybg", "x11", "command", "none".
const std::vector<std::string>& wallpaperSetterNames();

// The setter that fits this session (XDG_CURRENT_DESKTOP, then DESKTOP_SESSION,
// SWAYSOCK, WAYLAND_DISPLAY, DISPLAY); empty when nothing fits.
std::string detectWallpaperSetter();

// The backend for a stored setter and command template. "auto" uses the
// command when one is set, else detectWallpaperSetter(). An unknown setter, or
// "auto" with nothing detected, gives a backend whose apply() logs why and
// fails, so callers never have to handle a missing backend.
std::unique_ptr<WallpaperBackend> makeWallpaperBackend(const std::string& setter,
                                                       const std::string& commandTemplate, LogFn log,
                                                       std::chrono::milliseconds timeLimit = kWallpaperToolTimeLimit);

// Splits a command template into words: white space separates, '...' and
// "..." quote, a backslash escapes the next character. No other expansion.
// False (with *error) on an unclosed quote or an empty template.
bool splitCommandTemplate(const std::string& text, std::vector<std::string>& words, std::string* error);

// The template's words with {file}, {mode} and {permanent} (1 or 0) replaced
// inside each word, so a file name with spaces stays one argument.
std::vector<std::string> expandCommandTemplate(const std::vector<std::string>& words, const WallpaperRequest& request);

// "file://" URI of an absolute path, percent-encoded.
std::string fileUri(const std::string& path);

}  // namespace orbiscape
