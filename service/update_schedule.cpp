/*
 * Runs update checks on the event loop. A single-shot timer calls look, which re-arms itself for
 * an hour and starts an automatic check when the checker says one is due. checkUpdateWithUi starts
 * a check at once. Each check fetches the feed through HttpLoop and hands the reply to the
 * checker's judge before report runs.
 */
#include "service/update_schedule.h"

namespace orbiscape {

UpdateSchedule::UpdateSchedule(UpdateChecker checker, Report report, QObject* parent)
    : QObject(parent), checker_(std::move(checker)), report_(std::move(report)) {
    // A single-shot timer re-armed in look keeps exactly one wake-up pending.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UpdateSchedule::look);
}

void UpdateSchedule::init(std::chrono::milliseconds firstDelay) { timer_.start(firstDelay); }

void UpdateSchedule::look() {
    // The timer is re-armed before checking, so the hourly look goes on whether or not a check
    // starts.
    timer_.start(std::chrono::hours(1));
    if (!checking() && checker_.automaticCheckDue()) check(false);
}

void UpdateSchedule::checkUpdateWithUi() {
    // The check already in flight reads userAsked_ only when it finishes, so setting the flag here
    // makes its result reach the user.
    if (checking()) {
        userAsked_ = true;
        return;
    }
    check(true);
}

void UpdateSchedule::check(bool userAsked) {
    userAsked_ = userAsked;
    auto finish = [this](bool arrived, const std::string& xml) {
        // transfer_ is cleared before judging and reporting, so checking() is false by then and
        // the report may start another check.
        transfer_ = 0;
        const UpdateCheckResult result = checker_.judge(arrived, xml, userAsked_);
        // Automatic checks only speak up when there is something new.
        if (report_ && (result.userAsked || result.outcome == UpdateCheckResult::Outcome::NewVersion)) report_(result);
    };
    // With no feed address the check finishes at once with nothing received, and judge decides the
    // outcome.
    if (checker_.feedUrl().empty()) {
        finish(false, {});
        return;
    }
    transfer_ = http_.start(HttpTransfer::toText(checker_.feedUrl(), checker_.feedOptions()),
                            [finish](bool ok, HttpTransfer& done) { finish(ok, done.text()); });
}

}  // namespace orbiscape
