// The options dialog against a private settings store, a fake power supply
// folder and the real renderer (EGL on Mesa) for its preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <string>

#include "service/wallpaper_job.h"
#include "settings/app_settings.h"
#include "settings/image_catalog.h"
#include "settings/render_mapping.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "ui/control_ids.h"
#include "ui/my_static.h"
#include "ui/orbiscape_dlg.h"
#include "ui/projection_pages.h"
#include "ui/spherical_or_flat_tab_ctrl.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using Edit = std::function<void(AppSettings&)>;

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        setBattery(false);
    }
    void TearDown() override { dlg.reset(); }

    // A power supply folder with a mains line and, when asked, a system battery.
    void setBattery(bool present) {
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
        power = std::make_unique<test::ScopedEnv>("ORBISCAPE_POWER_SUPPLY_ROOT", root.string());
    }

    static void store(const Edit& edit) {
        AppSettings s = AppSettings::defaults();
        edit(s);
        ASSERT_TRUE(s.Save());
    }

    ImageCatalog catalog() const {
        ImageCatalog c;
        c.DataFolder = (sandbox.dataHome() / "Orbiscape").string();
        c.ImagesFolder = ORBISCAPE_IMAGES_DIR;
        return c;
    }

    // Opens the dialog at its smallest size and waits for the first preview.
    void open() {
        dlg = std::make_unique<COrbiscapeDlg>(catalog(), [this] { ++applyRequests; });
        previews = std::make_unique<QSignalSpy>(dlg.get(), &COrbiscapeDlg::previewRendered);
        dlg->resize(1, 1);
        dlg->show();
        EXPECT_TRUE(dlg->previewArmed()) << "the first preview waits for the dialog to appear";
        EXPECT_EQ(previews->count(), 0);
        ASSERT_TRUE(previews->wait(30000));
        ASSERT_TRUE(previews->first().first().toBool()) << "first preview rendered";
    }

    template <typename T>
    T* control(int id) const {
        T* c = qobject_cast<T*>(findControl(dlg.get(), id));
        EXPECT_NE(c, nullptr) << "control " << id;
        return c;
    }
    QComboBox* list(int id) const { return control<QComboBox>(id); }
    CSphericalTab* sphere() const { return dlg->sphericalTab(); }
    CFlatTab* flat() const { return dlg->flatTab(); }
    bool applyEnabled() const { return control<QPushButton>(kIdApply)->isEnabled(); }

    // What a user's choice in a drop-down list does.
    static void choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void clickTab(int pageId) {
        QTabBar* bar = dlg->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(dlg->tabs()->PageIndexOf(pageId)).center());
    }
    // A drag of the thumb to pos.
    static void drag(QSlider* bar, int pos) { bar->setSliderPosition(pos); }

    test::XdgSandbox sandbox;
    std::unique_ptr<test::ScopedEnv> power;
    std::unique_ptr<COrbiscapeDlg> dlg;
    std::unique_ptr<QSignalSpy> previews;
    int applyRequests = 0;
};

// Stored values that match no item, or another item than their own.
struct StoredCase {
    const char* name;
    Edit edit;
    int listId;
    int expectedIndex;  // -1: no selection
    std::function<int(const AppSettings&)> field;
    int expectedSaved;
};

