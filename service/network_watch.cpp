/*
 * Follows NetworkManager's State on the system bus and calls back when the machine goes from
 * offline to online. The constructor subscribes to StateChanged, then asks for the current State
 * once; both paths end in set(), which compares online() before and after. known_ turns true with
 * the first signal or answer, or at once when NetworkManager is absent.
 */
#include "service/network_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace orbiscape {

namespace {
constexpr char kInterface[] = "org.freedesktop.NetworkManager";
}  // namespace

NetworkWatch::NetworkWatch(QDBusConnection systemBus, std::function<void()> back, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)), back_(std::move(back)) {
    const QString service = QString::fromLatin1(kNetworkManagerService);
    if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(service).value()) {
        known_ = true;  // no NetworkManager: nothing holds a download back
        return;
    }
    // Subscribed before the question, so that no change falls between.
    bus_.connect(service, QString::fromLatin1(kNetworkManagerPath), QString::fromLatin1(kInterface),
                 QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(kNetworkManagerPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("State");
    // Asked without blocking the loop; until the answer the network counts as there.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A StateChanged that came first has already set known_, so its newer state is kept and
        // this older answer dropped; a failed or non-numeric answer leaves Unknown, which counts
        // as online.
        if (!known_ && reply.isValid()) {
            bool ok = false;
            const unsigned state = reply.value().variant().toUInt(&ok);
            if (ok) set(state);
        }
        known_ = true;
    });
}

void NetworkWatch::onStateChanged(uint state) {
    known_ = true;
    set(state);
}

void NetworkWatch::set(unsigned state) {
    const bool wasOnline = online();
    state_ = static_cast<NetworkState>(state);
    // Only an offline-to-online step calls back: 20 (Disconnected) then 70 does, but Unknown then
    // 70 does not, since Unknown already counts as online; 50 (ConnectedLocal) counts as offline.
    if (!wasOnline && online() && back_) back_();
}

}  // namespace orbiscape
