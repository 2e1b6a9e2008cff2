// PowerWatch: whether the machine runs on battery, told when it changes.
// UPower's OnBattery on the system bus, followed through its
// PropertiesChanged signal; where UPower is absent, the power supplies of
// sysfs looked at once a period.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/os/power_status.h"

namespace orbiscape {

inline constexpr char kUPowerService[] = "org.freedesktop.UPower";
inline constexpr char kUPowerPath[] = "/org/freedesktop/UPower";

class PowerWatch : public QObject {
    Q_OBJECT
public:
    using Changed = std::function<void(PowerSource source)>;

    // Asks UPower on `systemBus` when it is there, else polls `powerRoot`
    // every `pollPeriod`. `changed` runs on the loop when the source changes.
    PowerWatch(QDBusConnection systemBus, std::filesystem::path powerRoot, std::chrono::milliseconds pollPeriod,
               Changed changed, QObject* parent = nullptr);

    PowerSource current() const { return source_; }
    // True when UPower tells, false when sysfs is polled.
    bool fromUPower() const { return fromUPower_; }

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void poll();
    void set(PowerSource source);
    PowerSource askUPower();

    QDBusConnection bus_;
    std::filesystem::path powerRoot_;
    Changed changed_;
    QTimer poll_;
    PowerSource source_ = PowerSource::Unknown;
    bool fromUPower_ = false;
};

}  // namespace orbiscape
