// A private Xvfb server for tests: started on a free display number (the server
// picks it through -displayfd), stopped when the object goes. The root window
// can be read back as a BGRA image.
#pragma once

#include <sys/types.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace orbiscape::test {

class Xvfb {
public:
    // Starts "Xvfb -displayfd FD -screen 0 WIDTHxHEIGHTxDEPTH" and the extra
    // arguments (such as "+extension", "GLX"); ok() tells whether it came up.
    explicit Xvfb(int width = 640, int height = 480, int depth = 24, const std::vector<std::string>& extraArgs = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // "DISPLAY=:N", for runProgram's extra environment.
    std::string displayEnv() const { return "DISPLAY=" + display_; }

    // The root window's pixels (everything mapped on it) as 8-bit BGRA, alpha 255;
    // empty when the server cannot be reached.
    cv::Mat captureRoot() const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace orbiscape::test
