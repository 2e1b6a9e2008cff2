// A private D-Bus daemon for a test (session configuration, any peer of this
// user may own names), stopped when the object goes. Two of them stand in for
// the session bus and the system bus.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/background_process.h"

namespace orbiscape::test {

class BusDaemon {
public:
    // Starts dbus-daemon with its log in `folder`; ok() says whether it came up.
    explicit BusDaemon(const std::filesystem::path& folder, const std::string& name = "bus");
    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    std::string output() const { return daemon_ ? daemon_->output() : std::string(); }
    // Whether dbus-daemon is installed at all.
    static bool available();

private:
    std::unique_ptr<BackgroundProcess> daemon_;
    std::string address_;
};

}  // namespace orbiscape::test
