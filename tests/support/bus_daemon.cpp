/*
 * Starts dbus-daemon in the background when it is installed and waits up to ten seconds for the
 * first complete line of its output, which --print-address=1 makes the bus address. An address
 * left empty is how ok() reports that the daemon did not come up.
 */
#include "support/bus_daemon.h"

namespace orbiscape::test {

namespace {
constexpr char kDaemon[] = "/usr/bin/dbus-daemon";
}

bool BusDaemon::available() { return std::filesystem::exists(kDaemon); }

BusDaemon::BusDaemon(const std::filesystem::path& folder, const std::string& name) {
    if (!available()) return;
    daemon_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{kDaemon, "--session", "--nofork", "--print-address=1"}, std::vector<std::string>{},
        folder / (name + ".log"));
    // The first line the daemon prints is its address.
    waitUntil(
        [&] {
            const std::string text = daemon_->output();
            const auto end = text.find('\n');
            // Text without a newline may be a partly written line, so it is not taken yet.
            if (end == std::string::npos) return false;
            address_ = text.substr(0, end);
            return true;
        },
        std::chrono::seconds(10));
}

}  // namespace orbiscape::test
