// The tray service on a StatusNotifierItem host: a watcher on a private session
// bus takes the icon's registration, and the host's Activate (a click) opens
// the options dialog.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <string>

#include "support/background_process.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orbiscape::test::BackgroundProcess;
using orbiscape::test::runEventsUntil;

namespace {

// The watcher a desktop's tray host runs: items register with it, and it says
// a host is there to show them.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        // An item may give its object path only; the bus name is then the caller's.
        const QString name = service.startsWith('/') ? message().service() : service;
        items_ << name;
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

// The first line the bus daemon printed: its address.
std::string firstLine(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace

TEST(SniTray, ActivateOpensTheOptionsDialog) {
    if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::qtApp();
    orbiscape::test::Xvfb xvfb{640, 480, 24};
    ASSERT_TRUE(xvfb.ok());

    BackgroundProcess bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, {},
                          sandbox.root() / "bus.log");
    std::string address;
    ASSERT_TRUE(orbiscape::test::waitUntil([&] { return !(address = firstLine(bus.output())).empty(); }, 10s))
        << bus.output();
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "sni-host");
    ASSERT_TRUE(connection.isConnected());
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(connection.registerObject(
        "/StatusNotifierWatcher", &watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(connection.registerService("org.kde.StatusNotifierWatcher"));

    const std::vector<std::string> env = {xvfb.displayEnv(),     "DBUS_SESSION_BUS_ADDRESS=" + address,
                                          "WAYLAND_DISPLAY=",    "XDG_CURRENT_DESKTOP=",
                                          "QT_QPA_PLATFORM=xcb", "ORBISCAPE_MONITORS="};
    // Nothing leaves the machine, and no timer composes while the test runs.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"AutoUpdateClouds", "0"},
                                                          {"Clouds", "0"},
                                                          {"UpdateFreq", "3600000"},
                                                          {"UpdateFeedUrl", "http://127.0.0.1:9/none.xml"}}) {
        auto r = orbiscape::test::runProgram({orbiscape::test::binPath("orbiscape"), "settings", "set", name, value},
                                             env, 60);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    BackgroundProcess service({orbiscape::test::binPath("orbiscape")}, env, sandbox.root() / "service.log");

    ASSERT_TRUE(runEventsUntil([&] { return !watcher.items().isEmpty(); }, 60s))
        << "no item registered with the watcher\n"
        << service.output();
    const QString item = watcher.items().first();
    EXPECT_FALSE(orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"));

    auto activate = [&] {
        QDBusMessage call =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        call << 10 << 10;
        // The service may be busy drawing the dialog's preview on a loaded machine.
        const QDBusMessage reply = connection.call(call, QDBus::Block, 60000);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString() << "\n"
                                                            << service.output();
    };
    activate();
    EXPECT_TRUE(runEventsUntil([&] { return orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"); }, 60s))
        << service.output();

    // A later click finds the dialog open and leaves it open.
    runEventsUntil([] { return false; }, 1s);
    activate();
    runEventsUntil([] { return false; }, 1s);
    EXPECT_TRUE(orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"));
    EXPECT_TRUE(service.running());
    QDBusConnection::disconnectFromBus("sni-host");
}

#include "sni_tray_test.moc"
