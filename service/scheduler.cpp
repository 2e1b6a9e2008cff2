#include "service/scheduler.h"

#include <QMetaObject>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "platform/os/log.h"
#include "platform/os/time_scale.h"
#include "service/composer.h"
#include "service/network_watch.h"
#include "service/power_watch.h"

namespace orbiscape {

constexpr Log kLog{"schedule"};
constexpr Log kCloudLog{"clouds"};

Scheduler::Config Scheduler::defaultConfig(const std::filesystem::path& dataFolder) {
    Config config;
    config.timeScale = TimeScale();
    config.systemBus = QDBusConnection::systemBus();
    config.powerRoot = DefaultPowerSupplyRoot();
    config.feed.dataFolder = dataFolder;
    config.feed.waitStep = Scaled(std::chrono::milliseconds(100), config.timeScale);
    return config;
}

Scheduler::Hooks Scheduler::ComposerHooks(Composer& composer) {
    Hooks hooks;
    hooks.startComposition = [&composer](const WallpaperJob& job, int install, ThreadPriority priority) {
        composer.SetJob(job);
        composer.StartComposition(install, priority);
    };
    hooks.compositionRunning = [&composer] { return composer.Running(); };
    return hooks;
}

Scheduler::Scheduler(Config config, Hooks hooks, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      hooks_(std::move(hooks)),
      feed_(config_.feed, [this](const CloudFeedReport& report) {
          if (closing_) return;
          if (hooks_.cloudPassEnded) hooks_.cloudPassEnded(report);
          OnCloudPassEnded(report);
      }) {
    if (config_.powerRoot.empty()) config_.powerRoot = DefaultPowerSupplyRoot();
    network_ = std::make_unique<NetworkWatch>(config_.systemBus, [this] {
        if (!waitingForNetwork_ || closing_ || paused_) return;
        waitingForNetwork_ = false;
        kCloudLog.info("The network is back: fetching the clouds");
        startCloudPass();
    });
}

bool Scheduler::networkOnline() const { return network_->online(); }
bool Scheduler::networkKnown() const { return network_->known(); }

void Scheduler::startCloudPass() {
    // A running download schedules the next one when it ends.
    if (feed_.Running()) return;
    // Offline (after a resume, before the network is up) a pass would only fail
    // and back off: it waits for the network instead.
    if (!network_->online()) {
        if (!waitingForNetwork_) kCloudLog.info("Waiting for the network to fetch the clouds");
        waitingForNetwork_ = true;
        return;
    }
    feed_.Start();
}

Scheduler::~Scheduler() {
    closing_ = true;
    killTimerId(refreshTimer_);
    killTimerId(cloudTimer_);
}

int Scheduler::startTimerScaled(std::int64_t ms) {
    double scaled = std::ceil(double(ms) * config_.timeScale);
    return startTimer(std::chrono::milliseconds(static_cast<std::int64_t>(scaled < 0 ? 0 : scaled)));
}

void Scheduler::killTimerId(int& id) {
    if (id != 0) killTimer(id);
    id = 0;
}

int Scheduler::ApplySettings() {
    AppSettings settings(config_.feed.store);
    if (settings.CenterOn == -1) return hooks_.openOptions ? hooks_.openOptions() : 0;

    job_ = WallpaperJob::From(settings);
    applied_ = true;
    const bool wasPaused = paused_;
    paused_ = settings.PauseUpdates != 0;
    if (paused_ != wasPaused && pausedChanged) pausedChanged(paused_);

    if (power_) {
        powerSource_ = power_->current();
    } else if (PowerSource source = powerSource_; QueryPowerLine(source, config_.powerRoot)) {
        powerSource_ = source;
    }

    killTimerId(refreshTimer_);
    // An unknown source (a desktop without supplies that tell) is mains.
    int period = powerSource_ == PowerSource::Battery ? settings.UpdateFreqBattery : settings.UpdateFreq;
    if (period < kMinRefreshMs) {
        kLog.warning("Refresh period of %d ms is too short, using %d ms", period, kMinRefreshMs);
        period = kMinRefreshMs;
    }
    refreshPeriodMs_ = period;
    if (!paused_) refreshTimer_ = startTimerScaled(period);

    killTimerId(cloudTimer_);
    if (!paused_) cloudTimer_ = ScheduleCloudUpdate();

    if (hooks_.startComposition) hooks_.startComposition(job_, 1, ThreadPriority::Normal);
    return 1;
}

int Scheduler::ScheduleCloudUpdate() {
    AppSettings settings(config_.feed.store);
    if (settings.AutoUpdateClouds == 0) return 0;
    if (CloudSourceOf(settings) == CloudSource::None) {
        if (!loggedNoFeed_)
            kCloudLog.info("No cloud source (CloudImageUrl or CloudFeedHost) is set; cloud downloads are off");
        loggedNoFeed_ = true;
        return 0;
    }
    loggedNoFeed_ = false;

    const std::uint64_t interval = std::uint64_t(CloudIntervalSeconds(settings)) * 1000;
    std::int64_t delay = kFirstCloudDelayMs;
    const std::string source = CloudSourceOf(settings) == CloudSource::Feed ? "feed " + settings.CloudFeedHost
                                                                            : "image " + settings.CloudImageUrl;
    const bool sourceChanged = !cloudSource_.empty() && source != cloudSource_;
    cloudSource_ = source;
    // A new source starts afresh, without the old one's back-off.
    if (sourceChanged) emptyCloudPasses_ = 0;
    std::error_code ec;
    // Without the file (a fresh data folder) the shipped sample stands in for
    // live clouds: the last download's time says nothing then.
    const bool missing = !std::filesystem::exists(config_.feed.dataFolder / kCloudFileName, ec);
    // A pass that could not be recorded counts as the last download all the same.
    const std::uint64_t last = std::max<std::uint64_t>(settings.CloudsLastUpdated, unrecordedPass_);
    if (last != 0 && !missing && !sourceChanged) {
        // Unsigned on purpose: a last download "in the future" (the clock was
        // set back) gives a huge elapsed time and counts as overdue.
        std::uint64_t elapsed = (config_.now() - last) / 10000;
        if (interval >= elapsed) delay = static_cast<std::int64_t>(interval - elapsed);
    }
    // After passes that brought nothing (a server down, a portal page in place
    // of the feed) the next one waits twice as long each time, up to the
    // normal interval, rather than asking every five seconds.
    if (emptyCloudPasses_ > 0) {
        const int doublings = std::min(emptyCloudPasses_, 30);
        const std::int64_t backoff =
            std::min<std::int64_t>(std::int64_t(kFirstCloudDelayMs) << doublings, static_cast<std::int64_t>(interval));
        delay = std::max(delay, backoff);
    }
    cloudDelayMs_ = delay;
    return startTimerScaled(delay);
}

void Scheduler::TimerCallback(int id) {
    if (id == 0) return;
    if (id == refreshTimer_) {
        // Periodic compositions (and their render worker) run at idle priority.
        // One still running makes this tick redundant.
        if (hooks_.compositionRunning && hooks_.compositionRunning()) return;
        if (hooks_.startComposition) hooks_.startComposition(job_, 0, ThreadPriority::Idle);
    } else if (id == cloudTimer_) {
        killTimerId(cloudTimer_);
        startCloudPass();
    }
}

void Scheduler::StartPowerWatch() {
    const double scaled = std::ceil(kPowerWatchMs * config_.timeScale);
    const auto period = std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(scaled)));
    power_ = std::make_unique<PowerWatch>(config_.systemBus, config_.powerRoot, period, [this](PowerSource) {
        // Before the first apply (the first run's dialog is open) the next apply reads it.
        if (!applied_ || closing_) return;
        ApplySettings();
        kLog.info("Now on %s: refreshing every %d ms", powerSourceName(powerSource_), refreshPeriodMs_);
    });
    if (power_->fromUPower()) kLog.debug("Power source from UPower: %s", powerSourceName(power_->current()));
}

