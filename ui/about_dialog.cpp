#include "ui/about_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "orbiscape_version.h"
#include "ui/resources.h"
#include "ui_about_dialog.h"

namespace orbiscape {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()) {
    ui_->setupUi(this);
    const QIcon icon = programIcon();
    setWindowIcon(icon);
    ui_->icon->setPixmap(icon.pixmap(QSize(40, 40)));
    ui_->version->setText(versionText());
    // A window's height is not worked out from its wrapped texts: the credits
    // are given lines of about 90 characters and the height those need, up to
    // half the screen, beyond which they scroll rather than overlap. The
    // height is measured beside a scroll bar, which the area shows while it
    // settles and keeps if the text does not fit beside it.
    const int width = fontMetrics().averageCharWidth() * 90;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui_->credits);
    ui_->credits->setMinimumWidth(width);
    ui_->credits->setMinimumHeight(
        std::min(ui_->creditsPage->heightForWidth(width - bar), screen()->availableGeometry().height() / 2));
}

AboutDialog::~AboutDialog() = default;

QString AboutDialog::versionText() {
    return QCoreApplication::translate("AboutDialog", "Orbiscape Version %1").arg(QStringLiteral(ORBISCAPE_VERSION));
}

void AboutDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        ui_->version->setText(versionText());
    }
    QDialog::changeEvent(event);
}

}  // namespace orbiscape
