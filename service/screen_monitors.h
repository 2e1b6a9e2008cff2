// The service's monitor source: Qt's screens (in device pixels, moved so the
// primary screen's corner is the origin), with ORBISCAPE_MONITORS taking
// precedence for headless runs; and a watcher that reports screens added,
// removed or moved, which drives the monitor change detection.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/display/monitors.h"
#include "platform/os/log.h"

class QScreen;

namespace orbiscape {

// Empties the list and fills it in Qt's screen order; false when there is none.
[[nodiscard]] bool EnumerateScreenMonitors(MonitorList& list);

// Reports once per change: the notices a server sends for one change (a screen
// added, then its geometry) are gathered over a short quiet time.
class ScreenWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenWatcher(std::function<void()> changed, QObject* parent = nullptr);

private:
    void watch(QScreen* screen);
    void noticed();
    std::function<void()> changed_;
    QTimer settle_;
};

}  // namespace orbiscape
