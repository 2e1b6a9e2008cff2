// sway (swaymsg to the running compositor) and other wlroots compositors
// (a swaybg client of our own, replaced on every change): a picture per output.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/os/runtime_dir.h"
#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

const char* swayMode(WallpaperMode mode) { return mode == WallpaperMode::Tile ? "tile" : "stretch"; }

bool plainChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+' || c == ':' || c == '=' || c == '@' || c >= 0x80;
}

// swaymsg joins its arguments into one command that sway splits at ';' and
// ',', expands $variables in, and then, for a background file, hands to
// wordexp(3). Inside double quotes a backslash passes through sway untouched
// and makes wordexp take the next character as it is; spaces sway escapes
// itself. Control characters cannot be passed at all.
std::optional<std::string> swayPath(const std::string& path) {
    std::string out = "\"";
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return std::nullopt;
        if (!plainChar(c) && c != ' ') out += '\\';
        out += char(c);
    }
    return out + "\"";
}

// An output name goes through sway's parser only: letters, digits and the
// few marks connector names use.
bool swayName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!plainChar(c) || c >= 0x80 || c == '/') return false;
    return true;
}

bool everyOutputNamed(const WallpaperRequest& request) {
    if (request.outputs.empty()) return false;
    for (const auto& o : request.outputs)
        if (!swayName(o.name)) return false;
    return true;
}

class SwayBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "sway (swaymsg)"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            return run({"swaymsg", "-r", "output", "*", "bg", "#000000", "solid_color"});
        if (everyOutputNamed(request)) {
            for (const auto& o : request.outputs)
                if (!set(o.name, o.file, "fill")) return false;
            return true;
        }
        return set("*", request.file, swayMode(request.mode));
    }

private:
    bool set(const std::string& output, const std::string& file, const char* mode) {
        const std::optional<std::string> quoted = swayPath(file);
        if (!quoted) {
            fail("the path " + file + " holds a control character sway cannot take");
            return false;
        }
        return run({"swaymsg", "-r", "output", output, "bg", *quoted, mode});
    }
};

class SwaybgBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "wlroots (swaybg)"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        std::vector<std::string> argv = {"swaybg"};
        if (request.mode == WallpaperMode::NoPicture || request.file.empty())
            argv.insert(argv.end(), {"-c", "#000000"});
        else if (everyOutputNamed(request))
            for (const auto& o : request.outputs) argv.insert(argv.end(), {"-o", o.name, "-i", o.file, "-m", "fill"});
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

std::unique_ptr<WallpaperBackend> makeSwayBackend(Limit limit) { return std::make_unique<SwayBackend>(limit); }

std::unique_ptr<WallpaperBackend> makeSwaybgBackend(Limit limit) { return std::make_unique<SwaybgBackend>(limit); }

}  // namespace orbiscape::wallpaper
