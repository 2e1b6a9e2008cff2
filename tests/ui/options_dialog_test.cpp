// The options dialog against a private settings store, a fake power supply
// folder and the real renderer (EGL on Mesa) for its preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "service/wallpaper_job.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "settings/render_mapping.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "ui/options_dialog.h"
#include "ui/preview_view.h"
#include "ui/settings_binder.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using Edit = std::function<void(AppSettings&)>;

// Each test gets private XDG folders, a power supply folder named by an environment variable, the
// dialog, and a spy on its previewRendered signal. applyRequests counts the calls of the callback
// given to the dialog, which is what asks the service to apply the saved settings.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application must exist before any widget is built.
        test::qtApp();
        // Each test starts on mains power only, so tests that need a battery must call
        // setBattery(true) before open().
        setBattery(false);
    }
    // TearDown runs before the members are destroyed, so the dialog goes away while the
    // environment variable and the sandbox folders still exist.
    void TearDown() override { dlg.reset(); }

    // A power supply folder with a mains line and, when asked, a system battery.
    void setBattery(bool present) {
        // Separate folders for each case, so a battery folder never leaves files behind in the
        // mains-only folder, or the reverse.
        const fs::path root = sandbox.root() / (present ? "power-battery" : "power-mains");
        fs::create_directories(root / "AC");
        test::writeFile(root / "AC" / "type", "Mains\n");
        test::writeFile(root / "AC" / "online", "1\n");
        if (present) {
            fs::create_directories(root / "BAT0");
            test::writeFile(root / "BAT0" / "type", "Battery\n");
            test::writeFile(root / "BAT0" / "present", "1\n");
            test::writeFile(root / "BAT0" / "status", "Charging\n");
        }
        power.reset();  // restore before the next one records the old value
        // The dialog reads power from this folder when it is built, as the battery tests show, so
        // this must happen before open().
        power = std::make_unique<test::ScopedEnv>("ORBISCAPE_POWER_SUPPLY_ROOT", root.string());
    }

    // Starts from the defaults, so the file holds the defaults plus this one edit. An ASSERT
    // inside a void helper returns only from the helper, so a failed save is recorded but the test
    // goes on.
    static void store(const Edit& edit) {
        AppSettings s = AppSettings::defaults();
        edit(s);
        ASSERT_TRUE(s.Save());
    }

    // The dialog and the tests' expected paths use this same catalog, so day, cloud and mask paths
    // compare equal when the dialog picks the same image.
    ImageCatalog catalog() const {
        ImageCatalog c;
        c.DataFolder = (sandbox.dataHome() / "Orbiscape").string();
        c.ImagesFolder = ORBISCAPE_IMAGES_DIR;
        return c;
    }

    // Opens the dialog at its smallest size and waits for the first preview.
    void open() {
        // The lambda is the dialog's apply callback: it only counts calls, so tests can check when
        // OK or Apply asked for an apply.
        dlg = std::make_unique<OptionsDialog>(catalog(), [this] { ++applyRequests; });
        // The spy is attached before show() so that it also records the first preview.
        previews = std::make_unique<QSignalSpy>(dlg.get(), &OptionsDialog::previewRendered);
        dlg->resize(1, 1);
        dlg->show();
        // The dialog is armed right after show(), but no render has happened yet; the render only
        // comes once the event loop runs inside wait().
        EXPECT_TRUE(dlg->previewArmed()) << "the first preview waits for the dialog to appear";
        EXPECT_EQ(previews->count(), 0);
        // wait() runs the event loop for up to 30 seconds. Each recorded signal carries a bool as
        // its first argument, which is true when the render succeeded.
        ASSERT_TRUE(previews->wait(30000));
        ASSERT_TRUE(previews->first().first().toBool()) << "first preview rendered";
    }

    // The widget of a setting, found by its name as a user's edit would reach it.
    template <typename T>
    T* control(const char* name) const {
        // A missing widget is recorded as a failure and nullptr is returned, so callers that need
        // the widget check it first, as the snap test does.
        T* c = dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << "widget " << name;
        return c;
    }
    QComboBox* list(const char* name) const { return control<QComboBox>(name); }
    QSlider* slider(const char* name) const { return control<QSlider>(name); }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    bool applyEnabled() const { return dlg->applyButton()->isEnabled(); }

    // What a user's choice in a drop-down list does.
    static void choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        // setCurrentIndex alone emits currentIndexChanged but not activated. activated is the
        // signal a user's pick emits, so it is emitted here by hand to follow the user path.
        emit combo->activated(index);
    }
    // A click on the tab of the page that stores that projection (1 globe, 0 flat map).
    void clickTab(int projection) {
        QTabWidget* tabs = dlg->tabs();
        // The page is found by its settingValue property and not by its position, so reordering
        // the tabs does not change which projection is clicked.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->property("settingValue").toInt() == projection) {
                // A real mouse click on the centre of the tab goes through the tab bar, the same
                // way a user switches pages.
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                return;
            }
        ADD_FAILURE() << "no page for projection " << projection;
    }
    // A drag of the thumb to pos.
    static void drag(QSlider* bar, int pos) { bar->setSliderPosition(pos); }

    // Private config and data folders; AppSettings saves to and loads from here.
    test::XdgSandbox sandbox;
    std::unique_ptr<test::ScopedEnv> power;
    std::unique_ptr<OptionsDialog> dlg;
    // Each entry is one previewRendered signal; its first argument tells whether that render
    // succeeded.
    std::unique_ptr<QSignalSpy> previews;
    int applyRequests = 0;
};

// Stored values that match no item, or another item than their own.
struct StoredCase {
    const char* name;
    Edit edit;
    const char* list;
    int expectedIndex;  // -1: no selection
    // Reads the setting under test from a record loaded from the file after OK.
    std::function<int(const AppSettings&)> field;
    int expectedSaved;
};

class StoredValueTest : public OptionsDialogTest, public ::testing::WithParamInterface<StoredCase> {};

// A stored value that matches no item either selects a fallback item or selects nothing. Opening
// leaves Apply disabled, yet OK writes the shown item's data, so for example a stored 1005 comes
// back as 1000.
TEST_P(StoredValueTest, SelectsTheMatchingItemAndOkStoresItsData) {
    const StoredCase& c = GetParam();
    store(c.edit);
    open();
    EXPECT_EQ(list(c.list)->currentIndex(), c.expectedIndex);
    EXPECT_FALSE(applyEnabled()) << "opening changes nothing";
    dlg->okButton()->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // A default-constructed AppSettings reads the saved file, so this checks what OK wrote.
    EXPECT_EQ(c.field(AppSettings()), c.expectedSaved);
}

