#include "ui/about_dialog.h"

#include <QCoreApplication>
#include <QEvent>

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
