// The service's monitor source: Qt's screens (in device pixels, moved so the
// primary screen's corner is the origin), with ORBISCAPE_MONITORS taking
// precedence for headless runs; and a watcher that reports screens added,
// removed or moved, which drives the monitor change detection.
#pragma once

#include <QObject>
#include <functional>

#include "platform/log.h"
#include "platform/monitors.h"

class QScreen;

namespace orbiscape {

// Empties the list and fills it in Qt's screen order; false when there is none.
bool EnumerateScreenMonitors(MonitorList& list, LogFn log = stderrLog);

class ScreenWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenWatcher(std::function<void()> changed, QObject* parent = nullptr);

private:
    void watch(QScreen* screen);
    std::function<void()> changed_;
};

}  // namespace orbiscape
