/*
 * Runs the options dialog. Each setting widget is bound to an AppSettings field through a
 * SettingsBinder, and edits to it enable Apply while anything differs from its saved copy. Edits
 * that change the picture re-render a preview through the dialog's own Generator, and the result
 * goes into both preview views. Nothing is read from the settings until the first show, when
 * initialise loads the binder, the cloud source, the places and a watcher on the state file. apply
 * reads the widgets over a fresh load of the settings, saves them, runs the apply command and
 * resets the saved copies. A preview renders either at once or after a short timer that gathers
 * bursts of resizes, and while that timer is armed, immediate requests are absorbed by it.
 */
#include "ui/options_dialog.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "places/gazetteer.h"
#include "places/place_choice.h"
#include "platform/os/log.h"
#include "platform/os/power_status.h"
#include "platform/store/keyfile_store.h"
#include "settings/app_settings.h"
#include "settings/render_mapping.h"
#include "settings/setting_fields.h"
#include "ui/about_dialog.h"
#include "ui/focus_choices.h"
#include "ui/preview_view.h"
#include "ui/resources.h"
#include "ui/separator_combo_box.h"
#include "ui/settings_binder.h"
#include "ui_options_dialog.h"

namespace orbiscape {

constexpr Log kLog{"options"};

namespace {

// Delay of a deferred preview. Each deferred request restarts the timer, so a burst of resize
// events gives one render once they stop for this long.
constexpr int kPreviewDelayMs = 10;

// The texts share the context of the dialog's .ui file ("OptionsDialog"), so
// that translators see them together.
struct Choice {
    // Untranslated source text, looked up in the "OptionsDialog" context each time setChoices
    // labels a list.
    const char* label;
    // Item data of the entry, set only when the item is first added; relabelling leaves it as it
    // is.
    int data;
};

// Item data is the interval in milliseconds, for example 300000 for five minutes. UpdateFreq and
// UpdateFreqBattery both use these entries.
constexpr Choice kUpdateChoices[] = {
    {QT_TRANSLATE_NOOP("OptionsDialog", "Every minute"), 60000},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Every 5 minutes"), 300000},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Every 15 minutes"), 900000},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Every hour"), 3600000},
};

// The order of entries matters: setChoices relabels by row, so reordering them would give the
// items already in a list new texts while they keep their old data.
constexpr Choice kNightChoices[] = {
    {QT_TRANSLATE_NOOP("OptionsDialog", "Land lights"), 0},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Land, ocean & ice lights"), 1},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Night Earth"), 2},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Simple shadows"), -1},
};

// fillLists adds a separator at index 1 of the list that holds these entries.
constexpr Choice kDayChoices[] = {
    {QT_TRANSLATE_NOOP("OptionsDialog", "Topographic"), -1},
    {QT_TRANSLATE_NOOP("OptionsDialog", "Topographic & Bathymetric"), -2},
};

// Items are (re)labelled in place, so that a new language keeps the selection.
void setChoices(QComboBox* list, const Choice* begin, const Choice* end) {
    // Blocked so that relabelling or adding items emits none of the list's change signals.
    const QSignalBlocker block(list);
    int row = 0;
    for (const Choice* c = begin; c != end; ++c, ++row) {
        // Rows already present are relabelled and missing rows are appended with their data. The
        // first call fills the list, and later calls on a language change only change texts.
        const QString text = QCoreApplication::translate("OptionsDialog", c->label);
        if (row < list->count())
            list->setItemText(row, text);
        else
            list->addItem(text, c->data);
    }
}

// Near the middle means the middle.
void snapToCentre(QAbstractSlider* bar, int within) {
    // Only values within plus or minus `within` that are not already 0 are set. With within 19, a
    // value of 12 becomes 0 and 20 stays. A null slider is passed over.
    if (bar && bar->value() >= -within && bar->value() <= within && bar->value() != 0) {
        // Blocked so the snap emits no valueChanged of its own and is not reported as a further
        // edit.
        const QSignalBlocker block(bar);
        bar->setValue(0);
    }
}

}  // namespace

