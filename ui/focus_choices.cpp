#include "ui/focus_choices.h"

#include <QCoreApplication>
#include <cstdlib>

namespace orbiscape {

namespace {

const char* const kTimeZones[] = {
    "(GMT-12:00) International Date Line West",
    "(GMT-11:00) Midway Island, Samoa",
    "(GMT-10:00) Hawaii",
    "(GMT-09:00) Alaska",
    "(GMT-08:00) Pacific Time (US & Canada); Tijuana",
    "(GMT-07:00) Mountain Time (US & Canada)",
    "(GMT-07:00) Chihuahua, La Paz, Mazatlan",
    "(GMT-07:00) Arizona",
    "(GMT-06:00) Central Time (US & Canada)",
    "(GMT-06:00) Saskatchewan",
    "(GMT-06:00) Guadalajara, Mexico City, Monterrey",
    "(GMT-06:00) Central America",
    "(GMT-05:00) Eastern Time (US & Canada)",
    "(GMT-05:00) Indiana (East)",
    "(GMT-05:00) Bogota, Lima, Quito",
    "(GMT-04:00) Atlantic Time (Canada)",
    "(GMT-04:00) Caracas, La Paz",
    "(GMT-04:00) Santiago",
    "(GMT-03:30) Newfoundland",
    "(GMT-03:00) Brasilia",
    "(GMT-03:00) Buenos Aires, Georgetown",
    "(GMT-03:00) Greenland",
    "(GMT-02:00) Mid-Atlantic",
    "(GMT-01:00) Azores",
    "(GMT-01:00) Cape Verde Is.",
    "(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London",
    "(GMT) Casablanca, Monrovia",
    "(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague",
    "(GMT+01:00) Sarajevo, Skopje, Warsaw, Zagreb",
    "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris",
    "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
    "(GMT+01:00) West Central Africa",
    "(GMT+02:00) Bucharest",
    "(GMT+02:00) Cairo",
    "(GMT+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius",
    "(GMT+02:00) Athens, Istanbul, Minsk",
    "(GMT+02:00) Jerusalem",
    "(GMT+02:00) Harare, Pretoria",
    "(GMT+03:00) Moscow, St. Petersburg, Volgograd",
    "(GMT+03:00) Kuwait, Riyadh",
    "(GMT+03:00) Nairobi",
    "(GMT+03:00) Baghdad",
    "(GMT+03:30) Tehran",
    "(GMT+04:00) Abu Dhabi, Muscat",
    "(GMT+04:00) Baku, Tbilisi, Yerevan",
    "(GMT+04:30) Kabul",
    "(GMT+05:00) Ekaterinburg",
    "(GMT+05:00) Islamabad, Karachi, Tashkent",
    "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi",
    "(GMT+05:45) Kathmandu",
    "(GMT+06:00) Astana, Dhaka",
    "(GMT+06:00) Sri Jayawardenepura",
    "(GMT+06:00) Almaty, Novosibirsk",
    "(GMT+06:30) Rangoon",
    "(GMT+07:00) Bangkok, Hanoi, Jakarta",
    "(GMT+07:00) Krasnoyarsk",
    "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi",
    "(GMT+08:00) Kuala Lumpur, Singapore",
    "(GMT+08:00) Taipei",
    "(GMT+08:00) Perth",
    "(GMT+08:00) Irkutsk, Ulaan Bataar",
    "(GMT+09:00) Seoul",
    "(GMT+09:00) Osaka, Sapporo, Tokyo",
    "(GMT+09:00) Yakutsk",
    "(GMT+09:30) Darwin",
    "(GMT+09:30) Adelaide",
    "(GMT+10:00) Canberra, Melbourne, Sydney",
    "(GMT+10:00) Brisbane",
    "(GMT+10:00) Hobart",
    "(GMT+10:00) Vladivostok",
    "(GMT+10:00) Guam, Port Moresby",
    "(GMT+11:00) Magadan, Solomon Is., New Caledonia",
    "(GMT+12:00) Fiji, Kamchatka, Marshall Is.",
    "(GMT+12:00) Auckland, Wellington",
    "(GMT+13:00) Nuku'alofa",
};

std::vector<FocusChoice> buildChoices() {
    std::vector<FocusChoice> choices = {
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Current Time Zone"), 1000},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Noon"), 1001},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Midnight"), 1002},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Sunrise"), 1004},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Sunset"), 1003},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Europe & Africa"), 1006},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Americas"), 1007},
        {QT_TRANSLATE_NOOP("orbiscape::FocusChoices", "Asia"), 1008},
    };
    for (const char* label : kTimeZones) choices.push_back({label, timeZoneDegrees(label)});
    return choices;
}

}  // namespace

const std::vector<FocusChoice>& focusChoices() {
    static const std::vector<FocusChoice> choices = buildChoices();
    return choices;
}

QString focusChoiceText(const FocusChoice& choice) {
    return QCoreApplication::translate("orbiscape::FocusChoices", choice.label.c_str());
}

QString longitudeText(int degrees) {
    if (degrees > 0 && degrees < 180)
        return QCoreApplication::translate("orbiscape::FocusChoices", "%1° E").arg(degrees);
    if (degrees < 0 && degrees > -180)
        return QCoreApplication::translate("orbiscape::FocusChoices", "%1° W").arg(-degrees);
    return QCoreApplication::translate("orbiscape::FocusChoices", "%1°").arg(degrees < 0 ? -degrees : degrees);
}

int timeZoneDegrees(std::string_view label) {
    constexpr std::string_view prefix = "(GMT";
    if (label.substr(0, prefix.size()) != prefix || label.size() < 10) return 0;
    const char sign = label[4];
    if (sign != '+' && sign != '-') return 0;  // "(GMT) ..."
    const int hours = std::atoi(std::string(label.substr(5, 2)).c_str());
    const int minutes = std::atoi(std::string(label.substr(8, 2)).c_str());
    // Quarter degrees: 15 per hour is 60 quarters per hour, one per minute.
    const int quarters = hours * 60 + minutes;
    int degrees = quarters / 4;  // truncated toward zero
    if (sign == '-') degrees = -degrees;
    if (degrees > 180) degrees -= 360;
    return degrees;
}

}  // namespace orbiscape
