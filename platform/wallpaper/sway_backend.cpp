// sway (swaymsg to the running compositor) and other wlroots compositors
// (a swaybg client of our own, replaced on every change).
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/runtime_dir.h"
#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

const char* swayMode(WallpaperMode mode) { return mode == WallpaperMode::Tile ? "tile" : "stretch"; }

// swaymsg joins its arguments into one sway command, which sway splits again
// and expands $variables in; a path is passed quoted, and refused when it holds
// what sway would still read as syntax.
bool swayQuotable(const std::string& path) {
    for (unsigned char c : path)
        if (c == '"' || c == '\\' || c == '$' || c < 0x20 || c == 0x7f) return false;
    return true;
}

class SwayBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "sway (swaymsg)"; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            return run({"swaymsg", "output", "*", "bg", "#000000", "solid_color"});
        if (!swayQuotable(request.file)) {
            fail("the path " + request.file + " cannot be passed to sway safely");
            return false;
        }
        return run({"swaymsg", "output", "*", "bg", "\"" + request.file + "\"", swayMode(request.mode)});
    }
};

class SwaybgBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "wlroots (swaybg)"; }

    bool apply(const WallpaperRequest& request) override {
        std::vector<std::string> argv = {"swaybg"};
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            argv.insert(argv.end(), {"-c", "#000000"});
        else
            argv.insert(argv.end(), {"-i", request.file, "-m", swayMode(request.mode)});
        pid_t pid = spawnDetached(argv);
        if (pid <= 0) {
            fail("swaybg: not found");
            return false;
        }
        // The new client draws before the old one goes, so the desktop never flashes.
        std::string dir = runtimeDir();
        if (dir.empty()) return true;
        std::string pidFile = dir + "/orbiscape-swaybg.pid";
        pid_t old = -1;
        if (std::ifstream in(pidFile); in >> old && old > 0 && old != pid && isSwaybg(old)) kill(old, SIGTERM);
        std::ofstream(pidFile, std::ios::trunc) << pid << "\n";
        return true;
    }

private:
    // Only a process that is still swaybg is ended: the id may have been reused.
    static bool isSwaybg(pid_t pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "swaybg";
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeSwayBackend(LogFn log, Limit limit) {
    return std::make_unique<SwayBackend>(log, limit);
}

std::unique_ptr<WallpaperBackend> makeSwaybgBackend(LogFn log, Limit limit) {
    return std::make_unique<SwaybgBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
