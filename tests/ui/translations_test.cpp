// The translations: each shipped language's file complete and true to its
// sources (placeholders, accelerators), every one built into the program, and
// the options dialog opened under Xvfb in a language picked from the
// environment showing that language, each text with the room it needs.
#include "ui/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "settings/app_settings.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "support/xvfb.h"
#include "ui/about_dialog.h"
#include "ui/focus_choices.h"
#include "ui/options_dialog.h"

namespace orbiscape {
namespace {

// The shipped languages; the file checks, the same-texts check and the built-in check all walk
// this list, so a new language needs its .ts file, an entry here and a place in
// translatedLanguages().
const char* const kLanguages[] = {"de", "fr", "es", "pt_BR", "ja"};

// One message of a Qt Linguist .ts file: its source text, its translation and the translation's
// type attribute, which is empty for a finished translation.
struct Message {
    QString source, translation, type;
};

// The messages of a language's .ts file.
std::vector<Message> readTs(const std::string& language) {
    // The path is fixed at build time from the source tree, so the test reads the .ts sources
    // rather than anything compiled from them.
    QFile file(QStringLiteral(ORBISCAPE_SOURCE_DIR "/resources/translations/orbiscape_%1.ts")
                   .arg(QString::fromStdString(language)));
    // A missing file leaves the list empty, which the per-file test rejects and the same-texts
    // test sees as a different set.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<Message> messages;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // Each message element opens a new entry; the source and translation elements that follow
        // fill in the newest one, and the emptiness checks ignore any that come before the first
        // message.
        if (xml.isStartElement() && xml.name() == QLatin1String("message")) messages.emplace_back();
        if (xml.isStartElement() && xml.name() == QLatin1String("source") && !messages.empty())
            messages.back().source = xml.readElementText();
        if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !messages.empty()) {
            // The attribute is read before readElementText, which moves the reader past the
            // element.
            messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// A set, so order and repeats do not count: "%2 of %1" matches "%1 of %2", and "%1 %1" matches
// "%1"; only %1 to %9 are seen.
std::set<QString> placeholders(const QString& text) {
    std::set<QString> found;
    static const QRegularExpression arg(QStringLiteral("%[1-9]"));
    for (auto it = arg.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

// Accelerator marks: "&x" with x not another "&".
int accelerators(const QString& text) {
    int n = 0;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        if (!text[i + 1].isSpace()) ++n;
    }
    return n;
}

class TranslationFile : public ::testing::TestWithParam<const char*> {};

TEST_P(TranslationFile, EveryTextIsTranslatedWithItsPlaceholdersAndAccelerator) {
    const std::vector<Message> messages = readTs(GetParam());
    ASSERT_FALSE(messages.empty());
    for (const Message& m : messages) {
        const std::string source = m.source.toStdString();
        // A non-empty type, such as unfinished, flags a message left unreviewed.
        EXPECT_TRUE(m.type.isEmpty()) << source << " is " << m.type.toStdString();
        EXPECT_FALSE(m.translation.trimmed().isEmpty()) << source;
        EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << source;
        EXPECT_EQ(accelerators(m.translation), accelerators(m.source))
            << source << " -> " << m.translation.toStdString();
        // The same number of newlines keeps multi-line labels laid out on as many lines as the
        // source.
        EXPECT_EQ(m.translation.count('\n'), m.source.count('\n')) << source;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationFile, ::testing::ValuesIn(kLanguages),
                         [](const auto& c) { return std::string(c.param); });

// Every language, the first included, must have exactly the source texts of the first.
TEST(TranslationFiles, TheSameTextsInEveryLanguage) {
    std::set<QString> first;
    for (const Message& m : readTs(kLanguages[0])) first.insert(m.source);
    for (const char* language : kLanguages) {
        std::set<QString> sources;
        for (const Message& m : readTs(language)) sources.insert(m.source);
        EXPECT_EQ(sources, first) << language;
    }
}

TEST(Translations, EveryLanguageIsBuiltIntoTheProgram) {
    test::qtApp();
    QStringList built = translatedLanguages();
    // Both lists are sorted so only membership counts, not order.
    built.sort();
    QStringList expected;
    for (const char* language : kLanguages) expected << language;
    expected.sort();
    EXPECT_EQ(built, expected);
}

// ---- the time zones of the "Focused on:" list -------------------------------

struct ZoneCase {
    const char* name;
    const char* language;
    const char* english;  // the item's label in English
    const char* shown;    // what the list shows in that language
};

class TimeZoneInTheLanguage : public ::testing::TestWithParam<ZoneCase> {
protected:
    void SetUp() override { test::qtApp(); }
    // Back to the sources for the tests that follow.
    void TearDown() override { installTranslations(QLocale(QLocale::English)); }
};

TEST_P(TimeZoneInTheLanguage, ShowsItsPlacesTranslatedAfterTheSameOffset) {
    const ZoneCase& c = GetParam();
    const bool english = std::string(c.language) == "en";
    // True means a translation was installed; for "en" none is expected, and the list shows the
    // English sources.
    ASSERT_EQ(installTranslations(QLocale(QString::fromLatin1(c.language))), !english);
    const auto& choices = focusChoices();
    const auto it =
        std::find_if(choices.begin(), choices.end(), [&c](const FocusChoice& f) { return f.label == c.english; });
    ASSERT_NE(it, choices.end()) << c.english;
    EXPECT_EQ(focusChoiceText(*it), QString::fromUtf8(c.shown));
    int zones = 0, translated = 0;
    for (const FocusChoice& f : choices) {
        // Items with no offset are not time zones and are skipped.
        if (f.offset.empty()) continue;
        ++zones;
        const QString text = focusChoiceText(f);
        const QString offset = QString::fromStdString(f.offset) + ' ';
        // Every zone keeps its offset, then a space, then a place name in front of which nothing
        // was translated.
        EXPECT_TRUE(text.startsWith(offset)) << text.toStdString();
        EXPECT_GT(text.size(), offset.size()) << f.label;
        // An item counts as translated when its shown text differs from its English label.
        if (text != QString::fromStdString(f.label)) ++translated;
    }
    // Counts only items that have an offset.
    EXPECT_EQ(zones, 75);
    // Some places keep their name in a language (Hawaii, Perth), most do not.
    if (english) {
        EXPECT_EQ(translated, 0);
    } else {
        // With 75 zones this needs at least 38 translated items.
        EXPECT_GT(translated, zones / 2) << c.language;
    }
}

// Each row's name labels the test case.
INSTANTIATE_TEST_SUITE_P(
    Languages, TimeZoneInTheLanguage,
    ::testing::Values(ZoneCase{"GermanMoscow", "de", "(GMT+03:00) Moscow, St. Petersburg, Volgograd",
                               "(GMT+03:00) Moskau, St. Petersburg, Wolgograd"},
                      ZoneCase{"GermanNewfoundland", "de", "(GMT-03:30) Newfoundland", "(GMT-03:30) Neufundland"},
                      ZoneCase{"FrenchBeijing", "fr", "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi",
                               "(GMT+08:00) Pékin, Chongqing, Hong Kong, Ürümqi"},
                      ZoneCase{"SpanishMoscow", "es", "(GMT+03:00) Moscow, St. Petersburg, Volgograd",
                               "(GMT+03:00) Moscú, San Petersburgo, Volgogrado"},
                      ZoneCase{"BrazilianBeijing", "pt_BR", "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi",
                               "(GMT+08:00) Pequim, Chongqing, Hong Kong, Urumqi"},
                      ZoneCase{"JapaneseBeijing", "ja", "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi",
                               "(GMT+08:00) 北京、重慶、香港、ウルムチ"},
                      ZoneCase{"JapaneseGreenwich", "ja",
                               "(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London",
                               "(GMT) グリニッジ標準時: ダブリン、エジンバラ、リスボン、ロンドン"},
                      ZoneCase{"EnglishNukualofa", "en", "(GMT+13:00) Nuku'alofa", "(GMT+13:00) Nuku'alofa"}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- the dialog in a language picked from the environment -----------------
//
// Each case runs this program again under Xvfb with the locale variables of
// the row; the child opens the dialog (the disabled test below, which only a
// child runs) and checks what it shows.

struct LocaleCase {
    const char* name;
    std::vector<std::string> env;
    // Compared with ORBISCAPE_EXPECT_LANGUAGE in the child.
    const char* language;  // what the dialog should speak; "en": the sources
};

class DialogInTheLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(DialogInTheLocale, ShowsThatLanguageWithRoomForEveryText) {
    // The child's dialog must fit this 1366x768 screen, as checked at the end of the child test.
    test::Xvfb xvfb(1366, 768);
    ASSERT_TRUE(xvfb.ok());
    test::XdgSandbox sandbox;
    // The defaults clear LANGUAGE, LC_ALL and LC_MESSAGES and set LANG to C.UTF-8, so only the
    // row's variables pick a language; an empty WAYLAND_DISPLAY and the xcb platform keep Qt on
    // the Xvfb display.
    std::vector<std::string> env = {
        xvfb.displayEnv(),  "QT_QPA_PLATFORM=xcb",
        "WAYLAND_DISPLAY=", "LANGUAGE=",
        "LC_ALL=",          "LC_MESSAGES=",
        "LANG=C.UTF-8",     std::string("ORBISCAPE_EXPECT_LANGUAGE=") + GetParam().language};
    // The row's entries replace the defaults of the same name.
    for (const std::string& e : GetParam().env) {
        // The name keeps its "=", e.g. "LANG=fr_FR.UTF-8" gives "LANG=", which removes
        // "LANG=C.UTF-8" but leaves "LANGUAGE=", whose prefix differs.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    const test::RunResult child = test::runProgram(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_TranslatedDialog.*"}, env, 180);
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    // The exit status alone would pass if the filter matched nothing, so the child must also
    // report exactly one passed test.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

INSTANTIATE_TEST_SUITE_P(Locales, DialogInTheLocale,
                         ::testing::Values(LocaleCase{"LanguageGerman", {"LANGUAGE=de"}, "de"},
                                           LocaleCase{"LanguageListFirstKnownGerman", {"LANGUAGE=xx:de:fr"}, "de"},
                                           LocaleCase{"LangFrench", {"LANG=fr_FR.UTF-8"}, "fr"},
                                           LocaleCase{"LcAllSpanish", {"LC_ALL=es_ES.UTF-8", "LANG=de_DE.UTF-8"}, "es"},
                                           LocaleCase{"LcMessagesBrazilian", {"LC_MESSAGES=pt_BR.UTF-8"}, "pt_BR"},
                                           LocaleCase{"LanguageJapanese", {"LANGUAGE=ja"}, "ja"},
                                           LocaleCase{"LangEnglish", {"LANG=en_GB.UTF-8"}, "en"}),
                         [](const auto& c) { return std::string(c.param.name); });

// Whether a widget has at least the room its text asks for, inside its parent.
void expectRoom(const QWidget* w, const std::string& what) {
    // Widgets on a hidden page are skipped; the page loop in the child test shows each page in
    // turn.
    if (!w->isVisible()) return;
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label && label->wordWrap()) {
        // A word-wrapped label may be narrower than its one-line text, so it is checked for the
        // height that text needs at its current width.
        EXPECT_GE(w->height(), label->heightForWidth(w->width())) << what << " is cut below";
    } else {
        EXPECT_GE(w->width(), w->sizeHint().width()) << what << " is narrower than its text";
    }
    // A widget that sticks out of its parent is clipped even when it has its own room.
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << what << " lies outside its parent";
}

// How many characters of a text draw as an empty box: no font Qt picks for it,
// the widget's own or a fallback, has their glyph.
int missingGlyphs(QString text, const QFont& font) {
    // The text is laid out on a single line, so newlines become spaces.
    text.replace('\n', ' ');
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes()) missing += glyph == 0;
    return missing;
}

void expectGlyphs(const QWidget* w, const QString& text, const std::string& what) {
    EXPECT_EQ(missingGlyphs(text, w->font()), 0) << what << " draws boxes for \"" << text.toStdString() << "\"";
}

// Only a child started by the test above runs this.
TEST(DISABLED_TranslatedDialog, ShowsTheExpectedLanguage) {
    // Set only by the parent test; without it the run is not a child run and fails at once.
    const QString language = qEnvironmentVariable("ORBISCAPE_EXPECT_LANGUAGE");
    ASSERT_FALSE(language.isEmpty());
    test::qtApp();
    // With no locale given, the language comes from the environment the parent set up.
    const bool translated = installTranslations();
    EXPECT_EQ(translated, language != QLatin1String("en"));

    // What the dialog should show: the file's translations, or the sources.
    std::map<QString, QString> expected;
    std::set<QString> shown;
    // For English the German file is read only for its source texts, which are what the dialog
    // should show.
    for (const Message& m : readTs(language == QLatin1String("en") ? "de" : language.toStdString())) {
        const QString text = language == QLatin1String("en") ? m.source : m.translation;
        // expected maps each source to the text it should show; shown holds all of those texts for
        // membership checks.
        expected[m.source] = text;
        shown.insert(text);
    }

    ImageCatalog catalog;
    catalog.ImagesFolder = ORBISCAPE_IMAGES_DIR;
    OptionsDialog dlg(catalog);
    // The spy exists before show, so a preview rendered during show is counted and the wait below
    // is skipped.
    QSignalSpy previews(&dlg, &OptionsDialog::previewRendered);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    if (previews.isEmpty()) {
        // QSignalSpy waits up to 60000 milliseconds for the first preview.
        ASSERT_TRUE(previews.wait(60000));
    }

    // Every text of the dialog is one the language file gives.
    std::vector<std::pair<std::string, QString>> texts;
    // Image labels and empty labels have no text from the language file.
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty() && l->pixmap().isNull())
            texts.emplace_back(l->objectName().toStdString(), l->text());
    for (const QCheckBox* b : dlg.findChildren<QCheckBox*>())
        texts.emplace_back(b->objectName().toStdString(), b->text());
    for (const QComboBox* c : dlg.findChildren<QComboBox*>())
        if (c->currentIndex() >= 0) texts.emplace_back(c->objectName().toStdString(), c->currentText());
    for (int i = 0; i < dlg.tabs()->count(); ++i) texts.emplace_back("tab", dlg.tabs()->tabText(i));
    texts.emplace_back("about", dlg.aboutButton()->text());
    texts.emplace_back("title", dlg.windowTitle());
    for (const auto& [name, text] : texts)
        EXPECT_TRUE(shown.count(text)) << name << " shows \"" << text.toStdString() << "\", not a text of "
                                       << language.toStdString();
    for (const auto& [name, text] : texts) expectGlyphs(&dlg, text, name);
    auto* focus = dlg.findChild<QComboBox*>("CenterOn");
    // Items of the focus list are checked for glyphs, not for membership, since zone texts add an
    // offset to the translated place names.
    for (int i = 0; i < focus->count(); ++i) expectGlyphs(focus, focus->itemText(i), "focus item");
    EXPECT_EQ(dlg.tabs()->tabText(0), expected[QStringLiteral("Spherical")]);
    EXPECT_EQ(dlg.aboutButton()->text(), expected[QStringLiteral("Ab&out Orbiscape...")]);

    // Qt's own buttons speak the language too.
    for (QPushButton* b : {dlg.applyButton(), dlg.cancelButton()}) {
        // Accelerator marks are removed, so "&Apply" compares as "Apply".
        const QString plain = b->text().remove('&');
        if (language == QLatin1String("en"))
            EXPECT_TRUE(plain == "Apply" || plain == "Cancel") << plain.toStdString();
        else
            EXPECT_TRUE(plain != "Apply" && plain != "Cancel") << plain.toStdString() << " is not translated";
    }
    if (language == QLatin1String("de")) {
        EXPECT_EQ(dlg.findChild<QLabel*>("focusLabel")->text(), "&Zentriert auf:");
        EXPECT_EQ(dlg.tabs()->tabText(0), "Kugel");
        EXPECT_EQ(dlg.tabs()->tabText(1), "Flach");
        EXPECT_EQ(dlg.findChild<QComboBox*>("UpdateFreq")->currentText(), "Alle 5 Minuten");
    }

    // Room for every text, on both pages, and the dialog on the screen.
    for (int page = 0; page < dlg.tabs()->count(); ++page) {
        // Processing events after the switch lets that page's layout take effect before it is
        // measured.
        dlg.tabs()->setCurrentIndex(page);
        QApplication::processEvents();
        for (const QWidget* w : dlg.findChildren<QWidget*>())
            if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w))
                expectRoom(w, w->objectName().toStdString() + " (" + w->metaObject()->className() + ")");
        const QTabBar* bar = dlg.tabs()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << "tab " << i;
    }
    const QRect screen = dlg.screen()->availableGeometry();
    // Available geometry leaves out desktop panels; the frame includes the window decorations.
    EXPECT_TRUE(screen.contains(dlg.frameGeometry()))
        << "the dialog is " << dlg.frameGeometry().width() << "x" << dlg.frameGeometry().height();

    // The About box too: in the language, every text drawn and with its room.
    {
        AboutDialog about(&dlg);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        EXPECT_EQ(about.windowTitle(), expected[QStringLiteral("About Orbiscape")]);
        for (const QLabel* l : about.findChildren<QLabel*>()) {
            if (!l->pixmap().isNull()) continue;
            const std::string what = "about box " + l->objectName().toStdString();
            // The version label is not a text of the language file, so it is spared only the
            // membership check.
            if (l->objectName() != QLatin1String("version")) {
                EXPECT_TRUE(shown.count(l->text())) << what << " is not in " << language.toStdString();
            }
            expectRoom(l, what);
            expectGlyphs(l, l->text(), what);
        }
        for (const QAbstractButton* b : about.findChildren<QAbstractButton*>()) {
            expectRoom(b, "about box button");
            expectGlyphs(b, b->text(), "about box button");
        }
        EXPECT_TRUE(screen.contains(about.frameGeometry()))
            << "the about box is " << about.frameGeometry().width() << "x" << about.frameGeometry().height();
    }

    // Moscow's time zone, found by what the list shows in the language, is
    // stored as the same longitude in every language.
    const QString moscow = "(GMT+03:00) " + expected[QStringLiteral("Moscow, St. Petersburg, Volgograd")];
    const int row = focus->findText(moscow);
    ASSERT_GE(row, 0) << moscow.toStdString();
    focus->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted here to make the dialog take the change.
    emit focus->activated(row);
    // The change must enable Apply before clicking it can store anything.
    ASSERT_TRUE(dlg.applyButton()->isEnabled());
    dlg.applyButton()->click();
    EXPECT_EQ(AppSettings().CenterOn, 45);
}

}  // namespace
}  // namespace orbiscape
