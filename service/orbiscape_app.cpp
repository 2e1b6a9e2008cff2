#include "service/orbiscape_app.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "orbiscape_version.h"
#include "platform/display/monitors.h"
#include "platform/os/log.h"
#include "platform/os/program_paths.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/stale_temp_files.h"
#include "platform/os/stop_signals.h"
#include "platform/os/whole_number.h"
#include "service/app_identity.h"
#include "service/commands.h"
#include "service/composer.h"
#include "service/dbus_control.h"
#include "service/desktop_notifier.h"
#include "service/install_switches.h"
#include "service/scheduler.h"
#include "service/screen_monitors.h"
#include "service/system_tray.h"
#include "service/update_notice.h"
#include "service/update_schedule.h"
#include "service/wake_watch.h"
#include "service/wallpaper_installer.h"
#include "service/wallpaper_job.h"
#include "settings/app_settings.h"
#include "ui/about_dialog.h"
#include "ui/translations.h"

namespace orbiscape {

constexpr Log kLog{"service"};

namespace {

constexpr char kNoTray[] =
    "No system tray found; the options open with 'orbiscape options' (on GNOME, the AppIndicator extension "
    "shows the icon)";
constexpr char kCaption[] = "Orbiscape";
// Whole-file writes take seconds and downloads keep writing: a temporary file
// unchanged this long belongs to a process that is gone.
constexpr std::chrono::minutes kStaleTemporaryAge{10};

std::string joinArgs(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

std::string userName() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : std::to_string(getuid());
}

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

// A display, or a Qt platform chosen by hand (offscreen for tests).
bool haveGraphicalSession() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return haveDisplay() || (platform && *platform);
}

// Monitors as Qt sees them, taken on the application thread (Qt's screen
// list belongs to it) and handed to the composer threads.
class ScreenSnapshot {
public:
    void refresh() {
        // A failure leaves the list empty, which get() reports.
        MonitorList list;
        static_cast<void>(EnumerateScreenMonitors(list));
        std::lock_guard lock(mutex_);
        list_ = list;
    }
    bool get(MonitorList& out) {
        std::lock_guard lock(mutex_);
        out = list_;
        return !out.empty();
    }

private:
    std::mutex mutex_;
    MonitorList list_;
};

ScreenSnapshot& screens() {
    static ScreenSnapshot snapshot;
    return snapshot;
}

}  // namespace

namespace {

// Every word the command sink accepts and the command it posts; "close" posts
// none: it ends the loop without the exit sequence.
constexpr std::pair<const char*, std::optional<AppCommand>> kSinkWords[] = {
    {"close", std::nullopt},
    {"apply", AppCommand::ApplySettings},
    {"options", AppCommand::Options},
    {"check-update", AppCommand::CheckForUpdate},
    {"about", AppCommand::About},
    {"exit", AppCommand::Exit},
    {"refresh", AppCommand::RefreshNow},
    {"pause", AppCommand::Pause},
    {"resume", AppCommand::Resume},
};

}  // namespace

std::optional<AppCommand> sinkCommand(const std::string& word) {
    for (const auto& [name, command] : kSinkWords)
        if (word == name) return command;
    return std::nullopt;
}

COrbiscapeApp::COrbiscapeApp() = default;

COrbiscapeApp::~COrbiscapeApp() { TearDown(); }

void COrbiscapeApp::TearDown() {
    CloseOptions();
    options_.reset();
    sinkDeadline_.stop();
    sinkReady_.reset();
    stopSignal_.reset();
    if (sink_) sink_->stop();
    updateChecker_.reset();
    wakeWatch_.reset();
    dbus_.reset();
    scheduler_.reset();
    composer_.reset();
    screenWatcher_.reset();
    tray_.reset();
}

int COrbiscapeApp::Run(const std::vector<std::string>& args) {
    kLog.debug("User name: %s", userName().c_str());
    const std::string folder = executableFolder() + "/";
    kLog.debug("Current directory: %s", folder.c_str());
    kLog.debug("Command line: %s", joinArgs(args).c_str());
    if (chdir(folder.c_str()) != 0) kLog.warning("Could not enter %s", folder.c_str());

    const ServiceSwitch sw = parseServiceSwitch(args);
    // A store that is there but cannot be read is left alone: running on
    // defaults would save them over every value the user had.
    std::string storeError;
    if (!SettingsReadable(SettingsStore::currentUser(), &storeError)) {
        std::fprintf(stderr, "orbiscape: %s\n", storeError.c_str());
        if (sw != ServiceSwitch::Uninstall) return 1;
    } else {
        AppSettings settings;
        const std::string shipped = shippedImagesFolder();
        settings.Images = shipped.empty() ? folder + "images" : shipped;
        // Not saved: the options dialog and the compositions fall back to the
        // shipped images, which is what was to be recorded.
        if (!settings.Save())
            kLog.warning("Could not record the images folder %s in the settings", settings.Images.c_str());
    }

    if (sw == ServiceSwitch::Install) return installService(frontProgram());

    catalog_.FillIn(AppSettings());
    if (sw == ServiceSwitch::Uninstall) return uninstallService(catalog_, kCompositionWaitMs);
    return RunService(0, nullptr);
}

