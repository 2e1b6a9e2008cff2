#include "service/screen_monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

namespace orbiscape {

bool EnumerateScreenMonitors(MonitorList& list, LogFn log) {
    if (const char* layout = std::getenv("ORBISCAPE_MONITORS"); layout && *layout) return EnumerateMonitors(list, log);
    list.clear();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const auto px = [ratio](int v) { return int32_t(std::lround(v * ratio)); };
        list.push_back({px(g.left()), px(g.top()), px(g.left()) + px(g.width()), px(g.top()) + px(g.height())});
    }
    if (list.empty()) return false;
    int origin = 0;
    for (int i = 0; i < QGuiApplication::screens().size(); ++i)
        if (QGuiApplication::screens()[i] == primary) origin = i;
    const MonitorRect o = list[origin];
    for (auto& m : list) m = {m.left - o.left, m.top - o.top, m.right - o.left, m.bottom - o.top};
    return true;
}

ScreenWatcher::ScreenWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changed_();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { changed_(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { changed_(); });
}

void ScreenWatcher::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { changed_(); });
}

}  // namespace orbiscape
