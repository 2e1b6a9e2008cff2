// `orbiscape clouds`: one cloud pass now, in the foreground, then exit (0 when
// the clouds are current, 1 otherwise, with one line saying why). One attempt
// per file: the service's schedule is what retries.
#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "platform/os/log.h"
#include "platform/os/time_scale.h"
#include "service/cloud_feed.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "subcommands.h"

namespace orbiscape::app {
namespace {

constexpr long kForegroundConnectSeconds = 10;

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int) { stopRequested = true; }

}  // namespace

int runClouds(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orbiscape clouds [-v]\n"
                "Fetches the cloud image once, now: from the feed of the CloudFeedHost\n"
                "setting when one is set, else from the CloudImageUrl setting (asking\n"
                "only for a changed image).\n"
                "-v, --verbose shows what is done; -vv the tracing too.\n");
            return 0;
        }
        if (takeVerboseOption(a)) continue;
        std::fprintf(stderr, "orbiscape clouds: unexpected argument '%s' (usage: orbiscape clouds [-v])\n", a.c_str());
        return 2;
    }
    AppSettings settings;
    if (CloudSourceOf(settings) == CloudSource::None) {
        std::fprintf(stderr,
                     "orbiscape clouds: no cloud source is set; set one with "
                     "'orbiscape settings set CloudImageUrl https://...' (or CloudFeedHost)\n");
        return 1;
    }
    ImageCatalog catalog;
    catalog.FillIn(settings);

    // Ctrl-C ends the pass cleanly: no half-written file is left behind.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The pass's own warnings only with -v: the user gets the one line that
    // matters, which carries the reason.
    if (!logShows(LogLevel::Info)) setLogThreshold(LogLevel::Error);
    CloudFeedConfig config;
    config.dataFolder = catalog.DataFolder;
    config.foreground = true;
    // A host that does not answer is reported within seconds, not minutes.
    config.transfer.connectTimeoutSeconds = kForegroundConnectSeconds;
    config.waitStep = Scaled(std::chrono::milliseconds(100));
    CloudFeedReport report = RunCloudFeedPass(config, stopRequested);
    if (report.succeeded() && report.recordFailed) {
        // Stored, but the next pass will not know it: not a success to keep quiet about.
        std::fprintf(stderr, "orbiscape clouds: the cloud image is current, but %s\n", report.reason.c_str());
        return 1;
    }
    if (report.succeeded()) return 0;
    std::fprintf(stderr, "orbiscape clouds: no cloud image stored: %s\n", report.reason.c_str());
    return 1;
}

}  // namespace orbiscape::app