// CenterOn cases: 1005 and 181 match no item and fall back to index 0 (1000). Minus one (unset)
// also shows index 0. 37 gets an extra entry after the 84 items, at index 84. 0 selects the
// Greenwich zone at index 34. -105 selects the first of its three items, index 14. UpdateFreq
// 120000 shows index 0 and saves 60000. Day 5 and Night 7 select nothing and save -1.
INSTANTIATE_TEST_SUITE_P(
    Lists, StoredValueTest,
    ::testing::Values(StoredCase{"Center1005", [](AppSettings& s) { s.CenterOn = 1005; }, "CenterOn", 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"CenterBeyond180", [](AppSettings& s) { s.CenterOn = 181; }, "CenterOn", 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"CenterLongitude37", [](AppSettings& s) { s.CenterOn = 37; }, "CenterOn", 84,
                                 [](const AppSettings& s) { return s.CenterOn; }, 37},
                      StoredCase{"CenterGreenwich", [](AppSettings& s) { s.CenterOn = 0; }, "CenterOn", 34,
                                 [](const AppSettings& s) { return s.CenterOn; }, 0},
                      StoredCase{"CenterUnset", [](AppSettings& s) { s.CenterOn = -1; }, "CenterOn", 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"CenterMountain", [](AppSettings& s) { s.CenterOn = -105; }, "CenterOn", 14,
                                 [](const AppSettings& s) { return s.CenterOn; }, -105},
                      StoredCase{"CenterSunrise", [](AppSettings& s) { s.CenterOn = 1004; }, "CenterOn", 3,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1004},
                      StoredCase{"Update120000", [](AppSettings& s) { s.UpdateFreq = 120000; }, "UpdateFreq", 0,
                                 [](const AppSettings& s) { return s.UpdateFreq; }, 60000},
                      StoredCase{"Day5", [](AppSettings& s) { s.DaytimeImage = 5; }, "DaytimeImage", -1,
                                 [](const AppSettings& s) { return s.DaytimeImage; }, -1},
                      StoredCase{"Night7", [](AppSettings& s) { s.NighttimeImage = 7; }, "NighttimeImage", -1,
                                 [](const AppSettings& s) { return s.NighttimeImage; }, -1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OptionsDialogTest, MountainTimeIsTheFirstOfItsThreeItems) {
    store([](AppSettings& s) { s.CenterOn = -105; });
    open();
    // Three zones share -105; the shown text proves the first of them is selected.
    EXPECT_EQ(list("CenterOn")->currentText(), "(GMT-07:00) Mountain Time (US & Canada)");
}

TEST_F(OptionsDialogTest, ListsWithoutASelectionPreviewTheMonthlyTopographyAndSimpleShadows) {
    store([](AppSettings& s) {
        s.DaytimeImage = 5;
        s.NighttimeImage = 7;
    });
    open();
    // With no day item selected, the day path is the catalog's path for -1 in the preview date's
    // month. A night path of "0" is what the preview uses for simple shadows, as the test's name
    // says.
    const RenderParams& g = dlg->previewParams();
    EXPECT_EQ(g.day, catalog().DayImagePath(-1, g.date.tm_mon));
    EXPECT_NE(g.day.find("world.topo.2004"), std::string::npos);
    EXPECT_EQ(g.night, "0");
}

TEST_F(OptionsDialogTest, OpeningLeavesApplyDisabledAndShowsTheFirstPreviewOnBothPages) {
    open();
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(applyRequests, 0);
    // The render size is the globe preview's client area in device pixels. The shown bitmap,
    // divided by its device pixel ratio, fills contentsRect exactly.
    const QSize size = dlg->globePreview()->clientPixelSize();
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(dlg->previewSize(), size);
    EXPECT_EQ(dlg->previewParams().projection, Projection::Globe);
    const QImage shown = dlg->globePreview()->bitmap();
    EXPECT_EQ(shown.size() / shown.devicePixelRatio(), dlg->globePreview()->contentsRect().size());
    // An equal cacheKey means both pages hold the same QImage data, so one render serves both.
    EXPECT_EQ(dlg->flatPreview()->bitmap().cacheKey(), shown.cacheKey()) << "both pages show the same bitmap";
}

TEST_F(OptionsDialogTest, ResizedDialogRendersThePreviewAtItsNewSize) {
    open();
    // The count taken before the resize, so only renders caused by the resize are counted.
    const int rendered = previews->count();
    const QSize before = dlg->globePreview()->clientPixelSize();
    dlg->resize(dlg->width() + 60, dlg->height() + 40);
    ASSERT_TRUE(previews->wait(30000));
    // A single render after the resize settles, not one per intermediate size.
    EXPECT_EQ(previews->count(), rendered + 1) << "one render once the resizing settles";
    const QSize after = dlg->globePreview()->clientPixelSize();
    EXPECT_GT(after.width(), before.width());
    EXPECT_EQ(after, dlg->previewSize());
    EXPECT_FALSE(applyEnabled()) << "a new size changes no setting";
}

TEST_F(OptionsDialogTest, OpeningOnTheFlatProjectionRendersAtTheFlatPreviewSize) {
    // Spherical 0 is the flat map, so the dialog opens on the flat page and renders at that
    // preview's size.
    store([](AppSettings& s) { s.Spherical = 0; });
    open();
    EXPECT_EQ(dlg->projection(), 0);
    EXPECT_EQ(dlg->tabs()->currentWidget()->objectName(), "flatPage");
    EXPECT_TRUE(dlg->flatPreview()->isVisible());
    EXPECT_FALSE(dlg->globePreview()->isVisible());
    EXPECT_EQ(dlg->previewParams().projection, Projection::Flat);
    const QSize size = dlg->flatPreview()->clientPixelSize();
    EXPECT_EQ(size, dlg->previewSize());
}

TEST_F(OptionsDialogTest, ScheduleChangesEnableApplyWithoutAPreview) {
    open();
    const int rendered = previews->count();
    // Index 2 of the update list is 900000 ms, as the check after Apply shows.
    choose(list("UpdateFreq"), 2);
    EXPECT_TRUE(applyEnabled());
    // Apply saves and then disables itself, because nothing differs from the file any more.
    dlg->applyButton()->click();
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(AppSettings().UpdateFreq, 900000);
    // The Stretched box is another schedule-side setting: it enables Apply but, like the update
    // list, starts no render.
    box("Stretched")->click();
    EXPECT_TRUE(applyEnabled());
    EXPECT_EQ(previews->count(), rendered);
    // Only the one Apply click asked for an apply.
    EXPECT_EQ(applyRequests, 1);
}

TEST_F(OptionsDialogTest, PictureChangesRenderAtOnceAndEnableApply) {
    open();
    const int rendered = previews->count();
    // Picture settings render synchronously: the count rises without waiting on the event loop.
    choose(list("CenterOn"), 6);  // Americas
    EXPECT_EQ(previews->count(), rendered + 1);
    EXPECT_EQ(dlg->previewParams().center, Center{Centering::Americas});
    EXPECT_TRUE(applyEnabled());
    // Switching to the flat page changes the projection, which is also a picture setting.
    clickTab(0);
    // The page never shown before is rendered at its own preview's size at once.
    EXPECT_TRUE(previews->last().first().toBool());
    const QSize flatSize = dlg->flatPreview()->clientPixelSize();
    EXPECT_EQ(flatSize, dlg->previewSize());
    EXPECT_FALSE(dlg->previewArmed());
    // Crop starts checked in the defaults, so this click unchecks it, and the preview then draws
    // bars; bars is the opposite of Crop.
    box("Crop")->click();
    EXPECT_TRUE(dlg->previewParams().bars);
    EXPECT_EQ(dlg->previewParams().projection, Projection::Flat);
}

// A slider's object name, the position it is dragged to, and the value expected after snapping.
struct SnapCase {
    const char* bar;
    int pos;
    int expected;
};

class SnapTest : public OptionsDialogTest, public ::testing::WithParamInterface<SnapCase> {};

// AngleOfView snaps to 0 when |pos| < 200, so 199 and -199 snap but 200 stays. The sphere offsets
// snap when |pos| < 20. A snapped value equals the saved 0, so Apply stays disabled; a kept one
// enables it.
TEST_P(SnapTest, NearTheMiddleSnapsToTheMiddle) {
    open();
    QSlider* bar = slider(GetParam().bar);
    ASSERT_NE(bar, nullptr);
    drag(bar, GetParam().pos);
    EXPECT_EQ(bar->value(), GetParam().expected);
    EXPECT_EQ(applyEnabled(), GetParam().expected != 0) << "snapped back to the saved middle, nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Trackbars, SnapTest,
                         ::testing::Values(SnapCase{"AngleOfView", 150, 0}, SnapCase{"AngleOfView", 199, 0},
                                           SnapCase{"AngleOfView", -199, 0}, SnapCase{"AngleOfView", 200, 200},
                                           SnapCase{"AngleOfView", -200, -200}, SnapCase{"SphereOffsetX", 19, 0},
                                           SnapCase{"SphereOffsetX", 20, 20}, SnapCase{"SphereOffsetY", -19, 0},
                                           SnapCase{"SphereOffsetY", -20, -20}),
                         [](const auto& testInfo) {
                             // Builds names such as AngleOfViewAtMinus199 or SphereOffsetXAt20; a
                             // minus sign cannot appear in a test name.
                             const SnapCase& c = testInfo.param;
                             return std::string(c.bar) + "At" + (c.pos < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(c.pos));
                         });

// Stored values inside the snap band are shown unchanged on opening. Any later slider move, even
// one outside the pages, snaps them all: 15 becomes 0 and -120 becomes 0. One render follows, and
// nightDarken takes the dragged 30 as it is.
TEST_F(OptionsDialogTest, AnyTrackbarMovementSnapsTheOffsets) {
    store([](AppSettings& s) {
        s.SphereOffsetX = 15;
        s.AngleOfView = -120;
    });
    open();
    EXPECT_EQ(slider("SphereOffsetX")->value(), 15) << "stored values are not snapped on opening";
    const int rendered = previews->count();
    drag(slider("NightShadow"), 30);  // a slider above the pages
    EXPECT_EQ(slider("SphereOffsetX")->value(), 0);
    EXPECT_EQ(slider("AngleOfView")->value(), 0);
    EXPECT_EQ(previews->count(), rendered + 1);
    EXPECT_EQ(dlg->previewParams().nightDarken, 30);
}

// The expected night brightness for each projection after that night image is picked.
struct NightCase {
    int nightIndex;  // "Land lights" 0 or "Simple shadows" 3
    int spherical;
    int flat;
};

class NightBrightnessTest : public OptionsDialogTest, public ::testing::WithParamInterface<NightCase> {};

// The stored 37 is replaced once a night image is picked. Land lights give 100 on the flat map and
// 50 on the globe; simple shadows give 20 and 0. Switching pages moves the slider to that page's
// value, and the preview follows it.
TEST_P(NightBrightnessTest, FollowsTheProjectionAndTheNightImage) {
    store([](AppSettings& s) {
        s.Spherical = 0;
        s.NightShadow = 37;
    });
    open();
    choose(list("NighttimeImage"), GetParam().nightIndex);
    EXPECT_EQ(slider("NightShadow")->value(), GetParam().flat) << "chosen on the flat page";
    clickTab(1);
    EXPECT_EQ(dlg->projection(), 1);
    EXPECT_EQ(slider("NightShadow")->value(), GetParam().spherical);
    EXPECT_EQ(dlg->previewParams().projection, Projection::Globe);
    clickTab(0);
    EXPECT_EQ(dlg->projection(), 0);
    EXPECT_EQ(slider("NightShadow")->value(), GetParam().flat);
    EXPECT_EQ(dlg->previewParams().nightDarken, GetParam().flat);
}

INSTANTIATE_TEST_SUITE_P(Pages, NightBrightnessTest, ::testing::Values(NightCase{0, 50, 100}, NightCase{3, 0, 20}),
                         [](const auto& c) { return c.param.nightIndex == 0 ? "LandLights" : "SimpleShadows"; });

TEST_F(OptionsDialogTest, CloudsBoxEnablesTheThicknessTrackbar) {
    open();
    QCheckBox* clouds = box("Clouds");
    QSlider* thickness = slider("CloudFactor");
    // Clouds are on in the defaults, and the preview takes the cloud image from the catalog.
    ASSERT_TRUE(clouds->isChecked());
    EXPECT_TRUE(thickness->isEnabled());
    EXPECT_EQ(dlg->previewParams().clouds, catalog().CloudImagePath(true));
    // The thickness is set first, so the saved file shows that it survives turning clouds off.
    drag(thickness, 40);
    clouds->click();
    EXPECT_FALSE(thickness->isEnabled());
    // With clouds off, the preview's cloud path is "0" and the thickness slider is disabled.
    EXPECT_EQ(dlg->previewParams().clouds, "0");
    dlg->applyButton()->click();
    const AppSettings saved;
    EXPECT_EQ(saved.Clouds, 0);
    // The disabled slider's value is still saved beside Clouds 0.
    EXPECT_EQ(saved.CloudFactor, 40);
}

TEST_F(OptionsDialogTest, UpdateOnBatteryIsDisabledWithoutABatteryButStillSaved) {
    store([](AppSettings& s) { s.UpdateFreqBattery = 900000; });
    open();
    // With no battery the list is disabled, but it keeps and saves its stored value; OK does not
    // reset it.
    EXPECT_FALSE(list("UpdateFreqBattery")->isEnabled());
    dlg->okButton()->click();
    EXPECT_EQ(AppSettings().UpdateFreqBattery, 900000);
}

TEST_F(OptionsDialogTest, UpdateOnBatteryIsEnabledWithABattery) {
    setBattery(true);
    open();
    // The battery folder written by setBattery(true) is what enables the list.
    EXPECT_TRUE(list("UpdateFreqBattery")->isEnabled());
}

TEST_F(OptionsDialogTest, PreviewScalesTheTrackbarPositions) {
    store([](AppSettings& s) {
        s.SphereSize = 400;
        s.AngleOfView = -9000;
        s.SphereOffsetX = 1000;
        s.SphereOffsetY = -500;
        s.SunBrightness = 300;
        s.SphericalLatitude = -45;
    });
    open();
    const RenderParams& g = dlg->previewParams();
    // Worked scaling from the stored positions: size 400 / 100 = 4.0, angle -9000 / 100 = -90.0,
    // offsets 1000 / 1000 = 1.0 and -500 / 1000 = -0.5, sun 300 / 10 = 30.0; latitude -45 is
    // passed through.
    EXPECT_DOUBLE_EQ(g.sphereScale, 4.0);
    EXPECT_DOUBLE_EQ(g.angleOfView, -90.0);
    EXPECT_DOUBLE_EQ(g.sphereOffsetX, 1.0);
    EXPECT_DOUBLE_EQ(g.sphereOffsetY, -0.5);
    EXPECT_DOUBLE_EQ(g.sunBrightness, 30.0);
    EXPECT_DOUBLE_EQ(g.centerLatitude, -45.0);
    EXPECT_TRUE(g.antialias);
    EXPECT_TRUE(g.atmosphere);
    EXPECT_EQ(g.mask, catalog().MaskPath());
}

// The preview draws from the record the wallpaper is drawn from: for each
// state of the controls, the preview's record equals the one the composer
// builds from what Apply saved (at the preview's size and instant).
class PreviewRecordTest;
// A named setup step run on the fixture after open(), before the preview is rendered and compared.
struct ControlState {
    const char* name;
    std::function<void(PreviewRecordTest&)> set;
};

// The using declarations make the protected helpers public, so the lambdas in the case list, which
// sit outside the class, can call them.
class PreviewRecordTest : public OptionsDialogTest, public ::testing::WithParamInterface<ControlState> {
public:
    using OptionsDialogTest::box;
    using OptionsDialogTest::choose;
    using OptionsDialogTest::clickTab;
    using OptionsDialogTest::control;
    using OptionsDialogTest::drag;
    using OptionsDialogTest::list;
    using OptionsDialogTest::slider;
};

// Compares field by field rather than the whole record; width and height are left out because the
// caller copies them. mktime turns each tm into a time_t so equal instants compare equal; it takes
// a non-const pointer, hence the const_cast.
void expectSameRecord(const RenderParams& preview, const RenderParams& wallpaper) {
    EXPECT_EQ(std::mktime(const_cast<std::tm*>(&preview.date)), std::mktime(const_cast<std::tm*>(&wallpaper.date)));
    EXPECT_EQ(preview.canvasWidth, wallpaper.canvasWidth);
    EXPECT_EQ(preview.canvasHeight, wallpaper.canvasHeight);
    EXPECT_EQ(preview.canvasOffsetX, wallpaper.canvasOffsetX);
    EXPECT_EQ(preview.canvasOffsetY, wallpaper.canvasOffsetY);
    EXPECT_EQ(preview.center, wallpaper.center);
    EXPECT_EQ(preview.bars, wallpaper.bars);
    EXPECT_EQ(preview.cloudfactor, wallpaper.cloudfactor);
    EXPECT_EQ(preview.projection, wallpaper.projection);
    EXPECT_EQ(preview.antialias, wallpaper.antialias);
    EXPECT_EQ(preview.mipmaps, wallpaper.mipmaps);
    EXPECT_EQ(preview.nightDarken, wallpaper.nightDarken);
    EXPECT_EQ(preview.centerLatitude, wallpaper.centerLatitude);
    EXPECT_EQ(preview.atmosphere, wallpaper.atmosphere);
    EXPECT_EQ(preview.clouds, wallpaper.clouds);
    EXPECT_EQ(preview.day, wallpaper.day);
    EXPECT_EQ(preview.night, wallpaper.night);
    EXPECT_EQ(preview.mask, wallpaper.mask);
    EXPECT_EQ(preview.sphereScale, wallpaper.sphereScale);
    EXPECT_EQ(preview.sphereOffsetX, wallpaper.sphereOffsetX);
    EXPECT_EQ(preview.sphereOffsetY, wallpaper.sphereOffsetY);
    EXPECT_EQ(preview.stars, wallpaper.stars);
    EXPECT_EQ(preview.largeStars, wallpaper.largeStars);
    EXPECT_EQ(preview.magMin, wallpaper.magMin);
    EXPECT_EQ(preview.magMax, wallpaper.magMax);
    EXPECT_EQ(preview.spinAngle, wallpaper.spinAngle);
    EXPECT_EQ(preview.sunBrightness, wallpaper.sunBrightness);
    EXPECT_EQ(preview.angleOfView, wallpaper.angleOfView);
}

TEST_P(PreviewRecordTest, EqualsTheRecordTheComposerBuildsFromTheSavedSettings) {
    open();
    GetParam().set(*this);
    // Forces a render so the preview's record reflects the control state set just before.
    dlg->renderPreview();
    // Copied before Apply, so later changes cannot alter what is compared.
    const RenderParams preview = dlg->previewParams();
    dlg->applyButton()->click();

    RenderParams wallpaper;
    // The wallpaper record is built from the settings read back from the file, at the preview's
    // instant, so the date matches.
    FillRenderParams(wallpaper, WallpaperJob::From(AppSettings()), catalog(), preview.date);
    wallpaper.width = preview.width;
    // The comparison is at the preview's size, so the wallpaper record takes its width and height
    // from the preview.
    wallpaper.height = preview.height;
    expectSameRecord(preview, wallpaper);
}

INSTANTIATE_TEST_SUITE_P(Controls, PreviewRecordTest,
                         ::testing::Values(ControlState{"AsOpened", [](PreviewRecordTest&) {}},
                                           ControlState{"FlatUncroppedWithoutClouds",
                                                        [](PreviewRecordTest& p) {
                                                            p.clickTab(0);
                                                            p.box("Crop")->click();
                                                            p.box("Clouds")->click();
                                                        }},
                                           ControlState{"SimpleShadowsOceanFloorAndAFocus",
                                                        [](PreviewRecordTest& p) {
                                                            p.choose(p.list("NighttimeImage"), 3);
                                                            p.choose(p.list("DaytimeImage"),
                                                                     p.list("DaytimeImage")->findData(-2));
                                                            // Index 13 is a named time zone, so the centre also
                                                            // changes.
                                                            p.choose(p.list("CenterOn"), 13);
                                                        }},
                                           ControlState{"EveryTrackbarMoved",
                                                        [](PreviewRecordTest& p) {
                                                            p.drag(p.slider("SphereSize"), 250);
                                                            p.drag(p.slider("SphericalLatitude"), -20);
                                                            // Each position lies outside the snap bands (±200
                                                            // for the angle, ±20 for the offsets), so none is
                                                            // snapped back.
                                                            p.drag(p.slider("AngleOfView"), 3000);
                                                            p.drag(p.slider("SphereOffsetX"), 400);
                                                            p.drag(p.slider("SphereOffsetY"), -300);
                                                            p.drag(p.slider("SunBrightness"), 250);
                                                            p.drag(p.slider("CloudFactor"), 40);
                                                            p.drag(p.slider("NightShadow"), 70);
                                                        }}),
                         [](const auto& c) { return std::string(c.param.name); });

// Fields with no widget, stored before opening and written by another record while the dialog is
// open, must come through OK unchanged. OK writes only the dialog's own fields.
TEST_F(OptionsDialogTest, OkSavesEveryFieldWithAControlAndKeepsTheOthers) {
    store([](AppSettings& s) {
        s.Images = "/somewhere/images";
        s.AutoUpdateClouds = 0;
        s.CloudsLastUpdated = 1234567;
        s.ShiftForMonitorsLeftOrAbove = 0;
    });
    // A battery is needed, or the battery update list would be disabled and could not be chosen.
    setBattery(true);
    open();
    // Another writer changes a field without a control while the dialog is open.
    AppSettings other;
    other.CloudUpdateFreqSec = 7200;
    ASSERT_TRUE(other.Save());

    // Index 7 is Asia (1008), index 3 of the update list is 3600000, and battery index 1 is
    // 300000, as the expected record below shows.
    choose(list("CenterOn"), 7);
    choose(list("UpdateFreq"), 3);
    choose(list("UpdateFreqBattery"), 1);
    box("Stretched")->click();
    choose(list("DaytimeImage"), 1);
    choose(list("NighttimeImage"), 2);
    drag(slider("NightShadow"), 70);
    drag(slider("CloudFactor"), 30);
    drag(slider("SphereSize"), 250);
    drag(slider("SphericalLatitude"), -60);
    drag(slider("AngleOfView"), 4500);
    drag(slider("SphereOffsetX"), -300);
    drag(slider("SphereOffsetY"), 400);
    drag(slider("SunBrightness"), 200);
    clickTab(0);
    box("Crop")->click();

    dlg->okButton()->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // OK asked for one apply; the edits before it did not.
    EXPECT_EQ(applyRequests, 1);

    AppSettings expected = AppSettings::defaults();
    expected.Images = "/somewhere/images";
    expected.AutoUpdateClouds = 0;
    expected.CloudsLastUpdated = 1234567;
    expected.ShiftForMonitorsLeftOrAbove = 0;
    expected.CloudUpdateFreqSec = 7200;
    expected.CenterOn = 1008;
    expected.UpdateFreq = 3600000;
    expected.UpdateFreqBattery = 300000;
    expected.Stretched = 1;
    expected.DaytimeImage = -2;
    expected.NighttimeImage = 2;
    expected.NightShadow = 100;  // switching to the flat page set it for the flat map
    expected.CloudFactor = 30;
    expected.SphereSize = 250;
    expected.SphericalLatitude = -60;
    expected.AngleOfView = 4500;
    expected.SphereOffsetX = -300;
    expected.SphereOffsetY = 400;
    expected.SunBrightness = 200;
    expected.Spherical = 0;
    expected.Crop = 0;
    EXPECT_EQ(AppSettings(), expected);
}

// The cloud source in use is shown and can be edited: the image address, or
// the feed host when one is set; an address that cannot be fetched is not stored.
struct CloudSourceCase {
    const char* name;
    std::string feedHost;
    std::string typed;
    std::string savedFeedHost, savedImageUrl;
};

class CloudSourceField : public OptionsDialogTest, public ::testing::WithParamInterface<CloudSourceCase> {};

// The field shows the feed host when one is set, otherwise the image address. The typed text
// replaces it, and OK stores it into whichever of the two it stands for. The last-updated time is
// never changed by the edit.
TEST_P(CloudSourceField, ShowsTheSourceInUseAndStoresAnEdit) {
    const CloudSourceCase& c = GetParam();
    store([&](AppSettings& s) {
        s.CloudFeedHost = c.feedHost;
        s.CloudImageUrl = "http://127.0.0.1:1/clouds.jpg";
        s.CloudsLastUpdated = FileTimeFromUnix(1797433200);  // 2026-12-16T15:00:00Z
    });
    open();
    auto* field = dlg->findChild<QLineEdit*>("cloudSource");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), c.feedHost.empty() ? "http://127.0.0.1:1/clouds.jpg" : c.feedHost);
    auto* updated = dlg->findChild<QLabel*>("cloudsUpdated");
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->text(), cloudsUpdatedText(FileTimeFromUnix(1797433200)));
    EXPECT_TRUE(updated->text().startsWith("Clouds last updated: "));

    field->selectAll();
    // selectAll first, so the typed keys replace the whole text as a user's typing would.
    QTest::keyClicks(field, QString::fromStdString(c.typed));
    EXPECT_TRUE(applyEnabled());
    dlg->okButton()->click();
    const AppSettings saved;
    EXPECT_EQ(saved.CloudFeedHost, c.savedFeedHost);
    EXPECT_EQ(saved.CloudImageUrl, c.savedImageUrl);
    EXPECT_EQ(saved.CloudsLastUpdated, FileTimeFromUnix(1797433200));
}

