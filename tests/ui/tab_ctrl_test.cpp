// The tab control with owned pages: hooks, focus memory, placement, routing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "ui/control_ids.h"
#include "ui/tab_ctrl_ssl.h"
#include "ui/tab_page_ssl.h"

namespace orbiscape {
namespace {

using Log = std::vector<std::string>;

class RecordingTabs : public CTabCtrlSSL {
public:
    // The placement test expects each page inset by 2 pixels from every edge of the control, on
    // every side of the tab strip.
    RecordingTabs(Log& log, QWidget* parent) : CTabCtrlSSL(2, 2, parent), log_(log) {}
    // Runs the page teardown while the object is still a RecordingTabs, so the virtual
    // OnPageDestroying calls reach the override below and get logged; once the base destructor
    // runs, these overrides can no longer be called.
    ~RecordingTabs() override { DestroyPages(); }

protected:
    // The comma operator logs the call first and then yields true as the hook's result.
    bool OnPageAdded(int index, int id) override { return note("added", index, id), true; }
    void OnPageActivated(int index, int id) override { note("activated", index, id); }
    void OnPageDeactivating(int index, int id) override { note("deactivating", index, id); }
    void OnPageDestroying(int index, int id) override { note("destroying", index, id); }

private:
    // Each entry reads hook, index, id, e.g. "deactivating 0 10", so tests compare whole sequences
    // of hook calls as plain strings.
    void note(const char* what, int index, int id) {
        log_.push_back(std::string(what) + " " + std::to_string(index) + " " + std::to_string(id));
    }
    // The fixture declares the log before host and pages, so it is destroyed last and outlives
    // every hook that writes to it, including those fired when host deletes the control.
    Log& log_;
};

// A page with three trackbars and a check box (id 1008) that records its own
// handling of commands.
class TestPage : public CTabPageSSL {
public:
    // The pages are built without a parent; AddPage later makes the tab control their parent, as
    // the first test checks.
    TestPage(Log& log, const char* name) : log_(log), name_(name) {
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            bars[i] = new QSlider(Qt::Horizontal, this);
            // Strong focus lets each slider take the focus, which the focus-memory test needs to
            // leave on a given bar.
            bars[i]->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(bars[i]);
        }
        box = new QCheckBox("box", this);
        // The routing test expects this id in the logged command, e.g. "first command 1008 0".
        box->setProperty(kControlIdProperty, 1008);
        layout->addWidget(box);
        // Runs last, once the sliders and the box are children of the page.
        connectPageControls();
    }
    QSlider* bars[3];
    QCheckBox* box;

protected:
    // Returns true, yet with routeCommand set the host still logs the same command afterwards, so
    // this result does not stop the command from going on to the parent.
    bool handleCommand(int id, int code) override {
        log_.push_back(name_ + " command " + std::to_string(id) + " " + std::to_string(code));
        return true;
    }

private:
    Log& log_;
    std::string name_;
};

// Stands for the dialog: the parent the tab control passes messages on to.
class Host : public QWidget, public MessageTarget {
public:
    explicit Host(Log& log) : log_(log) {}
    // Logs e.g. "host command 1008 0"; it is reached only when the page passes the command on.
    bool onCommand(int id, int code) override { return note("command", id, code); }

private:
    bool note(const char* what, int id, int code) {
        log_.push_back(std::string("host ") + what + " " + std::to_string(id) + " " + std::to_string(code));
        return true;
    }
    Log& log_;
};

class TabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any widget is made.
        test::qtApp();
        host = std::make_unique<Host>(log);
        host->resize(400, 300);
        // The control is a Qt child of host and fills its 400x300 area, so the geometry test can
        // work from those numbers.
        tabs = new RecordingTabs(log, host.get());
        tabs->setGeometry(0, 0, 400, 300);
        first = std::make_unique<TestPage>(log, "first");
        second = std::make_unique<TestPage>(log, "second");
    }
    // Pages get indices 0 and 1 in the order added, with ids 10 and 20.
    void addBoth() {
        ASSERT_EQ(tabs->AddPage("One", 10, first.get()), 0);
        ASSERT_EQ(tabs->AddPage("Two", 20, second.get()), 1);
    }
    void clickTab(int index) {
        // A real click on the tab bar, unlike ActivatePage, goes through the switch that fires the
        // deactivating and activated hooks.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    }

    Log log;
    std::unique_ptr<TestPage> first, second;  // owned by the test, as the dialog owns its pages
    std::unique_ptr<Host> host;
    // Not owned here: host deletes it as a child, unless a test deletes it first.
    RecordingTabs* tabs = nullptr;
};

TEST_F(TabCtrlTest, FirstPageShowsAtOnceAndTheSecondWaitsForItsTab) {
    host->show();
    addBoth();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->parentWidget(), tabs);
    EXPECT_EQ(second->parentWidget(), tabs);
    // A null page is refused with -1 and adds no tab.
    EXPECT_EQ(tabs->AddPage("Null", 30, static_cast<CTabPageSSL*>(nullptr)), -1);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabBar()->count(), 2);
}

TEST_F(TabCtrlTest, LookupsAnswerMinusOneOutsideTheTabs) {
    addBoth();
    EXPECT_EQ(tabs->PageIdAt(0), 10);
    EXPECT_EQ(tabs->PageIdAt(1), 20);
    EXPECT_EQ(tabs->PageIdAt(2), -1);
    EXPECT_EQ(tabs->PageIndexOf(20), 1);
    EXPECT_EQ(tabs->PageIndexOf(99), -1);
}

