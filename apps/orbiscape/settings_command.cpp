// `orbiscape settings`: list, read, change and reset the stored settings.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_sink.h"
#include "settings/app_settings.h"
#include "settings/setting_fields.h"
#include "subcommand.h"

namespace orbiscape::app {

namespace {

int usageError(const char* problem) {
    std::fprintf(stderr,
                 "orbiscape settings: %s (usage: orbiscape settings list | get NAME | set NAME VALUE | reset)\n",
                 problem);
    return 2;
}

std::string shown(const SettingField& f, const AppSettings& s) {
    std::string v = f.valueText(s);
    return f.type == SettingType::Text ? "\"" + v + "\"" : v;
}

const SettingField* fieldOrComplain(const std::string& name) {
    const SettingField* f = FindSettingField(name);
    if (!f)
        std::fprintf(stderr, "orbiscape settings: unknown setting '%s' (see 'orbiscape settings list')\n",
                     name.c_str());
    return f;
}

// A running service applies what was saved at once, as after the dialog's
// Apply; without one, the next start reads it.
int saved(const AppSettings& s) {
    if (!s.Save()) {
        std::fprintf(stderr, "orbiscape settings: could not save the settings\n");
        return 1;
    }
    sendSinkCommand("apply", 1000);
    return 0;
}

int runSettings(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("missing action");
    const std::string& action = args[0];

    if (action == "list") {
        if (args.size() != 1) return usageError("list takes no arguments");
        const AppSettings current;
        const AppSettings defaults = AppSettings::defaults();
        size_t width = 0;
        for (const auto& f : SettingFields()) width = std::max(width, std::string(f.name).size());
        for (const auto& f : SettingFields())
            std::printf("%-*s %s (default %s)\n", static_cast<int>(width), f.name, shown(f, current).c_str(),
                        shown(f, defaults).c_str());
        return 0;
    }
    if (action == "get") {
        if (args.size() != 2) return usageError("get takes one setting name");
        const SettingField* f = fieldOrComplain(args[1]);
        if (!f) return 2;
        std::printf("%s\n", f->valueText(AppSettings()).c_str());
        return 0;
    }
    if (action == "set") {
        if (args.size() != 3) return usageError("set takes a setting name and a value");
        const SettingField* f = fieldOrComplain(args[1]);
        if (!f) return 2;
        AppSettings s;
        if (auto refused = f->assign(s, args[2])) {
            std::fprintf(stderr, "orbiscape settings: %s\n", refused->c_str());
            return 2;
        }
        return saved(s);
    }
    if (action == "reset") {
        if (args.size() != 1) return usageError("reset takes no arguments");
        // The images folder and the time of the last cloud download describe
        // the installation, not a choice of the user: they stay.
        const AppSettings current;
        AppSettings s = AppSettings::defaults();
        s.Images = current.Images;
        s.CloudsLastUpdated = current.CloudsLastUpdated;
        return saved(s);
    }
    return usageError(("unknown action '" + action + "'").c_str());
}

}  // namespace

ORBISCAPE_SUBCOMMAND("settings", "list, get, set or reset the stored settings", runSettings);

}  // namespace orbiscape::app
