// Deepin: its Appearance daemon over the session bus, one call per monitor
// (SetMonitorBackground takes the monitor's output name and a file address).
#include <string>

#include "platform/wallpaper/backends.h"
#include "platform/wallpaper/session_bus.h"

namespace orbiscape::wallpaper {

namespace {

// Deepin 23's service, then the older one.
struct Service {
    QString name;
    QString path;
};
// apply tries these entries in this order and keeps using the first one that answers.
const Service kServices[] = {
    {QStringLiteral("org.deepin.dde.Appearance1"), QStringLiteral("/org/deepin/dde/Appearance1")},
    {QStringLiteral("com.deepin.daemon.Appearance"), QStringLiteral("/com/deepin/daemon/Appearance")}};

class DeepinBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "Deepin"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty()) {
            fail("Deepin always shows a picture; nothing to remove");
            return false;
        }
        std::vector<OutputPicture> outputs = request.outputs;
        // SetMonitorBackground needs each monitor's output name, so a single unnamed output fails
        // the whole request.
        bool named = !outputs.empty();
        for (const auto& o : outputs) named = named && !o.name.empty();
        if (!named) {
            fail("the monitors' output names are not known");
            return false;
        }
        const Service* service = nullptr;
        for (const auto& s : kServices) {
            // The first output also probes for the service. The third argument is true only for
            // the first entry, so a failure on the newer service stays silent and only the last
            // service's error is reported.
            if (call(s, outputs[0], &s != &kServices[1])) {
                service = &s;
                break;
            }
        }
        if (!service) return false;
        // The remaining outputs go to the service found above, and errors are reported. A failure
        // stops the loop, and monitors already set keep their new picture.
        for (size_t i = 1; i < outputs.size(); ++i)
            if (!call(*service, outputs[i], false)) return false;
        return true;
    }

private:
    // Sends the output name and the picture's file address. With quietly set, a failed reply is
    // only returned, not passed to fail().
    bool call(const Service& s, const OutputPicture& o, bool quietly) {
        const BusReply reply =
            callSessionBus(s.name, s.path, s.name, QStringLiteral("SetMonitorBackground"),
                           {QString::fromStdString(o.name), QString::fromStdString(fileUri(o.file))}, timeLimit_);
        if (!reply.ok && !quietly) fail(s.name.toStdString() + ": " + reply.error);
        return reply.ok;
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeDeepinBackend(Limit limit) { return std::make_unique<DeepinBackend>(limit); }

}  // namespace orbiscape::wallpaper
