#include "service/screen_monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

namespace orbiscape {

namespace {
// Long enough for one RandR change's notices, short next to a composition.
constexpr int kSettleMs = 300;
}  // namespace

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
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { changed_(); });
    auto* app = qGuiApp;
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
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

void ScreenWatcher::noticed() { settle_.start(); }

}  // namespace orbiscape
