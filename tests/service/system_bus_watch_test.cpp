// What the scheduler hears on the system bus, from fakes on a private one:
// UPower's OnBattery switching the refresh period, and NetworkManager's state
// holding a due cloud download until the network is back.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariantMap>
#include <atomic>
#include <vector>

#include "service/scheduler.h"
#include "support/bus_daemon.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::BusCall;
using test::HttpResponse;

// A property Get answered with `value`; anything else refused.
test::BusAnswer propertyAnswer(const std::string& property, std::function<QVariant()> value) {
    // The property name and value function are captured by copy, so the answer outlives this call.
    // The fake service calls it for each method call it receives.
    return [property, value](const BusCall& call, std::string* error) -> QList<QVariant> {
        // Only the second argument, the property name, is checked, so a Get for "OnBattery" or
        // "State" is answered whatever interface the first argument names.
        if (call.member == "Get" && call.args.size() == 2 && call.args[1] == property)
            return {QVariant::fromValue(QDBusVariant(value()))};
        *error = "org.freedesktop.DBus.Error.UnknownMethod";
        // Any other call is refused: the error name is set and no values are returned.
        return {};
    };
}

// The fixture runs a private dbus-daemon as the system bus. The Scheduler is built only by make(),
// so each test can put its fake service on the bus first.
class SystemBusWatch : public ::testing::Test {
protected:
    // The saved settings give a period of 3600000 ms on mains and 900000 ms on battery, with no
    // cloud download. A test that needs clouds saves its own settings over these.
    void SetUp() override {
        if (!test::BusDaemon::available()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(system.ok()) << system.output();
        test::qtApp();
        AppSettings settings;
        settings.UpdateFreq = 3600000;
        settings.UpdateFreqBattery = 900000;
        settings.AutoUpdateClouds = 0;
        settings.CloudImageUrl = "";
        ASSERT_TRUE(settings.Save());
    }
    void TearDown() override {
        // The scheduler is destroyed before the named connection it was given is dropped.
        scheduler.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("scheduler"));
    }

    // Qt's connectToBus returns the existing connection when one by that name is still open, which
    // is why TearDown disconnects "scheduler" after each test.
    void make() {
        Scheduler::Config config;
        config.systemBus =
            QDBusConnection::connectToBus(QString::fromStdString(system.address()), QStringLiteral("scheduler"));
        ASSERT_TRUE(config.systemBus.isConnected());
        // The power root is a folder the test never creates, so OnBattery on the bus is the only
        // power signal.
        config.powerRoot = sandbox.root() / "no-power-supplies";
        config.feed.dataFolder = sandbox.dataHome();
        config.feed.waitStep = std::chrono::microseconds(50);
        config.timeScale = 0.001;
        Scheduler::Hooks hooks;
        // The hooks only count compositions and record cloud-pass reports. Because no composition
        // ever reports itself as running, each request is counted.
        hooks.startComposition = [this](const WallpaperJob&, int, ThreadPriority) { ++compositions; };
        hooks.compositionRunning = [] { return false; };
        hooks.cloudPassEnded = [this](const CloudFeedReport& r) { passes.push_back(r); };
        scheduler = std::make_unique<Scheduler>(std::move(config), std::move(hooks));
    }

    test::XdgSandbox sandbox;
    test::LogCapture logs;
    // Members are built in declaration order, so the sandbox already exists when this daemon takes
    // its root folder.
    test::BusDaemon system{sandbox.root(), "system"};
    std::unique_ptr<Scheduler> scheduler;
    int compositions = 0;
    std::vector<CloudFeedReport> passes;
};

