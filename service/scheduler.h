// The update scheduler: applies the settings, keeps the refresh timer (mains or
// battery period), follows the power source and keeps the one-shot timer for
// the next cloud download, whose passes it runs. Lives on the service's loop.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/os/log.h"
#include "platform/os/power_status.h"
#include "platform/os/thread_priority.h"
#include "service/cloud_feed.h"
#include "service/wallpaper_job.h"
#include "settings/app_settings.h"

namespace orbiscape {

class Composer;
class NetworkWatch;
class PowerWatch;

// How often the power supplies are looked at where UPower is absent.
inline constexpr int kPowerWatchMs = 1000;
inline constexpr int kFirstCloudDelayMs = 5000;
// A refresh period below this (a hand-edited store) would compose without pause.
inline constexpr int kMinRefreshMs = 1000;

class Scheduler : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Starts a composition of the applied job (merged with one waiting);
        // install is 1 after settings were applied, 0 for periodic refreshes.
        // Periodic ones run at idle priority.
        std::function<void(const WallpaperJob& job, int install, ThreadPriority priority)> startComposition;
        // True while a composition runs: a refresh tick then is skipped rather
        // than queueing another composition behind it.
        std::function<bool()> compositionRunning;
        // The first-run path (no centre chosen yet): opens the options dialog
        // and returns its result.
        std::function<int()> openOptions;
        // Told when a cloud pass has ended (on the application thread).
        std::function<void(const CloudFeedReport&)> cloudPassEnded;
    };

    struct Config {
        CloudFeedConfig feed;
        // UPower is asked here; without it (not connected, or no UPower on
        // it) the supplies under powerRoot are polled.
        QDBusConnection systemBus{QStringLiteral("none")};
        std::filesystem::path powerRoot;
        // Timer periods are multiplied by this (tests shorten them).
        double timeScale = 1.0;
        // The current time as a UTC file time.
        std::function<std::uint64_t()> now = FileTimeNow;
    };

    // The service's configuration: the data folder, the current user's store,
    // the system bus and power supplies, and ORBISCAPE_TIME_SCALE for periods and waits.
    static Config defaultConfig(const std::filesystem::path& dataFolder);

    Scheduler(Config config, Hooks hooks, QObject* parent = nullptr);
    // Kills the timers and stops a running download.
    ~Scheduler() override;

    // Hooks that compose through `composer` (the job handed over before each
    // start); the caller adds the others.
    static Hooks ComposerHooks(Composer& composer);

    // Loads the settings, takes the job snapshot, sets the refresh and cloud timers
    // and starts a composition with install 1. Returns 1 when applied, or the
    // options dialog's result on the first run.
    int ApplySettings();
    // Sets the one-shot cloud timer and returns its id, 0 when periodic
    // downloads are off (or no cloud source is set). The download is due
    // within seconds when the cloud file is missing or the source changed.
    int ScheduleCloudUpdate();
    void TimerCallback(int id);
    // Follows the power source (UPower, else the supplies polled); a change
    // applies the settings again with the other period.
    void StartPowerWatch();
    // A composition now, at normal priority (Refresh now, a wake, a D-Bus
    // call); the refresh period counts again from it. Paused or not.
    void RefreshNow();
    // After sleep, a change of the clock or time zone, or a long lock: a
    // composition now and the cloud timer set again from the wall clock (a
    // download that fell due meanwhile starts within seconds). Nothing while
    // paused or before the settings were applied.
    void Wake(const char* reason);
    // Pause stops the refresh and cloud timers and is stored (PauseUpdates), so
    // that it holds across restarts; Resume starts them again with a
    // composition now.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Told when pause changes (the tray's check mark and tooltip).
    std::function<void(bool)> pausedChanged;
    // The end of a cloud pass: sets the next cloud timer.
    void OnCloudsDone();
    // The same, told what the pass did: passes that stored nothing back off.
    void OnCloudPassEnded(const CloudFeedReport& report);
    // Exit: kills the refresh and cloud timers and drops a running download
    // (its temporary file removed) at once.
    void Shutdown();

    int refreshTimer() const { return refreshTimer_; }
    int cloudTimer() const { return cloudTimer_; }
    bool powerWatched() const { return power_ != nullptr; }
    // NetworkManager's word (online when it is absent); known once it answered.
    bool networkOnline() const;
    bool networkKnown() const;
    PowerSource powerSource() const { return powerSource_; }
    // The periods last set, in unscaled milliseconds.
    int refreshPeriodMs() const { return refreshPeriodMs_; }
    std::int64_t cloudDelayMs() const { return cloudDelayMs_; }
    // The snapshot of the settings last applied, which compositions work from.
    const WallpaperJob& job() const { return job_; }
    bool cloudDownloadRunning() const { return feed_.Running(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int startTimerScaled(std::int64_t ms);
    void killTimerId(int& id);
    void startCloudPass();

    Config config_;
    Hooks hooks_;
    WallpaperJob job_;
    int refreshTimer_ = 0;
    int cloudTimer_ = 0;
    std::unique_ptr<PowerWatch> power_;
    std::unique_ptr<NetworkWatch> network_;
    // A cloud download fell due while offline: it goes when the network is back.
    bool waitingForNetwork_ = false;
    // Until a look tells, battery: the longer period.
    PowerSource powerSource_ = PowerSource::Battery;
    int refreshPeriodMs_ = 0;
    std::int64_t cloudDelayMs_ = 0;
    bool loggedNoFeed_ = false;
    bool applied_ = false;
    bool paused_ = false;
    // Cloud passes in a row that brought no current image.
    int emptyCloudPasses_ = 0;
    // The cloud source the last timer was set for ("feed ..." or "image ...").
    std::string cloudSource_;
    // The last pass whose download could not be recorded (a UTC file time):
    // the next waits a whole interval from it all the same.
    std::uint64_t unrecordedPass_ = 0;
    bool closing_ = false;
    CloudFeed feed_;
};

}  // namespace orbiscape
