/*
 * Starts a private dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it for the object's life,
 * and runs fake D-Bus services. A FakeBusService shares one State with a QThread. That thread
 * opens its own named bus connection, registers a virtual object and the well-known name, reports
 * through a promise, and runs an event loop. The object records each call under State's mutex and
 * replies by the test's BusAnswer. The destructor quits the loop and waits, and emitSignal reuses
 * the thread's connection by its name.
 */
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <future>

namespace orbiscape::test {

using namespace std::chrono_literals;

namespace {

// QtDBus and event loops on other threads want an application object.
void ensureApplication() {
    // An existing application is reused. Otherwise one is made once and kept for the process; argc
    // and argv are static because Qt keeps references to them.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "orbiscape-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    (void)app;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    // If the daemon failed, address_ stays empty, so ok() is false and the environment is left
    // untouched.
    if (!daemon_.ok()) return;
    address_ = daemon_.address();
    env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateSessionBus::~PrivateSessionBus() = default;

struct FakeBusService::State {
    std::string service, path;
    BusAnswer answer;
    std::string address;
    mutable std::mutex mutex;
    std::vector<BusCall> calls;
};

namespace {

class FakeObject : public QDBusVirtualObject {
public:
    explicit FakeObject(std::shared_ptr<FakeBusService::State> state) : state_(std::move(state)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Each argument is recorded as its QVariant text form. The call is stored before the
        // answer runs, so calls() shows it even when the answer reports an error.
        BusCall call{message.member().toStdString(), {}};
        for (const QVariant& a : message.arguments()) call.args.push_back(a.toString().toStdString());
        {
            std::lock_guard lock(state_->mutex);
            state_->calls.push_back(call);
        }
        std::string errorName;
        // A non-empty errorName turns the reply into a D-Bus error of that name, and the returned
        // list is then unused. Returning true claims every message sent to the path.
        const QList<QVariant> reply = state_->answer(call, &errorName);
        if (!errorName.empty())
            connection.send(message.createErrorReply(QString::fromStdString(errorName), QStringLiteral("refused")));
        else
            connection.send(message.createReply(reply));
        return true;
    }

private:
    std::shared_ptr<FakeBusService::State> state_;
};

class ServiceThread : public QThread {
public:
    ServiceThread(std::shared_ptr<FakeBusService::State> state, std::promise<bool> ready)
        : state_(std::move(state)), ready_(std::move(ready)) {}

protected:
    void run() override {
        // The service name goes into the connection name, so emitSignal can rebuild the name and
        // reach this connection.
        const QString name = QStringLiteral("fake-%1").arg(QString::fromStdString(state_->service));
        bool ok = false;
        {
            // The inner scope ends this handle and the object after both unregistrations and
            // before disconnectFromBus.
            QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(state_->address), name);
            FakeObject object(state_);
            ok = bus.isConnected() && bus.registerVirtualObject(QString::fromStdString(state_->path), &object) &&
                 bus.registerService(QString::fromStdString(state_->service));
            // Reported before exec, so the constructor unblocks without waiting for the loop. On
            // failure the loop is skipped and the thread ends.
            ready_.set_value(ok);
            if (ok) exec();
            bus.unregisterObject(QString::fromStdString(state_->path));
            bus.unregisterService(QString::fromStdString(state_->service));
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    std::shared_ptr<FakeBusService::State> state_;
    std::promise<bool> ready_;
};

}  // namespace

FakeBusService::FakeBusService(const std::string& service, const std::string& path, BusAnswer answer,
                               const std::string& address)
    : state_(std::make_shared<State>()) {
    ensureApplication();
    state_->service = service;
    state_->path = path;
    state_->answer = std::move(answer);
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An explicit address wins, then the environment's session bus; with neither, an empty address
    // is passed.
    state_->address = !address.empty() ? address : session ? session : "";
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    thread_ = std::make_unique<ServiceThread>(state_, std::move(ready));
    thread_->start();
    // A thread that does not report within ten seconds leaves ok() false.
    ok_ = started.wait_for(10s) == std::future_status::ready && started.get();
}

FakeBusService::~FakeBusService() {
    // quit ends exec(), and wait lets the thread's unregistering and disconnecting finish before
    // the State and thread objects go.
    thread_->quit();
    thread_->wait();
}

bool FakeBusService::emitSignal(const std::string& interface, const std::string& member,
                                const QList<QVariant>& args) const {
    // The connection is the service thread's, shared by its name; sending is thread-safe.
    QDBusConnection bus(QStringLiteral("fake-%1").arg(QString::fromStdString(state_->service)));
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromStdString(state_->path),
                                                     QString::fromStdString(interface), QString::fromStdString(member));
    signal.setArguments(args);
    // False when the service's connection is gone or the send fails.
    return bus.isConnected() && bus.send(signal);
}

std::vector<BusCall> FakeBusService::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

}  // namespace orbiscape::test
