#include "service/update_notice.h"

#include <QCoreApplication>

namespace orbiscape {

QString updateNoticeText(const UpdateCheckResult& result, const QString& currentVersion) {
    using Outcome = UpdateCheckResult::Outcome;
    if (result.outcome == Outcome::NewVersion)
        return QCoreApplication::translate("orbiscape::UpdateNotice", "Orbiscape %1 is available (you have %2).\n%3")
            .arg(QString::fromStdString(result.release.version), currentVersion,
                 QString::fromStdString(result.release.url));
    if (result.outcome == Outcome::UpToDate)
        return QCoreApplication::translate("orbiscape::UpdateNotice", "Orbiscape %1 is the newest version.")
            .arg(currentVersion);
    return QCoreApplication::translate("orbiscape::UpdateNotice", "Could not check for updates: %1")
        .arg(QString::fromStdString(result.problem));
}

std::unique_ptr<QMessageBox> makeUpdateNotice(const UpdateCheckResult& result, const QString& currentVersion) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, "Orbiscape",
                                             updateNoticeText(result, currentVersion), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

}  // namespace orbiscape
