// CSystemTray: the icon in the notification area, its menu, and the forwarding
// of the chosen commands to the application thread.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "service/commands.h"

namespace orbiscape {

// How often a missing tray host is looked for again, and for how long.
inline constexpr std::chrono::milliseconds kTrayLookPeriod{1000};
inline constexpr std::chrono::milliseconds kTrayWaitLimit{60000};

class CSystemTray : public QObject {
    Q_OBJECT
public:
    // post hands a command to the service's loop (queued).
    using PostCommand = std::function<void(AppCommand command)>;

    CSystemTray(const QIcon& icon, const QString& tooltip, PostCommand post);
    ~CSystemTray() override;

    // Adds the icon; false when no tray host is there to take it.
    bool Create();
    // After a Create() that found no host: looks again until `limit`, shows
    // the icon when a host appears, else calls `none` once.
    void WaitForHost(std::chrono::milliseconds limit, std::function<void()> none);
    bool enabled() const { return enabled_; }
    // The Pause entry's check mark and the tooltip follow the pause.
    void SetPaused(bool paused);
    // The "Check for update" entry shows while an update feed is named.
    void OfferUpdateCheck(bool offered);
    QString toolTip() const;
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
    QString tooltip_;
    QElapsedTimer lastActivation_;
    QTimer waitTimer_;
    QElapsedTimer waitStart_;
};

// The menu of the tray icon, its first entry bold as the default; the update
// check's entry is there in a build with the checker, hidden without a feed.
std::unique_ptr<QMenu> buildTrayMenu(const CSystemTray::PostCommand& post);

}  // namespace orbiscape