void Scheduler::RefreshNow() {
    if (!applied_ || closing_) return;
    killTimerId(refreshTimer_);
    if (!paused_) refreshTimer_ = startTimerScaled(refreshPeriodMs_);
    if (hooks_.startComposition) hooks_.startComposition(job_, 0, ThreadPriority::Normal);
}

void Scheduler::Wake(const char* reason) {
    if (!applied_ || paused_ || closing_) return;
    kLog.info("%s: composing now", reason);
    RefreshNow();
    // The cloud timer ran on the monotonic clock, which stood still in sleep.
    if (!feed_.Running() && !waitingForNetwork_) {
        killTimerId(cloudTimer_);
        cloudTimer_ = ScheduleCloudUpdate();
    }
}

void Scheduler::SetPaused(bool paused) {
    if (closing_) return;
    AppSettings settings(config_.feed.store);
    settings.PauseUpdates = paused ? 1 : 0;
    if (!settings.Save(config_.feed.store)) kLog.warning("Could not store the pause");
    if (paused == paused_) return;
    paused_ = paused;
    kLog.info(paused ? "Updates paused" : "Updates resumed");
    if (pausedChanged) pausedChanged(paused_);
    if (!applied_) return;
    if (paused) {
        killTimerId(refreshTimer_);
        killTimerId(cloudTimer_);
        waitingForNetwork_ = false;
        return;
    }
    RefreshNow();
    if (!feed_.Running()) {
        killTimerId(cloudTimer_);
        cloudTimer_ = ScheduleCloudUpdate();
    }
}

void Scheduler::OnCloudPassEnded(const CloudFeedReport& report) {
    emptyCloudPasses_ = report.succeeded() ? 0 : emptyCloudPasses_ + 1;
    if (report.succeeded() && report.recordFailed) {
        // Said once until a record succeeds again; the pass is remembered here.
        if (unrecordedPass_ == 0)
            kCloudLog.warning("%s; the clouds are fetched once an interval all the same", report.reason.c_str());
        unrecordedPass_ = config_.now();
    } else if (report.succeeded()) {
        unrecordedPass_ = 0;
    }
    OnCloudsDone();
}

void Scheduler::OnCloudsDone() {
    killTimerId(cloudTimer_);
    if (!paused_) cloudTimer_ = ScheduleCloudUpdate();
}

void Scheduler::Shutdown() {
    closing_ = true;  // no further end reports, no new cloud timers
    killTimerId(refreshTimer_);
    killTimerId(cloudTimer_);
    waitingForNetwork_ = false;
    feed_.Stop();
}

void Scheduler::timerEvent(QTimerEvent* event) { TimerCallback(event->timerId()); }

}  // namespace orbiscape
