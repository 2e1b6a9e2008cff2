/*
 * Lists the monitors from Qt's screens in device pixels and watches Qt for screens added, removed
 * or changed. On X11 each screen keeps its top-left corner and has its size scaled, then all are
 * moved so the primary's corner is (0,0). On Wayland the outputs go to placeInDevicePixels with
 * both logical and scaled sizes. ScreenWatcher passes every notice through one single-shot timer,
 * so its callback runs once after a burst.
 */
#include "service/screen_monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "platform/desktop/session_monitors.h"

namespace orbiscape {

namespace {
// Long enough for one RandR change's notices, short next to a composition.
constexpr int kSettleMs = 300;
}  // namespace

bool EnumerateScreenMonitors(MonitorList& list) {
    // A non-empty ORBISCAPE_MONITORS hands the whole listing to EnumerateMonitors, before Qt is
    // asked.
    if (const char* layout = std::getenv("ORBISCAPE_MONITORS"); layout && *layout) return EnumerateMonitors(list);
    list.clear();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return false;
    // Rounds a logical length to device pixels, e.g. 1280 at ratio 1.5 gives 1920.
    const auto device = [](int logical, qreal ratio) { return int32_t(std::lround(logical * ratio)); };
    if (QGuiApplication::platformName().startsWith("wayland")) {
        // Positions are the compositor's logical ones, sizes scaled per output:
        // placed anew so that outputs of different scales never overlap.
        std::vector<LogicalOutput> outputs;
        for (const QScreen* screen : screens) {
            const QRect g = screen->geometry();
            const qreal ratio = screen->devicePixelRatio();
            outputs.push_back({screen->name().toStdString(), g.x(), g.y(), g.width(), g.height(),
                               device(g.width(), ratio), device(g.height(), ratio)});
        }
        list = placeInDevicePixels(outputs);
        return !list.empty();
    }
    // X11: Qt keeps each screen's top-left corner in device pixels and only
    // scales its size.
    int origin = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        // origin stays 0, the first screen, when none of them is the primary.
        if (screen == QGuiApplication::primaryScreen()) origin = i;
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        list.push_back({g.x(), g.y(), g.x() + device(g.width(), ratio), g.y() + device(g.height(), ratio),
                        screen->name().toStdString()});
    }
    const MonitorRect o = list[origin];
    // E.g. a primary at (1920,0) and a screen left of it at (0,0): after the shift they are at
    // (0,0) and (-1920,0).
    for (auto& m : list) m = {m.left - o.left, m.top - o.top, m.right - o.left, m.bottom - o.top, m.name};
    return true;
}

ScreenWatcher::ScreenWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { changed_(); });
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // Screens added later are watched like the first ones, so their moves are reported as well.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        noticed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { noticed(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { noticed(); });
}

void ScreenWatcher::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { noticed(); });
}

// Each notice restarts the 300 ms timer, so changed_ runs once, 300 ms after the last notice of a
// burst.
void ScreenWatcher::noticed() { settle_.start(); }

}  // namespace orbiscape
