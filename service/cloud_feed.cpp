/*
 * Fetches the cloud image in passes. A pass reads the settings once and either downloads the
 * feed's parameter file, then the image it names, and stores the poll interval it gives, or
 * downloads a configured image address directly, asking conditionally when the stored image came
 * from there. Every step is started from the Qt event loop through http_ and the single wait_
 * timer. The state of a pass lives in Pass, owned by pass_; end() takes it away and hands its
 * report to onEnd_. RunCloudFeedPass runs one pass to its end on a local loop.
 */
#include "service/cloud_feed.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "platform/image/image_header.h"
#include "platform/os/log.h"
#include "platform/os/printable_text.h"
#include "renderer/texture_loader.h"

namespace orbiscape {

constexpr Log kLog{"clouds"};

// Example: in "xcloudimage=a\ncloudimage= b \n" the first hit is refused because 'x' comes before
// it, and "b" is returned. A key with nothing after '=' gives an empty string; an absent key gives
// nullopt.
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

// Reads an optional sign and the leading digits, stopping at the first other character: "12s"
// gives 12, while "abc" and "" give 0. The magnitude saturates at 2^31, so large negatives give
// INT32_MIN and large positives INT32_MAX.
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
    // Zero, negative values and unreadable text (read as 0) are refused; every other value is
    // clamped to the allowed range.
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
    // A feed host wins over an image address when both are set.
    if (!CloudParamsUrl(settings.CloudFeedHost).empty()) return CloudSource::Feed;
    if (!settings.CloudImageUrl.empty()) return CloudSource::Image;
    return CloudSource::None;
}

std::int64_t CloudIntervalSeconds(const AppSettings& settings) {
    const std::int64_t interval = settings.CloudUpdateFreqSec;
    // A direct image is polled no more often than kCloudImageIntervalSeconds; a feed's interval is
    // used as stored.
    if (CloudSourceOf(settings) == CloudSource::Image)
        return std::max<std::int64_t>(interval, kCloudImageIntervalSeconds);
    return interval;
}

bool IsAcceptableCloudImage(const std::filesystem::path& file, std::string* why) {
    const ImageHeader header = readImageHeader(file.string());
    std::string problem;
    // The checks run cheapest first, each only when the previous one passed; on success `why` is
    // set to empty.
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

// The foreground gets a single try of each download, with no waits.
int attemptsOf(const CloudFeedConfig& config, int background) { return config.foreground ? 1 : background; }

std::string because(const std::string& what, const DownloadOutcome& outcome) {
    return outcome.error.empty() ? what : what + ": " + outcome.error;
}

DownloadOptions transferOptions(const CloudFeedConfig& config, std::uint64_t cap, DownloadOutcome& outcome) {
    // Every transfer writes into the pass's one outcome, so it holds the result of the latest
    // attempt.
    DownloadOptions o = config.transfer;
    o.maxBytes = cap;
    o.log = &kLog;
    o.outcome = &outcome;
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
        kLog.warning("The stored %s is refused (%s); fetching it again", stored.c_str(), why.c_str());
        return {};
    }
    // Validators only hold for the address they were recorded with; any other address is fetched
    // whole.
    const CloudDownloadRecord download = StoredCloudDownload(config.store);
    if (download.address != address) return {};
    return {download.etag, download.lastModified};
}

