/*
 * Tests a form of the tray that hands int command codes to its callback. The menu test expects six
 * entries, separators included, and triggers the four that are not separators to check the codes
 * they post in order. The click test expects a DoubleClick to post Options once, with a Trigger
 * right after it and a MiddleClick both posting nothing.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <vector>

#include "service/commands.h"
#include "service/system_tray.h"
#include "support/qt_app.h"

namespace {
// One application object per test program, shared with the other service tests.
QApplication& app() { return orbiscape::test::qtApp(); }
}  // namespace

TEST(SystemTray, MenuHoldsTheSixEntriesInOrder) {
    app();
    std::vector<int> posted;
    auto menu = orbiscape::buildTrayMenu([&](int c) { posted.push_back(c); });
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"&Options...", "&Check for update...", "-", "&About Orbiscape", "-", "E&xit"}));
    EXPECT_TRUE(menu->actions().first()->font().bold());
    EXPECT_FALSE(menu->actions().last()->font().bold());

    for (QAction* a : menu->actions())
        if (!a->isSeparator()) a->trigger();
    EXPECT_EQ(posted, (std::vector<int>{orbiscape::kCommandOptions, orbiscape::kCommandCheckForUpdate,
                                        orbiscape::kCommandAbout, orbiscape::kCommandExit}));
}

// A Trigger arriving just after a DoubleClick is refused here, so the whole gesture posts Options
// only once.
TEST(SystemTray, DoubleClickPostsTheOptionsCommandOnly) {
    app();
    std::vector<int> posted;
    orbiscape::CSystemTray tray(QIcon(":/orbiscape/orbiscape.png"), "Orbiscape", [&](int c) { posted.push_back(c); });
    EXPECT_TRUE(tray.HandleTrayEvent(QSystemTrayIcon::DoubleClick));
    EXPECT_FALSE(tray.HandleTrayEvent(QSystemTrayIcon::Trigger));
    EXPECT_FALSE(tray.HandleTrayEvent(QSystemTrayIcon::MiddleClick));
    EXPECT_EQ(posted, std::vector<int>{orbiscape::kCommandOptions});
}
