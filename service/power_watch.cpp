/*
 * Tells whether the machine runs on battery. It reads UPower's OnBattery when UPower is registered
 * and the subscription succeeds, and otherwise reads sysfs on a timer. Both paths feed set(),
 * which keeps the last source and calls changed_ only when it differs. The constructor stores its
 * first reading directly, so changed_ never runs for it.
 */
#include "service/power_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace orbiscape {

namespace {

constexpr char kUPowerInterface[] = "org.freedesktop.UPower";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
// A system bus that is there answers within this; one that hangs must not hold the service.
constexpr int kAskTimeoutMs = 2000;

}  // namespace

PowerWatch::PowerWatch(QDBusConnection systemBus, std::filesystem::path powerRoot, std::chrono::milliseconds pollPeriod,
                       Changed changed, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)), powerRoot_(std::move(powerRoot)), changed_(std::move(changed)) {
    if (bus_.isConnected() && bus_.interface() &&
        bus_.interface()->isServiceRegistered(QString::fromLatin1(kUPowerService)).value()) {
        // Subscribed before the first question, so that no change falls between.
        fromUPower_ = bus_.connect(QString::fromLatin1(kUPowerService), QString::fromLatin1(kUPowerPath),
                                   QString::fromLatin1(kProperties), QStringLiteral("PropertiesChanged"), this,
                                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        // askUPower blocks for up to kAskTimeoutMs here; a failed answer keeps Unknown until a
        // signal brings OnBattery.
        if (fromUPower_) source_ = askUPower();
    }
    // A failed subscription also falls back to polling, since fromUPower_ is then false.
    if (fromUPower_) return;
    PowerSource source = source_;
    // A failed sysfs read leaves source_ Unknown; the timer tries again each period.
    if (QueryPowerLine(source, powerRoot_)) source_ = source;
    connect(&poll_, &QTimer::timeout, this, &PowerWatch::poll);
    poll_.start(pollPeriod);
}

PowerSource PowerWatch::askUPower() {
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(kUPowerService), QString::fromLatin1(kUPowerPath),
                                       QString::fromLatin1(kProperties), QStringLiteral("Get"));
    get << QString::fromLatin1(kUPowerInterface) << QStringLiteral("OnBattery");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kAskTimeoutMs);
    // On an error, an empty reply or a value that is not a bool, the current source is returned,
    // so set() sees no change.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return source_;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return source_;
    return value.toBool() ? PowerSource::Battery : PowerSource::Mains;
}

void PowerWatch::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated) {
    if (interface != QLatin1String(kUPowerInterface)) return;
    const auto it = changed.find(QStringLiteral("OnBattery"));
    // A new OnBattery value in the signal is used as it comes, and one only listed as invalidated
    // is asked for again. Signals for other interfaces or properties change nothing.
    if (it != changed.end() && it->typeId() == QMetaType::Bool)
        set(it->toBool() ? PowerSource::Battery : PowerSource::Mains);
    else if (invalidated.contains(QStringLiteral("OnBattery")))
        set(askUPower());
}

void PowerWatch::poll() {
    PowerSource source = source_;
    if (QueryPowerLine(source, powerRoot_)) set(source);
}

void PowerWatch::set(PowerSource source) {
    if (source == source_) return;
    source_ = source;
    if (changed_) changed_(source_);
}

}  // namespace orbiscape