INSTANTIATE_TEST_SUITE_P(Edits, CloudSourceField,
                         ::testing::Values(CloudSourceCase{"ImageAddress", "", "https://127.0.0.1:8/c.jpg", "",
                                                           "https://127.0.0.1:8/c.jpg"},
                                           CloudSourceCase{"FeedHost", "http://127.0.0.1:2", "http://127.0.0.1:3",
                                                           "http://127.0.0.1:3", "http://127.0.0.1:1/clouds.jpg"},
                                           CloudSourceCase{"EmptyTurnsDownloadsOff", "", " ", "", ""},
                                           CloudSourceCase{"NotAnAddressIsNotStored", "", "ftp://127.0.0.1/c.jpg", "",
                                                           "http://127.0.0.1:1/clouds.jpg"}),
                         [](const auto& c) { return std::string(c.param.name); });

// The service records a download while the dialog is open: its line follows,
// each time, without reopening.
TEST_F(OptionsDialogTest, TheLastUpdatedLineFollowsADownloadRecordedMeanwhile) {
    // Zero stands for no download yet, so the line starts with the not-downloaded text.
    store([](AppSettings& s) { s.CloudsLastUpdated = 0; });
    open();
    auto* updated = dlg->findChild<QLabel*>("cloudsUpdated");
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->text(), cloudsUpdatedText(0));
    // Two records in turn, so the label must follow each new record and not only the first one.
    for (const std::int64_t when : {1797433200, 1797444000}) {
        ASSERT_TRUE(RecordCloudDownload({FileTimeFromUnix(when), "http://127.0.0.1:1/clouds.jpg", "\"e\"", ""}));
        // runEventsUntil pumps the event loop for up to 10 seconds, until the label shows the
        // recorded time.
        EXPECT_TRUE(test::runEventsUntil([&] { return updated->text() == cloudsUpdatedText(FileTimeFromUnix(when)); },
                                         std::chrono::seconds(10)))
            << updated->text().toStdString();
    }
    EXPECT_FALSE(applyEnabled()) << "a record of the service is no edit";
}

