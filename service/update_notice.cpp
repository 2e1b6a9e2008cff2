/*
 * Turns the outcome of an update check into what the user reads, and picks the address the check
 * fetches. updateFeedAddress prefers the UpdateFeedUrl setting over the build's feed, and
 * updateCheckAvailable requires both the build switch and some address. updateNoticeText calls
 * trustedReleaseAddress before it prints a download address, and makeUpdateNotice wraps that text
 * in a plain-text message box the caller then owns.
 */
#include "service/update_notice.h"

#include <QCoreApplication>
#include <QUrl>

#include "settings/app_settings.h"

#ifndef ORBISCAPE_UPDATE_FEED
// With no feed given at build time, only the UpdateFeedUrl setting can supply one.
#define ORBISCAPE_UPDATE_FEED ""
#endif

namespace orbiscape {

std::string updateFeedAddress() {
    // The settings are read afresh on each call, so a changed setting takes effect at the next
    // check.
    std::string feed = AppSettings().UpdateFeedUrl;
    return feed.empty() ? std::string(ORBISCAPE_UPDATE_FEED) : feed;
}

bool updateCheckAvailable() { return ORBISCAPE_UPDATE_CHECK && !updateFeedAddress().empty(); }

// The feed's own scheme is not checked, only the release's. The hosts are compared
// case-insensitively, and an address that carries a user name or password is refused even when its
// host matches.
bool trustedReleaseAddress(const std::string& release, const std::string& feed) {
    // In strict mode a string with characters a URL may not hold parses as invalid, so the check
    // fails.
    const QUrl url(QString::fromStdString(release), QUrl::StrictMode);
    const QUrl from(QString::fromStdString(feed), QUrl::StrictMode);
    return url.isValid() && from.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.host().compare(from.host(), Qt::CaseInsensitive) == 0 && url.userInfo().isEmpty();
}

QString updateNoticeText(const UpdateCheckResult& result, const QString& currentVersion, const std::string& feed) {
    using Outcome = UpdateCheckResult::Outcome;
    // Any outcome other than NewVersion and UpToDate falls through to the problem text at the end.
    if (result.outcome == Outcome::NewVersion) {
        const QString text =
            QCoreApplication::translate("orbiscape::UpdateNotice", "Orbiscape %1 is available (you have %2).")
                .arg(QString::fromStdString(result.release.version), currentVersion);
        // Whoever answers for another host could send every user a link.
        if (!trustedReleaseAddress(result.release.url, feed))
            return text + "\n" +
                   QCoreApplication::translate("orbiscape::UpdateNotice",
                                               "Its download address is not on the update feed's own host over "
                                               "https and is not shown.");
        // The address is shown only after it has passed the host and https test above.
        return text + "\n" + QString::fromStdString(result.release.url);
    }
    if (result.outcome == Outcome::UpToDate)
        return QCoreApplication::translate("orbiscape::UpdateNotice", "Orbiscape %1 is the newest version.")
            .arg(currentVersion);
    return QCoreApplication::translate("orbiscape::UpdateNotice", "Could not check for updates: %1")
        .arg(QString::fromStdString(result.problem));
}

std::unique_ptr<QMessageBox> makeUpdateNotice(const UpdateCheckResult& result, const QString& currentVersion,
                                              const std::string& feed) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, "Orbiscape",
                                             updateNoticeText(result, currentVersion, feed), QMessageBox::Ok);
    // Plain text keeps markup in a feed-supplied version, address or problem from being rendered.
    box->setTextFormat(Qt::PlainText);
    // The text can be selected to copy, but a link in it cannot be followed.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

}  // namespace orbiscape