int COrbiscapeApp::RunService(int, char**) {
    static int argc = 1;
    static char name[] = "orbiscape";
    static char* argv[] = {name, nullptr};

    switch (instanceLock_.acquire()) {
    case SingleInstanceLock::State::Acquired: break;
    case SingleInstanceLock::State::AlreadyRunning: return ReachRunningService();
    case SingleInstanceLock::State::Failed: {
        std::string problem;
        if (runtimeDir(&problem).empty())
            std::fprintf(stderr, "orbiscape: could not take the single-instance lock: %s\n", problem.c_str());
        else
            std::fprintf(stderr, "orbiscape: could not take the single-instance lock in %s\n",
                         SingleInstanceLock::lockPath().c_str());
        return 1;
    }
    }
    if (!haveGraphicalSession()) {
        std::fprintf(stderr,
                     "orbiscape: the tray service needs a graphical session (no DISPLAY or WAYLAND_DISPLAY); "
                     "use 'orbiscape compose' from cron or a window manager without a tray\n");
        return 1;
    }
    // Leftovers of a process killed in the middle of a write; at that age no
    // live process is still writing them.
    for (const std::string& folder : {catalog_.DataFolder, KeyFileStore::settingsFile().parent_path().string(),
                                      KeyFileStore::stateFile().parent_path().string()})
        removeStaleTemporaryFiles(folder, kStaleTemporaryAge);

    QApplication app(argc, argv);
    installTranslations();
    QApplication::setQuitOnLastWindowClosed(false);
    identifyApplication();
    WatchStopSignals();

    tray_ = std::make_unique<CSystemTray>(QIcon(":/orbiscape/orbiscape.png"), kCaption,
                                          [this](AppCommand command) { PostCommand(command); });
    if (!tray_->Create()) tray_->WaitForHost(kTrayWaitLimit, [] { kLog.warning("%s", kNoTray); });
    StartCommandSink();
    StartDbus();

    screens().refresh();
    Composer::Config composerConfig;
    composerConfig.enumerate = [](MonitorList& list) { return screens().get(list); };
    // Each composition in a child: the GL driver never stays in this process.
    composerConfig.childProgram = frontProgram();
    // A desktop still starting (plasmashell after the service at login) is
    // asked again within seconds, not at the next period; the child's time
    // limit stays above this.
    // ORBISCAPE_INSTALL_RETRY_SECONDS shortens it where a refusal must show at once (tests).
    composerConfig.installRetry = std::chrono::minutes(4);
    if (const char* v = std::getenv("ORBISCAPE_INSTALL_RETRY_SECONDS"); v && *v)
        if (auto seconds = parseWholeNumber<int>(v); seconds && *seconds >= 0)
            composerConfig.installRetry = std::chrono::seconds(std::min(*seconds, 240));
    composer_ = std::make_unique<Composer>(composerConfig);
    MonitorList initial;
    composerConfig.enumerate(initial);
    composer_->Layout().set(initial);
    WatchScreens();

    Scheduler::Hooks hooks = Scheduler::ComposerHooks(*composer_);
    hooks.openOptions = [this] { return OpenFirstOptions(); };
    hooks.cloudPassEnded = [this](const CloudFeedReport& report) { OnCloudPassEnded(report); };
    scheduler_ = std::make_unique<Scheduler>(Scheduler::defaultConfig(catalog_.DataFolder), hooks);
    scheduler_->pausedChanged = [this](bool paused) {
        if (tray_) tray_->SetPaused(paused);
    };
    if (scheduler_->ApplySettings() != 1) {
        // The first-run options dialog was cancelled: nothing to show, and
        // nothing went wrong.
        kLog.info("No centre was chosen; the service ends");
        TearDown();
        return 0;
    }
    scheduler_->StartPowerWatch();
    wakeWatch_ = std::make_unique<WakeWatch>(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                             [this](const char* reason) {
                                                 if (scheduler_ && !exiting_) scheduler_->Wake(reason);
                                             });
    StartUpdateChecker();
    const int status = QApplication::exec();
    TearDown();
    return status;
}

