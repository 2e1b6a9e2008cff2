// `orbiscape settings`: list, read, change and reset the stored settings.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/command_sink.h"
#include "settings/app_settings.h"
#include "settings/setting_fields.h"
#include "subcommands.h"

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

// The name as given, cut to one short line.
std::string nameShown(const std::string& name) { return name.size() > 80 ? name.substr(0, 80) + "..." : name; }

const SettingField* fieldOrComplain(const std::string& name) {
    const SettingField* f = FindSettingField(name);
    if (f && (UpdateCheckBuilt() || !IsUpdateCheckSetting(*f))) return f;
    if (f)
        std::fprintf(stderr,
                     "orbiscape settings: %s belongs to the update checker, which this build leaves out "
                     "(the distribution brings updates)\n",
                     f->name);
    else if (IsProgramStateName(name))
        std::fprintf(stderr,
                     "orbiscape settings: %s is recorded by the program in %s, not a setting "
                     "(see 'orbiscape settings list')\n",
                     name.c_str(), KeyFileStore::stateFile().c_str());
    else
        std::fprintf(stderr, "orbiscape settings: unknown setting '%s' (see 'orbiscape settings list')\n",
                     nameShown(name).c_str());
    return nullptr;
}

// An unreadable settings file is an error here, never a set of defaults: a
// save would replace every value the user had.
bool storeReadable() {
    // Damage is reported by the read that follows; only the error counts here.
    std::string error;
    if (SettingsReadable(SettingsStore::currentUser(), &error)) return true;
    std::fprintf(stderr, "orbiscape settings: %s\n", error.c_str());
    return false;
}

// A running service applies what was saved at once, as after the dialog's
// Apply; without one, the next start reads it.
int saved(const AppSettings& s) {
    if (!s.Save()) {
        std::fprintf(stderr, "orbiscape settings: could not save the settings\n");
        return 1;
    }
    static_cast<void>(sendSinkCommand("apply", 1000));  // no service: the next start reads it
    return 0;
}

}  // namespace

int runSettings(const std::vector<std::string>& givenArgs) {
    std::vector<std::string> args;
    for (const std::string& a : givenArgs) {
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orbiscape settings list | get NAME | set NAME VALUE | reset\n"
                "  list            every setting, its value and its default\n"
                "  get NAME        the value of one setting\n"
                "  set NAME VALUE  change one setting; a running service applies it at once\n"
                "  reset           every choice back to its default\n"
                "The settings are kept in %s.\n",
                KeyFileStore::settingsFile().c_str());
            return 0;
        }
        if (!takeVerboseOption(a)) args.push_back(a);
    }
    if (args.empty()) return usageError("missing action");
    const std::string& action = args[0];
    const bool known = action == "list" || action == "get" || action == "set" || action == "reset";
    if (known && !storeReadable()) return 1;

    if (action == "list") {
        if (args.size() != 1) return usageError("list takes no arguments");
        const AppSettings current;
        const AppSettings defaults = AppSettings::defaults();
        const std::vector<const SettingField*> fields = OfferedSettingFields();
        size_t width = 0;
        for (const SettingField* f : fields) width = std::max(width, std::string(f->name).size());
        const int w = static_cast<int>(width);
        for (const SettingField* f : fields)
            std::printf("%-*s %s (default %s)\n%-*s   %s\n", w, f->name, shown(*f, current).c_str(),
                        shown(*f, defaults).c_str(), w, "", f->about);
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
        // Which of several towns of one name was taken, and how to pick another.
        if (const std::string note = f->note(args[2]); !note.empty()) std::printf("%s\n", note.c_str());
        return saved(s);
    }
    if (action == "reset") {
        if (args.size() != 1) return usageError("reset takes no arguments");
        // The images folder describes the installation, not a choice of the
        // user: it stays.
        const AppSettings current;
        AppSettings s = AppSettings::defaults();
        s.Images = current.Images;
        s.CloudsLastUpdated = current.CloudsLastUpdated;
        return saved(s);
    }
    return usageError(("unknown action '" + action + "'").c_str());
}

}  // namespace orbiscape::app