TEST_F(SystemBusWatch, UPowersOnBatterySwitchesTheRefreshPeriod) {
    std::atomic<bool> onBattery{false};
    test::FakeBusService upower("org.freedesktop.UPower", "/org/freedesktop/UPower",
                                propertyAnswer("OnBattery", [&] { return QVariant(onBattery.load()); }),
                                system.address());
    ASSERT_TRUE(upower.ok());
    make();
    scheduler->StartPowerWatch();
    ASSERT_EQ(scheduler->ApplySettings(), 1);
    EXPECT_EQ(scheduler->powerSource(), PowerSource::Mains);
    EXPECT_EQ(scheduler->refreshPeriodMs(), 3600000);

    for (const bool battery : {true, false}) {
        // The flag is set before the signal is sent, so a Get the scheduler makes in reaction
        // reads the same value the signal carries.
        onBattery = battery;
        ASSERT_TRUE(upower.emitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                      {QStringLiteral("org.freedesktop.UPower"),
                                       QVariantMap{{QStringLiteral("OnBattery"), battery}}, QStringList()}));
        const int period = battery ? 900000 : 3600000;
        ASSERT_TRUE(
            test::runEventsUntil([&] { return scheduler->refreshPeriodMs() == period; }, std::chrono::seconds(10)));
        EXPECT_EQ(scheduler->powerSource(), battery ? PowerSource::Battery : PowerSource::Mains);
        EXPECT_EQ(logs.count(battery ? "schedule: Now on battery: refreshing every 900000 ms"
                                     : "schedule: Now on mains power: refreshing every 3600000 ms"),
                  1);
    }
    // The count of 3 is the first ApplySettings plus one each for the switch to battery and the
    // switch back.
    EXPECT_EQ(compositions, 3) << "the first apply and one for each change";
    // Another interface's change, or one without OnBattery, changes nothing.
    ASSERT_TRUE(upower.emitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  {QStringLiteral("org.freedesktop.UPower.Device"),
                                   QVariantMap{{QStringLiteral("OnBattery"), true}}, QStringList()}));
    // The predicate never holds, so this simply runs events for 200 ms, giving the scheduler time
    // to act wrongly before the checks.
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(scheduler->powerSource(), PowerSource::Mains);
    EXPECT_EQ(compositions, 3);
}

TEST_F(SystemBusWatch, ADueCloudDownloadWaitsUntilTheNetworkIsBack) {
    test::HttpServer server;
    // Only the cloud-parameters path is served, so a hit count of 0 there shows that no download
    // started.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudpollinterval=7200\n"));
    AppSettings settings;
    settings.AutoUpdateClouds = 1;
    settings.CloudFeedHost = server.baseUrl();
    ASSERT_TRUE(settings.Save());
    // The scheduler treats this State of 20 as offline, and the 70 sent later as online.
    test::FakeBusService nm("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                            propertyAnswer("State", [] { return QVariant(20u); }), system.address());
    ASSERT_TRUE(nm.ok());
    make();
    // networkKnown waits for the scheduler's first reading of State from the fake.
    ASSERT_TRUE(test::runEventsUntil([&] { return scheduler->networkKnown(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(scheduler->networkOnline());

    ASSERT_EQ(scheduler->ApplySettings(), 1);
    ASSERT_TRUE(
        test::runEventsUntil([&] { return logs.count("clouds: Waiting for the network to fetch the clouds") == 1; },
                             std::chrono::seconds(10)));
    // A resume while still offline starts nothing either.
    scheduler->Wake("Resumed from sleep");
    test::runEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(server.hits(kCloudParamsPath), 0);
    EXPECT_TRUE(passes.empty());

    // State 70 arrives as a uint in a StateChanged signal. The download that was held back then
    // runs once and reports that the parameters arrived.
    ASSERT_TRUE(nm.emitSignal("org.freedesktop.NetworkManager", "StateChanged", {QVariant::fromValue(70u)}));
    ASSERT_TRUE(test::runEventsUntil([&] { return passes.size() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(passes[0].parametersArrived);
    EXPECT_EQ(server.hits(kCloudParamsPath), 1);
}

}  // namespace
}  // namespace orbiscape
