// The settings as named fields for the command line: each field's value and
// default as text, and a checked assignment that accepts only what the
// options dialog offers (or, for settings without a control, what makes sense).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"

namespace orbiscape {

enum class SettingType { Text, Int32, UInt64 };

struct SettingField {
    const char* name;
    SettingType type;
    std::string (*valueText)(const AppSettings&);
    // Checks text and stores it in the field; on refusal returns why (the
    // record is then unchanged).
    std::optional<std::string> (*assign)(AppSettings&, const std::string& text);
    // What the field accepts, for messages and listings.
    std::string (*accepted)();
    // One line on what the setting does.
    const char* about;
};

// Every field, in the record's order.
const std::vector<SettingField>& SettingFields();
// The field of that name (compared without regard to case), or null.
const SettingField* FindSettingField(const std::string& name);

}  // namespace orbiscape
