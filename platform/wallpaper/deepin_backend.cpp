// Deepin: its Appearance daemon over the session bus, one call per monitor
// (SetMonitorBackground takes the monitor's output name and a file address).
#include <string>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// Deepin 23's service, then the older one.
struct Service {
    const char* name;
    const char* path;
};
const Service kServices[] = {{"org.deepin.dde.Appearance1", "/org/deepin/dde/Appearance1"},
                             {"com.deepin.daemon.Appearance", "/com/deepin/daemon/Appearance"}};

class DeepinBackend : public WallpaperBackend {
public:
    using WallpaperBackend::WallpaperBackend;
    std::string name() const override { return "Deepin (dbus-send)"; }
    bool placesPerOutput() const override { return true; }

    bool apply(const WallpaperRequest& request) override {
        if (request.mode == WallpaperMode::NoPicture || request.file.empty()) {
            fail("Deepin always shows a picture; nothing to remove");
            return false;
        }
        std::vector<OutputPicture> outputs = request.outputs;
        bool named = !outputs.empty();
        for (const auto& o : outputs) named = named && !o.name.empty();
        if (!named) {
            fail("the monitors' output names are not known");
            return false;
        }
        const Service* service = nullptr;
        for (const auto& s : kServices) {
            if (call(s, outputs[0], s.name != kServices[1].name)) {
                service = &s;
                break;
            }
        }
        if (!service) return false;
        for (size_t i = 1; i < outputs.size(); ++i)
            if (!call(*service, outputs[i], false)) return false;
        return true;
    }

private:
    // dbus-send takes "string:" values as they are, commas and all.
    bool call(const Service& s, const OutputPicture& o, bool quietly) {
        std::vector<std::string> argv = {"dbus-send",
                                         "--session",
                                         "--print-reply",
                                         std::string("--dest=") + s.name,
                                         s.path,
                                         std::string(s.name) + ".SetMonitorBackground",
                                         "string:" + o.name,
                                         "string:" + fileUri(o.file)};
        return quietly ? runQuietly(argv) : run(argv);
    }
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeDeepinBackend(LogFn log, Limit limit) {
    return std::make_unique<DeepinBackend>(log, limit);
}

}  // namespace orbiscape::wallpaper
