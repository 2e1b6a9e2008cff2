// UpdateSchedule: the update checker on the service's loop. The automatic
// check is looked at hourly (it goes only when the user allows it and the
// last one is a day old), never at start-up; "Check for update" asks at once.
// The feed is fetched through HttpLoop: no thread, dropped on exit.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/net/update_checker.h"
#include "service/http_loop.h"

namespace orbiscape {

class UpdateSchedule : public QObject {
    Q_OBJECT
public:
    // Runs on the loop: every outcome of a check the user asked for, and the
    // new releases the automatic check finds.
    using Report = std::function<void(const UpdateCheckResult&)>;

    UpdateSchedule(UpdateChecker checker, Report report, QObject* parent = nullptr);

    // Arms the automatic check: first after `firstDelay`, then hourly.
    void init(std::chrono::milliseconds firstDelay = std::chrono::hours(1));
    // Checks now; the report tells the user whatever came out. A check in
    // flight is not started twice, but then reports to the user.
    void checkUpdateWithUi();
    bool checking() const { return transfer_ != 0; }

private:
    void look();
    void check(bool userAsked);

    UpdateChecker checker_;
    Report report_;
    HttpLoop http_;
    QTimer timer_;
    HttpLoop::Id transfer_ = 0;
    bool userAsked_ = false;
};

}  // namespace orbiscape
