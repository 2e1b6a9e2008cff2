// D-Bus for tests: a private session bus (a dbus-daemon of its own, named in
// DBUS_SESSION_BUS_ADDRESS while it lives), and a fake service on it that
// records each call and answers as the test says.
#pragma once

#include <QList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/bus_daemon.h"
#include "support/temp_env.h"

class QThread;

namespace orbiscape::test {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    BusDaemon daemon_{dir_.path()};
    std::unique_ptr<ScopedEnv> env_;
    std::string address_;
};

struct BusCall {
    std::string member;
    std::vector<std::string> args;  // each argument as text
};

// What the fake answers: the reply's arguments, or an error when *errorName is set.
using BusAnswer = std::function<QList<QVariant>(const BusCall& call, std::string* errorName)>;

// One object at `path` under the well-known name `service`, served on a
// thread of its own so that a blocking call from the test's thread is answered.
class FakeBusService {
public:
    // On the session bus of DBUS_SESSION_BUS_ADDRESS, or on the bus at `address`.
    FakeBusService(const std::string& service, const std::string& path, BusAnswer answer,
                   const std::string& address = {});
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;
    // The name is owned on the bus and the object answers.
    bool ok() const { return ok_; }
    std::vector<BusCall> calls() const;
    // Sends a signal from the object, as the owner of the name.
    bool emitSignal(const std::string& interface, const std::string& member, const QList<QVariant>& args) const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    bool ok_ = false;
};

}  // namespace orbiscape::test
