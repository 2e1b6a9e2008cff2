// CAboutDlg: the about box, with the program's icon, name and version, and the
// credits for the imagery and the libraries. It closes with OK.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDlg;
}

namespace orbiscape {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // "Orbiscape Version x.y.z".
    static QString versionText();

private:
    std::unique_ptr<Ui::AboutDlg> ui_;
};

}  // namespace orbiscape
