// The program's texts in the user's language: the translations built into the
// program (":/i18n/orbiscape_<lang>.qm") and Qt's own for its standard buttons,
// picked from the locale as QLocale sees it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#pragma once

#include <QLocale>
#include <QStringList>

namespace orbiscape {

// Installs the translators for that locale on the application (once; a second
// call replaces the first). Returns whether the program's own texts have a
// translation for it; English needs none.
bool installTranslations(const QLocale& locale = QLocale());

// The languages the program is translated into, as file suffixes ("de", "pt_BR").
QStringList translatedLanguages();

}  // namespace orbiscape
