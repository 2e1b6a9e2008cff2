// OptionsDialog: the options dialog. It shows the stored settings through a
// SettingsBinder (each widget named after its setting), keeps a live preview
// of the picture on its globe and flat map pages through its own Generator,
// and on Apply or OK saves the settings and asks the service to apply them.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "places/gazetteer.h"
#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"

class QFileSystemWatcher;
class QPushButton;
class QTabWidget;
namespace Ui {
class OptionsDialog;
}

namespace orbiscape {

class PreviewView;
class SettingsBinder;

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    // Asks the service to load the saved settings again and apply them; the
    // dialog does not wait for it. May be empty (no service to ask).
    using ApplyCommand = std::function<void()>;

    // catalog says where the preview's images are. Nothing is read from the
    // settings before the dialog is first shown.
    explicit OptionsDialog(const ImageCatalog& catalog, ApplyCommand applyCommand = {}, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    enum class Preview { Deferred, Immediate };

    // Saves what the dialog shows over a fresh load of the settings, asks the
    // service to apply them and disables Apply. False (and a line in the
    // dialog saying so) when the settings could not be written.
    bool apply();
    void schedulePreview(Preview when);
    void renderPreview();
    void bringToForeground();

    // The stored value of the projection on show (Spherical: 1 globe, 0 flat map).
    int projection() const;
    bool previewArmed() const { return previewTimer_ != 0; }
    const RenderParams& previewParams() const { return previewParams_; }
    QSize previewSize() const { return previewSize_; }
    const SettingsBinder& binder() const { return *binder_; }
    QTabWidget* tabs() const;
    PreviewView* globePreview() const;
    PreviewView* flatPreview() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QPushButton* applyButton() const;
    QPushButton* aboutButton() const { return about_; }

    void setVisible(bool visible) override;

signals:
    // After every preview render: whether the picture was drawn and shown.
    void previewRendered(bool ok);

protected:
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initialise();
    void fillLists();
    void retranslate();
    void onEdited(QWidget* widget);
    void updateApply();
    void showAbout();
    // The places section: home and the marked towns, resolved through the
    // gazetteer as they are entered.
    void setUpPlaces();
    void showPlaces(const AppSettings& settings);
    void chooseHome();
    void addMarker();
    void removeMarkers();
    std::string markersText() const;
    void showPlaceNote(const std::string& note, bool refused);
    // The state file changed (the service recorded a cloud download): the
    // "last updated" line follows.
    void followCloudRecord();
    // The widgets into the fields they show, over `settings`; the other
    // fields stay. Says why when the cloud source's text cannot be stored.
    std::optional<std::string> readControls(AppSettings& settings) const;

    Generator generator_;
    RenderParams previewParams_;  // the record of the last preview
    QSize previewSize_;
    int previewTimer_ = 0;
    std::unique_ptr<Ui::OptionsDialog> ui_;
    SettingsBinder* binder_ = nullptr;
    QPushButton* about_ = nullptr;
    ImageCatalog catalog_;
    ApplyCommand applyCommand_;
    bool initialised_ = false;
    // The cloud source field edits CloudFeedHost (set) or CloudImageUrl.
    bool cloudSourceIsFeed_ = false;
    QString savedCloudSource_;
    std::uint64_t cloudsLastUpdated_ = 0;
    // The towns offered: the images folder's gazetteer, else the shipped one.
    Gazetteer gazetteer_;
    // Home and the markers in their stored form, as shown and as saved.
    std::string home_;
    std::string savedHome_;
    std::string savedMarkers_;
    QFileSystemWatcher* stateWatch_ = nullptr;
};

// The dialog's line about the clouds for a "CloudsLastUpdated" file time (0: never).
QString cloudsUpdatedText(std::uint64_t fileTime);

// The night brightness a projection starts with for a night image choice.
int nightShadowFor(int nightImage, bool spherical);

}  // namespace orbiscape