TEST_F(TabCtrlTest, ActivatePageSwitchesWithoutHooks) {
    host->show();
    addBoth();
    const Log afterAdding = log;
    // Adding calls only the added hook; neither page is reported as activated.
    EXPECT_EQ(afterAdding, (Log{"added 0 10", "added 1 20"}));

    EXPECT_TRUE(tabs->ActivatePage(0));  // already current: nothing changes
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(tabs->ActivatePage(2));
    EXPECT_EQ(tabs->currentIndex(), 0);

    EXPECT_TRUE(tabs->ActivatePage(1));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabBar()->currentIndex(), 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Programmatic switches change page and tab bar but call no hook, unlike the mouse switch
    // below.
    EXPECT_EQ(log, afterAdding);
}

TEST_F(TabCtrlTest, MouseSwitchLeavesTheOldPageBeforeEnteringTheNew) {
    host->show();
    addBoth();
    log.clear();
    clickTab(1);
    // The old page hears it is leaving before the new page hears it is active.
    EXPECT_EQ(log, (Log{"deactivating 0 10", "activated 1 20"}));
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    log.clear();
    clickTab(0);
    EXPECT_EQ(log, (Log{"deactivating 1 20", "activated 0 10"}));
}

TEST_F(TabCtrlTest, DestructionCallsHooksFromLastToFirstAndKeepsCallerPages) {
    addBoth();
    auto owned = std::make_unique<TestPage>(log, "owned");
    QPointer<TestPage> ownedWatch = owned.get();
    // The unique_ptr overload hands the page to the control, which deletes it with itself, as the
    // null QPointer then shows.
    ASSERT_EQ(tabs->AddPage("Three", 30, std::unique_ptr<CTabPageSSL>(std::move(owned))), 2);
    log.clear();
    delete tabs;
    // Hooks run from the highest index down to 0.
    EXPECT_EQ(log, (Log{"destroying 2 30", "destroying 1 20", "destroying 0 10"}));
    EXPECT_TRUE(ownedWatch.isNull());
    ASSERT_TRUE(first);  // caller's pages outlive the control, without a parent
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_FALSE(first->isVisible());
}

TEST_F(TabCtrlTest, PageReturnsTheFocusToTheControlThatHadIt) {
    host->show();
    // Focus only moves inside the active window, so the test waits for host to become active
    // before checking focusWidget.
    QApplication::setActiveWindow(host.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    addBoth();
    first->bars[2]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first->bars[2]);

    // Trace: bars[2] on first; switch to second gives its bars[0]; set bars[1]; back to first
    // restores bars[2]; to second again restores bars[1].
    clickTab(1);
    // A page never visited gets the focus on its first control.
    EXPECT_EQ(QApplication::focusWidget(), second->bars[0]);
    second->bars[1]->setFocus();

    clickTab(0);
    EXPECT_EQ(QApplication::focusWidget(), first->bars[2]);
    clickTab(1);
    EXPECT_EQ(QApplication::focusWidget(), second->bars[1]);
}

TEST_F(TabCtrlTest, PagesFillTheClientAreaLessMarginsBesideTheTabStrip) {
    addBoth();
    const int strip = tabs->tabBar()->sizeHint().height();
    // With tabs on top and a strip 30 high this is (2, 32, 396, 266): the strip is skipped, then
    // the 2-pixel inset applies on every edge.
    EXPECT_EQ(first->geometry(), QRect(2, 2 + strip, 400 - 4, 300 - 4 - strip));
    ASSERT_TRUE(tabs->ActivatePage(1));
    EXPECT_EQ(second->geometry(), first->geometry());

    // With tabs below, the page starts at the top inset and the strip comes off its height.
    tabs->setTabPosition(QTabWidget::South);
    EXPECT_EQ(second->geometry(), QRect(2, 2, 400 - 4, 300 - 4 - strip));
    tabs->setTabPosition(QTabWidget::West);
    const int side = tabs->tabBar()->sizeHint().width();
    // With tabs on the left, the strip's width is taken from the page's width and added to its x.
    EXPECT_EQ(second->geometry(), QRect(2 + side, 2, 400 - 4 - side, 300 - 4));
}

struct RouteCase {
    // Whether the page passes a command it handled on to the tab control's parent.
    bool routeCommand;
    Log expected;
};

class TabRoutingTest : public TabCtrlTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(TabRoutingTest, CheckBoxClickReachesThePageThenTheTabControlsParent) {
    host->show();
    addBoth();
    // Set before the click so the page already has the row's routing choice when the command
    // arrives.
    first->routeCommand = GetParam().routeCommand;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    log.clear();
    // On the box's indicator: the wide label area beyond the text is no hit.
    QTest::mouseClick(first->box, Qt::LeftButton, {}, QPoint(8, first->box->height() / 2));
    EXPECT_TRUE(first->box->isChecked());
    EXPECT_EQ(log, GetParam().expected);
}

// Cases are named Routed and NotRouted after the flag.
INSTANTIATE_TEST_SUITE_P(Flags, TabRoutingTest,
                         ::testing::Values(RouteCase{true, {"first command 1008 0", "host command 1008 0"}},
                                           RouteCase{false, {"first command 1008 0"}}),
                         [](const auto& c) { return c.param.routeCommand ? "Routed" : "NotRouted"; });

}  // namespace
}  // namespace orbiscape
