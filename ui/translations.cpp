/*
 * Installs the program's built-in translations and Qt's own for a locale, replacing any
 * translators installed earlier, and lists the built-in languages from the embedded resource
 * directory.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initOrbiscapeTranslations() { Q_INIT_RESOURCE(orbiscape_translations); }

namespace orbiscape {

namespace {

void initTranslationResources() {
    // The static initializer runs the registration once, even on repeated calls.
    static const bool done = (initOrbiscapeTranslations(), true);
    (void)done;
}

}  // namespace

bool installTranslations(const QLocale& locale) {
    initTranslationResources();
    static QTranslator* own = nullptr;
    static QTranslator* qt = nullptr;
    for (QTranslator** t : {&own, &qt}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
        }
        *t = new QTranslator();
    }
    // Qt's translations of its standard buttons ("Apply", "Cancel"...) come from the system.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // Only the program's own file decides the return value; a missing Qt translation is silently
    // skipped.
    const bool found = own->load(locale, QStringLiteral("orbiscape"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (found) QCoreApplication::installTranslator(own);
    return found;
}

QStringList translatedLanguages() {
    initTranslationResources();
    QStringList languages;
    // Strips the 10-character "orbiscape_" prefix and ".qm" suffix: "orbiscape_pt_BR.qm" (18
    // chars) gives mid(10, 5) = "pt_BR".
    for (const QString& file :
         QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("orbiscape_*.qm")}, QDir::Files))
        languages << file.mid(10, file.size() - 13);
    return languages;
}

}  // namespace orbiscape
