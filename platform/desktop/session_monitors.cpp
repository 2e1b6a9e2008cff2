/*
 * Finds the session's monitors in device pixels by trying sources in turn: a layout in
 * ORBISCAPE_MONITORS, handled through the X display path, then under Wayland the compositor's own
 * outputs, then sway's output list from swaymsg, and last the X display. parseSwayOutputs turns
 * swaymsg's JSON into logical outputs and places them with placeInDevicePixels.
 */
#include "platform/desktop/session_monitors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/os/log.h"
#include "platform/os/process.h"

namespace orbiscape {

constexpr Log kLog{"monitors"};

MonitorList parseSwayOutputs(const std::string& json) {
    std::vector<LogicalOutput> outputs;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject o = value.toObject();
        // A missing active field counts as false, so such an output is skipped.
        if (!o.value("active").toBool(false)) continue;
        const QJsonObject rect = o.value("rect").toObject(), mode = o.value("current_mode").toObject();
        LogicalOutput out;
        out.name = o.value("name").toString().toStdString();
        out.x = rect.value("x").toInt();
        out.y = rect.value("y").toInt();
        out.width = rect.value("width").toInt();
        out.height = rect.value("height").toInt();
        // The mode is the panel's own size; a rotated output shows it turned.
        const QString transform = o.value("transform").toString();
        // Example: a 3840x2160 mode on an output whose transform is 90 gives a device size of
        // 2160x3840.
        const bool turned = transform.contains("90") || transform.contains("270");
        out.deviceWidth = turned ? mode.value("height").toInt() : mode.value("width").toInt();
        out.deviceHeight = turned ? mode.value("width").toInt() : mode.value("height").toInt();
        if (out.deviceWidth <= 0 || out.deviceHeight <= 0) {
            // No mode (a virtual output): the logical size times the scale.
            const double scale = o.value("scale").toDouble(1.0);
            // Example: a logical 1920x1080 output at scale 2 gives 3840x2160; a missing scale
            // counts as 1.
            out.deviceWidth = int32_t(std::lround(out.width * scale));
            out.deviceHeight = int32_t(std::lround(out.height * scale));
        }
        if (out.width > 0 && out.height > 0 && out.deviceWidth > 0 && out.deviceHeight > 0) outputs.push_back(out);
    }
    return placeInDevicePixels(outputs);
}

bool EnumerateMonitors(MonitorList& list) {
    // A layout given in the environment comes first, as the X display's does.
    const char* given = std::getenv("ORBISCAPE_MONITORS");
    if (given && *given) return EnumerateXDisplayMonitors(list);
    list.clear();
    // The compositor knows each output's scale; its XWayland, if any, does not.
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        std::string error;
        list = enumerateWaylandMonitors(&error);
        if (!list.empty()) return true;
        if (const char* sway = std::getenv("SWAYSOCK"); sway && *sway) {
            // swaymsg gets five seconds; a failed run or an empty result falls through to the X
            // display below.
            ProcessResult r = runProcess({"swaymsg", "-t", "get_outputs", "-r"}, std::chrono::seconds(5));
            if (r.succeeded()) list = parseSwayOutputs(r.output);
            if (!list.empty()) return true;
        }
        // Only the compositor's error is logged; the swaymsg attempt adds no reason of its own.
        kLog.warning("Wayland outputs: %s", error.c_str());
    }
    return EnumerateXDisplayMonitors(list);
}

}  // namespace orbiscape
