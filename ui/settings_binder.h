// SettingsBinder: ties the widgets of a dialog to the settings record by name.
// A widget whose objectName is a setting's name (a row of the settings table)
// is loaded from that field, saved into it and compared with what was loaded,
// so that a new visible setting needs only its table row and its widget.
#pragma once

#include <QObject>
#include <string_view>
#include <vector>

#include "settings/app_settings.h"

class QWidget;

namespace orbiscape {

// What each kind of widget holds:
// - a drop-down list: the item data (an int) of its selected item; a list
//   without a selection reads as -1. A stored value that matches no item
//   selects the item given by the list's "unmatchedIndex" property (0 when
//   unset; -1 leaves it without a selection);
// - a check box: 1 when checked, else 0;
// - a slider or spin box: its value;
// - a tab widget: the "settingValue" property (an int) of the page on show;
// - a line edit: the text of a text setting.
class SettingsBinder : public QObject {
    Q_OBJECT

public:
    // Finds the bound widgets among root's descendants.
    explicit SettingsBinder(QWidget* root);

    // The bound widgets and the names they are bound to, in the order found.
    const std::vector<QWidget*>& widgets() const { return widgets_; }
    QWidget* widget(std::string_view name) const;

    // Shows the record's values; the widgets' reading of them becomes what
    // changed() compares with. No edited() signal is sent.
    void load(const AppSettings& settings);
    // The widgets' values into their fields; the other fields stay.
    void save(AppSettings& settings) const;
    // Whether any widget now differs from what was loaded or last marked saved.
    bool changed() const;
    // The widgets as they are now count as saved.
    void markSaved();

    // The setting's value as its widget shows it now (int settings only).
    int intValue(std::string_view name) const;

signals:
    // The user (or code other than load) changed a bound widget; for a
    // drop-down list, the user chose an item, even the one already shown.
    void edited(QWidget* widget);

private:
    std::vector<QWidget*> widgets_;
    AppSettings baseline_ = AppSettings::defaults();
};

}  // namespace orbiscape
