// What the user is told after an update check: the text, and the message box
// that shows it. Versions, addresses and problems come from the update feed,
// so the box shows them as plain text, never as markup.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

#include "platform/update_checker.h"

namespace orbiscape {

QString updateNoticeText(const UpdateCheckResult& result, const QString& currentVersion);
std::unique_ptr<QMessageBox> makeUpdateNotice(const UpdateCheckResult& result, const QString& currentVersion);

}  // namespace orbiscape
