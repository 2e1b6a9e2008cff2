// `orbiscape clouds`: one cloud-feed pass now, in the foreground, then exit
// (0 when an image was stored, 1 otherwise, with one line saying why).
#include <csignal>
#include <cstdio>

#include "platform/log.h"
#include "platform/time_scale.h"
#include "service/cloud_feed.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "subcommand.h"

namespace orbiscape::app {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int) { stopRequested = true; }

int runClouds(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: orbiscape clouds [-v]\n"
                "Fetches the cloud feed's parameter file and cloud image once, now.\n"
                "The feed's address is the CloudFeedHost setting.\n"
                "-v, --verbose shows the progress lines.\n");
            return 0;
        }
        if (takeVerboseOption(a)) continue;
        std::fprintf(stderr, "orbiscape clouds: unexpected argument '%s' (usage: orbiscape clouds [-v])\n", a.c_str());
        return 2;
    }
    AppSettings settings;
    if (CloudParamsUrl(settings.CloudFeedHost).empty()) {
        std::fprintf(stderr,
                     "orbiscape clouds: no feed address is set; set one with "
                     "'orbiscape settings set CloudFeedHost http://HOST[:PORT]'\n");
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

    CloudFeedConfig config;
    config.dataFolder = catalog.DataFolder;
    config.log = stderrLog;
    config.waitStep = Scaled(std::chrono::milliseconds(100));
    CloudFeedReport report = RunCloudFeedPass(config, stopRequested);
    if (report.imageStored) return 0;
    std::fprintf(stderr, "orbiscape clouds: no cloud image stored: %s\n", report.reason.c_str());
    return 1;
}

}  // namespace

ORBISCAPE_SUBCOMMAND("clouds", "fetch the cloud image from the cloud feed once, now", runClouds);

}  // namespace orbiscape::app
