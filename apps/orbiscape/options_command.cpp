// `orbiscape options`: asks the running service to open its options dialog;
// with no service running (or --here, as the service itself starts it), opens
// the dialog here. Apply and OK save the settings and tell a running service,
// which applies them at once; one started later reads them.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/command_sink.h"
#include "platform/os/log.h"
#include "platform/os/program_paths.h"
#include "renderer/generator.h"
#include "service/app_identity.h"
#include "service/commands.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "subcommands.h"
#include "ui/options_dialog.h"
#include "ui/translations.h"

namespace orbiscape::app {
namespace {

volatile std::sig_atomic_t toFrontAsked = 0;

void onToFront(int) { toFrontAsked = 1; }

// The service asks an open dialog to come forward with a signal; it was kept
// blocked until the handler is in place, so an early one is not lost.
void listenForToFront() {
    struct sigaction action {};
    action.sa_handler = onToFront;
    sigemptyset(&action.sa_mask);
    sigaction(kOptionsToFront, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kOptionsToFront);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

}  // namespace

int runOptions(const std::vector<std::string>& args) {
    bool local = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orbiscape options [--here]\n"
                "Asks the running orbiscape service to open its options dialog; with no\n"
                "service running (or with --here) opens the dialog in this process.\n");
            return 0;
        }
        if (takeVerboseOption(a)) continue;
        if (a == "--here") {
            local = true;
            continue;
        }
        std::fprintf(stderr, "orbiscape options: unexpected argument '%s' (usage: orbiscape options [--here])\n",
                     a.c_str());
        return 2;
    }
    if (!local && sendSinkCommand("options")) return 0;
    if (!haveDisplay()) {
        std::fprintf(stderr, "orbiscape options: no display to show the dialog on (DISPLAY is not set)\n");
        return 1;
    }

    int argc = 1;
    char name[] = "orbiscape";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    identifyApplication();
    installTranslations();

    const AppSettings settings;
    ImageCatalog catalog;
    catalog.FillIn(settings);
    catalog.ImagesFolder = usableImagesFolder(catalog.ImagesFolder);

    // Without a service nothing applies now; the next start reads what was saved.
    OptionsDialog dialog(catalog, [] { static_cast<void>(sendSinkCommand("apply", 1000)); });
    QTimer toFront;
    QObject::connect(&toFront, &QTimer::timeout, &dialog, [&dialog] {
        if (!toFrontAsked) return;
        toFrontAsked = 0;
        dialog.bringToForeground();
    });
    toFront.start(200);
    listenForToFront();
    dialog.exec();
    return 0;
}

}  // namespace orbiscape::app
