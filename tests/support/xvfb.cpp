/*
 * Runs a private Xvfb server for a test's lifetime. The constructor forks and execs Xvfb with
 * -displayfd, waits up to 30 seconds for the display number the server writes to a pipe, and
 * stores it as ":N". The destructor ends the server with SIGTERM and reaps it. captureRoot opens a
 * fresh connection on each call.
 */
#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace orbiscape::test {

Xvfb::Xvfb(int width, int height, int depth, const std::vector<std::string>& extraArgs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // -nolisten tcp keeps the server on local sockets; -noreset keeps it from resetting when its
    // last client disconnects.
    std::vector<std::string> args = {
        "Xvfb",      "-displayfd", std::to_string(fds[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
        "-nolisten", "tcp",        "-noreset"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // The argument array is built before fork, so the child only changes fds and execs.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // The display fd must survive exec; everything else stays closed.
        fcntl(fds[1], F_SETFD, 0);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // The parent closes its copy of the write end, so a server that dies before writing gives end
    // of file at once instead of waiting out the deadline.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // The server writes the display number and a newline once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos) {
        int ms = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{fds[0], POLLIN, 0};
        if (ms <= 0 || poll(&p, 1, ms) <= 0) break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, n);
    }
    close(fds[0]);
    // A bare newline, or no newline at all, leaves display_ empty, so ok() is false.
    if (size_t nl = number.find('\n'); nl != std::string::npos && nl > 0) display_ = ":" + number.substr(0, nl);
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

cv::Mat Xvfb::captureRoot() const {
    if (!ok()) return {};
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return {};
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, root, &attrs);
    cv::Mat out;
    if (XImage* img = XGetImage(dpy, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap)) {
        out.create(attrs.height, attrs.width, CV_8UC4);
        for (int y = 0; y < attrs.height; ++y) {
            auto* row = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < attrs.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                // Each channel is scaled from its mask to 0..255 and stored in B, G, R order with
                // alpha 255.
                row[x] = cv::Vec4b(uchar((p & img->blue_mask) * 255 / img->blue_mask),
                                   uchar((p & img->green_mask) * 255 / img->green_mask),
                                   uchar((p & img->red_mask) * 255 / img->red_mask), 255);
            }
        }
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    return out;
}

}  // namespace orbiscape::test
