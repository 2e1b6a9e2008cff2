// AboutDialog: the about box, with the program's icon, name and version, and the
// licence, and the credits for the imagery and the libraries. It closes with OK.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace orbiscape {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // "Orbiscape Version x.y.z" in the user's language.
    static QString versionText();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> ui_;
};

}  // namespace orbiscape
