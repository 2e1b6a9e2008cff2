#include "platform/net/update_checker.h"

#include <ctime>

#include "platform/net/http_download.h"
#include "platform/os/iso_time.h"

namespace orbiscape {

namespace {
constexpr int64_t kDaySeconds = 24 * 3600;
constexpr char kGroup[] = "Updates";
constexpr char kLastCheck[] = "LastCheck";
}  // namespace

UpdateChecker::UpdateChecker(std::string currentVersion, std::string feedUrl, Report report, LogFn log)
    : currentVersion_(std::move(currentVersion)), feedUrl_(std::move(feedUrl)), report_(std::move(report)), log_(log) {}

UpdateChecker::~UpdateChecker() { cleanup(); }

void UpdateChecker::setAutomaticCheck(std::function<bool()> allowed, KeyFileStore state) {
    allowed_ = std::move(allowed);
    state_ = std::move(state);
}

void UpdateChecker::init(std::chrono::milliseconds firstDelay) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this, firstDelay] { run(firstDelay); });
}

void UpdateChecker::checkUpdateWithUi() {
    {
        std::lock_guard lock(mutex_);
        userRequest_ = true;
    }
    wake_.notify_all();
    init(std::chrono::hours(1));
}

void UpdateChecker::cleanup() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool UpdateChecker::automaticCheckDue() {
    if (!state_ || !allowed_ || !allowed_()) return false;
    const KeyFile state = state_->read();
    const std::string* text = state.value(kGroup, kLastCheck);
    const std::optional<UtcTime> when = text ? parseIsoUtc(*text) : std::nullopt;
    const int64_t last = when ? when->seconds : 0;
    int64_t now = std::time(nullptr);
    // A last check in the future means the clock went back: check.
    return last > now || now - last >= kDaySeconds;
}

void UpdateChecker::run(std::chrono::milliseconds firstDelay) {
    auto nextAutomatic = std::chrono::steady_clock::now() + firstDelay;
    for (;;) {
        bool userAsked = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextAutomatic, [this] { return stop_.load() || userRequest_; });
            if (stop_) return;
            userAsked = userRequest_;
            userRequest_ = false;
        }
        if (!userAsked) {
            nextAutomatic = std::chrono::steady_clock::now() + std::chrono::hours(1);
            if (!automaticCheckDue()) continue;
        }
        UpdateCheckResult result = checkNow(userAsked);
        if (stop_) return;
        // Automatic checks only speak up when there is something new.
        if (report_ && (userAsked || result.outcome == UpdateCheckResult::Outcome::NewVersion)) report_(result);
    }
}

UpdateCheckResult UpdateChecker::checkNow(bool userAsked) {
    UpdateCheckResult result;
    result.userAsked = userAsked;
    if (feedUrl_.empty()) {
        result.problem = "no update feed is set";
        return result;
    }
    std::string xml;
    DownloadOptions options;
    options.maxBytes = 1 << 20;
    options.stallSeconds = 15;
    options.connectTimeoutSeconds = 15;
    options.totalTimeoutSeconds = 60;
    options.stop = &stop_;
    options.log = log_;
    if (!DownloadUrl(feedUrl_, xml, options)) {
        result.problem = "could not read the update feed " + RedactUrl(feedUrl_);
        return result;
    }
    if (state_) {
        const std::string now = formatIsoUtc({static_cast<int64_t>(std::time(nullptr)), 0});
        state_->update([&](KeyFile& file) { return file.set(kGroup, kLastCheck, now); });
    }
    auto newest = newestRelease(xml);
    if (!newest) {
        result.problem = "the update feed announces no release";
        return result;
    }
    result.release = *newest;
    result.outcome = compareVersions(newest->version, currentVersion_) > 0 ? UpdateCheckResult::Outcome::NewVersion
                                                                           : UpdateCheckResult::Outcome::UpToDate;
    if (log_) log_("Update check: newest %s, running %s", newest->version.c_str(), currentVersion_.c_str());
    return result;
}

}  // namespace orbiscape
