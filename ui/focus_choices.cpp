/*
 * Builds the "Focused on:" items once and puts items and longitudes into the user's language. Each
 * item keeps an English label: named items are translated whole in the FocusChoices context, while
 * a time zone's label is its untranslated offset, a space and its places, and only the places are
 * looked up in the TimeZones context. buildChoices derives each zone's code from its own label
 * through timeZoneDegrees, so the table holds no separate number. focusChoices caches the result
 * in a function-local static that every later call shares.
 */
#include "ui/focus_choices.h"

#include <QCoreApplication>
#include <cstdlib>
#include <string>

namespace orbiscape {

namespace {

// A time zone: its offset, shown as it is in every language, and its places,
// which are translated.
struct TimeZone {
    // Kept out of translation so it reads the same in every language; timeZoneDegrees parses it
    // back out of the label.
    const char* offset;
    // The English text is both the untranslated fallback and the key looked up in the
    // orbiscape::TimeZones context; QT_TRANSLATE_NOOP only marks it for extraction and yields the
    // literal.
    const char* places;
};

// Table order is list order: rows run from the farthest westward offset to the farthest eastward
// one, and places sharing an offset each become an item of their own with the same code.
constexpr TimeZone kTimeZones[] = {
    {"(GMT-12:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "International Date Line West")},
    {"(GMT-11:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Midway Island, Samoa")},
    {"(GMT-10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Hawaii")},
    {"(GMT-09:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Alaska")},
    {"(GMT-08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Pacific Time (US & Canada); Tijuana")},
    {"(GMT-07:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Mountain Time (US & Canada)")},
    {"(GMT-07:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Chihuahua, La Paz, Mazatlan")},
    {"(GMT-07:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Arizona")},
    {"(GMT-06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Central Time (US & Canada)")},
    {"(GMT-06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Saskatchewan")},
    {"(GMT-06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Guadalajara, Mexico City, Monterrey")},
    {"(GMT-06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Central America")},
    {"(GMT-05:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Eastern Time (US & Canada)")},
    {"(GMT-05:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Indiana (East)")},
    {"(GMT-05:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Bogota, Lima, Quito")},
    {"(GMT-04:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Atlantic Time (Canada)")},
    {"(GMT-04:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Caracas, La Paz")},
    {"(GMT-04:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Santiago")},
    {"(GMT-03:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Newfoundland")},
    {"(GMT-03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Brasilia")},
    {"(GMT-03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Buenos Aires, Georgetown")},
    {"(GMT-03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Greenland")},
    {"(GMT-02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Mid-Atlantic")},
    {"(GMT-01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Azores")},
    {"(GMT-01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Cape Verde Is.")},
    {"(GMT)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London")},
    {"(GMT)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Casablanca, Monrovia")},
    {"(GMT+01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Belgrade, Bratislava, Budapest, Ljubljana, Prague")},
    {"(GMT+01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Sarajevo, Skopje, Warsaw, Zagreb")},
    {"(GMT+01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Brussels, Copenhagen, Madrid, Paris")},
    {"(GMT+01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna")},
    {"(GMT+01:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "West Central Africa")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Bucharest")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Cairo")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Athens, Istanbul, Minsk")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Jerusalem")},
    {"(GMT+02:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Harare, Pretoria")},
    {"(GMT+03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Moscow, St. Petersburg, Volgograd")},
    {"(GMT+03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Kuwait, Riyadh")},
    {"(GMT+03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Nairobi")},
    {"(GMT+03:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Baghdad")},
    {"(GMT+03:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Tehran")},
    {"(GMT+04:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Abu Dhabi, Muscat")},
    {"(GMT+04:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Baku, Tbilisi, Yerevan")},
    {"(GMT+04:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Kabul")},
    {"(GMT+05:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Ekaterinburg")},
    {"(GMT+05:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Islamabad, Karachi, Tashkent")},
    {"(GMT+05:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Chennai, Kolkata, Mumbai, New Delhi")},
    {"(GMT+05:45)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Kathmandu")},
    {"(GMT+06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Astana, Dhaka")},
    {"(GMT+06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Sri Jayawardenepura")},
    {"(GMT+06:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Almaty, Novosibirsk")},
    {"(GMT+06:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Rangoon")},
    {"(GMT+07:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Bangkok, Hanoi, Jakarta")},
    {"(GMT+07:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Krasnoyarsk")},
    {"(GMT+08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Beijing, Chongqing, Hong Kong, Urumqi")},
    {"(GMT+08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Kuala Lumpur, Singapore")},
    {"(GMT+08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Taipei")},
    {"(GMT+08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Perth")},
    {"(GMT+08:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Irkutsk, Ulaan Bataar")},
    {"(GMT+09:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Seoul")},
    {"(GMT+09:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Osaka, Sapporo, Tokyo")},
    {"(GMT+09:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Yakutsk")},
    {"(GMT+09:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Darwin")},
    {"(GMT+09:30)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Adelaide")},
    {"(GMT+10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Canberra, Melbourne, Sydney")},
    {"(GMT+10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Brisbane")},
    {"(GMT+10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Hobart")},
    {"(GMT+10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Vladivostok")},
    {"(GMT+10:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Guam, Port Moresby")},
    {"(GMT+11:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Magadan, Solomon Is., New Caledonia")},
    {"(GMT+12:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Fiji, Kamchatka, Marshall Is.")},
    {"(GMT+12:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Auckland, Wellington")},
    {"(GMT+13:00)", QT_TRANSLATE_NOOP("orbiscape::TimeZones", "Nuku'alofa")},
};

