// The cloud feed client: fetches the feed's parameter file, downloads the cloud
// image it names into "clouds.jpg" in the data folder, records when, and adopts
// the poll interval the server asks for; without a feed, fetches the cloud
// image at `CloudImageUrl` directly, asking only for a changed one. One pass
// runs on a thread of its own (or in the foreground for `orbiscape clouds`).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/http_download.h"
#include "platform/os/log.h"
#include "settings/app_settings.h"

namespace orbiscape {

// Path of the parameter file below the feed's base address.
inline constexpr const char kCloudParamsPath[] = "/ob/clouds/ob-params-v2.txt";
inline constexpr const char kCloudFileName[] = "clouds.jpg";
inline constexpr int kDefaultCloudPollSeconds = 3600;
inline constexpr int kParameterAttempts = 6;
inline constexpr int kImageAttempts = 3;
// Largest parameter file and cloud image accepted.
inline constexpr std::uint64_t kMaxParameterBytes = 64u << 10;
inline constexpr std::uint64_t kMaxCloudImageBytes = 64u << 20;
// The direct cloud image changes every three hours; no sooner is asked again.
inline constexpr int kCloudImageIntervalSeconds = 3 * 3600;

// Where the clouds come from: the feed of `CloudFeedHost` when one is set,
// else the image at `CloudImageUrl`, else nowhere.
enum class CloudSource { None, Feed, Image };
CloudSource CloudSourceOf(const AppSettings& settings);
// Seconds from one download to the next: the feed's poll interval, and for the
// direct image at least kCloudImageIntervalSeconds.
std::int64_t CloudIntervalSeconds(const AppSettings& settings);

// The value of `key` in a parameter file: the text after the first line that
// begins with "key=" up to the end of that line (CR or LF), without leading
// and trailing spaces and tabs. Nothing when no line begins with the key.
std::optional<std::string> FindParameter(const std::string& text, const std::string& key);

// The C library's text-to-long rule: leading white space, an optional sign,
// decimal digits up to the first other character; no digits give 0. Values
// beyond 32 bits are held at the 32-bit limits.
std::int32_t TextToLong(const std::string& text);

// The feed's poll interval as stored: read by the rule of TextToLong and held
// to the setting's range (one hour to three days); nothing for a value of
// zero or less (or no number at all), which is refused.
inline constexpr std::int32_t kMinCloudPollSeconds = 3600;
inline constexpr std::int32_t kMaxCloudPollSeconds = 259200;
std::optional<std::int32_t> CloudPollSeconds(const std::string& text);

// The parameter file's address for a feed base address ("" when there is none).
std::string CloudParamsUrl(const std::string& feedHost);

// True when the file passes the renderer's own rule (header, size and
// completeness first, then a reduced decode); a refused file costs no pixel
// memory. `why` receives the reason for a refusal.
bool IsAcceptableCloudImage(const std::filesystem::path& file, std::string* why = nullptr);

struct CloudFeedConfig {
    std::filesystem::path dataFolder;
    SettingsStore store = SettingsStore::currentUser();
    LogFn log = stderrLog;
    // One wait step; waits are n x 100 steps (n x 10 s at the normal 100 ms).
    // Tests shorten it.
    std::chrono::nanoseconds waitStep = std::chrono::milliseconds(100);
    // Stall and time limits of each transfer (the size caps are fixed above).
    DownloadOptions transfer;
    // `orbiscape clouds`: one attempt per file and no waits, so a user hears
    // of a failure at once; the schedule in the background keeps its retries.
    bool foreground = false;
};

// What one pass did, for the end report and `orbiscape clouds`.
struct CloudFeedReport {
    bool parametersArrived = false;
    bool imageListed = false;  // the parameter file named an image
    bool imageStored = false;
    bool upToDate = false;  // the server answered that the stored image is current
    bool intervalSaved = false;
    // The image is current but when (and its validators) could not be
    // written down: the next pass cannot know it, and must be held back.
    bool recordFailed = false;
    bool stopped = false;
    int parameterAttempts = 0;
    int imageAttempts = 0;
    int pollInterval = 0;        // as stored (CloudPollSeconds); 0 when the feed's was refused
    std::int64_t waitSteps = 0;  // wait steps taken in all
    std::string imageAddress;
    std::string reason;  // why no image was stored, when none was (printable)

    // The clouds are current: a new image was stored or the stored one confirmed.
    bool succeeded() const { return imageStored || upToDate; }
};

// One pass. Feed: up to six attempts for the parameter file, then up to three
// for the image, with waits of 10, 20, 30 ... s after each failure. Direct
// image: up to three conditional attempts. `stop` is checked before every
// attempt and every wait step, and ends a transfer in progress.
CloudFeedReport RunCloudFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop);

// Runs passes on a thread of its own, at most one at a time, and reports the
// end of each through a callback (called on the feed thread after the record
// of the thread is cleared; it should only post to the application thread).
class CloudFeedThread {
public:
    using EndFn = std::function<void(const CloudFeedReport&)>;

    CloudFeedThread(CloudFeedConfig config, EndFn onEnd);
    // Sets the stop flag and waits for the thread (which then ends within about a second).
    ~CloudFeedThread();
    CloudFeedThread(const CloudFeedThread&) = delete;
    CloudFeedThread& operator=(const CloudFeedThread&) = delete;

    // Starts a pass unless one runs; true when one was started.
    bool Start();
    bool Running() const { return running_.load(); }
    // Sets the stop flag and waits up to `timeout` for the thread to end;
    // true when it ended (or none ran).
    bool Stop(std::chrono::milliseconds timeout);

private:
    void joinEnded();

    CloudFeedConfig config_;
    EndFn onEnd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::thread thread_;
};

}  // namespace orbiscape
