#include "platform/wallpaper/session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace orbiscape {

namespace {

// QtDBus wants an application object; a command line run (compose, /uninstall)
// has none, so the first call makes one that lives as long as the process.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "orbiscape";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

namespace {

// DBUS_SESSION_BUS_ADDRESS, else the bus socket systemd puts in the runtime
// folder; empty when neither is there.
QString sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return QString::fromLocal8Bit(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec))
        return QStringLiteral("unix:path=") + QString::fromLocal8Bit(runtime) + QStringLiteral("/bus");
    return {};
}

// A connection of its own for each use, to the bus the environment names now:
// a cached one would outlive a session bus that restarted.
class OwnConnection {
public:
    OwnConnection() : name_(QStringLiteral("orbiscape-%1").arg(++counter_)) {
        ensureApplication();
        // libdbus reads the session bus's address once per process: name it
        // from the environment each time instead.
        const QString address = sessionBusAddress();
        bus_ = std::make_unique<QDBusConnection>(address.isEmpty()
                                                     ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)
                                                     : QDBusConnection::connectToBus(address, name_));
    }
    ~OwnConnection() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }
    QDBusConnection& bus() { return *bus_; }

private:
    static inline int counter_ = 0;
    QString name_;
    std::unique_ptr<QDBusConnection> bus_;
};

}  // namespace

BusReply callSessionBus(const QString& service, const QString& path, const QString& interface, const QString& method,
                        const QList<QVariant>& arguments, std::chrono::milliseconds limit) {
    OwnConnection own;
    QDBusConnection& bus = own.bus();
    BusReply reply;
    if (!bus.isConnected()) {
        reply.errorName = bus.lastError().name().toStdString();
        reply.error = "no session bus (" + bus.lastError().message().simplified().toStdString() + ")";
        return reply;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call, QDBus::Block, int(limit.count()));
    if (answer.type() != QDBusMessage::ReplyMessage) {
        reply.errorName = answer.errorName().toStdString();
        reply.error = answer.errorMessage().simplified().toStdString();
        if (reply.error.empty()) reply.error = reply.errorName;
        return reply;
    }
    reply.ok = true;
    reply.arguments = answer.arguments();
    return reply;
}

bool sessionBusHasOwner(const QString& service) {
    OwnConnection own;
    QDBusConnection& bus = own.bus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

}  // namespace orbiscape
