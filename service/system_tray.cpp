#include "service/system_tray.h"

#include <QAction>
#include <QApplication>

#include "service/commands.h"
#include "service/update_notice.h"

namespace orbiscape {

std::unique_ptr<QMenu> buildTrayMenu(const CSystemTray::PostCommand& post) {
    auto menu = std::make_unique<QMenu>();
    // An item without text is a separator.
    struct Item {
        AppCommand command;
        QString text;
    };
    const Item items[] = {
        {AppCommand::Options, CSystemTray::tr("&Options...")},
        {AppCommand::Exit, {}},
        {AppCommand::RefreshNow, CSystemTray::tr("&Refresh now")},
        // Checkable: checked, it pauses; unchecked, it resumes.
        {AppCommand::Pause, CSystemTray::tr("&Pause updates")},
        {AppCommand::Exit, {}},
        {AppCommand::CheckForUpdate, CSystemTray::tr("&Check for update...")},
        {AppCommand::Exit, {}},
        {AppCommand::About, CSystemTray::tr("&About Orbiscape")},
        {AppCommand::Exit, {}},
        {AppCommand::Exit, CSystemTray::tr("E&xit")},
    };
    for (const Item& item : items) {
        if (item.command == AppCommand::CheckForUpdate && !ORBISCAPE_UPDATE_CHECK) continue;
        if (item.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setData(QVariant::fromValue(item.command));
        const AppCommand command = item.command;
        if (command == AppCommand::Pause) {
            action->setCheckable(true);
            QObject::connect(action, &QAction::triggered, menu.get(),
                             [post](bool checked) { post(checked ? AppCommand::Pause : AppCommand::Resume); });
            continue;
        }
        QObject::connect(action, &QAction::triggered, menu.get(), [post, command] { post(command); });
        // Shown while a feed is named; a feed set later shows it (OfferUpdateCheck).
        if (command == AppCommand::CheckForUpdate) action->setVisible(updateCheckAvailable());
    }
    // The first item is the default: bold, and what a double click does.
    QAction* first = menu->actions().first();
    QFont font = first->font();
    font.setBold(true);
    first->setFont(font);
    menu->setDefaultAction(first);
    return menu;
}

CSystemTray::CSystemTray(const QIcon& icon, const QString& tooltip, PostCommand post)
    : post_(std::move(post)), tooltip_(tooltip) {
    menu_ = buildTrayMenu(post_);
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(tooltip_.left(127));
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) { HandleTrayEvent(reason); });
}

CSystemTray::~CSystemTray() {
    if (enabled_) icon_->hide();
    enabled_ = false;
}

bool CSystemTray::Create() {
    // Only X11 has a tray that may come later; elsewhere Qt's wait for one
    // connects to a signal the platform lacks and warns at every start.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Qt puts the icon back by itself when the tray host restarts.
    icon_->show();
    enabled_ = QSystemTrayIcon::isSystemTrayAvailable();
    return enabled_;
}

void CSystemTray::WaitForHost(std::chrono::milliseconds limit, std::function<void()> none) {
    if (enabled_) return;
    // A panel often starts after the service at login: look again for a while.
    waitStart_.start();
    connect(&waitTimer_, &QTimer::timeout, this, [this, limit, none = std::move(none)] {
        enabled_ = QSystemTrayIcon::isSystemTrayAvailable();
        if (enabled_) {
            waitTimer_.stop();
            icon_->show();
            return;
        }
        if (waitStart_.elapsed() < limit.count()) return;
        waitTimer_.stop();
        if (none) none();
    });
    waitTimer_.start(kTrayLookPeriod);
}

void CSystemTray::SetPaused(bool paused) {
    for (QAction* action : menu_->actions())
        if (action->data().value<AppCommand>() == AppCommand::Pause) action->setChecked(paused);
    const QString tip = paused ? tr("%1 (updates paused)").arg(tooltip_) : tooltip_;
    icon_->setToolTip(tip.left(127));
}

void CSystemTray::OfferUpdateCheck(bool offered) {
    for (QAction* action : menu_->actions())
        if (action->data().value<AppCommand>() == AppCommand::CheckForUpdate) action->setVisible(offered);
}

QString CSystemTray::toolTip() const { return icon_->toolTip(); }

bool CSystemTray::HandleTrayEvent(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return false;
    // An XEmbed tray reports the first press of a double click as a click of
    // its own, and some hosts send Activate for each click of a double click:
    // what follows within the double-click time belongs to the same gesture.
    const bool sameGesture =
        lastActivation_.isValid() && lastActivation_.elapsed() < QApplication::doubleClickInterval();
    lastActivation_.start();
    if (sameGesture) return true;
    QAction* def = menu_->defaultAction();
    post_(def ? def->data().value<AppCommand>() : AppCommand::Options);
    return true;
}

}  // namespace orbiscape