// The reason goes in the report: the scheduler says it once, not every pass.
void record(const CloudFeedConfig& config, const std::string& address, const CacheValidators& validators,
            CloudFeedReport& report) {
    // On failure, the report's reason is overwritten with the state file's name.
    if (RecordCloudDownload({FileTimeNow(), address, validators.etag, validators.lastModified}, config.store)) return;
    report.recordFailed = true;
    report.reason = "the download could not be recorded in the state file " + config.store.state.file().string();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// What one pass knows between its steps.
struct CloudFeed::Pass {
    CloudFeedReport report;
    CloudSource source = CloudSource::None;
    std::string paramsUrl;
    std::string params;
    DownloadOutcome outcome;
    DownloadOptions image;
    // Nonzero while a transfer runs; Stop() cancels it through this id.
    HttpLoop::Id transfer = 0;
    bool stopping = false;
    // The step that follows the image, whatever came of it.
    std::function<void()> afterImage;
    std::chrono::steady_clock::time_point waitStarted;
    std::int64_t waitLength = 0;  // in steps, while a wait runs
    std::chrono::steady_clock::time_point attemptStarted;
};

CloudFeed::CloudFeed(CloudFeedConfig config, EndFn onEnd, QObject* parent)
    : QObject(parent), config_(std::move(config)), onEnd_(std::move(onEnd)) {
    wait_.setSingleShot(true);
}

CloudFeed::~CloudFeed() = default;

bool CloudFeed::Start() {
    // Only one pass runs at a time: a second Start() while one runs returns false.
    if (pass_) return false;
    pass_ = std::make_unique<Pass>();
    // The settings are read once here and copied into the deferred step, which chooses the source
    // from them.
    const AppSettings settings(config_.store);
    pass_->source = CloudSourceOf(settings);
    // Every step runs from the loop, so the end never comes inside Start().
    QTimer::singleShot(0, this, [this, settings] {
        // A Stop() before this step runs has already ended the pass and emptied pass_.
        if (!pass_) return;
        switch (pass_->source) {
        case CloudSource::Feed: runFeed(CloudParamsUrl(settings.CloudFeedHost)); return;
        case CloudSource::Image:
            fetchImage(settings.CloudImageUrl, true, [this] {
                CloudFeedReport& r = pass_->report;
                r.stopped = pass_->stopping;
                // Only a stop that left the pass unsuccessful replaces the reason.
                if (r.stopped && !r.succeeded()) r.reason = "stopped";
                end();
            });
            return;
        case CloudSource::None: break;
        }
        pass_->report.reason = "no cloud source is set (CloudImageUrl or CloudFeedHost)";
        kLog.warning("%s", pass_->report.reason.c_str());
        end();
    });
    return true;
}

void CloudFeed::Stop() {
    // Calls after the first do nothing, as the repeated ones from RunCloudFeedPass's watch.
    if (!pass_ || pass_->stopping) return;
    Pass& pass = *pass_;
    pass.stopping = true;
    if (pass.transfer) {
        http_.cancel(pass.transfer);
        pass.transfer = 0;
        pass.outcome.error = "stopped";
    }
    if (wait_.isActive()) {
        wait_.stop();
        // The step is kept at 1 ns or more, so the division is never by zero; only the steps that
        // passed are counted, capped at the wait's length.
        const auto step = std::max<std::chrono::nanoseconds>(config_.waitStep, std::chrono::nanoseconds(1));
        pass.report.waitSteps +=
            std::min<std::int64_t>(pass.waitLength, (std::chrono::steady_clock::now() - pass.waitStarted) / step);
    }
    // The step that gave up goes on as a failed one would, to the end.
    if (pass.afterImage)
        imageFailed(pass.outcome);
    else {
        pass.report.stopped = true;
        pass.report.reason = "stopped";
        end();
    }
}

void CloudFeed::end() {
    if (!pass_) return;
    // pass_ is emptied before onEnd_ runs, so a nested end() or Stop() does nothing and onEnd_ may
    // start a new pass. The old Pass, and the report given by reference, live until this returns.
    std::unique_ptr<Pass> pass = std::move(pass_);
    wait_.stop();
    if (onEnd_) onEnd_(pass->report);
}

void CloudFeed::waitThen(int n, std::function<void()> next) {
    Pass& pass = *pass_;
    // n x 100 steps of config_.waitStep, rounded up to whole milliseconds for the timer.
    pass.waitLength = std::int64_t(n) * 100;
    pass.waitStarted = std::chrono::steady_clock::now();
    const auto length = std::chrono::ceil<std::chrono::milliseconds>(config_.waitStep * pass.waitLength);
    // Drops the handler of the previous wait, so only `next` runs on this timeout.
    wait_.disconnect();
    connect(&wait_, &QTimer::timeout, this, [this, next = std::move(next)] {
        if (!pass_) return;
        // A wait that ran out counts all of its steps.
        pass_->report.waitSteps += pass_->waitLength;
        pass_->waitLength = 0;
        next();
    });
    wait_.start(length);
}

void CloudFeed::runFeed(const std::string& paramsUrl) {
    pass_->paramsUrl = paramsUrl;
    attemptParameters(1);
}

// Parameter file: six attempts, waiting n x 10 s after failure n.
void CloudFeed::attemptParameters(int n) {
    Pass& pass = *pass_;
    ++pass.report.parameterAttempts;
    pass.attemptStarted = std::chrono::steady_clock::now();
    auto transfer = HttpTransfer::toText(pass.paramsUrl, transferOptions(config_, kMaxParameterBytes, pass.outcome));
    // On failure, the error of this attempt is already in pass.outcome, ready for the give-up
    // reason.
    pass.transfer = http_.start(std::move(transfer), [this, n](bool ok, HttpTransfer& done) {
        Pass& p = *pass_;
        p.transfer = 0;
        if (ok) {
            p.report.parametersArrived = true;
            p.params = std::move(done.text());
            kLog.info("Read the parameter file %s in %.1f s", RedactUrl(p.paramsUrl).c_str(),
                      secondsSince(p.attemptStarted));
            afterParameters();
            return;
        }
        const int attempts = attemptsOf(config_, kParameterAttempts);
        auto giveUp = [this] {
            pass_->report.reason =
                because("the parameter file could not be fetched from " + RedactUrl(pass_->paramsUrl), pass_->outcome);
            end();
        };
        // In the foreground the first failure gives up at once, with no wait.
        if (config_.foreground) {
            giveUp();
            return;
        }
        // Every failure waits, the last one too, before the pass goes on.
        kLog.warning("Parameter file attempt %d of %d failed, waiting %d s", n, attempts, n * 10);
        // In the background, failure n waits n x 100 steps and then tries again; after the last
        // allowed attempt the same wait runs before giving up.
        waitThen(n, [this, n, attempts, giveUp] {
            if (n >= attempts)
                giveUp();
            else
                attemptParameters(n + 1);
        });
    });
}

void CloudFeed::afterParameters() {
    Pass& pass = *pass_;
    // Runs after the image step whatever came of it, and also when the parameter file names no
    // image.
    auto keepIntervalAndEnd = [this] {
        keepPollInterval();
        CloudFeedReport& r = pass_->report;
        r.stopped = pass_->stopping;
        // The reason becomes "stopped" only when an image was listed and not stored.
        if (r.stopped && !r.imageStored && r.imageListed) r.reason = "stopped";
        end();
    };
    // The feed's image is always fetched unconditionally.
    if (auto image = FindParameter(pass.params, "cloudimage")) {
        fetchImage(*image, false, keepIntervalAndEnd);
        return;
    }
    pass.report.reason = "the parameter file names no cloud image";
    keepIntervalAndEnd();
}

// The poll interval is kept even when the pass was stopped; it is stored as it
// will be used, only when it changes (a pass that finds nothing new leaves the
// settings file alone), and one that makes no sense is not stored at all.
void CloudFeed::keepPollInterval() {
    CloudFeedReport& report = pass_->report;
    const auto interval = FindParameter(pass_->params, "cloudpollinterval");
    // An absent parameter means the default interval. A present one that CloudPollSeconds refuses
    // leaves pollInterval unset and the settings untouched.
    const auto seconds = interval ? CloudPollSeconds(*interval) : std::optional(kDefaultCloudPollSeconds);
    if (!seconds) {
        kLog.warning(
            "The poll interval '%s' is refused (a number of seconds above 0 is "
            "needed); the stored one stays",
            ShortText(*interval).c_str());
        return;
    }
    report.pollInterval = *seconds;
    // The settings are read again from the store here, not taken from Start().
    AppSettings settings(config_.store);
    if (settings.CloudUpdateFreqSec == report.pollInterval) {
        report.intervalSaved = true;
        return;
    }
    settings.CloudUpdateFreqSec = report.pollInterval;
    report.intervalSaved = settings.Save(config_.store);
    if (!report.intervalSaved)
        kLog.warning("Could not save the poll interval in %s", config_.store.settings.file().c_str());
}

// Downloads `address` into clouds.jpg: up to three tries (one in the
// foreground), conditional when the stored image came from the same address.
void CloudFeed::fetchImage(const std::string& address, bool conditional, std::function<void()> then) {
    Pass& pass = *pass_;
    pass.report.imageListed = true;
    pass.report.imageAddress = address;
    pass.afterImage = std::move(then);
    pass.image = transferOptions(config_, kMaxCloudImageBytes, pass.outcome);
    // The reason goes into the download's one line.
    pass.image.accept = [](const std::filesystem::path& temporary, std::string* why) {
        return IsAcceptableCloudImage(temporary, why);
    };
    // Only a direct image address is asked conditionally, since Start() passes true and
    // afterParameters() passes false.
    if (conditional) pass.image.ifChanged = storedValidators(config_, address);
    // A stopping pass starts no transfer and takes the failure path, which still runs `then`.
    if (pass.stopping) {
        imageFailed(pass.outcome);
        return;
    }
    attemptImage(1);
}

void CloudFeed::attemptImage(int n) {
    Pass& pass = *pass_;
    ++pass.report.imageAttempts;
    pass.attemptStarted = std::chrono::steady_clock::now();
    const std::filesystem::path target = config_.dataFolder / kCloudFileName;
    auto transfer = HttpTransfer::toFile(pass.report.imageAddress, target, pass.image);
    pass.transfer = http_.start(std::move(transfer), [this, n, target](bool ok, HttpTransfer&) {
        Pass& p = *pass_;
        p.transfer = 0;
        CloudFeedReport& r = p.report;
        if (ok) {
            const double seconds = secondsSince(p.attemptStarted);
            if (p.outcome.notModified) {
                // Found unchanged, the stored image stays, and upToDate is set instead of
                // imageStored.
                r.upToDate = true;
                // A 304 may omit the validators; the old ones still hold.
                record(config_, r.imageAddress, p.outcome.validators.empty() ? p.image.ifChanged : p.outcome.validators,
                       r);
                kLog.info("%s is unchanged (asked in %.1f s)", target.c_str(), seconds);
            } else {
                r.imageStored = true;
                record(config_, r.imageAddress, p.outcome.validators, r);
                std::error_code ec;
                kLog.info("Stored %s, %llu bytes from %s in %.1f s", target.c_str(),
                          static_cast<unsigned long long>(std::filesystem::file_size(target, ec)),
                          RedactUrl(r.imageAddress).c_str(), seconds);
            }
            // The continuation is moved out and cleared before it runs. It may end the pass and
            // destroy the Pass, and Stop() then finds no image step left to fail.
            auto then = std::move(p.afterImage);
            p.afterImage = nullptr;
            then();
            return;
        }
        const int attempts = attemptsOf(config_, kImageAttempts);
        if (config_.foreground) {
            imageFailed(p.outcome);
            return;
        }
        kLog.warning("Image attempt %d of %d failed, waiting %d s", n, attempts, n * 10);
        waitThen(n, [this, n, attempts] {
            if (n >= attempts)
                imageFailed(pass_->outcome);
            else
                attemptImage(n + 1);
        });
    });
}

void CloudFeed::imageFailed(const DownloadOutcome& outcome) {
    Pass& pass = *pass_;
    pass.report.reason =
        because("the cloud image could not be fetched from " + RedactUrl(pass.report.imageAddress), outcome);
    // The continuation is moved out as on success, so it runs once and outlives the Pass it may
    // destroy.
    auto then = std::move(pass.afterImage);
    pass.afterImage = nullptr;
    then();
}

CloudFeedReport RunCloudFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop) {
    // QCoreApplication keeps references to argc and argv, so they are static. An application is
    // made only when the process has none. Declared before the loop, the feed and the timer, it is
    // destroyed after them.
    static int argc = 1;
    static char name[] = "orbiscape";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance()) app.emplace(argc, argv);

    CloudFeedReport result;
    bool ended = false;
    QEventLoop loop;
    // Copies the report before the Pass is freed and quits the loop.
    CloudFeed feed(config, [&](const CloudFeedReport& report) {
        result = report;
        ended = true;
        loop.quit();
    });
    // The flag may be set by a signal handler: looked at often, acted on here.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &feed, [&] {
        if (stop) feed.Stop();
    });
    // The 10 ms period is how long a set flag can wait before Stop() is called.
    watch.start(std::chrono::milliseconds(10));
    feed.Start();
    // Start() defers its first step, so the end comes through the loop; the check covers an end
    // that came first.
    if (!ended) loop.exec();
    return result;
}

}  // namespace orbiscape
