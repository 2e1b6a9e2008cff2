#include "service/system_tray.h"

#include <QAction>
#include <QApplication>

#include "service/commands.h"

namespace orbiscape {

std::unique_ptr<QMenu> buildTrayMenu(const CSystemTray::PostCommand& post) {
    auto menu = std::make_unique<QMenu>();
    struct Item {
        int command;
        const char* text;
    };
    static const Item items[] = {
        {kCommandOptions, "&Options..."},
        {kCommandCheckForUpdate, "&Check for update..."},
        {0, nullptr},
        {kCommandAbout, "&About Orbiscape"},
        {0, nullptr},
        {kCommandExit, "E&xit"},
    };
    for (const Item& item : items) {
        if (item.command == kCommandCheckForUpdate && !ORBISCAPE_UPDATE_CHECK) continue;
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, menu.get(), [post, command] { post(command); });
    }
    // The first item is the default: bold, and what a double click does.
    QAction* first = menu->actions().first();
    QFont font = first->font();
    font.setBold(true);
    first->setFont(font);
    menu->setDefaultAction(first);
    return menu;
}

CSystemTray::CSystemTray(const QIcon& icon, const QString& tooltip, PostCommand post) : post_(std::move(post)) {
    menu_ = buildTrayMenu(post_);
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(tooltip.left(127));
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) { HandleTrayEvent(reason); });
}

CSystemTray::~CSystemTray() {
    if (enabled_) icon_->hide();
    enabled_ = false;
}

bool CSystemTray::Create() {
    // Qt puts the icon back by itself when the tray host restarts.
    icon_->show();
    enabled_ = QSystemTrayIcon::isSystemTrayAvailable();
    return enabled_;
}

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
    post_(def ? def->data().toInt() : kCommandOptions);
    return true;
}

}  // namespace orbiscape
