// The tray service on a StatusNotifierItem host: a watcher on a private session
// bus takes the icon's registration, the host's Activate (a click) opens the
// options dialog, and the menu the host reads follows the settings.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/update_notice.h"
#include "settings/setting_fields.h"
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

// One entry of a com.canonical.dbusmenu layout (ia{sv}av) and the entries
// below it: label (without its mnemonic mark) -> shown.
void readMenu(const QDBusArgument& arg, QMap<QString, bool>& entries) {
    int id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readMenu(qvariant_cast<QDBusArgument>(child.variant()), entries);
    }
    arg.endArray();
    arg.endStructure();
    QString label = properties.value("label").toString();
    if (!label.isEmpty()) entries[label.remove('_')] = properties.value("visible", true).toBool();
}

// The item's menu as a tray host reads it over the bus.
QMap<QString, bool> trayMenu(QDBusConnection& connection, const QString& item) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("Menu");
    const QDBusMessage path = connection.call(get, QDBus::Block, 10000);
    if (path.type() != QDBusMessage::ReplyMessage) return {};
    const QString menuPath =
        qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(path.arguments().value(0)).variant()).path();
    QDBusMessage layout = QDBusMessage::createMethodCall(item, menuPath, "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList{"label", "visible"};
    const QDBusMessage reply = connection.call(layout, QDBus::Block, 10000);
    QMap<QString, bool> entries;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        readMenu(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
    return entries;
}

// A private session bus with a watcher on it that takes the service's icon.
struct SniHost {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::Xvfb xvfb{640, 480, 24};
    std::unique_ptr<BackgroundProcess> bus;
    std::string address;
    StatusNotifierWatcher watcher;
    QDBusConnection connection{"sni-host"};

    bool start() {
        bus = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
            std::vector<std::string>{}, sandbox.root() / "bus.log");
        if (!orbiscape::test::waitUntil([&] { return !(address = firstLine(bus->output())).empty(); }, 10s))
            return false;
        connection = QDBusConnection::connectToBus(QString::fromStdString(address), "sni-host");
        return connection.isConnected() &&
               connection.registerObject("/StatusNotifierWatcher", &watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                             QDBusConnection::ExportAllProperties) &&
               connection.registerService("org.kde.StatusNotifierWatcher");
    }
    ~SniHost() { QDBusConnection::disconnectFromBus("sni-host"); }

    std::vector<std::string> env() const {
        return {xvfb.displayEnv(),     "DBUS_SESSION_BUS_ADDRESS=" + address,
                "WAYLAND_DISPLAY=",    "XDG_CURRENT_DESKTOP=",
                "QT_QPA_PLATFORM=xcb", "ORBISCAPE_MONITORS="};
    }
    // `orbiscape settings set`, which also tells a running service to apply it.
    bool set(const std::string& name, const std::string& value) {
        auto r = orbiscape::test::runProgram({orbiscape::test::binPath("orbiscape"), "settings", "set", name, value},
                                             env(), 60);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        return r.status == 0;
    }
};

}  // namespace

// A feed set while the service runs shows "Check for update" in the tray's
// menu at once; cleared, the entry goes again.
TEST(SniTray, TheUpdateEntryFollowsTheFeedSetting) {
    if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!orbiscape::UpdateCheckBuilt()) GTEST_SKIP() << "this build has no update checker";
    orbiscape::test::qtApp();
    SniHost host;
    if (!orbiscape::updateFeedAddress().empty()) GTEST_SKIP() << "this build names an update feed";
    ASSERT_TRUE(host.xvfb.ok());
    ASSERT_TRUE(host.start()) << host.bus->output();
    // Nothing leaves the machine, and no timer composes while the test runs.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"AutoUpdateClouds", "0"}, {"Clouds", "0"}, {"UpdateFreq", "3600000"}, {"UpdateFeedUrl", ""}})
        ASSERT_TRUE(host.set(name, value));
    BackgroundProcess service({orbiscape::test::binPath("orbiscape")}, host.env(), host.sandbox.root() / "service.log");
    ASSERT_TRUE(runEventsUntil([&] { return !host.watcher.items().isEmpty(); }, 60s)) << service.output();
    const QString item = host.watcher.items().first();
    auto shown = [&](bool want) {
        return runEventsUntil(
            [&] {
                const QMap<QString, bool> menu = trayMenu(host.connection, item);
                // The menu is there (About always is) and the entry shows, or not.
                return menu.contains("About Orbiscape") && menu.value("Check for update...", false) == want;
            },
            30s);
    };
    EXPECT_TRUE(shown(false)) << trayMenu(host.connection, item).keys().join(", ").toStdString();
    ASSERT_TRUE(host.set("UpdateFeedUrl", "http://127.0.0.1:9/none.xml"));
    EXPECT_TRUE(shown(true)) << service.output();
    ASSERT_TRUE(host.set("UpdateFeedUrl", ""));
    EXPECT_TRUE(shown(false)) << service.output();
    EXPECT_TRUE(service.running());
}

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
