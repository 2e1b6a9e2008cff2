// The update checker: reads an appcast feed, compares the newest release with
// this program's version and reports what it found. Checks run on a thread of
// their own; the automatic one only when the user's key allows it, never at
// start-up, and at most once a day.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/appcast.h"
#include "platform/os/log.h"
#include "platform/store/keyfile_store.h"

namespace orbiscape {

struct UpdateCheckResult {
    enum class Outcome { UpToDate, NewVersion, Failed } outcome = Outcome::Failed;
    AppcastRelease release;  // the newest release, for NewVersion and UpToDate
    std::string problem;     // for Failed
    bool userAsked = false;  // from checkUpdateWithUi (tell the user every outcome)
};

class UpdateChecker {
public:
    // report runs on the checker's thread; the caller hands it on to its UI.
    using Report = std::function<void(const UpdateCheckResult&)>;

    UpdateChecker(std::string currentVersion, std::string feedUrl, Report report, LogFn log = stderrLog);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Where the automatic check learns whether the user allows it (asked at
    // each check) and records the time of the last check ("LastCheck" in the
    // group "Updates" of `state`). Without them there is no automatic check.
    void setAutomaticCheck(std::function<bool()> allowed, KeyFileStore state);
    // Arms the automatic check: after `firstDelay`, and then daily, when
    // the user allows it and the last check is a day old.
    void init(std::chrono::milliseconds firstDelay = std::chrono::hours(1));
    // Checks now; the report tells the user whatever came out.
    void checkUpdateWithUi();
    // Stops the checker thread (a transfer in progress ends within a second).
    void cleanup();

    // One check, in the calling thread.
    UpdateCheckResult checkNow(bool userAsked);
    // The user allows automatic checks and the last one is a day old.
    bool automaticCheckDue();

private:
    void run(std::chrono::milliseconds firstDelay);

    std::string currentVersion_;
    std::string feedUrl_;
    Report report_;
    LogFn log_;
    std::function<bool()> allowed_;
    std::optional<KeyFileStore> state_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool userRequest_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orbiscape