QString cloudsUpdatedText(std::uint64_t fileTime) {
    // Zero stands for no recorded download and is never converted as a time.
    if (fileTime == 0)
        return QCoreApplication::translate("OptionsDialog", "Clouds not downloaded yet: the sample clouds are shown.");
    // File time: 100 ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
    const qint64 unixMs = static_cast<qint64>(fileTime / 10000) - 11644473600000LL;
    // For example, a file time of 116444736000000000 gives 11644473600000 ms after the division
    // and so 0 ms, the Unix epoch, which is then shown in the local time zone.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(unixMs).toLocalTime();
    // The date is formatted by the default QLocale, while the sentence around it comes from the
    // translation.
    return QCoreApplication::translate("OptionsDialog", "Clouds last updated: %1")
        .arg(QLocale().toString(when, QLocale::ShortFormat));
}

int nightShadowFor(int nightImage, bool spherical) {
    // "Simple shadows" (-1) starts at 0 on the globe and 20 on the flat map; every other night
    // image starts at 50 and 100.
    if (nightImage == -1) return spherical ? 0 : 20;
    return spherical ? 50 : 100;
}

// Builds the widgets but reads no settings: the lists are filled and labelled, the binder is
// created and the buttons and edits are wired. Loading waits for the first setVisible(true).
OptionsDialog::OptionsDialog(const ImageCatalog& catalog, ApplyCommand applyCommand, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::OptionsDialog>()),
      catalog_(catalog),
      applyCommand_(std::move(applyCommand)) {
    ui_->setupUi(this);
    setWindowIcon(programIcon());
    // The About button joins the button box in the help role with an empty text; retranslate gives
    // it its label.
    about_ = ui_->buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    // Not auto-default, so it does not become the dialog's default button when it takes focus.
    about_->setAutoDefault(false);
    // fillLists must come before retranslate, which labels the focus rows that fillLists adds
    // without text.
    fillLists();
    retranslate();
    binder_ = new SettingsBinder(this);

    connect(ui_->buttons, &QDialogButtonBox::accepted, this, [this] {
        // OK closes the dialog only when the save succeeded; on failure the dialog stays open with
        // its save error shown.
        if (apply()) accept();
    });
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The result is not needed here: a failed save shows its own message in the dialog.
    connect(applyButton(), &QPushButton::clicked, this, [this] { apply(); });
    connect(about_, &QPushButton::clicked, this, &OptionsDialog::showAbout);
    // Each edit of a bound widget arrives here with the widget that changed.
    connect(binder_, &SettingsBinder::edited, this, &OptionsDialog::onEdited);
    // The cloud source field is not bound, so its edits only check Apply again.
    connect(ui_->cloudSource, &QLineEdit::textEdited, this, &OptionsDialog::updateApply);
    // The dialog can be resized: a preview that changed size is rendered
    // again once the resizing settles.
    for (PreviewView* preview : {ui_->globePreview, ui_->flatPreview})
        connect(preview, &PreviewView::resized, this, [this, preview] {
            // Only the preview on the page on show counts, and a resize back to the size of the
            // last render (previewSize_) schedules nothing.
            const QSize size = preview->clientPixelSize();
            const bool current = preview == (projection() != 0 ? ui_->globePreview : ui_->flatPreview);
            if (current && size != previewSize_) schedulePreview(Preview::Deferred);
        });
}

OptionsDialog::~OptionsDialog() = default;

// The tab widget carries the name of the Spherical setting, which is how the page on show is read
// as the projection.
QTabWidget* OptionsDialog::tabs() const { return ui_->Spherical; }
PreviewView* OptionsDialog::globePreview() const { return ui_->globePreview; }
PreviewView* OptionsDialog::flatPreview() const { return ui_->flatPreview; }
QPushButton* OptionsDialog::okButton() const { return ui_->buttons->button(QDialogButtonBox::Ok); }
QPushButton* OptionsDialog::cancelButton() const { return ui_->buttons->button(QDialogButtonBox::Cancel); }
QPushButton* OptionsDialog::applyButton() const { return ui_->buttons->button(QDialogButtonBox::Apply); }

