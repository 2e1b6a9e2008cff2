#include "service/install_switches.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/desktop/autostart.h"
#include "platform/os/command_sink.h"
#include "platform/os/log.h"
#include "platform/os/process.h"
#include "platform/os/program_paths.h"
#include "platform/os/single_instance.h"
#include "platform/os/xdg_paths.h"
#include "service/wallpaper_installer.h"
#include "settings/image_catalog.h"

namespace orbiscape {

constexpr Log kLog{"install"};

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The journal's socket for standard output streams.
constexpr char kJournalStream[] = "/run/systemd/journal/stdout";

std::string iconPath() { return xdgDataHome() + "/icons/hicolor/64x64/apps/orbiscape.png"; }

// The icon file the desktop entries name, copied out of the program.
void installIcon() {
    std::error_code ec;
    fs::create_directories(fs::path(iconPath()).parent_path(), ec);
    QFile::remove(QString::fromStdString(iconPath()));
    QFile::copy(":/orbiscape/orbiscape.png", QString::fromStdString(iconPath()));
}

}  // namespace

ServiceSwitch parseServiceSwitch(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
    text = lower(text);
    if (text == "/install" || text == "--install") return ServiceSwitch::Install;
    if (text == "/uninstall" || text == "--uninstall") return ServiceSwitch::Uninstall;
    return ServiceSwitch::None;
}

int installService(const std::string& executable) {
    installIcon();
    std::string entryError;
    if (!writeDesktopEntries(executable, iconPath(), &entryError)) {
        std::fprintf(stderr, "orbiscape: cannot install the autostart entry: %s\n", entryError.c_str());
        return 1;
    }
    // Started apart from this process, which ends now; it keeps none of our
    // output channels, so whoever waits for /install is not held up.
    QProcess service;
    service.setProgram(QString::fromStdString(executable));
    // Where a journal runs, the service's lines go there under its name.
    const std::string journalCat = findProgram("systemd-cat");
    if (!journalCat.empty() && fs::exists(kJournalStream)) {
        service.setProgram(QString::fromStdString(journalCat));
        service.setArguments({QStringLiteral("-t"), QStringLiteral("orbiscape"), QString::fromStdString(executable)});
    }
    service.setWorkingDirectory(QString::fromStdString(executableFolder()));
    service.setStandardInputFile(QProcess::nullDevice());
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    if (!service.startDetached()) kLog.error("Could not start %s", executable.c_str());
    return 0;
}

int uninstallService(const ImageCatalog& catalog, int closeWaitMs) {
    kLog.debug("Current directory: %s", (executableFolder() + "/").c_str());
    if (SingleInstanceLock::isHeldElsewhere()) {
        kLog.info("Asking the running service to end");
        // Refused or not, the lock tells whether it went.
        static_cast<void>(sendSinkCommand("close"));
        // The lock goes with the process: wait for it like for a handled message.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(closeWaitMs);
        while (SingleInstanceLock::isHeldElsewhere() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kLog.info("Restoring the desktop's wallpaper");
    const bool restored = RestoreDesktopWallpaper();
    kLog.info("Removing the folder %s", catalog.DataFolder.c_str());
    std::error_code ec;
    if (!catalog.DataFolder.empty()) fs::remove_all(catalog.DataFolder, ec);
    removeDesktopEntries();
    fs::remove(iconPath(), ec);
    // The rest is gone; the desktop's refusal (logged by its backend) is a failure.
    return restored ? 0 : 1;
}

}  // namespace orbiscape
