/*
 * Decides whether an automatic update check is due, and runs or judges a check. checkNow fetches
 * the feed in the calling thread with the tighter limits of feedOptions and hands what came to
 * judge; a caller that fetches by itself uses the same two pieces. judge records the check time in
 * the key file only when the feed arrived, so an empty address or a failed fetch leaves the
 * automatic check due. automaticCheckDue reads that recorded time back.
 */
#include "platform/net/update_checker.h"

#include <ctime>

#include "platform/net/http_download.h"
#include "platform/os/iso_time.h"
#include "platform/os/log.h"

namespace orbiscape {

namespace {
constexpr int64_t kDaySeconds = 24 * 3600;
constexpr char kGroup[] = "Updates";
constexpr char kLastCheck[] = "LastCheck";
constexpr Log kLog{"update"};
}  // namespace

UpdateChecker::UpdateChecker(std::string currentVersion, std::string feedUrl)
    : currentVersion_(std::move(currentVersion)), feedUrl_(std::move(feedUrl)) {}

void UpdateChecker::setAutomaticCheck(std::function<bool()> allowed, KeyFileStore state) {
    allowed_ = std::move(allowed);
    state_ = std::move(state);
}

bool UpdateChecker::automaticCheckDue() {
    if (!state_ || !allowed_ || !allowed_()) return false;
    const KeyFile state = state_->read();
    const std::string* text = state.value(kGroup, kLastCheck);
    // A missing or unreadable LastCheck counts as time zero, so the check is due.
    const std::optional<UtcTime> when = text ? parseIsoUtc(*text) : std::nullopt;
    const int64_t last = when ? when->seconds : 0;
    int64_t now = std::time(nullptr);
    // A last check in the future means the clock went back: check.
    return last > now || now - last >= kDaySeconds;
}

DownloadOptions UpdateChecker::feedOptions() const {
    DownloadOptions options;
    // The feed is small text: 1 << 20 is a 1048576-byte cap, and the stall, connect and total
    // limits are shorter than the defaults.
    options.maxBytes = 1 << 20;
    options.stallSeconds = 15;
    options.connectTimeoutSeconds = 15;
    options.totalTimeoutSeconds = 60;
    options.log = &kLog;
    return options;
}

UpdateCheckResult UpdateChecker::checkNow(bool userAsked) {
    std::string xml;
    const bool arrived = !feedUrl_.empty() && DownloadUrl(feedUrl_, xml, feedOptions());
    return judge(arrived, xml, userAsked);
}

UpdateCheckResult UpdateChecker::judge(bool arrived, const std::string& xml, bool userAsked) {
    UpdateCheckResult result;
    result.userAsked = userAsked;
    if (feedUrl_.empty()) {
        result.problem = "no update feed is set";
        return result;
    }
    if (!arrived) {
        result.problem = "could not read the update feed " + RedactUrl(feedUrl_);
        return result;
    }
    if (state_) {
        // Ticks of zero make formatIsoUtc write whole seconds with no fraction.
        const std::string now = formatIsoUtc({static_cast<int64_t>(std::time(nullptr)), 0});
        // A failure to record is only warned about; the check still yields its verdict, and the
        // next automatic check may come sooner.
        if (!state_->update([&](KeyFile& file) { return file.set(kGroup, kLastCheck, now); }))
            kLog.warning("Could not record the check in %s", state_->file().c_str());
    }
    auto newest = newestRelease(xml);
    if (!newest) {
        result.problem = "the update feed announces no release";
        return result;
    }
    result.release = *newest;
    // Only a strictly newer feed version is NewVersion; an equal or older one counts as UpToDate.
    result.outcome = compareVersions(newest->version, currentVersion_) > 0 ? UpdateCheckResult::Outcome::NewVersion
                                                                           : UpdateCheckResult::Outcome::UpToDate;
    kLog.info("Newest release %s, running %s", newest->version.c_str(), currentVersion_.c_str());
    return result;
}

}  // namespace orbiscape
