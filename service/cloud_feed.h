// The cloud feed client: fetches the feed's parameter file, downloads the cloud
// image it names into "clouds.jpg" in the data folder, records when, and adopts
// the poll interval the server asks for; without a feed, fetches the cloud
// image at `CloudImageUrl` directly, asking only for a changed one. A pass
// runs on the event loop: its transfers through HttpLoop, its waits as timers.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_download.h"
#include "platform/os/log.h"
#include "service/http_loop.h"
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
[[nodiscard]] bool IsAcceptableCloudImage(const std::filesystem::path& file, std::string* why = nullptr);

struct CloudFeedConfig {
    std::filesystem::path dataFolder;
    SettingsStore store = SettingsStore::currentUser();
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

// One pass, run to its end on a loop of its own (a Qt application object is
// made when there is none). Feed: up to six attempts for the parameter file,
// then up to three for the image, with waits of 10, 20, 30 ... s after each
// failure. Direct image: up to three conditional attempts. `stop`, set from
// anywhere (a signal handler, another thread), ends a transfer or a wait
// within a few milliseconds.
CloudFeedReport RunCloudFeedPass(const CloudFeedConfig& config, const std::atomic<bool>& stop);

// Runs passes on the event loop, at most one at a time, and reports the end
// of each. No thread: the transfers are driven by the loop, the waits are timers.
class CloudFeed : public QObject {
    Q_OBJECT
public:
    using EndFn = std::function<void(const CloudFeedReport&)>;

    CloudFeed(CloudFeedConfig config, EndFn onEnd, QObject* parent = nullptr);
    // Drops a pass in flight without a report.
    ~CloudFeed() override;

    // Starts a pass unless one runs; true when one was started. The end is
    // reported from the loop later, never from within this call.
    bool Start();
    bool Running() const { return pass_ != nullptr; }
    // Ends a running pass at once (a transfer dropped, a wait cut short); its
    // report, marked stopped, is given before this returns.
    void Stop();

private:
    struct Pass;
    void runFeed(const std::string& paramsUrl);
    void attemptParameters(int n);
    void afterParameters();
    void fetchImage(const std::string& address, bool conditional, std::function<void()> then);
    void attemptImage(int n);
    void imageFailed(const DownloadOutcome& outcome);
    void keepPollInterval();
    void waitThen(int n, std::function<void()> next);
    void end();

    CloudFeedConfig config_;
    EndFn onEnd_;
    HttpLoop http_;
    QTimer wait_;
    std::unique_ptr<Pass> pass_;
};

}  // namespace orbiscape
