/*
 * Tests the tray menu made by buildTrayMenu and the CSystemTray icon by recording the commands
 * each hands to its callback, with one QApplication shared by all tests. The menu tests read the
 * visible actions as text, with "-" for each separator, then trigger each entry and compare the
 * posted commands in order. Whether the update entry shows depends on ORBISCAPE_UPDATE_CHECK when
 * a feed is set, and on a feed address when none is. The pause test checks the checkable entry
 * against the tooltip. The gesture tests feed activation reasons straight into HandleTrayEvent and
 * count how many times Options is posted.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QThread>
#include <ostream>
#include <string>
#include <vector>

#include "service/commands.h"
#include "service/system_tray.h"
#include "service/update_notice.h"
#include "settings/app_settings.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace {
// One application object per test program, shared with the other service tests.
QApplication& app() { return orbiscape::test::qtApp(); }
}  // namespace

// A feed URL is saved first, so the update entry is left to the build flag alone.
TEST(SystemTray, MenuHoldsItsEntriesInOrder) {
    app();
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::AppSettings settings;
    settings.UpdateFeedUrl = "https://updates.example.org/appcast.xml";
    ASSERT_TRUE(settings.Save());
    std::vector<orbiscape::AppCommand> posted;
    auto menu = orbiscape::buildTrayMenu([&](orbiscape::AppCommand c) { posted.push_back(c); });
    QStringList texts;
    // Hidden actions are skipped, so an entry the build turns off leaves no gap in the list and
    // does not count as a separator.
    for (QAction* a : menu->actions())
        if (a->isVisible()) texts << (a->isSeparator() ? QString("-") : a->text());
    QStringList expected{"&Options...", "-", "&Refresh now", "&Pause updates", "-"};
    if (ORBISCAPE_UPDATE_CHECK) expected << "&Check for update...";
    expected << "-"
             << "&About Orbiscape"
             << "-"
             << "E&xit";
    EXPECT_EQ(texts, expected);
    // Options, the first entry, is drawn bold; Exit, the last, is not.
    EXPECT_TRUE(menu->actions().first()->font().bold());
    EXPECT_FALSE(menu->actions().last()->font().bold());

    // Every visible entry that is not a separator is triggered in menu order. Pause starts
    // unchecked, so triggering it posts Pause rather than Resume.
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) a->trigger();
    std::vector<orbiscape::AppCommand> expectedPosts{orbiscape::AppCommand::Options, orbiscape::AppCommand::RefreshNow,
                                                     orbiscape::AppCommand::Pause};
    if (ORBISCAPE_UPDATE_CHECK) expectedPosts.push_back(orbiscape::AppCommand::CheckForUpdate);
    expectedPosts.insert(expectedPosts.end(), {orbiscape::AppCommand::About, orbiscape::AppCommand::Exit});
    EXPECT_EQ(posted, expectedPosts);
}

// The tooltip follows SetPaused, while the posted command follows the checked state that trigger()
// toggles.
TEST(SystemTray, PauseEntryTogglesAndTheTooltipSaysSo) {
    app();
    std::vector<orbiscape::AppCommand> posted;
    orbiscape::CSystemTray tray(QIcon(":/orbiscape/orbiscape.png"), "Orbiscape",
                                [&](orbiscape::AppCommand c) { posted.push_back(c); });
    QAction* pause = nullptr;
    for (QAction* a : tray.menu()->actions())
        if (a->data().value<orbiscape::AppCommand>() == orbiscape::AppCommand::Pause) pause = a;
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(pause->isCheckable());
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(tray.toolTip(), "Orbiscape");

    // The trigger posts Pause; SetPaused(true) then appends " (updates paused)" to the tooltip.
    pause->trigger();  // checks it: pause
    tray.SetPaused(true);
    EXPECT_TRUE(pause->isChecked());
    EXPECT_EQ(tray.toolTip(), "Orbiscape (updates paused)");
    pause->trigger();  // unchecks it: resume
    tray.SetPaused(false);
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(tray.toolTip(), "Orbiscape");
    // Two triggers of the same entry post two different commands, Pause and then Resume, because
    // each one flips the checked state.
    EXPECT_EQ(posted,
              (std::vector<orbiscape::AppCommand>{orbiscape::AppCommand::Pause, orbiscape::AppCommand::Resume}));
}

// Without a feed (none built in, none set) there is nothing to check: no item.
TEST(SystemTray, NoUpdateItemWithoutAFeed) {
    app();
    orbiscape::test::XdgSandbox sandbox;
    if (!orbiscape::updateFeedAddress().empty()) GTEST_SKIP() << "this build names an update feed";
    auto menu = orbiscape::buildTrayMenu([](orbiscape::AppCommand) {});
    QStringList texts;
    for (QAction* a : menu->actions())
        if (a->isVisible()) texts << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_FALSE(texts.contains("&Check for update...")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("&About Orbiscape")) << texts.join(", ").toStdString();
}

namespace {

// One parameter case: the activation reasons fed in order, and how many Options commands they must
// post in total.
struct Gesture {
    const char* name;
    std::vector<QSystemTrayIcon::ActivationReason> events;
    int posts;
};
// gtest uses this PrintTo to name the case in its messages instead of dumping the struct's bytes.
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

}  // namespace

class TrayGesture : public ::testing::TestWithParam<Gesture> {};

TEST_P(TrayGesture, OpensTheOptionsOncePerGesture) {
    app();
    std::vector<orbiscape::AppCommand> posted;
    orbiscape::CSystemTray tray(QIcon(":/orbiscape/orbiscape.png"), "Orbiscape",
                                [&](orbiscape::AppCommand c) { posted.push_back(c); });
    // The events go straight to HandleTrayEvent with no delay between them, so each sequence falls
    // inside one double-click interval.
    for (const auto reason : GetParam().events) tray.HandleTrayEvent(reason);
    EXPECT_EQ(posted, std::vector<orbiscape::AppCommand>(static_cast<std::size_t>(GetParam().posts),
                                                         orbiscape::AppCommand::Options));
}

// The last argument names each instance after its case's name, so those names must stay unique and
// made only of letters and digits. MiddleClick and Context post nothing.
INSTANTIATE_TEST_SUITE_P(
    SystemTray, TrayGesture,
    ::testing::Values(
        // A StatusNotifierItem host's Activate.
        Gesture{"Click", {QSystemTrayIcon::Trigger}, 1},
        // XEmbed: the first press is a click, the second a double click.
        Gesture{"DoubleClickOnXEmbed", {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, 1},
        Gesture{"DoubleClickAlone", {QSystemTrayIcon::DoubleClick}, 1},
        // A host that sends Activate for each click of a double click.
        Gesture{"TwoQuickActivates", {QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger}, 1},
        Gesture{"MiddleClickAndContext", {QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}, 0}),
    [](const ::testing::TestParamInfo<Gesture>& c) { return std::string(c.param.name); });

TEST(SystemTray, ClicksFartherApartThanADoubleClickEachOpen) {
    app();
    std::vector<orbiscape::AppCommand> posted;
    orbiscape::CSystemTray tray(QIcon(":/orbiscape/orbiscape.png"), "Orbiscape",
                                [&](orbiscape::AppCommand c) { posted.push_back(c); });
    EXPECT_TRUE(tray.HandleTrayEvent(QSystemTrayIcon::Trigger));
    // Waiting the double-click interval plus 50 ms makes the second Trigger a new gesture, so it
    // posts Options again. HandleTrayEvent returns true for each event that posted something and
    // false for MiddleClick.
    QThread::msleep(static_cast<unsigned long>(QApplication::doubleClickInterval()) + 50);
    EXPECT_TRUE(tray.HandleTrayEvent(QSystemTrayIcon::Trigger));
    EXPECT_FALSE(tray.HandleTrayEvent(QSystemTrayIcon::MiddleClick));
    EXPECT_EQ(posted,
              (std::vector<orbiscape::AppCommand>{orbiscape::AppCommand::Options, orbiscape::AppCommand::Options}));
}
