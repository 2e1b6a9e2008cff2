// CSystemTray: the icon in the notification area, its menu, and the forwarding
// of the chosen commands to the application thread.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace orbiscape {

class CSystemTray : public QObject {
    Q_OBJECT
public:
    // post hands a command number to the application thread (queued).
    using PostCommand = std::function<void(int command)>;

    CSystemTray(const QIcon& icon, const QString& tooltip, PostCommand post);
    ~CSystemTray() override;

    // Adds the icon; false when no tray host is there to take it.
    bool Create();
    bool enabled() const { return enabled_; }
    QMenu* menu() { return menu_.get(); }

    // A mouse event on the icon; right clicks are Qt's context menu. A click
    // (a StatusNotifierItem host's Activate) or a double click runs the menu's
    // default entry, once per gesture.
    bool HandleTrayEvent(QSystemTrayIcon::ActivationReason reason);

private:
    PostCommand post_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool enabled_ = false;
    QElapsedTimer lastActivation_;
};

// The menu of the tray icon, its first entry bold as the default.
std::unique_ptr<QMenu> buildTrayMenu(const CSystemTray::PostCommand& post);

}  // namespace orbiscape
