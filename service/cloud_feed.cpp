#include "service/cloud_feed.h"

#include <cctype>
#include <climits>

#include <opencv2/imgcodecs.hpp>

#include "settings/app_settings.h"

namespace orbiscape {

std::optional<std::string> FindParameter(const std::string& text, const std::string& key) {
    std::size_t at = text.find(key + "=");
    if (at == std::string::npos) return std::nullopt;
    std::size_t begin = at + key.size() + 1;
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

std::string CloudParamsUrl(const std::string& feedHost) {
    std::string base = feedHost;
    while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
    if (base.empty()) return "";
    return base + kCloudParamsPath;
}

bool IsDecodableImage(const std::filesystem::path& file) {
    try {
        // A reduced decode reads the whole stream at a fraction of the memory.
        return !cv::imread(file.string(), cv::IMREAD_REDUCED_COLOR_4).empty();
    } catch (const cv::Exception&) {
        return false;
    }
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

CloudFeedReport RunCloudFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop) {
    CloudFeedReport report;
    const std::string paramsUrl = CloudParamsUrl(AppSettings(config.registry).CloudFeedHost);
    if (paramsUrl.empty()) {
        report.reason = "no feed address is set (CloudFeedHost)";
        config.log(LOG_MARK_WARNING "Cloud feed: %s", report.reason.c_str());
        return report;
    }

    // Parameter file: six attempts, waiting n x 10 s after failure n.
    std::string params;
    for (int n = 1; n <= kParameterAttempts; ++n) {
        if (stop) break;
        ++report.parameterAttempts;
        if (DownloadUrl(paramsUrl, params, transferOptions(config, stop, kMaxParameterBytes))) {
            report.parametersArrived = true;
            break;
        }
        config.log(LOG_MARK_WARNING "Cloud feed: parameter file attempt %d of %d failed, waiting %d s", n,
                   kParameterAttempts, n * 10);
        if (!waitSteps(config, stop, n, report)) break;
    }
    if (!report.parametersArrived) {
        report.stopped = stop;
        report.reason = report.stopped ? "stopped" : "the parameter file could not be fetched from " + RedactUrl(paramsUrl);
        return report;
    }

    if (auto image = FindParameter(params, "cloudimage")) {
        report.imageListed = true;
        report.imageAddress = *image;
        const std::filesystem::path target = config.dataFolder / kCloudFileName;
        DownloadOptions o = transferOptions(config, stop, kMaxCloudImageBytes);
        o.accept = [&config](const std::filesystem::path& temporary) {
            if (IsDecodableImage(temporary)) return true;
            config.log(LOG_MARK_WARNING "Cloud feed: the downloaded file is not an image");
            return false;
        };
        for (int n = 1; n <= kImageAttempts; ++n) {
            if (stop) break;
            ++report.imageAttempts;
            if (DownloadUrl(*image, target, o)) {
                report.imageStored = true;
                if (!RecordCloudDownload(FileTimeNow(), *image, config.registry))
                    config.log(LOG_MARK_WARNING "Cloud feed: could not record the download time");
                config.log("Cloud feed: stored %s", target.c_str());
                break;
            }
            config.log(LOG_MARK_WARNING "Cloud feed: image attempt %d of %d failed, waiting %d s", n, kImageAttempts,
                       n * 10);
            if (!waitSteps(config, stop, n, report)) break;
        }
        if (!report.imageStored) report.reason = "the cloud image could not be fetched from " + RedactUrl(*image);
    } else {
        report.reason = "the parameter file names no cloud image";
    }

    // The poll interval is kept even when the pass was stopped.
    auto interval = FindParameter(params, "cloudpollinterval");
    report.pollInterval = interval ? TextToLong(*interval) : kDefaultCloudPollSeconds;
    AppSettings settings(config.registry);
    settings.CloudUpdateFreqSec = report.pollInterval;
    report.intervalSaved = settings.Save(config.registry);
    if (!report.intervalSaved) config.log(LOG_MARK_WARNING "Cloud feed: could not save the poll interval");

    report.stopped = stop;
    if (report.stopped && !report.imageStored && report.imageListed) report.reason = "stopped";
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
