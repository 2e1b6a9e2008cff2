/*
 * Binds dialog widgets to settings fields by matching each widget's objectName against the names
 * in the settings table. The constructor collects the matching widgets once and routes their
 * change signals to edited(). load writes field values into the widgets with signals blocked, and
 * save reads them back. changed compares a fresh save with the baseline that markSaved records.
 * kFields, expanded from the same table as the record, is the only link between names and member
 * pointers.
 */
#include "ui/settings_binder.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/os/log.h"

namespace orbiscape {

constexpr Log kLog{"options"};

namespace {

// A field of the record by name: an int or a text field (64-bit values are
// program state, never shown in a widget).
struct FieldRef {
    // Int rows set number and text rows set text; 64-bit rows set neither. A widget named after a
    // 64-bit row therefore fails the bindable test and is only logged.
    const char* name;
    int32_t AppSettings::*number;
    std::string AppSettings::*text;
};

#define ORBISCAPE_BIND_TEXT(name, ...) FieldRef{#name, nullptr, &AppSettings::name},
#define ORBISCAPE_BIND_INT(name, ...) FieldRef{#name, &AppSettings::name, nullptr},
#define ORBISCAPE_BIND_U64(name, ...) FieldRef{#name, nullptr, nullptr},
const FieldRef kFields[] = {ORBISCAPE_SETTINGS_TABLE(ORBISCAPE_BIND_TEXT, ORBISCAPE_BIND_INT, ORBISCAPE_BIND_U64)};
#undef ORBISCAPE_BIND_TEXT
#undef ORBISCAPE_BIND_INT
#undef ORBISCAPE_BIND_U64

// This is a linear search, run once per widget in each load and save.
const FieldRef* findField(std::string_view name) {
    for (const FieldRef& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

// Two widgets with the same name bind the same field; save writes them in order, so the later one
// wins.
const FieldRef* fieldOf(const QWidget* w) { return findField(w->objectName().toStdString()); }

bool isIntWidget(const QWidget* w) {
    // A button that is not checkable holds no value, so it is never bound, even when named after a
    // setting.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->isCheckable();
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QSpinBox*>(w) || qobject_cast<const QTabWidget*>(w);
}

int readInt(const QWidget* w) {
    if (const auto* list = qobject_cast<const QComboBox*>(w))
        return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->isChecked() ? 1 : 0;
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(w)) return slider->value();
    if (const auto* spin = qobject_cast<const QSpinBox*>(w)) return spin->value();
    if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        const QWidget* page = tabs->currentWidget();
        // A page without a settingValue property reads as 0.
        return page ? page->property("settingValue").toInt() : -1;
    }
    return -1;
}

void writeInt(QWidget* w, int value) {
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        int index = list->findData(value);
        if (index < 0) {
            const QVariant unmatched = list->property("unmatchedIndex");
            // For example, a stored 7 with no item holding data 7 selects index 0 unless
            // unmatchedIndex says otherwise.
            index = unmatched.isValid() ? unmatched.toInt() : 0;
        }
        list->setCurrentIndex(index);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setChecked(value != 0);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        // Qt clamps an out-of-range value to the slider's range, and the clamped value is what the
        // following markSaved records.
        slider->setValue(value);
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(value);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // If no page carries the value, the page on show stays as it is.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->property("settingValue").toInt() == value) {
                tabs->setCurrentIndex(i);
                return;
            }
    }
}

}  // namespace

SettingsBinder::SettingsBinder(QWidget* root) : QObject(root) {
    // findChildren searches all descendants, but only once: widgets added later are never bound.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const FieldRef* field = fieldOf(w);
        if (!field) continue;
        // An int field needs an int widget and a text field a QLineEdit; any other pairing is
        // logged and skipped.
        const bool bindable = (field->number && isIntWidget(w)) || (field->text && qobject_cast<QLineEdit*>(w));
        if (!bindable) {
            kLog.warning("The widget named %s cannot show that setting", field->name);
            continue;
        }
        widgets_.push_back(w);
        auto edited = [this, w] { emit this->edited(w); };
        // The drop-down list uses activated, so only a user's choice emits edited. The other
        // widgets' signals also fire on changes made in code.
        if (auto* list = qobject_cast<QComboBox*>(w))
            connect(list, &QComboBox::activated, this, edited);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            connect(button, &QAbstractButton::toggled, this, edited);
        else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            connect(slider, &QAbstractSlider::valueChanged, this, edited);
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            connect(spin, &QSpinBox::valueChanged, this, edited);
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            connect(tabs, &QTabWidget::currentChanged, this, edited);
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            connect(line, &QLineEdit::textChanged, this, edited);
    }
}

QWidget* SettingsBinder::widget(std::string_view name) const {
    for (QWidget* w : widgets_)
        if (w->objectName().toStdString() == name) return w;
    return nullptr;
}

void SettingsBinder::load(const AppSettings& settings) {
    for (QWidget* w : widgets_) {
        // The blocker silences only this widget, so no edited() is sent for it while loading.
        const QSignalBlocker block(w);
        const FieldRef* field = fieldOf(w);
        // fieldOf never returns null here, because the constructor keeps only widgets whose name
        // matched a row.
        if (field->number)
            writeInt(w, settings.*(field->number));
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(QString::fromStdString(settings.*(field->text)));
    }
    // The baseline is what the widgets read back, not the record itself. For example, a stored
    // value shown as an item with data 2 sets the baseline to 2, so changed() stays false until
    // the user edits.
    markSaved();
}

void SettingsBinder::save(AppSettings& settings) const {
    for (const QWidget* w : widgets_) {
        const FieldRef* field = fieldOf(w);
        if (field->number)
            settings.*(field->number) = readInt(w);
        else if (const auto* line = qobject_cast<const QLineEdit*>(w))
            settings.*(field->text) = line->text().toStdString();
    }
}

bool SettingsBinder::changed() const {
    // Fields without a widget are the same in both copies, so only bound fields can make the
    // records differ.
    AppSettings now = baseline_;
    save(now);
    return now != baseline_;
}

void SettingsBinder::markSaved() {
    baseline_ = AppSettings::defaults();
    save(baseline_);
}

int SettingsBinder::intValue(std::string_view name) const {
    const QWidget* w = widget(name);
    // This gives -1 for an unknown name, a text widget or a list without a selection, which cannot
    // be told apart from a stored -1.
    return w && isIntWidget(w) ? readInt(w) : -1;
}

}  // namespace orbiscape