class StoredValueTest : public OptionsDialogTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValueTest, SelectsTheMatchingItemAndOkStoresItsData) {
    const StoredCase& c = GetParam();
    store(c.edit);
    open();
    EXPECT_EQ(list(c.listId)->currentIndex(), c.expectedIndex);
    control<QPushButton>(kIdOk)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(c.field(AppSettings()), c.expectedSaved);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StoredValueTest,
    ::testing::Values(StoredCase{"Center1005", [](AppSettings& s) { s.CenterOn = 1005; }, kIdFocus, 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"Center37", [](AppSettings& s) { s.CenterOn = 37; }, kIdFocus, 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"CenterUnset", [](AppSettings& s) { s.CenterOn = -1; }, kIdFocus, 0,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1000},
                      StoredCase{"CenterMountain", [](AppSettings& s) { s.CenterOn = -105; }, kIdFocus, 13,
                                 [](const AppSettings& s) { return s.CenterOn; }, -105},
                      StoredCase{"CenterSunrise", [](AppSettings& s) { s.CenterOn = 1004; }, kIdFocus, 3,
                                 [](const AppSettings& s) { return s.CenterOn; }, 1004},
                      StoredCase{"Update120000", [](AppSettings& s) { s.UpdateFreq = 120000; }, kIdUpdate, 0,
                                 [](const AppSettings& s) { return s.UpdateFreq; }, 60000},
                      StoredCase{"Day5", [](AppSettings& s) { s.DaytimeImage = 5; }, kIdDayImage, -1,
                                 [](const AppSettings& s) { return s.DaytimeImage; }, -1},
                      StoredCase{"Night7", [](AppSettings& s) { s.NighttimeImage = 7; }, kIdNightImage, -1,
                                 [](const AppSettings& s) { return s.NighttimeImage; }, -1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OptionsDialogTest, MountainTimeIsTheFirstOfItsThreeItems) {
    store([](AppSettings& s) { s.CenterOn = -105; });
    open();
    EXPECT_EQ(list(kIdFocus)->currentText(), "(GMT-07:00) Mountain Time (US & Canada)");
}

TEST_F(OptionsDialogTest, ListsWithoutASelectionPreviewTheMonthlyTopographyAndSimpleShadows) {
    store([](AppSettings& s) {
        s.DaytimeImage = 5;
        s.NighttimeImage = 7;
    });
    open();
    const Generator& g = dlg->generator();
    EXPECT_EQ(g.day, catalog().DayImagePath(-1, g.date.tm_mon));
    EXPECT_NE(g.day.find("world.topo.2004"), std::string::npos);
    EXPECT_EQ(g.night, "0");
}

TEST_F(OptionsDialogTest, OpeningLeavesApplyDisabledAndShowsTheFirstPreviewOnBothPages) {
    open();
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(applyRequests, 0);
    const QSize size = sphere()->preview->clientPixelSize();
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(dlg->previewImage().cols, size.width());
    EXPECT_EQ(dlg->previewImage().rows, size.height());
    EXPECT_EQ(dlg->generator().spherical, 1);
    const QImage shown = sphere()->preview->bitmap();
    EXPECT_EQ(shown.size() / shown.devicePixelRatio(), sphere()->preview->contentsRect().size());
    EXPECT_EQ(flat()->preview->bitmap().cacheKey(), shown.cacheKey()) << "both pages show the same bitmap";
}

TEST_F(OptionsDialogTest, ResizedDialogRendersThePreviewAtItsNewSize) {
    open();
    const int rendered = previews->count();
    const QSize before = sphere()->preview->clientPixelSize();
    dlg->resize(dlg->width() + 60, dlg->height() + 40);
    ASSERT_TRUE(previews->wait(30000));
    EXPECT_EQ(previews->count(), rendered + 1) << "one render once the resizing settles";
    const QSize after = sphere()->preview->clientPixelSize();
    EXPECT_GT(after.width(), before.width());
    EXPECT_EQ(cv::Size(after.width(), after.height()), dlg->previewImage().size());
    EXPECT_FALSE(applyEnabled()) << "a new size changes no setting";
}

TEST_F(OptionsDialogTest, OpeningOnTheFlatProjectionRendersAtTheFlatPreviewSize) {
    store([](AppSettings& s) { s.Spherical = 0; });
    open();
    EXPECT_EQ(dlg->projection(), 0);
    EXPECT_EQ(dlg->tabs()->PageIdAt(dlg->tabs()->currentIndex()), 0);
    EXPECT_TRUE(flat()->isVisible());
    EXPECT_FALSE(sphere()->isVisible());
    EXPECT_EQ(dlg->generator().spherical, 0);
    const QSize size = flat()->preview->clientPixelSize();
    EXPECT_EQ(cv::Size(size.width(), size.height()), dlg->previewImage().size());
}

TEST_F(OptionsDialogTest, ScheduleChangesEnableApplyWithoutAPreview) {
    open();
    const int rendered = previews->count();
    choose(list(kIdUpdate), 2);
    EXPECT_TRUE(applyEnabled());
    control<QPushButton>(kIdApply)->click();
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(AppSettings().UpdateFreq, 900000);
    control<QCheckBox>(kIdStretched)->click();
    EXPECT_TRUE(applyEnabled());
    EXPECT_EQ(previews->count(), rendered);
    EXPECT_EQ(applyRequests, 1);
}

TEST_F(OptionsDialogTest, PictureChangesRenderAtOnceAndEnableApply) {
    open();
    const int rendered = previews->count();
    choose(list(kIdFocus), 6);  // Americas
    EXPECT_EQ(previews->count(), rendered + 1);
    EXPECT_EQ(dlg->generator().center, 1007.0);
    EXPECT_TRUE(applyEnabled());
    clickTab(0);
    // The page never shown before is rendered at its own preview's size at once.
    EXPECT_TRUE(previews->last().first().toBool());
    const QSize flatSize = flat()->preview->clientPixelSize();
    EXPECT_EQ(cv::Size(flatSize.width(), flatSize.height()), dlg->previewImage().size());
    EXPECT_FALSE(dlg->previewArmed());
    flat()->crop->click();  // reaches the dialog through the page and the tab control
    EXPECT_EQ(dlg->generator().bars, 1);
    EXPECT_EQ(dlg->generator().spherical, 0);
}

struct SnapCase {
    int barId;
    int pos;
    int expected;
};

class SnapTest : public OptionsDialogTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapTest, NearTheMiddleSnapsToTheMiddle) {
    open();
    QSlider* bar = qobject_cast<QSlider*>(findControl(sphere(), GetParam().barId));
    ASSERT_NE(bar, nullptr);
    drag(bar, GetParam().pos);
    EXPECT_EQ(bar->value(), GetParam().expected);
    EXPECT_TRUE(applyEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Trackbars, SnapTest,
    ::testing::Values(SnapCase{kIdAngleOfView, 150, 0}, SnapCase{kIdAngleOfView, 199, 0},
                      SnapCase{kIdAngleOfView, -199, 0}, SnapCase{kIdAngleOfView, 200, 200},
                      SnapCase{kIdAngleOfView, -200, -200}, SnapCase{kIdOffsetX, 19, 0}, SnapCase{kIdOffsetX, 20, 20},
                      SnapCase{kIdOffsetY, -19, 0}, SnapCase{kIdOffsetY, -20, -20}),
    [](const auto& testInfo) {
        const SnapCase& c = testInfo.param;
        const char* bar = c.barId == kIdAngleOfView ? "AngleOfView" : c.barId == kIdOffsetX ? "OffsetX" : "OffsetY";
        return std::string(bar) + "At" + (c.pos < 0 ? "Minus" : "") + std::to_string(std::abs(c.pos));
    });

TEST_F(OptionsDialogTest, AnyTrackbarMovementSnapsTheOffsets) {
    store([](AppSettings& s) {
        s.SphereOffsetX = 15;
        s.AngleOfView = -120;
    });
    open();
    EXPECT_EQ(sphere()->offsetX->value(), 15) << "stored values are not snapped on opening";
    const int rendered = previews->count();
    drag(control<QSlider>(kIdNightShadow), 30);  // a trackbar of the dialog itself
    EXPECT_EQ(sphere()->offsetX->value(), 0);
    EXPECT_EQ(sphere()->angleOfView->value(), 0);
    EXPECT_EQ(previews->count(), rendered + 1);
    EXPECT_EQ(dlg->generator().nightDarken, 30);
}

struct NightCase {
    int nightIndex;  // "Land lights" 0 or "Simple shadows" 3
    int spherical;
    int flat;
};

class NightBrightnessTest : public OptionsDialogTest, public ::testing::WithParamInterface<NightCase> {};

TEST_P(NightBrightnessTest, FollowsTheProjectionAndTheNightImage) {
    store([](AppSettings& s) {
        s.Spherical = 0;
        s.NightShadow = 37;
    });
    open();
    choose(list(kIdNightImage), GetParam().nightIndex);
    EXPECT_EQ(control<QSlider>(kIdNightShadow)->value(), GetParam().flat) << "chosen on the flat page";
    clickTab(1);
    EXPECT_EQ(dlg->projection(), 1);
    EXPECT_EQ(control<QSlider>(kIdNightShadow)->value(), GetParam().spherical);
    EXPECT_EQ(dlg->generator().spherical, 1);
    clickTab(0);
    EXPECT_EQ(dlg->projection(), 0);
    EXPECT_EQ(control<QSlider>(kIdNightShadow)->value(), GetParam().flat);
    EXPECT_EQ(dlg->generator().nightDarken, GetParam().flat);
}

INSTANTIATE_TEST_SUITE_P(Pages, NightBrightnessTest, ::testing::Values(NightCase{0, 50, 100}, NightCase{3, 0, 20}),
                         [](const auto& c) { return c.param.nightIndex == 0 ? "LandLights" : "SimpleShadows"; });

TEST_F(OptionsDialogTest, CloudsBoxEnablesTheThicknessTrackbar) {
    open();
    QCheckBox* clouds = control<QCheckBox>(kIdClouds);
    QSlider* thickness = control<QSlider>(kIdCloudFactor);
    ASSERT_TRUE(clouds->isChecked());
    EXPECT_TRUE(thickness->isEnabled());
    EXPECT_EQ(dlg->generator().clouds, catalog().CloudImagePath(true));
    drag(thickness, 40);
    clouds->click();
    EXPECT_FALSE(thickness->isEnabled());
    EXPECT_EQ(dlg->generator().clouds, "0");
    control<QPushButton>(kIdApply)->click();
    const AppSettings saved;
    EXPECT_EQ(saved.Clouds, 0);
    EXPECT_EQ(saved.CloudFactor, 40);
}

TEST_F(OptionsDialogTest, UpdateOnBatteryIsDisabledWithoutABatteryButStillSaved) {
    store([](AppSettings& s) { s.UpdateFreqBattery = 900000; });
    open();
    EXPECT_FALSE(list(kIdUpdateBattery)->isEnabled());
    control<QPushButton>(kIdOk)->click();
    EXPECT_EQ(AppSettings().UpdateFreqBattery, 900000);
}

TEST_F(OptionsDialogTest, UpdateOnBatteryIsEnabledWithABattery) {
    setBattery(true);
    open();
    EXPECT_TRUE(list(kIdUpdateBattery)->isEnabled());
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
    const Generator& g = dlg->generator();
    EXPECT_DOUBLE_EQ(g.sphereScale, 4.0);
    EXPECT_DOUBLE_EQ(g.angleOfView, -90.0);
    EXPECT_DOUBLE_EQ(g.sphereOffsetX, 1.0);
    EXPECT_DOUBLE_EQ(g.sphereOffsetY, -0.5);
    EXPECT_DOUBLE_EQ(g.sunBrightness, 30.0);
    EXPECT_DOUBLE_EQ(g.centerLatitude, -45.0);
    EXPECT_EQ(g.antialias, 1);
    EXPECT_EQ(g.atmosphere, 1);
    EXPECT_EQ(g.mask, catalog().MaskPath());
}

// The preview draws from the record the wallpaper is drawn from: for each
// state of the controls, the preview's record equals the one the composer
// builds from what Apply saved (at the preview's size and instant).
class PreviewRecordTest;
struct ControlState {
    const char* name;
    std::function<void(PreviewRecordTest&)> set;
};

class PreviewRecordTest : public OptionsDialogTest, public ::testing::WithParamInterface<ControlState> {
public:
    using OptionsDialogTest::choose;
    using OptionsDialogTest::clickTab;
    using OptionsDialogTest::control;
    using OptionsDialogTest::drag;
    using OptionsDialogTest::flat;
    using OptionsDialogTest::list;
    using OptionsDialogTest::sphere;
};

void expectSameRecord(const RenderParams& preview, const RenderParams& wallpaper) {
    EXPECT_EQ(std::mktime(const_cast<std::tm*>(&preview.date)), std::mktime(const_cast<std::tm*>(&wallpaper.date)));
    EXPECT_EQ(preview.canvasWidth, wallpaper.canvasWidth);
    EXPECT_EQ(preview.canvasHeight, wallpaper.canvasHeight);
    EXPECT_EQ(preview.canvasOffsetX, wallpaper.canvasOffsetX);
    EXPECT_EQ(preview.canvasOffsetY, wallpaper.canvasOffsetY);
    EXPECT_EQ(preview.center, wallpaper.center);
    EXPECT_EQ(preview.bars, wallpaper.bars);
    EXPECT_EQ(preview.cloudfactor, wallpaper.cloudfactor);
    EXPECT_EQ(preview.spherical, wallpaper.spherical);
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
    dlg->RenderPreview();
    const RenderParams preview = dlg->generator();
    control<QPushButton>(kIdApply)->click();

    RenderParams wallpaper;
    FillRenderParams(wallpaper, WallpaperJob::From(AppSettings()), catalog(), preview.date);
    wallpaper.width = preview.width;
    wallpaper.height = preview.height;
    expectSameRecord(preview, wallpaper);
}

INSTANTIATE_TEST_SUITE_P(Controls, PreviewRecordTest,
                         ::testing::Values(ControlState{"AsOpened", [](PreviewRecordTest&) {}},
                                           ControlState{"FlatUncroppedWithoutClouds",
                                                        [](PreviewRecordTest& p) {
                                                            p.clickTab(0);
                                                            p.flat()->crop->click();
                                                            p.control<QCheckBox>(kIdClouds)->click();
                                                        }},
                                           ControlState{"SimpleShadowsOceanFloorAndAFocus",
                                                        [](PreviewRecordTest& p) {
                                                            p.choose(p.list(kIdNightImage), 3);
                                                            p.choose(p.list(kIdDayImage),
                                                                     p.list(kIdDayImage)->findData(-2));
                                                            p.choose(p.list(kIdFocus), 13);
                                                        }},
                                           ControlState{"EveryTrackbarMoved",
                                                        [](PreviewRecordTest& p) {
                                                            p.drag(p.sphere()->zoom, 250);
                                                            p.drag(p.sphere()->latitude, -20);
                                                            p.drag(p.sphere()->angleOfView, 3000);
                                                            p.drag(p.sphere()->offsetX, 400);
                                                            p.drag(p.sphere()->offsetY, -300);
                                                            p.drag(p.sphere()->sunBrightness, 250);
                                                            p.drag(p.control<QSlider>(kIdCloudFactor), 40);
                                                            p.drag(p.control<QSlider>(kIdNightShadow), 70);
                                                        }}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OptionsDialogTest, OkSavesEveryFieldWithAControlAndKeepsTheOthers) {
    store([](AppSettings& s) {
        s.Images = "/somewhere/images";
        s.AutoUpdateClouds = 0;
        s.CloudsLastUpdated = 1234567;
        s.ReconfigForWindows = 0;
    });
    setBattery(true);
    open();
    // Another writer changes a field without a control while the dialog is open.
    AppSettings other;
    other.CloudUpdateFreqSec = 7200;
    ASSERT_TRUE(other.Save());

    choose(list(kIdFocus), 7);
    choose(list(kIdUpdate), 3);
    choose(list(kIdUpdateBattery), 1);
    control<QCheckBox>(kIdStretched)->click();
    choose(list(kIdDayImage), 1);
    choose(list(kIdNightImage), 2);
    drag(control<QSlider>(kIdNightShadow), 70);
    drag(control<QSlider>(kIdCloudFactor), 30);
    drag(sphere()->zoom, 250);
    drag(sphere()->latitude, -60);
    drag(sphere()->angleOfView, 4500);
    drag(sphere()->offsetX, -300);
    drag(sphere()->offsetY, 400);
    drag(sphere()->sunBrightness, 200);
    clickTab(0);
    flat()->crop->click();

    control<QPushButton>(kIdOk)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(applyRequests, 1);

    AppSettings expected = AppSettings::defaults();
    expected.Images = "/somewhere/images";
    expected.AutoUpdateClouds = 0;
    expected.CloudsLastUpdated = 1234567;
    expected.ReconfigForWindows = 0;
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
    QTest::keyClicks(field, QString::fromStdString(c.typed));
    EXPECT_TRUE(applyEnabled());
    control<QPushButton>(kIdOk)->click();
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

TEST(CloudsUpdatedText, SaysWhenNothingWasDownloaded) {
    EXPECT_EQ(cloudsUpdatedText(0), "Clouds not downloaded yet: the sample clouds are shown.");
}

TEST_F(OptionsDialogTest, OkWithoutChangesStillSavesAndAsksToApply) {
    open();
    EXPECT_FALSE(applyEnabled());
    control<QPushButton>(kIdOk)->click();
    EXPECT_EQ(applyRequests, 1);
    EXPECT_EQ(AppSettings(), AppSettings::defaults());
    EXPECT_TRUE(fs::exists(sandbox.configHome() / "orbiscape"));
}

TEST_F(OptionsDialogTest, CancelSavesNothingButAnEarlierApplyStays) {
    open();
    drag(sphere()->zoom, 120);
    control<QPushButton>(kIdApply)->click();
    drag(sphere()->zoom, 300);
    control<QPushButton>(kIdCancel)->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(AppSettings().SphereSize, 120);
    EXPECT_EQ(applyRequests, 1);
}

TEST_F(OptionsDialogTest, FailedRenderKeepsThePreviousPreviewOnBothPages) {
    open();
    const qint64 shown = sphere()->preview->bitmap().cacheKey();
    // A preview control without a client area cannot be rendered into.
    const int edges = 2 * sphere()->preview->frameWidth();
    sphere()->preview->setFixedSize(edges, edges);
    ASSERT_TRUE(previews->wait(30000));
    ASSERT_TRUE(sphere()->preview->clientPixelSize().isEmpty());
    ASSERT_FALSE(previews->last().first().toBool());
    EXPECT_EQ(sphere()->preview->bitmap().cacheKey(), shown);
    EXPECT_EQ(flat()->preview->bitmap().cacheKey(), shown);

    sphere()->preview->setMinimumSize(0, 0);
    sphere()->preview->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ASSERT_TRUE(previews->wait(30000));
    EXPECT_TRUE(previews->last().first().toBool()) << "the next render works again";
    EXPECT_NE(sphere()->preview->bitmap().cacheKey(), shown);
    EXPECT_EQ(flat()->preview->bitmap().cacheKey(), sphere()->preview->bitmap().cacheKey());
}

}  // namespace
}  // namespace orbiscape
