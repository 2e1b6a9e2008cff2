#include "service/cloud_feed.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/image/image_header.h"
#include "platform/os/printable_text.h"
#include "renderer/texture_loader.h"

namespace orbiscape {

std::optional<std::string> FindParameter(const std::string& text, const std::string& key) {
    const std::string needle = key + "=";
    std::size_t at = text.find(needle);
    // Only a whole key counts: one that begins a line.
    while (at != std::string::npos && at != 0 && text[at - 1] != '\r' && text[at - 1] != '\n')
        at = text.find(needle, at + 1);
    if (at == std::string::npos) return std::nullopt;
    std::size_t begin = at + needle.size();
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

std::int32_t TextToLong(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t(INT32_MAX) + 1) value = std::int64_t(INT32_MAX) + 1;  // saturates
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

std::optional<std::int32_t> CloudPollSeconds(const std::string& text) {
    const std::int32_t seconds = TextToLong(text);
    if (seconds <= 0) return std::nullopt;
    return std::clamp(seconds, kMinCloudPollSeconds, kMaxCloudPollSeconds);
}

std::string CloudParamsUrl(const std::string& feedHost) {
    std::string base = feedHost;
    while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
    if (base.empty()) return "";
    return base + kCloudParamsPath;
}

CloudSource CloudSourceOf(const AppSettings& settings) {
    if (!CloudParamsUrl(settings.CloudFeedHost).empty()) return CloudSource::Feed;
    if (!settings.CloudImageUrl.empty()) return CloudSource::Image;
    return CloudSource::None;
}

std::int64_t CloudIntervalSeconds(const AppSettings& settings) {
    const std::int64_t interval = settings.CloudUpdateFreqSec;
    if (CloudSourceOf(settings) == CloudSource::Image)
        return std::max<std::int64_t>(interval, kCloudImageIntervalSeconds);
    return interval;
}

bool IsAcceptableCloudImage(const std::filesystem::path& file, std::string* why) {
    const ImageHeader header = readImageHeader(file.string());
    std::string problem;
    if (header.format == ImageFormat::Unknown)
        problem = "not a JPEG, PNG or BMP image";
    else if (!header.complete)
        problem = "the image is cut short";
    else if (!isAcceptableImage(header))
        problem = "the image declares " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                  " pixels (at most " + std::to_string(kMaxImageWidth) + "x" + std::to_string(kMaxImageHeight) + ")";
    // The header is sound and its size bounded: now a reduced decode, exactly
    // as the renderer will load it.
    else if (decodeTextureImage(file.string(), static_cast<int>(kMaxImageWidth), 1, nullptr, nullptr).empty())
        problem = "the image does not decode";
    if (why) *why = problem;
    return problem.empty();
}

namespace {

// Waits n x 100 steps; false when the stop flag ended the wait.
bool waitSteps(const CloudFeedConfig& config, const std::atomic<bool>& stop, int n, CloudFeedReport& report) {
    for (int i = 0; i < n * 100; ++i) {
        if (stop) return false;
        std::this_thread::sleep_for(config.waitStep);
        ++report.waitSteps;
    }
    return true;
}

DownloadOptions transferOptions(const CloudFeedConfig& config, const std::atomic<bool>& stop, std::uint64_t cap) {
    DownloadOptions o = config.transfer;
    o.maxBytes = cap;
    o.stop = &stop;
    o.log = config.log;
    return o;
}

}  // namespace

namespace {

int attemptsOf(const CloudFeedConfig& config, int background) { return config.foreground ? 1 : background; }

std::string because(const std::string& what, const DownloadOutcome& outcome) {
    return outcome.error.empty() ? what : what + ": " + outcome.error;
}

DownloadOptions imageOptions(const CloudFeedConfig& config, const std::atomic<bool>& stop, DownloadOutcome& outcome) {
    DownloadOptions o = transferOptions(config, stop, kMaxCloudImageBytes);
    o.outcome = &outcome;
    // The reason goes into the download's one line.
    o.accept = [](const std::filesystem::path& temporary, std::string* why) {
        return IsAcceptableCloudImage(temporary, why);
    };
    return o;
}

// The validators of the stored clouds when they came from `address`; none
// when there is no stored image to keep.
CacheValidators storedValidators(const CloudFeedConfig& config, const std::string& address) {
    std::error_code ec;
    const std::filesystem::path stored = config.dataFolder / kCloudFileName;
    if (!std::filesystem::is_regular_file(stored, ec)) return {};
    // A damaged image would be confirmed as current for good: fetched whole instead.
    if (std::string why; !IsAcceptableCloudImage(stored, &why)) {
        config.log(LOG_MARK_WARNING "Cloud feed: the stored %s is refused (%s); fetching it again", stored.c_str(),
                   why.c_str());
        return {};
    }
    const CloudDownloadRecord download = StoredCloudDownload(config.store);
    if (download.address != address) return {};
    return {download.etag, download.lastModified};
}

// The reason goes in the report: the scheduler says it once, not every pass.
void record(const CloudFeedConfig& config, const std::string& address, const CacheValidators& validators,
            CloudFeedReport& report) {
    if (RecordCloudDownload({FileTimeNow(), address, validators.etag, validators.lastModified}, config.store)) return;
    report.recordFailed = true;
    report.reason = "the download could not be recorded in the state file " + config.store.state.file().string();
}

// Downloads `address` into clouds.jpg: up to `attempts` tries, conditional
// when the stored image came from the same address.
void fetchImage(const CloudFeedConfig& config, const std::atomic<bool>& stop, const std::string& address,
                bool conditional, CloudFeedReport& report) {
    report.imageListed = true;
    report.imageAddress = address;
    const std::filesystem::path target = config.dataFolder / kCloudFileName;
    DownloadOutcome outcome;
    DownloadOptions o = imageOptions(config, stop, outcome);
    if (conditional) o.ifChanged = storedValidators(config, address);
    const int attempts = attemptsOf(config, kImageAttempts);
    for (int n = 1; n <= attempts; ++n) {
        if (stop) break;
        ++report.imageAttempts;
        if (DownloadUrl(address, target, o)) {
            if (outcome.notModified) {
                report.upToDate = true;
                // A 304 may omit the validators; the old ones still hold.
                record(config, address, outcome.validators.empty() ? o.ifChanged : outcome.validators, report);
                config.log("Cloud feed: %s is unchanged", target.c_str());
            } else {
                report.imageStored = true;
                record(config, address, outcome.validators, report);
                config.log("Cloud feed: stored %s", target.c_str());
            }
            return;
        }
        if (config.foreground) break;
        config.log(LOG_MARK_WARNING "Cloud feed: image attempt %d of %d failed, waiting %d s", n, attempts, n * 10);
        if (!waitSteps(config, stop, n, report)) break;
    }
    report.reason = because("the cloud image could not be fetched from " + RedactUrl(address), outcome);
}

// The poll interval is written only when it changes, so a pass that finds
// nothing new leaves the settings file alone.
void keepPollInterval(const CloudFeedConfig& config, CloudFeedReport& report) {
    AppSettings settings(config.store);
    if (settings.CloudUpdateFreqSec == report.pollInterval) {
        report.intervalSaved = true;
        return;
    }
    settings.CloudUpdateFreqSec = report.pollInterval;
    report.intervalSaved = settings.Save(config.store);
    if (!report.intervalSaved) config.log(LOG_MARK_WARNING "Cloud feed: could not save the poll interval");
}

CloudFeedReport runFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop,
                            const std::string& paramsUrl) {
    CloudFeedReport report;
    // Parameter file: six attempts, waiting n x 10 s after failure n.
    std::string params;
    DownloadOutcome outcome;
    DownloadOptions o = transferOptions(config, stop, kMaxParameterBytes);
    o.outcome = &outcome;
    const int attempts = attemptsOf(config, kParameterAttempts);
    for (int n = 1; n <= attempts; ++n) {
        if (stop) break;
        ++report.parameterAttempts;
        if (DownloadUrl(paramsUrl, params, o)) {
            report.parametersArrived = true;
            break;
        }
        if (config.foreground) break;
        config.log(LOG_MARK_WARNING "Cloud feed: parameter file attempt %d of %d failed, waiting %d s", n, attempts,
                   n * 10);
        if (!waitSteps(config, stop, n, report)) break;
    }
    if (!report.parametersArrived) {
        report.stopped = stop;
        report.reason = report.stopped
                            ? "stopped"
                            : because("the parameter file could not be fetched from " + RedactUrl(paramsUrl), outcome);
        return report;
    }

    if (auto image = FindParameter(params, "cloudimage"))
        fetchImage(config, stop, *image, false, report);
    else
        report.reason = "the parameter file names no cloud image";

    // The poll interval is kept even when the pass was stopped; it is stored
    // as it will be used, and one that makes no sense is not stored at all.
    const auto interval = FindParameter(params, "cloudpollinterval");
    const auto seconds = interval ? CloudPollSeconds(*interval) : std::optional(kDefaultCloudPollSeconds);
    if (seconds) {
        report.pollInterval = *seconds;
        keepPollInterval(config, report);
    } else {
        config.log(LOG_MARK_WARNING
                   "Cloud feed: the poll interval '%s' is refused (a number of seconds above 0 is "
                   "needed); the stored one stays",
                   ShortText(*interval).c_str());
    }

    report.stopped = stop;
    if (report.stopped && !report.imageStored && report.imageListed) report.reason = "stopped";
    return report;
}

}  // namespace

CloudFeedReport RunCloudFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop) {
    const AppSettings settings(config.store);
    switch (CloudSourceOf(settings)) {
    case CloudSource::Feed: return runFeedPass(config, stop, CloudParamsUrl(settings.CloudFeedHost));
    case CloudSource::Image: {
        CloudFeedReport report;
        fetchImage(config, stop, settings.CloudImageUrl, true, report);
        report.stopped = stop;
        if (report.stopped && !report.succeeded()) report.reason = "stopped";
        return report;
    }
    case CloudSource::None: break;
    }
    CloudFeedReport report;
    report.reason = "no cloud source is set (CloudImageUrl or CloudFeedHost)";
    config.log(LOG_MARK_WARNING "Cloud feed: %s", report.reason.c_str());
    return report;
}

CloudFeedThread::CloudFeedThread(CloudFeedConfig config, EndFn onEnd)
    : config_(std::move(config)), onEnd_(std::move(onEnd)) {}

CloudFeedThread::~CloudFeedThread() {
    stop_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) thread_.join();
}

void CloudFeedThread::joinEnded() {
    if (thread_.joinable() && !running_) thread_.join();
}

bool CloudFeedThread::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    joinEnded();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        CloudFeedReport report = RunCloudFeedPass(config_, stop_);
        running_.exchange(false);
        if (onEnd_) onEnd_(report);
    });
    return true;
}

bool CloudFeedThread::Stop(std::chrono::milliseconds timeout) {
    stop_ = true;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    joinEnded();
    return true;
}

}  // namespace orbiscape
