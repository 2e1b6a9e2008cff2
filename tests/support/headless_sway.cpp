/*
 * Runs a private sway compositor on the headless backend for display tests. The constructor checks
 * that the tools are installed, gives a runtime folder to the compositor's user, starts sway and
 * waits for its IPC and Wayland sockets; why_ holds the reason when a step fails. The other
 * methods drive it through swaymsg on the socket found, create and place headless outputs, and
 * take screenshots with grim. The destructor asks sway to exit before it kills it.
 */
#include "support/headless_sway.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "platform/os/process.h"

namespace orbiscape::test {

namespace {

namespace fs = std::filesystem;

// sway will not run as root; "nobody" serves where the tests run as root.
struct User {
    uid_t uid;
    gid_t gid;
};
User swayUser() {
    // When not running as root, the compositor keeps the test's own user and group.
    if (geteuid() != 0) return {geteuid(), getegid()};
    const passwd* pw = getpwnam("nobody");
    // With no "nobody" entry, 65534 is used for both ids.
    return pw ? User{pw->pw_uid, pw->pw_gid} : User{65534, 65534};
}

// The path and every folder above it readable for the compositor's user.
void openUp(const fs::path& path) {
    // Walks every folder up to, but not including, the root and adds read and execute for others
    // (0005) wherever either bit is missing; mode 0700 becomes 0705.
    for (fs::path p = path; p != p.root_path() && !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0005) != 0005) chmod(p.c_str(), st.st_mode | 0005);
    }
}

}  // namespace

HeadlessSway::HeadlessSway() {
    for (const char* tool : {"sway", "swaymsg", "swaybg", "grim", "setpriv"})
        if (findProgram(tool).empty()) {
            why_ = std::string(tool) + " is not installed";
            return;
        }
    const User user = swayUser();
    // The runtime folder goes to the compositor's user with mode 0700; if either step fails, setup
    // stops with why_ set.
    if (chown(runtime_.path().c_str(), user.uid, user.gid) != 0 || chmod(runtime_.path().c_str(), 0700) != 0) {
        why_ = "cannot hand " + runtime_.path().string() + " to the compositor's user";
        return;
    }
    openUp(shared_.path());
    const fs::path config = shared_.path() / "sway.config";
    writeFile(config, "output * bg #000000 solid_color\n");
    chmod(config.c_str(), 0644);

    std::vector<std::string> argv = {findProgram("sway"), "-c", config.string()};
    // As root, setpriv runs sway under the chosen user and group and clears the supplementary
    // groups.
    if (geteuid() == 0)
        argv.insert(argv.begin(), {findProgram("setpriv"), "--reuid=" + std::to_string(user.uid),
                                   "--regid=" + std::to_string(user.gid), "--clear-groups"});
    // Entries with nothing after '=' remove those variables from sway's environment, so the outer
    // session's display and IPC settings do not reach it.
    sway_ = std::make_unique<BackgroundProcess>(
        argv,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_.path().string(), "HOME=" + shared_.path().string(),
                                 "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                 "WAYLAND_DISPLAY=", "DISPLAY=", "SWAYSOCK=", "XDG_CONFIG_HOME="},
        shared_.path() / "sway.log");
    const bool up = waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(runtime_.path(), ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("sway-ipc.", 0) == 0) socket_ = entry.path().string();
                // A name with a dot after "wayland-" is skipped, so a lock file beside the socket
                // is not taken for it.
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                    wayland_ = entry.path().string();
            }
            // Ready only when both sockets exist and swaymsg get_version succeeds on the IPC
            // socket; polled for up to 20 seconds.
            return !socket_.empty() && !wayland_.empty() && msg({"-t", "get_version"});
        },
        std::chrono::seconds(20));
    // On failure, why_ carries the whole sway log.
    if (!up) why_ = "sway did not start: " + log();
}

HeadlessSway::~HeadlessSway() {
    if (sway_) {
        msg({"exit"});
        // Gives sway five seconds to exit after the IPC exit request before it is killed.
        if (sway_->wait(std::chrono::seconds(5)) < 0) sway_->kill(SIGKILL);
    }
}

std::vector<std::string> HeadlessSway::env() const {
    return {"SWAYSOCK=" + socket_, "WAYLAND_DISPLAY=" + wayland_, "XDG_SESSION_TYPE=wayland",
            "XDG_CURRENT_DESKTOP=sway"};
}

std::vector<std::unique_ptr<ScopedEnv>> HeadlessSway::apply() const {
    std::vector<std::unique_ptr<ScopedEnv>> scoped;
    for (const auto& entry : env()) {
        const size_t eq = entry.find('=');
        // Each NAME=value entry becomes a ScopedEnv, which stays alive as long as the caller keeps
        // the returned vector.
        scoped.push_back(std::make_unique<ScopedEnv>(entry.substr(0, eq), entry.substr(eq + 1)));
    }
    return scoped;
}

bool HeadlessSway::msg(const std::vector<std::string>& words, std::string* output) const {
    std::vector<std::string> argv = {findProgram("swaymsg"), "-s", socket_};
    argv.insert(argv.end(), words.begin(), words.end());
    // Runs with no extra environment and a 20-second limit; success means exit status 0, and
    // stdout and stderr are joined for the caller.
    const RunResult r = runProgram(argv, {}, 20);
    if (output) *output = r.out + r.err;
    return r.status == 0;
}

bool HeadlessSway::layout(const std::vector<SwayOutput>& outputs) {
    // outputs_ counts the outputs already created, so a later call with more outputs creates only
    // the missing ones, and a call with fewer creates none.
    for (; outputs_ < int(outputs.size()); ++outputs_)
        if (!msg({"create_output"})) return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const SwayOutput& o = outputs[i];
        // Outputs are addressed in creation order, so index 0 is HEADLESS-1; mode, position and
        // scale go in one swaymsg call per output, and the first failure stops the loop.
        if (!msg({"output", "HEADLESS-" + std::to_string(i + 1), "mode",
                  std::to_string(o.width) + "x" + std::to_string(o.height), "position", std::to_string(o.x),
                  std::to_string(o.y), "scale", std::to_string(o.scale)}))
            return false;
    }
    return true;
}

cv::Mat HeadlessSway::screenshot(const std::string& name) const {
    const RunResult r =
        runProgram({findProgram("grim"), "-t", "ppm", "-o", name, "-"}, {"WAYLAND_DISPLAY=" + wayland_}, 30);
    // A failed run or empty output gives an empty Mat; otherwise the PPM bytes from grim are
    // decoded as 3-channel BGR.
    if (r.status != 0 || r.out.empty()) return {};
    std::vector<uchar> bytes(r.out.begin(), r.out.end());
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

std::string HeadlessSway::log() const { return readFile(shared_.path() / "sway.log"); }

}  // namespace orbiscape::test
