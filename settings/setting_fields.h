// The settings as named fields for the settings file and the command line:
// each field's value and default in words, and a checked assignment that
// accepts only what the options dialog offers (or, for settings without a
// control, what makes sense), in words or in the older numeric forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"

namespace orbiscape {

enum class SettingType { Text, Int32, UInt64 };

struct SettingField {
    const char* name;
    SettingType type;
    // The value as the file and the command line write it.
    std::string (*valueText)(const AppSettings&);
    // Checks text and stores it in the field; on refusal returns why (the
    // record is then unchanged).
    std::optional<std::string> (*assign)(AppSettings&, const std::string& text);
    // Stores a number in the record's own unit, unchecked (Int32 and UInt64
    // fields; the others ignore it): how values of the older file are taken over.
    void (*setNumber)(AppSettings&, int64_t);
    // Whether two records hold the same value in this field.
    bool (*same)(const AppSettings&, const AppSettings&);
    // What the field accepts, for messages and listings.
    std::string (*accepted)();
    // One line on what the setting does.
    const char* about;
    // What the words given were taken as, when that needs saying (a town's
    // name that several towns share); empty otherwise.
    std::string (*note)(const std::string& text);
};

// Every field, in the record's order: what the settings file holds.
const std::vector<SettingField>& SettingFields();
// Whether this build has the update checker (ORBISCAPE_UPDATE_CHECK).
bool UpdateCheckBuilt();
// The fields people see and change (`orbiscape settings`): every field but the
// update checker's (CheckForUpdates, UpdateFeedUrl) in a build without it.
std::vector<const SettingField*> OfferedSettingFields(bool updateCheckBuilt = UpdateCheckBuilt());
// True for a setting of the update checker.
bool IsUpdateCheckSetting(const SettingField& f);
// The field of that name (compared without regard to case), or null.
const SettingField* FindSettingField(const std::string& name);
// True for a name of what the program records for itself (the last cloud
// download, its validators, the update checker's last check): not a setting.
bool IsProgramStateName(const std::string& name);

}  // namespace orbiscape
