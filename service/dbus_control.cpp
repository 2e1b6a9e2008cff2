/*
 * Exposes the service's commands on the session bus. publish registers this object at the fixed
 * path with its scriptable slots and properties, then claims the service name. Each slot only
 * forwards one command through the post callback. The destructor undoes the registration only when
 * publish succeeded. callRunningService is the client side: it calls one method of whichever
 * process owns the name.
 */
#include "service/dbus_control.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "service/commands.h"

namespace orbiscape {

DbusControl::DbusControl(PostCommand post, PausedQuery paused, QObject* parent)
    : QObject(parent), post_(std::move(post)), paused_(std::move(paused)) {}

DbusControl::~DbusControl() {
    // Until publish succeeds, bus_ is a connection with no name, so there is nothing to
    // unregister.
    if (!published_) return;
    bus_.unregisterService(QString::fromLatin1(kDbusService));
    bus_.unregisterObject(QString::fromLatin1(kDbusPath));
}

bool DbusControl::publish(QDBusConnection bus, QString* error) {
    if (!bus.isConnected()) {
        if (error)
            *error = bus.lastError().message().isEmpty() ? QStringLiteral("no session bus") : bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kDbusPath), this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties)) {
        if (error) *error = QStringLiteral("the object path %1 is taken").arg(QString::fromLatin1(kDbusPath));
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kDbusService))) {
        if (error) *error = bus.lastError().message();
        // The path was taken a moment ago. It is released so that a failed publish leaves the bus
        // as it found it; published_ stays false, so the destructor does nothing.
        bus.unregisterObject(QString::fromLatin1(kDbusPath));
        return false;
    }
    bus_ = bus;
    published_ = true;
    return true;
}

void DbusControl::Refresh() { post_(AppCommand::RefreshNow); }
void DbusControl::Pause() { post_(AppCommand::Pause); }
void DbusControl::Resume() { post_(AppCommand::Resume); }
void DbusControl::Options() { post_(AppCommand::Options); }
void DbusControl::Quit() { post_(AppCommand::Exit); }

bool callRunningService(const QString& method, QString* error, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error) *error = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kDbusService), QString::fromLatin1(kDbusPath), QString::fromLatin1(kDbusInterface), method);
    // Blocks for up to timeoutMs. An error reply and a timeout both give a type other than
    // ReplyMessage, and their message goes to *error.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (error) *error = reply.errorMessage();
    return false;
}

}  // namespace orbiscape
