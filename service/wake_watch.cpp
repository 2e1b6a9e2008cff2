/*
 * Watches for events after which the desktop picture may be out of date and reports them through
 * woken_. A 2 s timer compares fresh clock offsets and the time zone mark with those stored at the
 * last tick. D-Bus signals for resume and screen unlock arrive through the two slots. Every cause
 * goes through wake, which holds the first reason and restarts the settle timer, so one call
 * follows a burst of causes.
 */
#include "service/wake_watch.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace orbiscape {

namespace {

std::int64_t nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The 3000 ms limit expressed in nanoseconds, 3,000,000,000, to compare against the clock offsets.
constexpr std::int64_t kJumpNs = std::chrono::nanoseconds(kClockJumpLimit).count();

}  // namespace

WakeWatch::WakeWatch(QDBusConnection systemBus, QDBusConnection sessionBus, Woken woken, QObject* parent)
    : QObject(parent), woken_(std::move(woken)) {
    // The baseline the first tick compares against.
    clocks_ = readClocks();
    zone_ = timeZoneMark();
    connect(&clockTimer_, &QTimer::timeout, this, &WakeWatch::checkClocks);
    clockTimer_.start(kClockWatchPeriod);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, [this] {
        const char* reason = pendingReason_;
        pendingReason_ = nullptr;
        // What happened meanwhile is part of the same change.
        clocks_ = readClocks();
        if (reason && woken_) woken_(reason);
    });
    // Either bus may be missing (a session without one): the clocks still tell.
    if (systemBus.isConnected())
        systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                          SLOT(onPrepareForSleep(bool)));
    // Signals are matched on interface and member from any sender and path, for both screensaver
    // interfaces.
    if (sessionBus.isConnected())
        for (const char* iface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            sessionBus.connect(QString(), QString(), QString::fromLatin1(iface), QStringLiteral("ActiveChanged"), this,
                               SLOT(onScreenSaverActive(bool)));
}

WakeWatch::Clocks WakeWatch::readClocks() {
    const std::int64_t boot = nanoseconds(CLOCK_BOOTTIME);
    // The boot clock runs through suspend and the monotonic clock does not, so the first
    // difference grows only while asleep. The second changes only when the wall clock is set.
    return {boot - nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_REALTIME) - boot};
}

std::string WakeWatch::timeZoneMark() {
    char target[4096];
    // One byte is held back, and only n bytes are used, because readlink does not terminate the
    // string.
    const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) return std::string(target, std::size_t(n));
    struct stat st {};
    // With neither a link nor a file there is an empty mark, which still differs from a real mark
    // when one appears.
    if (stat("/etc/localtime", &st) != 0) return {};
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

void WakeWatch::onPrepareForSleep(bool start) {
    // PrepareForSleep(true) comes before suspend and false after resume, and only the resume
    // matters.
    if (!start) wake("Resumed from sleep");
}

void WakeWatch::onScreenSaverActive(bool active) {
    const auto now = std::chrono::steady_clock::now();
    if (active) {
        locked_ = true;
        lockedAt_ = now;
        return;
    }
    // A lock without its start seen (the service came later) counts as long.
    const bool longLock = !locked_ || now - lockedAt_ >= kLongLock;
    locked_ = false;
    if (longLock) wake("Unlocked after a long lock");
}

void WakeWatch::checkClocks() {
    const Clocks now = readClocks();
    const Clocks before = clocks_;
    clocks_ = now;
    const std::string zone = timeZoneMark();
    const bool zoneChanged = zone != zone_;
    zone_ = zone;
    // Ten minutes asleep adds 600,000,000,000 ns to asleep, well over the limit. Only one reason
    // is given per tick, checked in this order.
    if (now.asleep - before.asleep > kJumpNs)
        wake("Resumed from sleep");
    else if (std::llabs(now.wallOffset - before.wallOffset) > kJumpNs)
        wake("The clock was changed");
    else if (zoneChanged)
        wake("The time zone was changed");
}

void WakeWatch::wake(const char* reason) {
    // The first cause names the call; the network and the desktop get a moment.
    if (!pendingReason_) pendingReason_ = reason;
    // Restarting the timer means each new cause pushes the call 1.5 s further away.
    settle_.start(kWakeSettleTime);
}

}  // namespace orbiscape