// Read from the binder, so it is what the widgets show rather than what is stored; 0 is the flat
// map and any other value the globe.
int OptionsDialog::projection() const { return binder_->intValue("Spherical"); }

void OptionsDialog::fillLists() {
    auto* focus = ui_->CenterOn;
    // Focus items get only their code here; retranslate writes their texts.
    for (const FocusChoice& c : focusChoices()) focus->addItem(QString(), c.code);
    // Separators are added after the items, so that the indices refer to rows that exist.
    for (int index : kFocusSeparators) focus->AddSeparator(index);
    setChoices(ui_->UpdateFreq, std::begin(kUpdateChoices), std::end(kUpdateChoices));
    setChoices(ui_->UpdateFreqBattery, std::begin(kUpdateChoices), std::end(kUpdateChoices));
    setChoices(ui_->NighttimeImage, std::begin(kNightChoices), std::end(kNightChoices));
    setChoices(ui_->DaytimeImage, std::begin(kDayChoices), std::end(kDayChoices));
    ui_->DaytimeImage->AddSeparator(1);
    // The casts give the braced list a single element type.
    for (QComboBox* list : {static_cast<QComboBox*>(ui_->NighttimeImage), static_cast<QComboBox*>(ui_->DaytimeImage)}) {
        const QSignalBlocker block(list);
        // No selection to start with, set under a signal block so that clearing it is not an edit.
        list->setCurrentIndex(-1);
    }
}

// The texts that do not come from the .ui file, in the language of the moment.
void OptionsDialog::retranslate() {
    auto* focus = ui_->CenterOn;
    const auto& choices = focusChoices();
    // Rows up to the number of focusChoices are the fixed choices. Any row past them holds a
    // longitude added by initialise and is relabelled from its item data.
    for (int row = 0; row < focus->count(); ++row) {
        const int code = focus->itemData(row).toInt();
        focus->setItemText(
            row, row < static_cast<int>(choices.size()) ? focusChoiceText(choices[row]) : longitudeText(code));
    }
    setChoices(ui_->UpdateFreq, std::begin(kUpdateChoices), std::end(kUpdateChoices));
    setChoices(ui_->UpdateFreqBattery, std::begin(kUpdateChoices), std::end(kUpdateChoices));
    setChoices(ui_->NighttimeImage, std::begin(kNightChoices), std::end(kNightChoices));
    setChoices(ui_->DaytimeImage, std::begin(kDayChoices), std::end(kDayChoices));
    about_->setText(QCoreApplication::translate("OptionsDialog", "Ab&out Orbiscape..."));
    // Only after initialise has read CloudsLastUpdated; before that, cloudsLastUpdated_ still
    // holds the 0 it was built with.
    if (initialised_) ui_->cloudsUpdated->setText(cloudsUpdatedText(cloudsLastUpdated_));
}

void OptionsDialog::followCloudRecord() {
    const std::string stateFile = KeyFileStore::stateFile().string();
    // The error_code overloads report a failing filesystem check through ec instead of throwing.
    std::error_code ec;
    // A file replaced by a rename is a new file: watched again.
    if (std::filesystem::exists(stateFile, ec) && !stateWatch_->files().contains(QString::fromStdString(stateFile)))
        stateWatch_->addPath(QString::fromStdString(stateFile));
    // The recorded download is read again; an unchanged time, as for an event caused by another
    // file in the folder, leaves the label alone.
    const std::uint64_t recorded = StoredCloudDownload().fileTime;
    if (recorded == cloudsLastUpdated_) return;
    cloudsLastUpdated_ = recorded;
    ui_->cloudsUpdated->setText(cloudsUpdatedText(cloudsLastUpdated_));
}

