// `orbiscape compose [--monitors LAYOUT] [--refresh] [--no-install]`: one
// composition exactly as the service runs it, from the stored settings, then
// exit. The service itself runs its compositions this way, in a child.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display/monitors.h"
#include "platform/os/log.h"
#include "platform/os/printable_text.h"
#include "renderer/generator.h"
#include "service/composer.h"
#include "service/desktop_notifier.h"
#include "settings/app_settings.h"
#include "subcommands.h"

namespace orbiscape::app {
namespace {

// Exit status 2 marks a bad command line, apart from the status 1 that runCompose returns for a
// composition that failed.
int usageError(const std::string& message) {
    std::fprintf(
        stderr,
        "orbiscape compose: %s (usage: orbiscape compose [--monitors WxH+X+Y[,...]] [--refresh] [--no-install] "
        "[--notify] [--retry-for SECONDS] [-v])\n",
        message.c_str());
    return 2;
}

// What failed, once per cause until it works again.
void notifyFailures(const CompositionResult& result) {
    // Used only for the folder and file paths named in the notification texts.
    const ImageCatalog catalog = Composer::DefaultCatalog();
    // Raised when nothing was written or any monitor failed to draw, and cleared otherwise, so the
    // next failure of this kind notifies again.
    if (!result.written || !result.allRendered())
        notifyOnce(NotifyCause::PicturesUnreadable, QStringLiteral("Orbiscape cannot draw the Earth"),
                   QStringLiteral("The images in %1 cannot be read; the wallpaper stays as it was.")
                       .arg(QString::fromStdString(catalog.ImagesFolder)));
    else
        clearNotified(NotifyCause::PicturesUnreadable);
    // Cleared only after a successful install: with --no-install neither branch runs and the
    // earlier state of this cause is left as it was.
    if (result.installAttempted && !result.installed)
        notifyOnce(NotifyCause::DesktopRefused, QStringLiteral("The desktop refused the new wallpaper"),
                   QStringLiteral("Orbiscape drew it (%1) but could not set it; 'orbiscape settings set "
                                  "WallpaperSetter' chooses another way.")
                       .arg(QString::fromStdString(catalog.CurrentWallpaperPath())));
    else if (result.installed)
        clearNotified(NotifyCause::DesktopRefused);
}

}  // namespace

int runCompose(const std::vector<std::string>& args) {
    std::optional<MonitorList> layout;
    bool install = true;
    // Handed to Compose below; --refresh sets it to 0, so it installs as a passing change like the
    // service's timer.
    int installFlag = 1;
    bool notify = false;
    // Zero unless --retry-for is given, and zero means no retries.
    long retrySeconds = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orbiscape compose [--monitors WxH+X+Y[:NAME][,...]] [--refresh] [--no-install] [--notify]\n"
                "                         [--retry-for SECONDS] [-v]\n"
                "Renders every monitor from the stored settings, writes current.bmp into the\n"
                "data folder and installs it as the wallpaper (not with --no-install).\n"
                "Monitors come from --monitors, else ORBISCAPE_MONITORS, else the Wayland\n"
                "compositor's outputs, else the X display. In a NAME, bytes other than\n"
                "letters, digits, '-', '_' and '.' are written %%XX (Left:Half is Left%%3AHalf).\n"
                "--refresh installs it as a passing change, like the service's timer.\n"
                "--notify raises a desktop notification when the pictures cannot be drawn or the\n"
                "desktop refuses them, once until it works again (the service's children do).\n"
                "--retry-for SECONDS asks a desktop that refuses the picture again, after\n"
                "2, 4, 8... seconds, for up to SECONDS (the service does this for a desktop\n"
                "that is still starting).\n"
                "-v, --verbose shows what is done; -vv the tracing too.\n");
            return 0;
        }
        if (takeVerboseOption(a)) continue;
        if (a == "--no-install") {
            install = false;
        } else if (a == "--refresh") {
            installFlag = 0;
        } else if (a == "--notify") {
            notify = true;
        } else if (a == "--retry-for") {
            if (i + 1 >= args.size()) return usageError("--retry-for needs a number of seconds");
            const std::string& value = args[++i];
            char* end = nullptr;
            errno = 0;
            // strtol reports trailing text through end and overflow through errno, so errno is
            // cleared first; "10s" stops at 's' and is refused.
            retrySeconds = std::strtol(value.c_str(), &end, 10);
            // An empty value is checked too, since strtol accepts it with no digits read; the
            // bound keeps retries within one day.
            if (value.empty() || *end || errno || retrySeconds < 0 || retrySeconds > 86400)
                return usageError("--retry-for takes seconds from 0 to 86400, not '" + value + "'");
        } else if (a == "--monitors" || a.rfind("--monitors=", 0) == 0) {
            std::string value;
            if (a == "--monitors") {
                if (i + 1 >= args.size()) return usageError("--monitors needs a layout");
                value = args[++i];
            } else {
                // Skips the 11 characters of "--monitors=", so "--monitors=1920x1080+0+0" gives
                // "1920x1080+0+0".
                value = a.substr(11);
            }
            std::string error;
            // A later --monitors replaces an earlier one; a parse failure returns the parser's own
            // message as a usage error.
            layout = parseMonitorLayout(value, &error);
            if (!layout) return usageError(error);
        } else {
            return usageError("unexpected argument '" + ShortText(a) + "'");
        }
    }
    // The environment is read only when no --monitors was given, and an empty ORBISCAPE_MONITORS
    // counts as unset.
    if (!layout) {
        if (const char* env = std::getenv("ORBISCAPE_MONITORS"); env && *env) {
            std::string error;
            layout = parseMonitorLayout(env, &error);
            if (!layout) return usageError("ORBISCAPE_MONITORS: " + error);
        }
    }

    const AppSettings settings;
    // -1 is the stored value before any centre was chosen; composing stops here with status 1
    // rather than drawing.
    if (settings.CenterOn == -1) {
        std::fprintf(stderr,
                     "orbiscape compose: no centre chosen yet; choose one with 'orbiscape options' or "
                     "'orbiscape settings set CenterOn 1000'\n");
        return 1;
    }
    // The service's log is the program's error stream; the renderer's too.
    Composer::Config config;
    config.install = install;
    config.installRetry = std::chrono::seconds(retrySeconds);
    // The lambda keeps its own copy of the layout and always succeeds; without a layout the
    // config's default enumeration is kept.
    if (layout)
        config.enumerate = [monitors = *layout](MonitorList& list) {
            list = monitors;
            return true;
        };
    Composer composer(config);
    composer.SetJob(WallpaperJob::From(settings));
    // By hand is like settings just applied: the change is meant to stay.
    const CompositionResult result = composer.Compose(installFlag);
    // Runs before the written check, so a composition that wrote nothing still raises its
    // notification.
    if (notify) notifyFailures(result);
    if (!result.written) {
        std::fprintf(stderr, "orbiscape compose: no wallpaper written; the previous one stays\n");
        return 1;
    }
    int status = 0;
    std::string failed;
    // Collects the indices of monitors that failed, e.g. rendered {true, false, false} gives "#1,
    // #2".
    for (size_t i = 0; i < result.rendered.size(); ++i)
        if (!result.rendered[i]) failed += (failed.empty() ? "#" : ", #") + std::to_string(i);
    // A partly drawn wallpaper is still written, but exits with 1 so callers see the failure.
    if (!failed.empty()) {
        std::fprintf(stderr, "orbiscape compose: monitors %s of %d could not be drawn and stay black\n", failed.c_str(),
                     static_cast<int>(result.rendered.size()));
        status = 1;
    }
    // installAttempted is false with --no-install, so then no install problem is reported.
    if (result.installAttempted && !result.installed) {
        std::fprintf(stderr, "orbiscape compose: the desktop did not take the wallpaper (%s is written)\n",
                     Composer::DefaultCatalog().CurrentWallpaperPath().c_str());
        status = 1;
    }
    // 0 only when the wallpaper was written, every monitor was drawn and any install that was
    // tried succeeded.
    return status;
}

}  // namespace orbiscape::app