std::vector<FocusChoice> buildChoices() {
    // Named items come first, with fixed codes in display order rather than code order (Sunrise,
    // 1004, before Sunset, 1003); their offset stays empty, which is how focusChoiceText tells
    // them from time zones.
    std::vector<FocusChoice> choices = {
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Current Time Zone"), 1000},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Noon"), 1001},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Midnight"), 1002},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Sunrise"), 1004},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Sunset"), 1003},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Europe & Africa"), 1006},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Americas"), 1007},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Asia"), 1008},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Home"), 1009},
    };
    // Each zone's label becomes "(GMT+hh:mm) places", e.g. "(GMT+05:45) Kathmandu"; its code is
    // that offset in degrees, and the offset field keeps the prefix so the places can be split off
    // again for translation.
    for (const TimeZone& zone : kTimeZones) {
        std::string label = std::string(zone.offset) + ' ' + zone.places;
        const int degrees = timeZoneDegrees(label);
        choices.push_back({std::move(label), degrees, zone.offset});
    }
    return choices;
}

}  // namespace

const std::vector<FocusChoice>& focusChoices() {
    // Built on the first call only; the static's initialisation runs once even if threads race,
    // and the reference stays valid for the rest of the program.
    static const std::vector<FocusChoice> choices = buildChoices();
    return choices;
}

QString focusChoiceText(const FocusChoice& choice) {
    // A named item's English label is itself its translation key.
    if (choice.offset.empty()) return QCoreApplication::translate("orbiscape::FocusChoices", choice.label.c_str());
    // Drops the offset and the space after it, leaving the English places, e.g. "Kathmandu" from
    // "(GMT+05:45) Kathmandu", which is the key the table marked.
    const std::string places = choice.label.substr(choice.offset.size() + 1);
    return QString::fromStdString(choice.offset) + QLatin1Char(' ') +
           QCoreApplication::translate("orbiscape::TimeZones", places.c_str());
}

QString longitudeText(int degrees) {
    // Only values strictly between 0 and 180 get a side; 0, 180 and -180 are shown by magnitude
    // alone, so -180 reads "180°" like 180.
    if (degrees > 0 && degrees < 180)
        return QCoreApplication::translate("orbiscape::FocusChoices", "%1° E").arg(degrees);
    if (degrees < 0 && degrees > -180)
        return QCoreApplication::translate("orbiscape::FocusChoices", "%1° W").arg(-degrees);
    return QCoreApplication::translate("orbiscape::FocusChoices", "%1°").arg(degrees < 0 ? -degrees : degrees);
}

int timeZoneDegrees(std::string_view label) {
    constexpr std::string_view prefix = "(GMT";
    // Anything not starting with "(GMT" or shorter than ten characters gives 0; a full
    // "(GMT+hh:mm)" is eleven, so positions 4 to 9 read below lie inside the string.
    if (label.substr(0, prefix.size()) != prefix || label.size() < 10) return 0;
    const char sign = label[4];
    if (sign != '+' && sign != '-') return 0;  // "(GMT) ..."
    // Fixed positions: sign at 4, hours at 5 and 6, the colon at 7, minutes at 8 and 9; atoi stops
    // at the first non-digit.
    const int hours = std::atoi(std::string(label.substr(5, 2)).c_str());
    const int minutes = std::atoi(std::string(label.substr(8, 2)).c_str());
    // Quarter degrees: 15 per hour is 60 quarters per hour, one per minute.
    const int quarters = hours * 60 + minutes;
    // (GMT-03:30) is 3*60+30 = 210 quarters, 210/4 = 52 degrees, negated to -52; (GMT+05:45) is
    // 345 quarters, 86 degrees.
    int degrees = quarters / 4;  // truncated toward zero
    if (sign == '-') degrees = -degrees;
    // Only eastern offsets past twelve hours wrap: (GMT+13:00) is 780 quarters, 195 degrees, which
    // becomes -165; (GMT+12:00) gives exactly 180 and stays.
    if (degrees > 180) degrees -= 360;
    return degrees;
}

}  // namespace orbiscape