void OptionsDialog::changeEvent(QEvent* event) {
    // retranslateUi restores the .ui texts first, then retranslate writes the texts built in code
    // over them; the base class still sees every event.
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        retranslate();
    }
    QDialog::changeEvent(event);
}

void OptionsDialog::setVisible(bool visible) {
    // Runs once, on the first show, before the base class makes the window visible, so the widgets
    // hold the settings when they are first painted.
    if (visible && !initialised_) {
        initialised_ = true;
        initialise();
    }
    QDialog::setVisible(visible);
}

void OptionsDialog::initialise() {
    // Construction reads the stored settings, as apply also relies on; AppSettings::defaults() is
    // the other source used in this file.
    const AppSettings settings;

    // A longitude of its own that no item stands for gets an entry at the end;
    // -1 is no centre at all (nothing chosen yet, the first start).
    auto* focus = ui_->CenterOn;
    const int centre = settings.CenterOn;
    // For example, a stored 37 that no item carries gets an item labelled longitudeText(37) with
    // data 37, followed by a separator. Values outside -180 to 180 get no item.
    if (centre >= -180 && centre <= 180 && centre != -1 && focus->findData(centre) < 0) {
        focus->addItem(longitudeText(centre), centre);
        focus->AddSeparator(-1);
    }

    bool battery = false;
    // Enabled only when the battery query succeeds and reports a battery; a failed query leaves
    // the list disabled.
    ui_->UpdateFreqBattery->setEnabled(QuerySystemBattery(battery) && battery);

    binder_->load(settings);
    // After loading, CloudFactor follows the Clouds box, and onEdited keeps it so afterwards.
    ui_->CloudFactor->setEnabled(ui_->Clouds->isChecked());
    // The source in use: a feed host when one is set, else the image address.
    cloudSourceIsFeed_ = !settings.CloudFeedHost.empty();
    // savedCloudSource_ is the baseline that updateApply compares the field with.
    savedCloudSource_ = QString::fromStdString(cloudSourceIsFeed_ ? settings.CloudFeedHost : settings.CloudImageUrl);
    ui_->cloudSource->setText(savedCloudSource_);
    // Kept so that followCloudRecord can skip watcher events that change nothing.
    cloudsLastUpdated_ = settings.CloudsLastUpdated;
    ui_->cloudsUpdated->setText(cloudsUpdatedText(cloudsLastUpdated_));
    // setUpPlaces must come first: showPlaces relies on nothing from it, but the completers and
    // connections need to exist before the fields are filled. showPlaces also sets savedHome_ and
    // savedMarkers_ for updateApply.
    setUpPlaces();
    showPlaces(settings);
    // The state file is replaced whole on each write, so its folder is
    // watched too: a rename into it is what shows.
    stateWatch_ = new QFileSystemWatcher(this);
    const std::filesystem::path stateFile = KeyFileStore::stateFile();
    std::error_code ec;
    // The folder is created if it is missing, because a watcher cannot add a path that does not
    // exist; errors land in ec and are not acted on.
    std::filesystem::create_directories(stateFile.parent_path(), ec);
    stateWatch_->addPath(QString::fromStdString(stateFile.parent_path().string()));
    if (std::filesystem::exists(stateFile, ec)) stateWatch_->addPath(QString::fromStdString(stateFile.string()));
    connect(stateWatch_, &QFileSystemWatcher::directoryChanged, this, &OptionsDialog::followCloudRecord);
    connect(stateWatch_, &QFileSystemWatcher::fileChanged, this, &OptionsDialog::followCloudRecord);

    // Both pages keep their controls in columns of one width, so that both
    // previews have the same size whatever the language's words.
    const int column = std::max(ui_->globeControls->sizeHint().width(), ui_->flatControls->sizeHint().width());
    ui_->globeControls->setFixedWidth(column);
    ui_->flatControls->setFixedWidth(column);

    // The first preview comes after the dialog has appeared.
    schedulePreview(Preview::Deferred);
    // Every saved copy equals what is shown at this point, so Apply starts disabled.
    updateApply();
    // Queued, so raising happens after the show in setVisible has finished.
    QMetaObject::invokeMethod(this, &OptionsDialog::bringToForeground, Qt::QueuedConnection);
}

