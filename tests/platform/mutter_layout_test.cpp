// GNOME's monitors as mutter's display configuration tells them: a fake
// org.gnome.Mutter.DisplayConfig on a private bus answers GetCurrentState with
// the very types mutter sends, and only the logical layout mode gives a layout.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>

#include "platform/wallpaper/mutter_layout.h"
#include "support/private_bus.h"

namespace {

// The streaming operators below give these structs the D-Bus shapes GetCurrentState uses: identity
// (ssss), mode (siiddada{sv}), monitor ((ssss)a(siiddada{sv})a{sv}), and logical monitor
// (iiduba(ssss)a{sv}).
struct MonitorIdentity {
    // Defaults fill vendor, product and serial, so a case names a monitor by its connector alone,
    // as in {{"DP-1"}}.
    QString connector, vendor = "MetaProducts Inc.", product = "MetaMonitor", serial = "0x1";
};
struct Mode {
    QString id;
    int width = 0, height = 0;
    double refresh = 60, preferredScale = 1;
    QList<double> scales = {1, 2};
    QVariantMap properties = {};
};
struct Monitor {
    MonitorIdentity identity;
    QList<Mode> modes = {};
    QVariantMap properties = {};
};
struct Logical {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<MonitorIdentity> monitors = {};
    QVariantMap properties = {};
};

// Each pair of operators must read fields in the same order it writes them; that order is what
// fixes the D-Bus signature.
QDBusArgument& operator<<(QDBusArgument& a, const MonitorIdentity& s) {
    a.beginStructure();
    a << s.connector << s.vendor << s.product << s.serial;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MonitorIdentity& s) {
    a.beginStructure();
    a >> s.connector >> s.vendor >> s.product >> s.serial;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Mode& m) {
    a.beginStructure();
    a << m.id << m.width << m.height << m.refresh << m.preferredScale << m.scales << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Mode& m) {
    a.beginStructure();
    a >> m.id >> m.width >> m.height >> m.refresh >> m.preferredScale >> m.scales >> m.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Monitor& m) {
    a.beginStructure();
    a << m.identity << m.modes << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Monitor& m) {
    a.beginStructure();
    a >> m.identity >> m.modes >> m.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Logical& l) {
    a.beginStructure();
    a << l.x << l.y << l.scale << l.transform << l.primary << l.monitors << l.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Logical& l) {
    a.beginStructure();
    a >> l.x >> l.y >> l.scale >> l.transform >> l.primary >> l.monitors >> l.properties;
    a.endStructure();
    return a;
}

}  // namespace

// These declarations sit outside every namespace, which the macro needs. They let
// QVariant::fromValue hold the structs in the fake reply.
Q_DECLARE_METATYPE(MonitorIdentity)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Monitor)
Q_DECLARE_METATYPE(Logical)