TEST(CloudsUpdatedText, SaysWhenNothingWasDownloaded) {
    // A zero time means no download was recorded.
    EXPECT_EQ(cloudsUpdatedText(0), "Clouds not downloaded yet: the sample clouds are shown.");
}

TEST_F(OptionsDialogTest, OkWithoutChangesStillSavesAndAsksToApply) {
    open();
    EXPECT_FALSE(applyEnabled());
    // OK with no edits still saves (the settings folder is created) and asks for one apply.
    dlg->okButton()->click();
    EXPECT_EQ(applyRequests, 1);
    EXPECT_EQ(AppSettings(), AppSettings::defaults());
    EXPECT_TRUE(fs::exists(sandbox.configHome() / "orbiscape"));
}

TEST_F(OptionsDialogTest, CancelSavesNothingButAnEarlierApplyStays) {
    open();
    drag(slider("SphereSize"), 120);
    dlg->applyButton()->click();
    // The second drag is never applied, and Cancel discards it.
    drag(slider("SphereSize"), 300);
    dlg->cancelButton()->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // The value saved by the earlier Apply stays; Cancel restores nothing.
    EXPECT_EQ(AppSettings().SphereSize, 120);
    EXPECT_EQ(applyRequests, 1);
}

TEST_F(OptionsDialogTest, FailedRenderKeepsThePreviousPreviewOnBothPages) {
    open();
    const qint64 shown = dlg->globePreview()->bitmap().cacheKey();
    // A preview control without a client area cannot be rendered into.
    const int edges = 2 * dlg->globePreview()->frameWidth();
    dlg->globePreview()->setFixedSize(edges, edges);
    ASSERT_TRUE(previews->wait(30000));
    ASSERT_TRUE(dlg->globePreview()->clientPixelSize().isEmpty());
    // A false first argument means the render failed.
    ASSERT_FALSE(previews->last().first().toBool());
    // After the failure both pages still hold the last good bitmap.
    EXPECT_EQ(dlg->globePreview()->bitmap().cacheKey(), shown);
    EXPECT_EQ(dlg->flatPreview()->bitmap().cacheKey(), shown);

    dlg->globePreview()->setMinimumSize(0, 0);
    // Removing the size limits lets the layout grow the preview again, which triggers a new
    // render.
    dlg->globePreview()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ASSERT_TRUE(previews->wait(30000));
    EXPECT_TRUE(previews->last().first().toBool()) << "the next render works again";
    EXPECT_NE(dlg->globePreview()->bitmap().cacheKey(), shown);
    // The new bitmap is again shared by both pages.
    EXPECT_EQ(dlg->flatPreview()->bitmap().cacheKey(), dlg->globePreview()->bitmap().cacheKey());
}

