// COrbiscapeApp: the tray service. Prepares settings and folders, hands
// /install and /uninstall to install_switches.h, keeps one instance per user,
// shows the tray icon, listens on the command sink, and runs the scheduler and
// the composer on Qt's event loop; compositions and the options dialog run in
// child processes. Commands reach it as queued calls with their numbers.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/update_checker.h"
#include "platform/os/command_sink.h"
#include "platform/os/log.h"
#include "platform/os/single_instance.h"
#include "settings/image_catalog.h"

class QApplication;
class QProcess;

namespace orbiscape {

class CSystemTray;
class Composer;
class Scheduler;
class ScreenWatcher;
class AboutDialog;
struct CloudFeedReport;
class DbusControl;
class WakeWatch;

// How long the exit sequence waits for the cloud thread; how long /uninstall
// waits for a composition.
inline constexpr int kCloudStopWaitMs = 15000;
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

    // Hands a command number to the application thread (any thread may call).
    void PostCommand(int command);
    // Runs a command on the application thread.
    void OnCommand(int command);

    // Opens the options dialog in a process of its own, or brings it to the
    // front; 1 when it is open.
    int OpenOptions();
    // The first run's dialog: waits for it to close; 1 when a centre was chosen.
    int OpenFirstOptions();
    // Closes a dialog still open (the service is ending).
    void CloseOptions();
    void OpenAbout();
    // The exit sequence: timers, cloud thread, running composition (killed),
    // lock, update checker, then the loop ends.
    void ExitSequence();

private:
    int RunService(int argc, char** argv);
    // A second start: asks the running service to open its options.
    int ReachRunningService();
    // What lives on the Qt application object goes before it does.
    void TearDown();
    void StartCommandSink();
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
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<DbusControl> dbus_;
    std::unique_ptr<WakeWatch> wakeWatch_;
    std::unique_ptr<QProcess> options_;
    QPointer<AboutDialog> about_;
    bool exiting_ = false;
    std::string updateFeedSetting_;
    std::optional<std::chrono::system_clock::time_point> cloudsFailingSince_;
};

// The command sink's words and the command numbers they stand for; "close" is
// not among them: it ends the loop without the exit sequence.
int sinkCommandNumber(const std::string& word);

}  // namespace orbiscape
