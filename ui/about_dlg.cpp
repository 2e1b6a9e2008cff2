/*
 * Builds the about box from its form, with the program icon at 40 by 40 pixels and the version
 * line.
 */
#include "ui/about_dlg.h"

#include "orbiscape_version.h"
#include "ui/resources.h"
#include "ui_about_dlg.h"

namespace orbiscape {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDlg>()) {
    ui_->setupUi(this);
    const QIcon icon = programIcon();
    setWindowIcon(icon);
    ui_->icon->setPixmap(icon.pixmap(QSize(40, 40)));
    ui_->version->setText(versionText());
}

CAboutDlg::~CAboutDlg() = default;

// Fixed English text joined to the version string at compile time.
QString CAboutDlg::versionText() { return QStringLiteral("Orbiscape Version " ORBISCAPE_VERSION); }

}  // namespace orbiscape