// Every setting with a widget: a user's edit, Apply, the file read back. Each
// row names the setting, what the user does and what the record then holds
// beside the defaults (some edits move another widget on purpose).
class EverySettingTest;
// edit is what the user does; expected applies the same change to a defaults record.
struct SettingEdit {
    const char* name;
    std::function<void(EverySettingTest&)> edit;
    Edit expected;
};

// The helpers are made public so the table's lambdas can call them.
class EverySettingTest : public OptionsDialogTest, public ::testing::WithParamInterface<SettingEdit> {
public:
    using OptionsDialogTest::box;
    using OptionsDialogTest::choose;
    using OptionsDialogTest::clickTab;
    using OptionsDialogTest::drag;
    using OptionsDialogTest::list;
    using OptionsDialogTest::slider;
};

// A static table, so this suite and the coverage test below read the same rows.
const std::vector<SettingEdit>& settingEdits() {
    static const std::vector<SettingEdit> edits = {
        {"CenterOn", [](EverySettingTest& t) { t.choose(t.list("CenterOn"), 4); },
         [](AppSettings& s) { s.CenterOn = 1003; }},  // "Sunset"
        {"UpdateFreq", [](EverySettingTest& t) { t.choose(t.list("UpdateFreq"), 0); },
         [](AppSettings& s) { s.UpdateFreq = 60000; }},
        {"UpdateFreqBattery", [](EverySettingTest& t) { t.choose(t.list("UpdateFreqBattery"), 2); },
         [](AppSettings& s) { s.UpdateFreqBattery = 900000; }},
        {"Crop", [](EverySettingTest& t) { t.box("Crop")->click(); }, [](AppSettings& s) { s.Crop = 0; }},
        {"Stretched", [](EverySettingTest& t) { t.box("Stretched")->click(); },
         [](AppSettings& s) { s.Stretched = 1; }},
        {"Clouds", [](EverySettingTest& t) { t.box("Clouds")->click(); }, [](AppSettings& s) { s.Clouds = 0; }},
        {"NighttimeImage", [](EverySettingTest& t) { t.choose(t.list("NighttimeImage"), 3); },
         [](AppSettings& s) {
             s.NighttimeImage = -1;
             s.NightShadow = 0;  // simple shadows on the globe start dark
         }},
        {"DaytimeImage", [](EverySettingTest& t) { t.choose(t.list("DaytimeImage"), 1); },
         [](AppSettings& s) { s.DaytimeImage = -2; }},
        {"CloudFactor", [](EverySettingTest& t) { t.drag(t.slider("CloudFactor"), 35); },
         [](AppSettings& s) { s.CloudFactor = 35; }},
        {"Spherical", [](EverySettingTest& t) { t.clickTab(0); },
         [](AppSettings& s) {
             s.Spherical = 0;
             s.NightShadow = 100;  // the flat map's own night brightness
         }},
        {"SphericalLatitude", [](EverySettingTest& t) { t.drag(t.slider("SphericalLatitude"), -45); },
         [](AppSettings& s) { s.SphericalLatitude = -45; }},
        {"NightShadow", [](EverySettingTest& t) { t.drag(t.slider("NightShadow"), 65); },
         [](AppSettings& s) { s.NightShadow = 65; }},
        {"SphereSize", [](EverySettingTest& t) { t.drag(t.slider("SphereSize"), 230); },
         [](AppSettings& s) { s.SphereSize = 230; }},
        {"AngleOfView", [](EverySettingTest& t) { t.drag(t.slider("AngleOfView"), 2500); },
         [](AppSettings& s) { s.AngleOfView = 2500; }},
        {"SphereOffsetX", [](EverySettingTest& t) { t.drag(t.slider("SphereOffsetX"), -400); },
         [](AppSettings& s) { s.SphereOffsetX = -400; }},
        {"SphereOffsetY", [](EverySettingTest& t) { t.drag(t.slider("SphereOffsetY"), 300); },
         [](AppSettings& s) { s.SphereOffsetY = 300; }},
        {"SunBrightness", [](EverySettingTest& t) { t.drag(t.slider("SunBrightness"), 170); },
         [](AppSettings& s) { s.SunBrightness = 170; }},
        {"ShowHomeMarker", [](EverySettingTest& t) { t.box("ShowHomeMarker")->click(); },
         [](AppSettings& s) { s.ShowHomeMarker = 0; }},
        {"ShowLocalTimes", [](EverySettingTest& t) { t.box("ShowLocalTimes")->click(); },
         [](AppSettings& s) { s.ShowLocalTimes = 0; }},
        {"WorldClock", [](EverySettingTest& t) { t.box("WorldClock")->click(); },
         [](AppSettings& s) { s.WorldClock = 1; }},
    };
    return edits;
}