namespace orbiscape {

// PrintTo lets GoogleTest show a LogicalMonitor as "connector WxH+x+y@scale" when a comparison
// fails.
void PrintTo(const LogicalMonitor& m, std::ostream* os) {
    *os << m.connector << " " << m.width << "x" << m.height << "+" << m.x << "+" << m.y << "@" << m.scale;
}

namespace {

// A monitor of `width` x `height` device pixels whose current mode is that,
// with a larger mode it does not use.
Monitor monitor(const QString& connector, int width, int height) {
    Monitor m{{connector}, {}, {}};
    // A larger mode comes first and is not current. The layout must take the mode flagged
    // is-current, not the first or the largest.
    m.modes.push_back({"3840x2160@60", 3840, 2160});
    m.modes.push_back({QString("%1x%2@60").arg(width).arg(height), width, height});
    m.modes.back().properties["is-current"] = true;
    return m;
}

struct MutterCase {
    std::string name;
    QList<Monitor> monitors;
    QList<Logical> logical;
    uint layoutMode;
    std::optional<LogicalLayout> expected;
};

void PrintTo(const MutterCase& c, std::ostream* os) { *os << c.name; }

std::vector<MutterCase> mutterCases() {
    const QList<Monitor> two = {monitor("DP-1", 2560, 1440), monitor("HDMI-1", 1024, 768)};
    // In LogicalScales2And1, DP-1's 2560x1440 at scale 2 is 1280x720 logical. In the rotated case,
    // transform 1 turns that into 720x1280, so HDMI-1 starts at x 720. In LogicalOneAndAHalf,
    // 1920x1080 at 1.5 is 1280x720.
    return {
        {"LogicalScales2And1",
         two,
         {{0, 0, 2.0, 0, true, {{"DP-1"}}, {}}, {1280, 0, 1.0, 0, false, {{"HDMI-1"}}, {}}},
         1,
         LogicalLayout{{"DP-1", 0, 0, 1280, 720, 2.0}, {"HDMI-1", 1280, 0, 1024, 768, 1.0}}},
        {"LogicalRotatedMonitorStandsOnItsSide",
         two,
         {{0, 0, 2.0, 1, true, {{"DP-1"}}, {}}, {720, 0, 1.0, 0, false, {{"HDMI-1"}}, {}}},
         1,
         LogicalLayout{{"DP-1", 0, 0, 720, 1280, 2.0}, {"HDMI-1", 720, 0, 1024, 768, 1.0}}},
        {"LogicalOneAndAHalf",
         {monitor("eDP-1", 1920, 1080)},
         {{0, 0, 1.5, 0, true, {{"eDP-1"}}, {}}},
         1,
         LogicalLayout{{"eDP-1", 0, 0, 1280, 720, 1.5}}},
        // GNOME's default: device pixels serve as they are.
        {"PhysicalGivesNothing",
         two,
         {{0, 0, 2.0, 0, true, {{"DP-1"}}, {}}, {2560, 0, 1.0, 0, false, {{"HDMI-1"}}, {}}},
         2,
         std::nullopt},
    };
}

class MutterLayout : public ::testing::TestWithParam<MutterCase> {};

TEST_P(MutterLayout, ReadsWhatMutterSends) {
    // Every struct and list type must be registered before its values can be marshalled into the
    // fake service's reply.
    qDBusRegisterMetaType<QList<double>>();
    qDBusRegisterMetaType<MonitorIdentity>();
    qDBusRegisterMetaType<Mode>();
    qDBusRegisterMetaType<Monitor>();
    qDBusRegisterMetaType<Logical>();
    qDBusRegisterMetaType<QList<MonitorIdentity>>();
    qDBusRegisterMetaType<QList<Mode>>();
    qDBusRegisterMetaType<QList<Monitor>>();
    qDBusRegisterMetaType<QList<Logical>>();
    const MutterCase& c = GetParam();
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok());
    test::FakeBusService mutter("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                [&c](const test::BusCall& call, std::string* errorName) -> QList<QVariant> {
                                    // The service answers only GetCurrentState; any other method
                                    // gets the standard unknown-method error.
                                    if (call.member != "GetCurrentState") {
                                        *errorName = "org.freedesktop.DBus.Error.UnknownMethod";
                                        return {};
                                    }
                                    QVariantMap properties;
                                    properties["layout-mode"] = QVariant::fromValue(c.layoutMode);
                                    properties["supports-changing-layout-mode"] = true;
                                    // The reply carries four arguments in order: a number, the
                                    // monitors, the logical monitors, and the properties holding
                                    // the case's layout mode.
                                    return {QVariant::fromValue(uint(7)), QVariant::fromValue(c.monitors),
                                            QVariant::fromValue(c.logical), properties};
                                });
    ASSERT_TRUE(mutter.ok());
    const std::optional<LogicalLayout> layout = gnomeLogicalLayout(std::chrono::seconds(10));
    // A layout must be present exactly when the case expects one, before the two are compared.
    ASSERT_EQ(layout.has_value(), c.expected.has_value());
    if (layout) {
        EXPECT_EQ(*layout, *c.expected);
    }
    // The layout is read with a single call to the service.
    ASSERT_EQ(mutter.calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, MutterLayout, ::testing::ValuesIn(mutterCases()),
                         [](const ::testing::TestParamInfo<MutterCase>& c) { return c.param.name; });

// Outside GNOME nobody answers: no layout, quickly.
TEST(MutterLayoutAbsent, NoDisplayConfigGivesNothing) {
    // The private bus has no DisplayConfig service on it, so gnomeLogicalLayout gives nothing.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok());
    EXPECT_FALSE(gnomeLogicalLayout(std::chrono::seconds(10)).has_value());
}

}  // namespace
}  // namespace orbiscape
