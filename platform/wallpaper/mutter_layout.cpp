/*
 * Turns mutter's display configuration, fetched over the session bus, into a list of monitors in
 * logical pixels. gnomeLogicalLayout makes the GetCurrentState call and hands the reply to
 * parseMutterState. That parser first checks that the layout mode is logical. It then walks the
 * monitor list to record each connector's current mode in device pixels, and finally walks the
 * logical monitors, dividing that mode by each one's scale. Any unreadable piece, a layout mode
 * other than logical, or a logical monitor without a known current mode gives nullopt rather than
 * a partial layout.
 */
#include "platform/wallpaper/mutter_layout.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <cmath>
#include <map>

#include "platform/wallpaper/session_bus.h"

namespace orbiscape {

namespace {

// mutter's layout modes.
constexpr uint kLayoutLogical = 1;

using Properties = QMap<QString, QVariant>;

// Reads one a{sv} map from the current position of the argument, which moves the argument past it.
Properties readProperties(const QDBusArgument& arg) {
    Properties props;
    arg >> props;
    return props;
}

struct MonitorIdentity {
    QString connector, vendor, product, serial;
};

// Field order follows the (ssss) structure: connector, vendor, product, serial.
void readIdentity(const QDBusArgument& arg, MonitorIdentity& identity) {
    arg.beginStructure();
    arg >> identity.connector >> identity.vendor >> identity.product >> identity.serial;
    arg.endStructure();
}

// A D-Bus variant inside a{sv} comes back as a QDBusVariant or a plain value.
QVariant plain(const QVariant& v) { return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v; }

// The monitors of a GetCurrentState reply in the logical layout mode.
std::optional<LogicalLayout> parseMutterState(const QList<QVariant>& reply) {
    // Element 0 is never read; elements 1 to 3 must be D-Bus containers, or the reply is taken as
    // unreadable.
    if (reply.size() < 4) return std::nullopt;
    for (int i = 1; i < 4; ++i)
        if (!reply[i].canConvert<QDBusArgument>()) return std::nullopt;
    const Properties properties = readProperties(reply[3].value<QDBusArgument>());
    // A missing layout-mode property turns into 0, which does not equal kLayoutLogical, so it
    // counts as not logical.
    if (plain(properties.value(QStringLiteral("layout-mode"))).toUInt() != kLayoutLogical) return std::nullopt;

    // Each connector's current mode, in device pixels.
    std::map<QString, std::pair<int, int>> modes;
    const QDBusArgument monitors = reply[1].value<QDBusArgument>();
    monitors.beginArray();
    while (!monitors.atEnd()) {
        monitors.beginStructure();
        MonitorIdentity identity;
        readIdentity(monitors, identity);
        monitors.beginArray();
        while (!monitors.atEnd()) {
            QString id;
            int width = 0, height = 0;
            double refresh = 0, preferredScale = 0;
            QList<double> scales;
            monitors.beginStructure();
            // Every field of the mode structure is extracted in order, even the unused ones, so
            // the argument stays aligned with the next field.
            monitors >> id >> width >> height >> refresh >> preferredScale >> scales;
            const Properties modeProps = readProperties(monitors);
            monitors.endStructure();
            // Only the mode marked current is kept for each connector; monitors with no current
            // mode (off) get no entry.
            if (plain(modeProps.value(QStringLiteral("is-current"))).toBool())
                modes[identity.connector] = {width, height};
        }
        monitors.endArray();
        // The monitor's properties are read and dropped only to step past them before
        // endStructure.
        readProperties(monitors);
        monitors.endStructure();
    }
    monitors.endArray();

    LogicalLayout layout;
    const QDBusArgument logical = reply[2].value<QDBusArgument>();
    logical.beginArray();
    while (!logical.atEnd()) {
        int x = 0, y = 0;
        double scale = 1;
        uint transform = 0;
        bool primary = false;
        logical.beginStructure();
        logical >> x >> y >> scale >> transform >> primary;
        std::vector<MonitorIdentity> identities;
        logical.beginArray();
        while (!logical.atEnd()) {
            MonitorIdentity identity;
            readIdentity(logical, identity);
            identities.push_back(identity);
        }
        logical.endArray();
        readProperties(logical);
        logical.endStructure();
        // A scale of zero or less is refused because the sizes below divide by it.
        if (identities.empty() || scale <= 0) return std::nullopt;
        // Only the first identity's connector sets the size and the name; a logical monitor whose
        // connector has no current mode ends the whole parse.
        const auto mode = modes.find(identities[0].connector);
        if (mode == modes.end()) return std::nullopt;
        auto [width, height] = mode->second;
        // 90 and 270 degrees, flipped or not, stand the monitor on its side.
        if (transform % 2 == 1) std::swap(width, height);
        // Example: a 2560x1440 mode at scale 1.25 gives 2048x1152; with transform 1 the mode is
        // first swapped to 1440x2560, giving 1152x2048.
        layout.push_back({identities[0].connector.toStdString(), x, y, int32_t(std::lround(width / scale)),
                          int32_t(std::lround(height / scale)), scale});
    }
    logical.endArray();
    // A reply with no logical monitors counts as unreadable too.
    if (layout.empty()) return std::nullopt;
    return layout;
}

}  // namespace

std::optional<LogicalLayout> gnomeLogicalLayout(std::chrono::milliseconds limit) {
    const BusReply reply = callSessionBus(
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("GetCurrentState"), {}, limit);
    // A failed call is not reported; callers only see that no logical layout is known.
    if (!reply.ok) return std::nullopt;
    return parseMutterState(reply.arguments);
}

}  // namespace orbiscape
