// COrbiscapeApp: the tray service. Prepares settings and folders, hands
// /install and /uninstall to install_switches.h, keeps one instance per user,
// shows the tray icon, listens on the command sink, and runs the scheduler and
// the composer on Qt's event loop; compositions and the options dialog run in
// child processes. Commands reach it as queued calls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/command_sink.h"
#include "platform/os/log.h"
#include "platform/os/single_instance.h"
#include "service/commands.h"
#include "settings/image_catalog.h"

class QApplication;
class QProcess;
class QSocketNotifier;

namespace orbiscape {

class CSystemTray;
class Composer;
class Scheduler;
class ScreenWatcher;
class AboutDialog;
struct CloudFeedReport;
class DbusControl;
class WakeWatch;
class UpdateSchedule;

// How long /uninstall waits for a composition.
inline constexpr int kCompositionWaitMs = 30000;
// How long a dialog process is given to close before it is killed.
inline constexpr int kOptionsCloseWaitMs = 3000;
// A cloud source failing this long raises a desktop notification.
inline constexpr std::chrono::hours kCloudsFailingNotice{24};

class COrbiscapeApp : public QObject {
    Q_OBJECT
public:
    COrbiscapeApp();
    ~COrbiscapeApp() override;

    // The whole life of the program for this command line; the exit status.
    int Run(const std::vector<std::string>& args);

    // Hands a command to the loop, to run after what runs now.
    void PostCommand(AppCommand command);
    void OnCommand(AppCommand command);

    // Opens the options dialog in a process of its own, or brings it to the
    // front; 1 when it is open.
    int OpenOptions();
    // The first run's dialog: waits for it to close; 1 when a centre was chosen.
    int OpenFirstOptions();
    // Closes a dialog still open (the service is ending).
    void CloseOptions();
    void OpenAbout();
    // The exit sequence: timers, cloud download (dropped), running
    // composition (killed), lock, update check (dropped), then the loop ends.
    void ExitSequence();

private:
    int RunService(int argc, char** argv);
    // A second start: asks the running service to open its options.
    int ReachRunningService();
    // What lives on the Qt application object goes before it does.
    void TearDown();
    void StartCommandSink();
    void WatchStopSignals();
    void StartDbus();
    void StartUpdateChecker();
    void OnCloudPassEnded(const CloudFeedReport& report);
    void WatchScreens();

    ImageCatalog catalog_;
    SingleInstanceLock instanceLock_;
    std::unique_ptr<CSystemTray> tray_;
    std::unique_ptr<Composer> composer_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ScreenWatcher> screenWatcher_;
    std::unique_ptr<CommandSinkServer> sink_;
    std::unique_ptr<QSocketNotifier> sinkReady_;
    // SIGTERM and SIGINT, read on the loop: they take the exit sequence.
    std::unique_ptr<QSocketNotifier> stopSignal_;
    QTimer sinkDeadline_;
    std::unique_ptr<UpdateSchedule> updateChecker_;
    std::unique_ptr<DbusControl> dbus_;
    std::unique_ptr<WakeWatch> wakeWatch_;
    std::unique_ptr<QProcess> options_;
    QPointer<AboutDialog> about_;
    bool exiting_ = false;
    std::string updateFeedSetting_;
    std::optional<std::chrono::system_clock::time_point> cloudsFailingSince_;
};

// The command a word of the command sink stands for; none for "close", which
// ends the loop without the exit sequence, and for words it does not know.
std::optional<AppCommand> sinkCommand(const std::string& word);

}  // namespace orbiscape
