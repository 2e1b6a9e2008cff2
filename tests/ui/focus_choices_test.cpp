// The focus list's items and item data.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/focus_choices.h"

namespace orbiscape {
namespace {

// The list must hold exactly 84 items: eight named choices, Home at index 8, then the time zones
// from index 9 to 83, which is 75 of them. Sunrise comes before Sunset although its code is
// higher, so an item's index follows list order and not code order.
TEST(FocusChoices, NamedChoicesHomeThenSeventyFiveTimeZones) {
    const auto& choices = focusChoices();
    ASSERT_EQ(choices.size(), 84u);
    const std::vector<std::pair<std::string, int>> named = {
        {"Current Time Zone", 1000}, {"Noon", 1001},     {"Midnight", 1002}, {"Sunrise", 1004}, {"Sunset", 1003},
        {"Europe & Africa", 1006},   {"Americas", 1007}, {"Asia", 1008}};
    for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(choices[i].label, named[i].first);
        EXPECT_EQ(choices[i].code, named[i].second);
    }
    // Home, a group of its own after the regions.
    EXPECT_EQ(choices[8].label, "Home");
    EXPECT_EQ(choices[8].code, 1009);
    EXPECT_EQ(choices[9].label, "(GMT-12:00) International Date Line West");
    EXPECT_EQ(choices[83].label, "(GMT+13:00) Nuku'alofa");
    // The whole vectors are compared, so both the separator positions and how many there are must
    // match.
    EXPECT_EQ(std::vector<int>(kFocusSeparators.begin(), kFocusSeparators.end()), (std::vector<int>{0, 4, 7, 8}));
    size_t longest = 0;
    int atLongest = 0;
    for (const auto& c : choices) {
        // The comma runs both assignments. A longer label resets the count to 0, and the next
        // check then counts that label as 1; a label of equal length only adds one. Two labels of
        // 61 characters leave longest at 61 and atLongest at 2.
        if (c.label.size() > longest) longest = c.label.size(), atLongest = 0;
        if (c.label.size() == longest) ++atLongest;
    }
    EXPECT_EQ(longest, 61u);
    EXPECT_EQ(atLongest, 2);
}

// The expected codes fit the offset in hours times 15, truncated toward zero. For example, -03:30
// gives -52.5, kept as -52; +05:45 gives 86.25, kept as 86; +13:00 gives 195, stored as 195 - 360
// = -165.
TEST(FocusChoices, TimeZoneItemDataFollowTheOffsetRule) {
    const std::vector<std::pair<std::string, int>> rows = {
        {"(GMT-12:00) International Date Line West", -180},
        {"(GMT-03:30) Newfoundland", -52},
        {"(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London", 0},
        {"(GMT+03:30) Tehran", 52},
        {"(GMT+04:30) Kabul", 67},
        {"(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi", 82},
        {"(GMT+05:45) Kathmandu", 86},
        {"(GMT+06:30) Rangoon", 97},
        {"(GMT+09:30) Darwin", 142},
        {"(GMT+09:30) Adelaide", 142},
        {"(GMT+12:00) Fiji, Kamchatka, Marshall Is.", 180},
        {"(GMT+13:00) Nuku'alofa", -165},
        {"(GMT-05:00) Eastern Time (US & Canada)", -75},
        {"(GMT+01:00) West Central Africa", 15},
    };
    const auto& choices = focusChoices();
    for (const auto& [label, degrees] : rows) {
        auto it = std::find_if(choices.begin(), choices.end(),
                               [&label = label](const FocusChoice& c) { return c.label == label; });
        ASSERT_NE(it, choices.end()) << label;
        EXPECT_EQ(it->code, degrees) << label;
    }
    // Index 9 is the first time zone, so every zone code, including the wrapped +13:00 one, must
    // stay within -180..180.
    for (size_t i = 9; i < choices.size(); ++i) {
        EXPECT_GE(choices[i].code, -180) << choices[i].label;
        EXPECT_LE(choices[i].code, 180) << choices[i].label;
    }
}

// Several zones can share one code. All three -105 entries must remain, in list order, because the
// dialog tests expect a stored -105 to select index 14, the first of them.
TEST(FocusChoices, SharedValuesKeepEveryEntryInOrder) {
    const auto& choices = focusChoices();
    std::vector<size_t> mountain;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].code == -105) mountain.push_back(i);
    EXPECT_EQ(mountain, (std::vector<size_t>{14, 15, 16}));
    EXPECT_EQ(choices[14].label, "(GMT-07:00) Mountain Time (US & Canada)");
}

}  // namespace
}  // namespace orbiscape