void OptionsDialog::bringToForeground() {
    raise();
    activateWindow();
}

void OptionsDialog::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void OptionsDialog::updateApply() {
    // Apply stays enabled while any of four things differs from its saved copy: the bound widgets,
    // the cloud source text, home, or the marker list in its stored form.
    applyButton()->setEnabled(binder_->changed() || ui_->cloudSource->text() != savedCloudSource_ ||
                              home_ != savedHome_ || markersText() != savedMarkers_);
}

namespace {

// What the places section shows for a stored place: its name, or its
// coordinates as they were given.
QString shownPlace(const PlaceChoice& place) {
    // A named place shows by its name.
    if (!place.name.empty()) return QString::fromStdString(place.name);
    // A place without a name shows as its two coordinates joined by a comma with no space.
    return QStringLiteral("%1,%2").arg(place.latitude).arg(place.longitude);
}

}  // namespace

void OptionsDialog::setUpPlaces() {
    // Completion over the gazetteer's towns, as they pick one ("Portland, US-OR").
    if (catalog_.ImagesFolder.empty() ||
        !gazetteer_.load(std::filesystem::path(catalog_.ImagesFolder) / kGazetteerFileName))
        gazetteer_ = Gazetteer::shipped();
    QStringList names;
    names.reserve(static_cast<int>(gazetteer_.places().size()));
    for (const Place& p : gazetteer_.places()) names.append(QString::fromStdString(p.qualifiedName()));
    // A single model, owned by the dialog, serves the completers of both fields.
    auto* model = new QStringListModel(names, this);
    for (QLineEdit* field : {ui_->homePlace, ui_->markerSearch}) {
        auto* completer = new QCompleter(model, field);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // Matches from the start of the qualified name in any case, so "port" offers names
        // beginning with "Port".
        completer->setFilterMode(Qt::MatchStartsWith);
        completer->setMaxVisibleItems(12);
        field->setCompleter(completer);
    }
    // editingFinished fires on Enter and again on losing focus; the early return in chooseHome
    // covers the second call.
    connect(ui_->homePlace, &QLineEdit::editingFinished, this, &OptionsDialog::chooseHome);
    connect(ui_->markerSearch, &QLineEdit::returnPressed, this, &OptionsDialog::addMarker);
    connect(ui_->addMarker, &QPushButton::clicked, this, &OptionsDialog::addMarker);
    connect(ui_->removeMarker, &QPushButton::clicked, this, &OptionsDialog::removeMarkers);
}

void OptionsDialog::showPlaces(const AppSettings& settings) {
    // Both copies start equal, so Apply stays off until home changes.
    home_ = savedHome_ = settings.Home;
    const auto home = parsePlaceChoiceText(home_);
    // A stored home that does not parse shows an empty field, while home_ keeps the stored text.
    ui_->homePlace->setText(home ? shownPlace(*home) : QString());
    ui_->markerList->clear();
    // A marker text that does not parse shows no markers.
    if (auto markers = parsePlaceListText(settings.Markers)) {
        for (const PlaceChoice& place : *markers) {
            auto* item = new QListWidgetItem(shownPlace(place), ui_->markerList);
            // UserRole holds the stored form that markersText joins; the item text is only what is
            // shown.
            item->setData(Qt::UserRole, QString::fromStdString(placeChoiceText(place)));
        }
    }
    // The baseline is taken from the rebuilt list, so it is in the same form that markersText
    // produces later.
    savedMarkers_ = markersText();
}

void OptionsDialog::showPlaceNote(const std::string& note, bool refused) {
    const QString text = QString::fromStdString(note);
    // A refused note is prefixed with "Not stored:".
    ui_->placeNote->setText(refused ? QCoreApplication::translate("OptionsDialog", "Not stored: %1").arg(text) : text);
    // An empty note hides the line.
    ui_->placeNote->setVisible(!note.empty());
}