int COrbiscapeApp::ReachRunningService() {
    static int argc = 1;
    static char name[] = "orbiscape";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The session bus where there is one, else the command socket.
    QString why;
    if (callRunningService(QStringLiteral("Options"), &why) || sendSinkCommand("options")) {
        std::fprintf(stderr, "Orbiscape is already running; its options are opening.\n");
        return 0;
    }
    std::fprintf(stderr, "orbiscape: another orbiscape service holds the lock but does not answer%s%s\n",
                 why.isEmpty() ? "" : ": ", why.toStdString().c_str());
    return 1;
}

void COrbiscapeApp::StartDbus() {
    dbus_ = std::make_unique<DbusControl>([this](AppCommand command) { PostCommand(command); },
                                          [this] { return scheduler_ && scheduler_->paused(); });
    QString why;
    // Without a session bus the command socket still serves.
    if (!dbus_->publish(QDBusConnection::sessionBus(), &why)) {
        kLog.debug("No D-Bus interface (%s); commands reach the service through %s", why.toStdString().c_str(),
                   CommandSinkServer::socketPath().c_str());
        dbus_.reset();
    }
}

void COrbiscapeApp::WatchStopSignals() {
    const int fd = stopSignalDescriptor();
    if (fd < 0) {
        kLog.warning("Could not watch for SIGTERM; a composition running then outlives the service");
        return;
    }
    stopSignal_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(stopSignal_.get(), &QSocketNotifier::activated, this, [this] {
        const int signal = takeStopSignal();
        kLog.info("Ending on signal %d", signal);
        if (!exiting_) ExitSequence();
    });
}

void COrbiscapeApp::StartCommandSink() {
    std::set<std::string> accepted;
    for (const auto& [name, command] : kSinkWords) accepted.insert(name);
    sink_ = std::make_unique<CommandSinkServer>(accepted, [this](const std::string& word) {
        if (const auto command = sinkCommand(word)) {
            PostCommand(*command);
            return;
        }
        // "close" ends the loop at once, without the exit sequence.
        QMetaObject::invokeMethod(
            qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });
    std::string problem;
    if (!sink_->listen(&problem)) {
        kLog.warning(
            "Could not open the command sink: %s; settings changed elsewhere reach the "
            "service at its next start",
            problem.c_str());
        sink_.reset();
        return;
    }
    if (!problem.empty()) kLog.warning("Command sink: %s", problem.c_str());
    // Served from the loop: the socket's readiness and each slow client's deadline.
    sinkReady_ = std::make_unique<QSocketNotifier>(sink_->readyFd(), QSocketNotifier::Read);
    sinkDeadline_.setSingleShot(true);
    auto serve = [this] {
        if (!sink_) return;
        if (const auto next = sink_->serveReady())
            sinkDeadline_.start(*next);
        else
            sinkDeadline_.stop();
    };
    connect(sinkReady_.get(), &QSocketNotifier::activated, this, serve);
    connect(&sinkDeadline_, &QTimer::timeout, this, serve);
}

void COrbiscapeApp::OnCloudPassEnded(const CloudFeedReport& report) {
    const auto now = std::chrono::system_clock::now();
    if (report.succeeded() || report.stopped) {
        if (report.succeeded()) {
            cloudsFailingSince_.reset();
            clearNotified(NotifyCause::CloudsFailing);
        }
        return;
    }
    if (!cloudsFailingSince_) cloudsFailingSince_ = now;
    if (now - *cloudsFailingSince_ < kCloudsFailingNotice) return;
    notifyOnce(NotifyCause::CloudsFailing, tr("No new clouds for a day"),
               tr("The cloud source has failed since %1: %2")
                   .arg(QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(*cloudsFailingSince_))
                            .toString(Qt::TextDate),
                        QString::fromStdString(report.reason)));
}

void COrbiscapeApp::StartUpdateChecker() {
    updateFeedSetting_ = AppSettings().UpdateFeedUrl;
    if (!updateCheckAvailable()) return;
    const std::string feed = updateFeedAddress();
    UpdateChecker checker(ORBISCAPE_VERSION, feed);
    checker.setAutomaticCheck([] { return CheckForUpdatesChosen(); }, KeyFileStore::state());
    updateChecker_ =
        std::make_unique<UpdateSchedule>(std::move(checker), [this, feed](const UpdateCheckResult& result) {
            // The notice is a dialog of its own loop: shown after the transfer's end is handled.
            QMetaObject::invokeMethod(
                this,
                [result, feed] {
                    const QString text = updateNoticeText(result, ORBISCAPE_VERSION, feed);
                    Log("update").info("%s", text.toStdString().c_str());
                    makeUpdateNotice(result, ORBISCAPE_VERSION, feed)->exec();
                },
                Qt::QueuedConnection);
        });
    updateChecker_->init();
}

