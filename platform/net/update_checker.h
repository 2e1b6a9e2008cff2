// The update checker: reads an appcast feed, compares the newest release with
// this program's version and says what it found. The automatic check only
// when the user's key allows it and at most once a day. The service drives it
// from its loop (UpdateSchedule); checkNow() fetches in the calling thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/net/appcast.h"
#include "platform/net/http_download.h"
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
    UpdateChecker(std::string currentVersion, std::string feedUrl);

    // Where the automatic check learns whether the user allows it (asked at
    // each check) and records the time of the last check ("LastCheck" in the
    // group "Updates" of `state`). Without them there is no automatic check.
    void setAutomaticCheck(std::function<bool()> allowed, KeyFileStore state);

    // One check, fetched in the calling thread.
    UpdateCheckResult checkNow(bool userAsked);
    // The user allows automatic checks and the last one is a day old.
    bool automaticCheckDue();

    // The pieces of a check for a caller that fetches by itself: the feed's
    // address and limits, then the verdict on what came (the check is
    // recorded when the feed arrived).
    const std::string& feedUrl() const { return feedUrl_; }
    DownloadOptions feedOptions() const;
    UpdateCheckResult judge(bool arrived, const std::string& xml, bool userAsked);

private:
    std::string currentVersion_;
    std::string feedUrl_;
    std::function<bool()> allowed_;
    std::optional<KeyFileStore> state_;
};

}  // namespace orbiscape
