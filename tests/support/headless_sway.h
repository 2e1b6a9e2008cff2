// A headless sway compositor for tests (pixman renderer, no input devices),
// run as an unprivileged user because sway refuses root: outputs created and
// placed through swaymsg, each output's screen read back through grim.
#pragma once

#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/temp_env.h"

namespace orbiscape::test {

struct SwayOutput {
    int width, height;  // the mode, in device pixels
    int x, y;           // position, in sway's logical coordinates
    int scale;
};

class HeadlessSway {
public:
    HeadlessSway();
    ~HeadlessSway();
    // False, with why(), when sway or grim is missing or sway did not come up.
    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    // "SWAYSOCK=...", "WAYLAND_DISPLAY=..." (absolute), XDG_SESSION_TYPE and
    // XDG_CURRENT_DESKTOP, for runProgram; apply() sets them in this process.
    std::vector<std::string> env() const;
    std::vector<std::unique_ptr<ScopedEnv>> apply() const;

    // Runs swaymsg with these words; true when sway took the command.
    bool msg(const std::vector<std::string>& words, std::string* output = nullptr) const;
    // Makes the outputs HEADLESS-1.. match the list (creating the missing ones).
    bool layout(const std::vector<SwayOutput>& outputs);
    // What output NAME shows, 8-bit BGR; empty on failure.
    cv::Mat screenshot(const std::string& name) const;

    // A folder the compositor's user may read: put pictures for it here.
    const std::filesystem::path& shared() const { return shared_.path(); }
    // The compositor's log so far.
    std::string log() const;

private:
    TempDir runtime_;
    TempDir shared_;
    std::unique_ptr<BackgroundProcess> sway_;
    std::string socket_, wayland_, why_;
    int outputs_ = 1;
};

}  // namespace orbiscape::test
