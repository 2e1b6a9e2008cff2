// The update feed's address, and what the user is told after an update check:
// the text, and the message box that shows it. Versions, addresses and
// problems come from the update feed, so the box shows them as plain text,
// never as markup, and a download address only where the feed's own host
// serves it over https.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>

#include "platform/net/update_checker.h"

namespace orbiscape {

// UpdateFeedUrl when set, else the address the build names (none unless it
// names one).
std::string updateFeedAddress();
// Built with the checker and given a feed: the check and its menu item exist.
bool updateCheckAvailable();

// True when `release` may be shown: https, on the host of `feed`.
bool trustedReleaseAddress(const std::string& release, const std::string& feed);

QString updateNoticeText(const UpdateCheckResult& result, const QString& currentVersion, const std::string& feed);
std::unique_ptr<QMessageBox> makeUpdateNotice(const UpdateCheckResult& result, const QString& currentVersion,
                                              const std::string& feed);

}  // namespace orbiscape
