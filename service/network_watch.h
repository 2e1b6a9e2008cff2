// NetworkWatch: whether the machine is online, as NetworkManager says on the
// system bus (its State, followed through StateChanged). Without
// NetworkManager the network counts as there: downloads then just try.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace orbiscape {

inline constexpr char kNetworkManagerService[] = "org.freedesktop.NetworkManager";
inline constexpr char kNetworkManagerPath[] = "/org/freedesktop/NetworkManager";

// NetworkManager's NMState values that matter here.
enum class NetworkState : unsigned {
    Unknown = 0,
    Asleep = 10,
    Disconnected = 20,
    Disconnecting = 30,
    Connecting = 40,
    ConnectedLocal = 50,
    ConnectedSite = 60,
    ConnectedGlobal = 70,
};

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // `back` runs on the loop each time the machine comes online again.
    NetworkWatch(QDBusConnection systemBus, std::function<void()> back, QObject* parent = nullptr);

    // Online, or nothing tells otherwise.
    bool online() const { return state_ == NetworkState::Unknown || state_ == NetworkState::ConnectedGlobal; }
    // NetworkManager answered (or is absent): online() is its word.
    bool known() const { return known_; }

private slots:
    void onStateChanged(uint state);

private:
    void set(unsigned state);

    QDBusConnection bus_;
    std::function<void()> back_;
    NetworkState state_ = NetworkState::Unknown;
    bool known_ = false;
};

}  // namespace orbiscape