void OptionsDialog::chooseHome() {
    const std::string text = ui_->homePlace->text().trimmed().toStdString();
    const auto current = parsePlaceChoiceText(home_);
    // Text that equals what the current home shows as returns without resolving again.
    if (current && text == shownPlace(*current).toStdString()) return;
    std::string chosen;
    if (!text.empty()) {
        // Non-empty text must resolve through the gazetteer; otherwise nothing changes and the
        // reason is shown. Empty text clears home.
        const PlaceResolution r = resolvePlace(text, gazetteer_, "Home");
        if (!r.place) {
            showPlaceNote(r.error, true);
            return;
        }
        showPlaceNote(r.note, false);
        chosen = placeChoiceText(*r.place);
        // The field is rewritten to the resolved place's shown form, which is what the early
        // return compares with on the next call.
        ui_->homePlace->setText(shownPlace(*r.place));
    } else {
        showPlaceNote({}, false);
    }
    // Resolving to the same stored form changes nothing further.
    if (chosen == home_) return;
    home_ = chosen;
    updateApply();
    schedulePreview(Preview::Immediate);
}

void OptionsDialog::addMarker() {
    const std::string text = ui_->markerSearch->text().trimmed().toStdString();
    // Empty text adds nothing and shows no note.
    if (text.empty()) return;
    const PlaceResolution r = resolvePlace(text, gazetteer_, "Markers");
    if (!r.place) {
        showPlaceNote(r.error, true);
        return;
    }
    showPlaceNote(r.note, false);
    auto* item = new QListWidgetItem(shownPlace(*r.place), ui_->markerList);
    item->setData(Qt::UserRole, QString::fromStdString(placeChoiceText(*r.place)));
    // The search text is cleared only on success, so refused text stays in place to be corrected.
    ui_->markerSearch->clear();
    updateApply();
    schedulePreview(Preview::Immediate);
}

void OptionsDialog::removeMarkers() {
    const auto selected = ui_->markerList->selectedItems();
    if (selected.isEmpty()) return;
    // Deleting a QListWidgetItem also removes it from its list.
    for (QListWidgetItem* item : selected) delete item;
    updateApply();
    schedulePreview(Preview::Immediate);
}

std::string OptionsDialog::markersText() const {
    std::string text;
    for (int row = 0; row < ui_->markerList->count(); ++row)
        text += (text.empty() ? "" : "; ") + ui_->markerList->item(row)->data(Qt::UserRole).toString().toStdString();
    return text;
}

void OptionsDialog::onEdited(QWidget* widget) {
    const QString name = widget->objectName();
    // The night list is matched by object name and the tab widget by pointer. Either resets
    // NightShadow for the night image and the projection now shown, under a signal block so the
    // reset is not a new edit.
    if (name == QLatin1String("NighttimeImage") || widget == ui_->Spherical) {
        // Each projection starts from its own night brightness for the night image.
        const QSignalBlocker block(ui_->NightShadow);
        // For example, choosing "Simple shadows" on the globe sets 0, and switching that to the
        // flat map sets 20.
        ui_->NightShadow->setValue(nightShadowFor(binder_->intValue("NighttimeImage"), projection() != 0));
    } else if (widget == ui_->Clouds) {
        ui_->CloudFactor->setEnabled(ui_->Clouds->isChecked());
    } else if (qobject_cast<QAbstractSlider*>(widget)) {
        // Whichever slider moved.
        snapToCentre(ui_->AngleOfView, 199);
        snapToCentre(ui_->SphereOffsetX, 19);
        snapToCentre(ui_->SphereOffsetY, 19);
    }
    updateApply();
    const QVariant changesPicture = widget->property("changesPicture");
    // A widget without the changesPicture property re-renders; one with it set to false only
    // updates Apply.
    if (!changesPicture.isValid() || changesPicture.toBool()) schedulePreview(Preview::Immediate);
}

