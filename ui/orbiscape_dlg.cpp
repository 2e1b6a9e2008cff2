/*
 * Runs a form of the options dialog whose controls are filled from AppSettings by hand on the
 * first show, with handlers called from onCommand and onHScroll by control id and notification
 * code. projection_ holds the projection in use. OnProjectionChanged updates it as the pages
 * change, and RenderPreview forces it into the settings it renders from. Every setting edit
 * enables Apply, and the edits that change the picture also request an immediate preview. OnApply
 * reads all controls over a fresh load of the settings, saves them and runs the apply command.
 * Each preview renders through the dialog's Generator into previewImage_ and goes to the previews
 * of both pages.
 */
#include "ui/orbiscape_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimerEvent>

#include "platform/power_status.h"
#include "settings/app_settings.h"
#include "settings/render_mapping.h"
#include "settings/setting_fields.h"
#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/focus_choices.h"
#include "ui/my_static.h"
#include "ui/projection_pages.h"
#include "ui/resources.h"
#include "ui/separator_combo_box.h"
#include "ui/spherical_or_flat_tab_ctrl.h"
#include "ui_orbiscape_dlg.h"

namespace orbiscape {

namespace {

constexpr int kPreviewDelayMs = 10;
// Page ids given to AddPage. readControls stores the id of the page on show as Spherical, so 1 is
// the globe and 0 the flat map.
constexpr int kSphericalPage = 1;
constexpr int kFlatPage = 0;

// Labels are shown as written and are not translated.
struct Choice {
    const char* label;
    int data;
};

// Item data is the interval in milliseconds, for example 900000 for fifteen minutes.
constexpr Choice kUpdateChoices[] = {
    {"Every minute", 60000},
    {"Every 5 minutes", 300000},
    {"Every 15 minutes", 900000},
    {"Every hour", 3600000},
};

// Only -1 is treated apart, by nightShadowFor.
constexpr Choice kNightChoices[] = {
    {"Land lights", 0},
    {"Land, ocean & ice lights", 1},
    {"Night Earth", 2},
    {"Simple shadows", -1},
};

constexpr Choice kDayChoices[] = {
    {"Topographic", -1},
    {"Topographic & Bathymetric", -2},
};

// Item data of the selected item; a list without a selection reads as -1.
int selectedData(const QComboBox* list) { return list->currentIndex() < 0 ? -1 : list->currentData().toInt(); }

// Appends every entry in array order with its data, without clearing the list first.
void addChoices(QComboBox* list, const Choice* begin, const Choice* end) {
    for (const Choice* c = begin; c != end; ++c) list->addItem(QString::fromUtf8(c->label), c->data);
}

// Selects the first item carrying that data; with none, the selection stays.
void selectData(QComboBox* list, int data) {
    // findData gives -1 when no item matches, and then nothing is selected anew.
    const int index = list->findData(data);
    if (index >= 0) list->setCurrentIndex(index);
}

void setTrackbar(QSlider* bar, int min, int max, int pos, int tick) {
    // Blocked so that setting the slider up is not reported as an edit.
    const QSignalBlocker block(bar);
    // The range is set before the value, so the value is clamped into the new range rather than
    // the old one.
    bar->setRange(min, max);
    bar->setValue(pos);
    bar->setTickInterval(tick);
    // The page step equals the tick interval, so paging moves one tick.
    bar->setPageStep(tick);
}

void snapToCentre(QSlider* bar, int within) {
    // Any value within plus or minus `within`, 0 included, goes through setTrackbarPos; with 199,
    // a value of -150 becomes 0.
    if (bar->value() >= -within && bar->value() <= within) setTrackbarPos(bar, 0);
}

}  // namespace

QString cloudsUpdatedText(std::uint64_t fileTime) {
    // Zero means no recorded download.
    if (fileTime == 0) return QStringLiteral("Clouds not downloaded yet: the sample clouds are shown.");
    // File time: 100 ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
    const qint64 unixMs = static_cast<qint64>(fileTime / 10000) - 11644473600000LL;
    // For example, a file time of 116444736000000000 becomes 0 ms, the Unix epoch, before it is
    // turned into local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(unixMs).toLocalTime();
    return QStringLiteral("Clouds last updated: %1").arg(QLocale().toString(when, QLocale::ShortFormat));
}

int nightShadowFor(int nightImage, bool spherical) {
    // -1 starts at 0 on the globe and 20 on the flat map; every other night image starts at 50 and
    // 100.
    if (nightImage == -1) return spherical ? 0 : 20;
    return spherical ? 50 : 100;
}

// The icon is loaded here, but it is set on the window only in OnInitDialog.
COrbiscapeDlg::COrbiscapeDlg(const ImageCatalog& catalog, ApplyCommand applyCommand, QWidget* parent)
    : QDialog(parent),
      icon_(programIcon()),
      ui_(std::make_unique<Ui::OrbiscapeDlg>()),
      catalog_(catalog),
      applyCommand_(std::move(applyCommand)) {
    ui_->setupUi(this);
    ui_->tabs->setOwner(this);
    connectControls(this, this);
    connect(ui_->about, &QPushButton::clicked, this, &COrbiscapeDlg::OnAbout);
    // Editing the cloud source only enables Apply; it renders no preview.
    connect(ui_->cloudSource, &QLineEdit::textEdited, this, &COrbiscapeDlg::OnScheduleChanged);
}

COrbiscapeDlg::~COrbiscapeDlg() = default;

CSphericalOrFlatTabCtrl* COrbiscapeDlg::tabs() const { return ui_->tabs; }

void COrbiscapeDlg::setVisible(bool visible) {
    // Runs once, on the first show, before the window becomes visible.
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

bool COrbiscapeDlg::OnInitDialog() {
    // The about box opens from a button of the dialog.
    setWindowIcon(icon_);

    // Construction gives the stored settings, which every control below is set from.
    const AppSettings settings;

    // The pages are created only here, so spherical_ and flat_ are null until the first show.
    spherical_ = std::make_unique<CSphericalTab>(this);
    flat_ = std::make_unique<CFlatTab>(this);
    for (CTabPageSSL* page : {static_cast<CTabPageSSL*>(spherical_.get()), static_cast<CTabPageSSL*>(flat_.get())})
        page->routeCommand = true;
    // The dialog can be resized: a preview that changed size is rendered
    // again once the resizing settles.
    for (CMyStatic* preview : {spherical_->preview, flat_->preview})
        connect(preview, &CMyStatic::resized, this, [this, preview] {
            const QSize size = preview->clientPixelSize();
            const bool current = preview == (projection_ != 0 ? spherical_->preview : flat_->preview);
            // The current preview is compared with the size of the last rendered image; cv::Size
            // takes width, then height.
            if (current && cv::Size(size.width(), size.height()) != previewImage_.size())
                SchedulePreview(Preview::Deferred);
        });
    // Each page is added with its id, which PageIdAt and PageIndexOf map to and from tab
    // positions.
    ui_->tabs->AddPage(QStringLiteral("Spherical"), kSphericalPage, spherical_.get());
    ui_->tabs->AddPage(QStringLiteral("Flat"), kFlatPage, flat_.get());

    CSeparatorComboBox* focus = ui_->focus;
    focus->clear();
    for (const FocusChoice& c : focusChoices()) focus->addItem(QString::fromStdString(c.label), c.code);
    // The first item is selected before selectData, so a CenterOn value that no item carries
    // leaves the first choice selected.
    focus->setCurrentIndex(0);
    for (int index : kFocusSeparators) focus->AddSeparator(index);
    selectData(focus, settings.CenterOn);

    const std::pair<QComboBox*, int> updateLists[] = {{ui_->update, settings.UpdateFreq},
                                                      {ui_->updateBattery, settings.UpdateFreqBattery}};
    for (const auto& [list, value] : updateLists) {
        list->clear();
        addChoices(list, std::begin(kUpdateChoices), std::end(kUpdateChoices));
        // Likewise, an interval that matches no entry leaves the first interval selected.
        list->setCurrentIndex(0);
        selectData(list, value);
    }

    bool battery = false;
    // Disabled when the battery query fails or reports no battery.
    if (!QuerySystemBattery(battery) || !battery) ui_->updateBattery->setEnabled(false);

    flat_->crop->setChecked(settings.Crop != 0);
    ui_->stretched->setChecked(settings.Stretched != 0);

    // The image lists start without a selection; a stored value that matches
    // no item leaves them so.
    addChoices(ui_->nightImage, std::begin(kNightChoices), std::end(kNightChoices));
    ui_->nightImage->setCurrentIndex(-1);
    selectData(ui_->nightImage, settings.NighttimeImage);

    addChoices(ui_->dayImage, std::begin(kDayChoices), std::end(kDayChoices));
    // The separator is added after the items, at index 1.
    ui_->dayImage->AddSeparator(1);
    ui_->dayImage->setCurrentIndex(-1);
    selectData(ui_->dayImage, settings.DaytimeImage);

    ui_->clouds->setChecked(settings.Clouds != 0);
    // Cloud factor runs from 0 to 100 in ticks of 10.
    setTrackbar(ui_->cloudFactor, 0, 100, settings.CloudFactor, 10);
    // The factor is usable only while clouds are on; OnCloudsClicked keeps it so afterwards.
    ui_->cloudFactor->setEnabled(ui_->clouds->isChecked());
    // The source in use: a feed host when one is set, else the image address.
    cloudSourceIsFeed_ = !settings.CloudFeedHost.empty();
    ui_->cloudSource->setText(
        QString::fromStdString(cloudSourceIsFeed_ ? settings.CloudFeedHost : settings.CloudImageUrl));
    ui_->cloudsUpdated->setText(cloudsUpdatedText(settings.CloudsLastUpdated));

    // projection_ starts from the stored value, and the matching page is activated.
    projection_ = settings.Spherical;
    ui_->tabs->ActivatePage(ui_->tabs->PageIndexOf(settings.Spherical != 0 ? kSphericalPage : kFlatPage));

    setTrackbar(ui_->nightShadow, 0, 100, settings.NightShadow, 10);
    setTrackbar(spherical_->zoom, 10, 400, settings.SphereSize, 10);
    setTrackbar(spherical_->latitude, -90, 90, settings.SphericalLatitude, 15);
    setTrackbar(spherical_->sunBrightness, 0, 300, settings.SunBrightness, 10);
    // The angle of view runs from -9000 to 9000 in ticks of 1500, twelve ticks across the whole
    // range.
    setTrackbar(spherical_->angleOfView, -9000, 9000, settings.AngleOfView, 1500);
    // The offsets run from -1000 to 1000 in ticks of 100.
    setTrackbar(spherical_->offsetX, -1000, 1000, settings.SphereOffsetX, 100);
    setTrackbar(spherical_->offsetY, -1000, 1000, settings.SphereOffsetY, 100);

    // The first preview comes after the dialog has appeared.
    SchedulePreview(Preview::Deferred);
    // Apply starts disabled, because the controls now match what is stored.
    enableApply(false);
    // Queued, so raising happens after the show has finished.
    QMetaObject::invokeMethod(this, &COrbiscapeDlg::BringToForeground, Qt::QueuedConnection);
    return true;
}

void COrbiscapeDlg::BringToForeground() {
    raise();
    activateWindow();
}

void COrbiscapeDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void COrbiscapeDlg::enableApply(bool enable) { ui_->apply->setEnabled(enable); }

// For edits that change the picture: a preview, and Apply enabled.
void COrbiscapeDlg::OnSettingChanged() {
    SchedulePreview(Preview::Immediate);
    enableApply(true);
}

// For edits that change only the schedule or the stored record: Apply with no preview.
void COrbiscapeDlg::OnScheduleChanged() { enableApply(true); }

void COrbiscapeDlg::OnCloudsClicked() {
    SchedulePreview(Preview::Immediate);
    enableApply(true);
    ui_->cloudFactor->setEnabled(ui_->clouds->isChecked());
}

void COrbiscapeDlg::OnNightImageChanged() {
    enableApply(true);
    const int pageId = ui_->tabs->PageIdAt(ui_->tabs->currentIndex());
    // The page that the tab control reports as current decides the projection here; a nonzero id
    // means the globe.
    setTrackbarPos(ui_->nightShadow, nightShadowFor(selectedData(ui_->nightImage), pageId != 0));
    SchedulePreview(Preview::Immediate);
}

void COrbiscapeDlg::OnProjectionChanged(int leftPageId) {
    // leftPageId is the page being left, so leaving the flat page (0) means the globe (1) is
    // entered.
    projection_ = leftPageId == kFlatPage ? 1 : 0;
    enableApply(true);
    // The night shadow restarts from the value for the projection being entered.
    setTrackbarPos(ui_->nightShadow, nightShadowFor(selectedData(ui_->nightImage), projection_ != 0));
    SchedulePreview(Preview::Immediate);
}

bool COrbiscapeDlg::onCommand(int id, int code) {
    // Returns true only for the ids and codes handled here, and false for every other
    // notification.
    if (code == kClicked) {
        switch (id) {
        case kIdOk:
            // OK saves and then always closes.
            OnApply();
            accept();
            return true;
        case kIdCancel: reject(); return true;
        case kIdApply: OnApply(); return true;
        case kIdCrop: OnSettingChanged(); return true;
        // Stretched only enables Apply; the preview is not redrawn.
        case kIdStretched: OnScheduleChanged(); return true;
        case kIdClouds: OnCloudsClicked(); return true;
        }
    } else if (code == kSelectionChange) {
        switch (id) {
        case kIdFocus:
        case kIdDayImage: OnSettingChanged(); return true;
        case kIdUpdate:
        case kIdUpdateBattery: OnScheduleChanged(); return true;
        case kIdNightImage: OnNightImageChanged(); return true;
        }
    }
    return false;
}

bool COrbiscapeDlg::onHScroll(int, int, QSlider*) {
    // Runs for a scroll of any slider; the arguments are not used.
    enableApply(true);
    // Near the middle means the middle, whichever trackbar moved.
    snapToCentre(spherical_->angleOfView, 199);
    snapToCentre(spherical_->offsetX, 19);
    snapToCentre(spherical_->offsetY, 19);
    SchedulePreview(Preview::Immediate);
    return true;
}

std::optional<std::string> COrbiscapeDlg::readControls(AppSettings& settings) const {
    settings.CenterOn = selectedData(ui_->focus);
    settings.UpdateFreq = selectedData(ui_->update);
    settings.UpdateFreqBattery = selectedData(ui_->updateBattery);
    // A disabled check box stores 0 even when it is checked; the same holds for Stretched below.
    settings.Crop = flat_->crop->isEnabled() && flat_->crop->isChecked() ? 1 : 0;
    settings.Stretched = ui_->stretched->isEnabled() && ui_->stretched->isChecked() ? 1 : 0;
    settings.Clouds = ui_->clouds->isChecked() ? 1 : 0;
    settings.DaytimeImage = selectedData(ui_->dayImage);
    settings.NighttimeImage = selectedData(ui_->nightImage);
    settings.CloudFactor = ui_->cloudFactor->value();
    settings.NightShadow = ui_->nightShadow->value();
    settings.SphereSize = spherical_->zoom->value();
    // The id of the page the tab control calls current.
    settings.Spherical = ui_->tabs->PageIdAt(ui_->tabs->currentIndex());
    settings.SphericalLatitude = spherical_->latitude->value();
    settings.AngleOfView = spherical_->angleOfView->value();
    settings.SphereOffsetX = spherical_->offsetX->value();
    settings.SphereOffsetY = spherical_->offsetY->value();
    settings.SunBrightness = spherical_->sunBrightness->value();
    // An address that cannot be fetched is not stored.
    const SettingField* source = FindSettingField(cloudSourceIsFeed_ ? "CloudFeedHost" : "CloudImageUrl");
    return source->assign(settings, ui_->cloudSource->text().trimmed().toStdString());
}

void COrbiscapeDlg::OnApply() {
    AppSettings settings;  // fields without a control keep their stored values
    // A refused cloud source shows as the field's tooltip, and the other settings are still saved.
    const auto refused = readControls(settings);
    ui_->cloudSource->setToolTip(refused ? QString::fromStdString("Not stored: " + *refused) : QString());
    settings.Save();
    // The apply command runs after the save, and the dialog does not wait for it.
    if (applyCommand_) applyCommand_();
    enableApply(false);
}

void COrbiscapeDlg::SchedulePreview(Preview when) {
    // Deferred restarts the timer; Immediate renders now unless a timer is armed.
    if (when == Preview::Deferred) {
        if (previewTimer_) killTimer(previewTimer_);
        previewTimer_ = startTimer(kPreviewDelayMs);
    } else if (!previewTimer_) {
        // With a timer armed, its render reads the controls as they are then.
        RenderPreview();
    }
}

void COrbiscapeDlg::timerEvent(QTimerEvent* event) {
    // Other timers go on to the base class untouched.
    if (previewTimer_ && event->timerId() == previewTimer_) {
        killTimer(previewTimer_);
        previewTimer_ = 0;
        RenderPreview();
    }
    QDialog::timerEvent(event);
}

void COrbiscapeDlg::RenderPreview() {
    // projection_ picks the preview, so while the pages change it is the page being entered.
    const CMyStatic* control = projection_ != 0 ? spherical_->preview : flat_->preview;
    const QSize size = control->clientPixelSize();

    // The record the wallpaper would be drawn from, stored values aside.
    AppSettings settings = AppSettings::defaults();
    // The refusal reason is not needed here: a refused cloud source does not stop the preview.
    readControls(settings);
    // What the preview draws differently, all of it: the projection of the
    // page on show (while the pages change, the one being entered, which the
    // tab control does not call current yet) and the preview's size.
    settings.Spherical = projection_;
    // The Generator itself is filled for the current UTC time.
    FillRenderParams(generator_, settings, catalog_, utcNow());
    generator_.width = size.width();
    generator_.height = size.height();

    // Rows come first, so height precedes width; each pixel has four 8-bit channels.
    previewImage_ = cv::Mat(size.height(), size.width(), CV_8UC4);
    const bool ok = generator_.RenderImage(previewImage_);
    if (ok) {
        const QImage bitmap = ImageToBitmap(previewImage_, control->devicePixelRatioF());
        // Both previews get the same bitmap, so switching pages shows a picture until the next
        // render.
        spherical_->preview->setBitmap(bitmap);
        flat_->preview->setBitmap(bitmap);
    }
    emit previewRendered(ok);
}

}  // namespace orbiscape
