// Tells the service when what the desktop shows has gone stale while it
// looked away: resume from sleep (logind's PrepareForSleep(false) on the
// system bus, or the boot clock running ahead of the monotonic one), a change
// of the wall clock or of the time zone, and unlocking after a long lock (the
// screensaver's ActiveChanged on the session bus). Several causes close
// together make one call.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orbiscape {

// How often the clocks and the time zone are looked at.
inline constexpr std::chrono::milliseconds kClockWatchPeriod{2000};
// A jump smaller than this is the timer's own slack, not a change.
inline constexpr std::chrono::milliseconds kClockJumpLimit{3000};
// Causes within this of each other make one call.
inline constexpr std::chrono::milliseconds kWakeSettleTime{1500};
// A lock shorter than this leaves the picture as current as it was.
inline constexpr std::chrono::seconds kLongLock{60};

class WakeWatch : public QObject {
    Q_OBJECT
public:
    // Called on the application thread with what happened, e.g. "Resumed from sleep".
    using Woken = std::function<void(const char* reason)>;

    WakeWatch(QDBusConnection systemBus, QDBusConnection sessionBus, Woken woken, QObject* parent = nullptr);

    // The clocks' offsets as taken now: the time spent asleep since boot
    // (boot clock less monotonic clock) and the wall clock's distance from
    // the boot clock, in nanoseconds.
    struct Clocks {
        std::int64_t asleep = 0;
        std::int64_t wallOffset = 0;
    };
    static Clocks readClocks();
    // What /etc/localtime names (its link target, else its contents' size and
    // time), so that a change of time zone shows.
    static std::string timeZoneMark();

public slots:
    void onPrepareForSleep(bool start);
    void onScreenSaverActive(bool active);

private:
    void checkClocks();
    void wake(const char* reason);

    Woken woken_;
    QTimer clockTimer_;
    QTimer settle_;
    const char* pendingReason_ = nullptr;
    Clocks clocks_;
    std::string zone_;
    std::chrono::steady_clock::time_point lockedAt_{};
    bool locked_ = false;
};

}  // namespace orbiscape