std::optional<std::string> OptionsDialog::readControls(AppSettings& settings) const {
    // The binder writes only the fields it has widgets for.
    binder_->save(settings);
    // Both were resolved as they were entered: their stored form.
    settings.Home = home_;
    settings.Markers = markersText();
    // An address that cannot be fetched is not stored.
    const SettingField* source = FindSettingField(cloudSourceIsFeed_ ? "CloudFeedHost" : "CloudImageUrl");
    // The field the source edits follows cloudSourceIsFeed_, fixed when the dialog was
    // initialised; the result is the reason for a refusal, if any.
    return source->assign(settings, ui_->cloudSource->text().trimmed().toStdString());
}

bool OptionsDialog::apply() {
    AppSettings settings;  // fields without a widget keep their stored values
    // A refused cloud source shows as the field's tooltip, and the other settings are still saved.
    const auto refused = readControls(settings);
    ui_->cloudSource->setToolTip(
        refused ? QCoreApplication::translate("OptionsDialog", "Not stored: %1").arg(QString::fromStdString(*refused))
                : QString());
    // When the save fails, nothing is marked saved and Apply keeps its state.
    if (!settings.Save()) {
        kLog.error("Could not save the settings");
        ui_->saveError->setText(QCoreApplication::translate(
            "OptionsDialog", "Your settings could not be saved. Check that the settings folder can be written."));
        ui_->saveError->show();
        return false;
    }
    ui_->saveError->hide();
    // The apply command runs only after a successful save, and the dialog does not wait for it.
    if (applyCommand_) applyCommand_();
    binder_->markSaved();
    savedCloudSource_ = ui_->cloudSource->text();
    savedHome_ = home_;
    savedMarkers_ = markersText();
    // With every saved copy reset to what is shown, this disables Apply.
    updateApply();
    return true;
}

void OptionsDialog::schedulePreview(Preview when) {
    // Deferred restarts the timer; Immediate renders now unless a timer is armed.
    if (when == Preview::Deferred) {
        if (previewTimer_) killTimer(previewTimer_);
        previewTimer_ = startTimer(kPreviewDelayMs);
    } else if (!previewTimer_) {
        // With a timer armed, its render reads the widgets as they are then.
        renderPreview();
    }
}

void OptionsDialog::timerEvent(QTimerEvent* event) {
    // Other timers go on to the base class untouched.
    if (previewTimer_ && event->timerId() == previewTimer_) {
        killTimer(previewTimer_);
        previewTimer_ = 0;
        renderPreview();
    }
    QDialog::timerEvent(event);
}

void OptionsDialog::renderPreview() {
    // The page is chosen from the binder's projection, and its view's size becomes the picture
    // size.
    const PreviewView* view = projection() != 0 ? ui_->globePreview : ui_->flatPreview;
    const QSize size = view->clientPixelSize();

    // The record the wallpaper would be drawn from, stored values aside, at
    // the preview's size.
    AppSettings settings = AppSettings::defaults();
    // The refusal reason is not needed here: a refused cloud source does not stop the preview.
    readControls(settings);
    // Rendered for the current UTC time.
    FillRenderParams(previewParams_, settings, catalog_, utcNow());
    previewParams_.width = size.width();
    previewParams_.height = size.height();

    Image picture = Image::forOverwrite(size.width(), size.height(), 4);
    const bool ok = generator_.RenderImage(previewParams_, picture);
    // Recorded even when rendering fails, so a resize to the same size schedules no further
    // attempt.
    previewSize_ = size;
    if (ok) {
        const QImage bitmap = ImageToBitmap(std::move(picture), view->devicePixelRatioF());
        // Both views get the same bitmap, so switching pages shows a picture until the next
        // render.
        ui_->globePreview->setBitmap(bitmap);
        ui_->flatPreview->setBitmap(bitmap);
    }
    emit previewRendered(ok);
}

}  // namespace orbiscape