TEST_P(EverySettingTest, UsersEditIsSavedByApplyAndReadBackFromTheFile) {
    const SettingEdit& c = GetParam();
    // A battery makes the battery update list editable, so each row of the table can be edited.
    setBattery(true);
    // An empty edit writes the defaults to the file, so the expected record is defaults plus this
    // row.
    store([](AppSettings&) {});
    open();
    // Each table name must be a widget known to the binder, which is also the name findChild uses.
    ASSERT_NE(dlg->binder().widget(c.name), nullptr) << "a widget is bound to " << c.name;
    ASSERT_FALSE(applyEnabled());
    c.edit(*this);
    EXPECT_TRUE(applyEnabled());
    dlg->applyButton()->click();
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(applyRequests, 1);

    AppSettings expected = AppSettings::defaults();
    c.expected(expected);
    // Loads the file again, so this checks what Apply wrote to the file and not the dialog's
    // memory.
    const AppSettings saved;  // read from the file
    EXPECT_EQ(saved, expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, EverySettingTest, ::testing::ValuesIn(settingEdits()),
                         [](const auto& c) { return std::string(c.param.name); });

// The bound widgets' names must equal the table's names, so a newly bound widget without a row, or
// a row for a widget no longer bound, fails here.
TEST_F(OptionsDialogTest, EveryBoundWidgetHasARowInTheSettingTable) {
    open();
    std::set<std::string> bound, rows;
    for (const QWidget* w : dlg->binder().widgets()) bound.insert(w->objectName().toStdString());
    for (const SettingEdit& e : settingEdits()) rows.insert(e.name);
    EXPECT_EQ(bound, rows);
}

// The places section: home and the marked towns found by name as they are
// entered, each change in the preview at once, OK storing their stored form.
TEST_F(OptionsDialogTest, PlacesAreFoundByNameAndPreviewedAtOnce) {
    open();
    auto* home = control<QLineEdit>("homePlace");
    ASSERT_NE(home->completer(), nullptr);
    // The completer offers at least three towns for the prefix, one per Portland it knows.
    home->completer()->setCompletionPrefix("Portl");
    EXPECT_GE(home->completer()->completionCount(), 3) << "the towns called Portland are offered";
    EXPECT_FALSE(dlg->previewParams().overlay) << "nothing marked yet";

    const int before = previews->count();
    // Lowercase text plus editingFinished resolves the name to the first match, which is then
    // shown in its stored form.
    home->setText("portland");
    emit home->editingFinished();
    EXPECT_EQ(home->text(), "Portland, US-OR");
    auto* note = control<QLabel>("placeNote");
    EXPECT_TRUE(note->isVisibleTo(dlg.get()));
    // The note names another town of the same name that was not chosen.
    EXPECT_TRUE(note->text().contains("Portland, US-ME")) << note->text().toStdString();
    // At once, or after the dialog settled the size the note took.
    if (previews->count() == before) {
        EXPECT_TRUE(previews->wait(30000));
    }
    EXPECT_GT(previews->count(), before) << "the preview follows";
    ASSERT_TRUE(dlg->previewParams().overlay) << "home is marked in the preview";
    EXPECT_TRUE(applyEnabled());

    auto* search = control<QLineEdit>("markerSearch");
    search->setText("Tokyo");
    control<QPushButton>("addMarker")->click();
    // An unknown name adds no marker but is named in the note, so the list still holds only Tokyo.
    search->setText("Atlantis");
    control<QPushButton>("addMarker")->click();
    EXPECT_TRUE(note->text().contains("Atlantis")) << "an unknown town is said so";
    auto* markers = control<QListWidget>("markerList");
    ASSERT_EQ(markers->count(), 1);
    EXPECT_EQ(markers->item(0)->text(), "Tokyo, JP");

    choose(list("CenterOn"), 8);  // "Home"
    // Home centres on the home's own longitude.
    EXPECT_EQ(dlg->previewParams().center.on, Centering::Longitude);
    EXPECT_DOUBLE_EQ(dlg->previewParams().center.longitude, -122.68);
    dlg->okButton()->click();
    const AppSettings saved;
    EXPECT_EQ(saved.Home, "Portland, US-OR (45.52, -122.68, America/Los_Angeles)");
    // Home and markers are stored as name, then latitude, longitude and time zone in brackets.
    EXPECT_EQ(saved.Markers, "Tokyo, JP (35.685, 139.7514, Asia/Tokyo)");
    EXPECT_EQ(saved.CenterOn, 1009);
}

TEST_F(OptionsDialogTest, RemovingAMarkerOrClearingHomeIsAChange) {
    store([](AppSettings& s) {
        s.Home = "Berlin, DE (52.5218, 13.4015, Europe/Berlin)";
        // Markers are separated by "; ". A bare pair of coordinates is a marker without a name,
        // and the list shows it as "-50,-140".
        s.Markers = "Tokyo, JP (35.685, 139.7514, Asia/Tokyo); (-50, -140)";
    });
    open();
    EXPECT_EQ(control<QLineEdit>("homePlace")->text(), "Berlin, DE");
    auto* markers = control<QListWidget>("markerList");
    ASSERT_EQ(markers->count(), 2);
    EXPECT_EQ(markers->item(1)->text(), "-50,-140");
    EXPECT_FALSE(applyEnabled());
    // Removing the first, named marker leaves only the bare coordinates.
    markers->item(0)->setSelected(true);
    control<QPushButton>("removeMarker")->click();
    EXPECT_TRUE(applyEnabled());
    control<QLineEdit>("homePlace")->clear();
    // Clearing home only counts once editingFinished arrives, as with a user leaving the field.
    emit control<QLineEdit>("homePlace")->editingFinished();
    dlg->applyButton()->click();
    const AppSettings saved;
    EXPECT_EQ(saved.Home, "");
    EXPECT_EQ(saved.Markers, "(-50, -140)");
}

TEST_F(OptionsDialogTest, ApplyFollowsWhetherAnythingDiffersFromWhatIsSaved) {
    open();
    drag(slider("SphereSize"), 200);
    EXPECT_TRUE(applyEnabled());
    // Back at the saved default, nothing differs, so Apply is disabled again.
    drag(slider("SphereSize"), SettingDefaults::SphereSize);
    EXPECT_FALSE(applyEnabled()) << "back where it was saved";
    choose(list("UpdateFreq"), 0);
    // Apply moves the reference: from now on the saved value is index 0.
    dlg->applyButton()->click();
    choose(list("UpdateFreq"), 1);
    EXPECT_TRUE(applyEnabled());
    choose(list("UpdateFreq"), 0);
    EXPECT_FALSE(applyEnabled()) << "the last Apply is the reference";
}

// A longitude that no item stands for is an entry of its own, at the end of
// the list, and stays what OK stores.
struct LongitudeCase {
    // A stored longitude in degrees, and the entry text expected for it.
    int degrees;
    const char* text;
};

class FreeLongitudeTest : public OptionsDialogTest, public ::testing::WithParamInterface<LongitudeCase> {};

// A stored longitude with no item of its own adds one entry at the end, so 84 items become 85.
// Picking another item keeps that entry, and choosing it again before OK stores the longitude
// unchanged.
TEST_P(FreeLongitudeTest, ShowsAsAnEntryOfItsOwnAndSurvivesOk) {
    store([](AppSettings& s) { s.CenterOn = GetParam().degrees; });
    open();
    QComboBox* focus = list("CenterOn");
    EXPECT_EQ(focus->currentText(), GetParam().text);
    EXPECT_EQ(focus->currentIndex(), focus->count() - 1);
    EXPECT_EQ(focus->count(), 85);
    EXPECT_EQ(dlg->previewParams().center, Center::at(GetParam().degrees)) << "the preview faces that longitude";
    // Another choice and back: the entry is still there.
    choose(focus, 1);
    EXPECT_EQ(dlg->previewParams().center, Center{Centering::Noon});
    choose(focus, focus->count() - 1);
    dlg->okButton()->click();
    EXPECT_EQ(AppSettings().CenterOn, GetParam().degrees);
}

INSTANTIATE_TEST_SUITE_P(Longitudes, FreeLongitudeTest,
                         ::testing::Values(LongitudeCase{37, "37° E"}, LongitudeCase{-122, "122° W"},
                                           LongitudeCase{1, "1° E"}),
                         [](const auto& c) {
                             // Names such as East37 or West122; the sign becomes a word.
                             return (c.param.degrees < 0 ? "West" : "East") + std::to_string(std::abs(c.param.degrees));
                         });

TEST_F(OptionsDialogTest, NamedCentreAddsNoLongitudeEntry) {
    store([](AppSettings& s) { s.CenterOn = 1001; });
    open();
    // A stored named code such as 1001 (Noon) matches an item, so no extra entry is added.
    EXPECT_EQ(list("CenterOn")->count(), 84);
}

// The first start stores no centre (-1): Cancel leaves it so, which tells the
// service the user declined; OK stores the shown choice.
struct FirstRunCase {
    const char* name;
    bool ok;
    int savedCentre;
    int applyRequests;
};

class FirstRunTest : public OptionsDialogTest, public ::testing::WithParamInterface<FirstRunCase> {};

// A stored -1 shows index 0. Cancel leaves -1 in the file and asks for no apply. OK stores index
// 0's code, 1000, and asks once.
TEST_P(FirstRunTest, CancelStoresNoCentreAndOkStoresTheShownOne) {
    store([](AppSettings& s) { s.CenterOn = -1; });
    open();
    EXPECT_EQ(list("CenterOn")->currentIndex(), 0) << "the current time zone is offered";
    (GetParam().ok ? dlg->okButton() : dlg->cancelButton())->click();
    EXPECT_EQ(dlg->result(), GetParam().ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(AppSettings().CenterOn, GetParam().savedCentre);
    EXPECT_EQ(applyRequests, GetParam().applyRequests);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FirstRunTest,
                         ::testing::Values(FirstRunCase{"Cancel", false, -1, 0}, FirstRunCase{"Ok", true, 1000, 1}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OptionsDialogTest, SettingsThatCannotBeWrittenAreSaidSoAndOkKeepsTheDialogOpen) {
    store([](AppSettings&) {});
    open();
    // The settings folder becomes a plain file: nothing can be written under it.
    const fs::path folder = sandbox.configHome() / "orbiscape";
    fs::remove_all(folder);
    test::writeFile(folder, "not a folder");
    drag(slider("SphereSize"), 200);
    dlg->applyButton()->click();
    auto* error = control<QLabel>("saveError");
    // The error label is shown and not empty when the save fails.
    EXPECT_FALSE(error->isHidden());
    EXPECT_FALSE(error->text().isEmpty());
    // Apply stays enabled, because the file still differs from the controls.
    EXPECT_TRUE(applyEnabled()) << "nothing was saved";
    EXPECT_EQ(applyRequests, 0) << "the service is not asked to apply what was not saved";
    dlg->okButton()->click();
    EXPECT_TRUE(dlg->isVisible()) << "OK does not close on a failed save";
    EXPECT_EQ(applyRequests, 0);

    // Once the file is gone the save can create the folder again, so the second OK saves, closes
    // the dialog and asks for one apply.
    fs::remove(folder);
    dlg->okButton()->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(AppSettings().SphereSize, 200);
    EXPECT_EQ(applyRequests, 1);
}

}  // namespace
}  // namespace orbiscape
