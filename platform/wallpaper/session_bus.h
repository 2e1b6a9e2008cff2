// Calls on the session bus for the desktops reached over D-Bus (Plasma, GNOME's
// display configuration, Deepin), through QtDBus; usable from a process
// without a Qt application object.
#pragma once

#include <QList>
#include <QVariant>
#include <chrono>
#include <string>

namespace orbiscape {

struct BusReply {
    bool ok = false;
    QList<QVariant> arguments;  // the reply's arguments when ok
    std::string errorName;      // e.g. org.freedesktop.DBus.Error.ServiceUnknown
    std::string error;          // one line: what went wrong
};

// One method call, waiting at most `limit` for the answer.
BusReply callSessionBus(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QList<QVariant>& arguments, std::chrono::milliseconds limit);

// Whether a name has an owner on the session bus (false without a bus).
bool sessionBusHasOwner(const QString& service);

}  // namespace orbiscape
