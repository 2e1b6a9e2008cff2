// The service's D-Bus interface on the session bus: org.orbiscape.Orbiscape at
// /org/orbiscape/Orbiscape, with Refresh, Pause, Resume, Options and Quit, for
// a second start, scripts and keyboard shortcuts. Each call becomes a command
// on the application thread, as the tray menu's entries do.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

#include "service/commands.h"

namespace orbiscape {

inline constexpr char kDbusService[] = "org.orbiscape.Orbiscape";
inline constexpr char kDbusPath[] = "/org/orbiscape/Orbiscape";
inline constexpr char kDbusInterface[] = "org.orbiscape.Orbiscape";

class DbusControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orbiscape.Orbiscape")
    Q_PROPERTY(bool Paused READ paused)

public:
    using PostCommand = std::function<void(AppCommand command)>;
    using PausedQuery = std::function<bool()>;

    DbusControl(PostCommand post, PausedQuery paused, QObject* parent = nullptr);
    ~DbusControl() override;

    // Exports the object and takes the service name on `bus`; false (with
    // *error) when there is no bus or another process owns the name.
    [[nodiscard]] bool publish(QDBusConnection bus, QString* error);
    bool paused() const { return paused_ ? paused_() : false; }

public slots:
    Q_SCRIPTABLE void Refresh();
    Q_SCRIPTABLE void Pause();
    Q_SCRIPTABLE void Resume();
    Q_SCRIPTABLE void Options();
    Q_SCRIPTABLE void Quit();

private:
    PostCommand post_;
    PausedQuery paused_;
    QDBusConnection bus_{QString()};
    bool published_ = false;
};

// Calls `method` of the running service's interface on the session bus; true
// when a service answered. *error says why not.
[[nodiscard]] bool callRunningService(const QString& method, QString* error = nullptr, int timeoutMs = 5000);

}  // namespace orbiscape
