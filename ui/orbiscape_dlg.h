// COrbiscapeDlg: the options dialog. It shows the stored settings, keeps a live
// preview on its two projection pages through its own Generator, and on Apply
// or OK saves the settings and asks the service to apply them.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>

#include "renderer/generator.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "ui/message_target.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
namespace Ui {
class OrbiscapeDlg;
}

namespace orbiscape {

class CSeparatorComboBox;
class CSphericalOrFlatTabCtrl;
class CSphericalTab;
class CFlatTab;

class COrbiscapeDlg : public QDialog, public MessageTarget {
    Q_OBJECT

public:
    // Asks the service to load the saved settings again and apply them; the
    // dialog does not wait for it. May be empty (no service to ask).
    using ApplyCommand = std::function<void()>;

    // catalog says where the preview's images are. Nothing is read from the
    // settings before the dialog is first shown.
    explicit COrbiscapeDlg(const ImageCatalog& catalog, ApplyCommand applyCommand = {}, QWidget* parent = nullptr);
    ~COrbiscapeDlg() override;

    enum class Preview { Deferred, Immediate };

    // Fills the controls from a fresh settings record; runs when the dialog is
    // first shown.
    bool OnInitDialog();
    void OnSettingChanged();
    void OnScheduleChanged();
    void OnCloudsClicked();
    void OnNightImageChanged();
    // The tab control leaves the page with that id.
    void OnProjectionChanged(int leftPageId);
    // Fresh load, fields from the controls, save, apply command, Apply disabled.
    void OnApply();
    void SchedulePreview(Preview when);
    void RenderPreview();
    void BringToForeground();
    void OnAbout();

    bool onCommand(int id, int code) override;
    bool onHScroll(int code, int pos, QSlider* bar) override;

    // 1 while the spherical page is current, 0 while the flat page is.
    int projection() const { return projection_; }
    bool previewArmed() const { return previewTimer_ != 0; }
    const Generator& generator() const { return generator_; }
    const cv::Mat& previewImage() const { return previewImage_; }
    CSphericalOrFlatTabCtrl* tabs() const;
    CSphericalTab* sphericalTab() const { return spherical_.get(); }
    CFlatTab* flatTab() const { return flat_.get(); }

    void setVisible(bool visible) override;

signals:
    // After every preview render: whether the picture was drawn and shown.
    void previewRendered(bool ok);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void enableApply(bool enable);
    // The controls into the fields they show, over `settings`; the other
    // fields stay. Says why when the cloud source's text cannot be stored.
    std::optional<std::string> readControls(AppSettings& settings) const;

    Generator generator_;
    cv::Mat previewImage_;
    int previewTimer_ = 0;
    int projection_ = 1;
    QIcon icon_;
    std::unique_ptr<Ui::OrbiscapeDlg> ui_;
    std::unique_ptr<CSphericalTab> spherical_;
    std::unique_ptr<CFlatTab> flat_;
    ImageCatalog catalog_;
    ApplyCommand applyCommand_;
    bool initialised_ = false;
    // The cloud source field edits CloudFeedHost (set) or CloudImageUrl.
    bool cloudSourceIsFeed_ = false;
};

// The dialog's line about the clouds for a "CloudsLastUpdated" file time (0: never).
QString cloudsUpdatedText(std::uint64_t fileTime);

// The night brightness a projection starts with for a night image choice.
int nightShadowFor(int nightImage, bool spherical);

}  // namespace orbiscape