void COrbiscapeApp::WatchScreens() {
    screenWatcher_ = std::make_unique<ScreenWatcher>([this] {
        screens().refresh();
        if (composer_) composer_->DetectMonitorChange();
    });
}

void COrbiscapeApp::PostCommand(AppCommand command) {
    QMetaObject::invokeMethod(
        this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
}

void COrbiscapeApp::OnCommand(AppCommand command) {
    if (exiting_) return;
    switch (command) {
    case AppCommand::ApplySettings:
        if (scheduler_) scheduler_->ApplySettings();
        // A new update feed is asked from now on, not after a restart.
        if (AppSettings().UpdateFeedUrl != updateFeedSetting_) {
            updateChecker_.reset();
            StartUpdateChecker();
            if (tray_) tray_->OfferUpdateCheck(updateChecker_ != nullptr);
        }
        break;
    case AppCommand::Options: OpenOptions(); break;
    case AppCommand::CheckForUpdate:
        if (updateChecker_) updateChecker_->checkUpdateWithUi();
        break;
    case AppCommand::About: OpenAbout(); break;
    case AppCommand::Exit: ExitSequence(); break;
    case AppCommand::RefreshNow:
        if (scheduler_) scheduler_->RefreshNow();
        break;
    case AppCommand::Pause:
    case AppCommand::Resume:
        if (scheduler_) scheduler_->SetPaused(command == AppCommand::Pause);
        break;
    }
}

int COrbiscapeApp::OpenOptions() {
    if (options_ && options_->state() != QProcess::NotRunning) {
        // It comes forward once it listens; until then the signal waits blocked.
        ::kill(static_cast<pid_t>(options_->processId()), kOptionsToFront);
        return 1;
    }
    // Opening the options shows the stored settings on the desktop at once.
    PostCommand(AppCommand::ApplySettings);
    // The dialog runs in a process of its own: its preview loads the GL driver,
    // which would otherwise stay mapped here for the rest of the session. Its
    // Apply and OK reach this process through the command sink.
    options_ = std::make_unique<QProcess>();
    options_->setProgram(QString::fromStdString(frontProgram()));
    options_->setArguments({QStringLiteral("options"), QStringLiteral("--here")});
    options_->setProcessChannelMode(QProcess::ForwardedChannels);
    options_->setChildProcessModifier([] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, kOptionsToFront);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    options_->start();
    if (!options_->waitForStarted()) {
        kLog.error("Could not open the options: %s", options_->errorString().toStdString().c_str());
        return 0;
    }
    return 1;
}

int COrbiscapeApp::OpenFirstOptions() {
    if (OpenOptions() != 1) return 0;
    // Like a modal dialog: the loop runs on (commands, the tray) until it closes.
    QEventLoop wait;
    connect(options_.get(), &QProcess::finished, &wait, &QEventLoop::quit);
    if (options_->state() != QProcess::NotRunning) wait.exec();
    // OK saved a centre; Cancel left none, and there is nothing to show.
    return AppSettings().CenterOn != -1 ? 1 : 0;
}

void COrbiscapeApp::CloseOptions() {
    if (!options_ || options_->state() == QProcess::NotRunning) return;
    options_->terminate();
    if (!options_->waitForFinished(kOptionsCloseWaitMs)) options_->kill();
}

void COrbiscapeApp::OpenAbout() {
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    auto* about = new AboutDialog();
    about_ = about;
    about->exec();
    delete about;
}

void COrbiscapeApp::ExitSequence() {
    exiting_ = true;
    // A download in flight is dropped, its temporary file removed.
    if (scheduler_) scheduler_->Shutdown();
    // A composition child is killed at once: the wallpaper file is written
    // whole or not at all, and a waiting request never starts.
    if (composer_) composer_->Cancel();
    // Asked for: the desktop as it was before Orbiscape, until the next start.
    // A refusal is said by the desktop's backend, naming it and why.
    if (AppSettings().RestoreOnExit != 0) static_cast<void>(RestoreDesktopWallpaper());
    instanceLock_.release();
    updateChecker_.reset();  // a check in flight is dropped
    QApplication::quit();
}

}  // namespace orbiscape
