// The choices of the "Focused on:" list: eight named centring codes, home,
// then 75 time zones whose item data is their UTC offset in whole degrees.
#pragma once

#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orbiscape {

struct FocusChoice {
    std::string label;        // in English; focusChoiceText() gives the user's language
    int code;                 // the CenterOn value the item stands for
    std::string offset = {};  // a time zone's "(GMT+hh:mm)", before its places in every language; else empty
};

// All 84 items, in list order.
const std::vector<FocusChoice>& focusChoices();

// Items below which the list draws a separator.
inline constexpr std::array<int, 4> kFocusSeparators = {0, 4, 7, 8};

// An item's label in the user's language.
QString focusChoiceText(const FocusChoice& choice);

// The label of a longitude that no item stands for: "37° E", "37° W", "0°".
QString longitudeText(int degrees);

// Item data of a time-zone label "(GMT+hh:mm) ...": the offset at 15 degrees an
// hour, truncated toward zero, less 360 beyond +12 hours. "(GMT) ..." is 0.
int timeZoneDegrees(std::string_view label);

}  // namespace orbiscape
