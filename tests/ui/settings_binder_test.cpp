// The by-name binder on a small widget tree of its own: what each kind of
// widget shows and saves, stored values that match no item, the comparison
// behind the Apply button, and which changes count as edits.
#include "ui/settings_binder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "support/qt_app.h"

namespace orbiscape {
namespace {

class SettingsBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        root = std::make_unique<QWidget>();
        update = add<QComboBox>("UpdateFreq");
        update->addItem("one minute", 60000);
        update->addItem("one hour", 3600000);
        day = add<QComboBox>("DaytimeImage");
        day->addItem("topographic", -1);
        day->addItem("with ocean floor", -2);
        day->setProperty("unmatchedIndex", -1);
        crop = add<QCheckBox>("Crop");
        zoom = add<QSlider>("SphereSize");
        zoom->setRange(10, 400);
        // Pages in the other order than their values: the value, not the index, is stored.
        tabs = add<QTabWidget>("Spherical");
        auto* flat = new QWidget;
        flat->setProperty("settingValue", 0);
        auto* globe = new QWidget;
        globe->setProperty("settingValue", 1);
        tabs->addTab(flat, "flat");
        tabs->addTab(globe, "globe");
        command = add<QLineEdit>("WallpaperCommand");
        add<QPushButton>("Stretched");  // a plain button holds no value
        add<QLineEdit>("CenterOn");     // an int setting cannot live in a line edit
        add<QCheckBox>("focusLabel");   // not a setting's name
        binder = std::make_unique<SettingsBinder>(root.get());
    }

    template <typename T>
    T* add(const char* name) {
        auto* w = new T(root.get());
        w->setObjectName(name);
        return w;
    }

    std::unique_ptr<QWidget> root;
    QComboBox* update = nullptr;
    QComboBox* day = nullptr;
    QCheckBox* crop = nullptr;
    QSlider* zoom = nullptr;
    QTabWidget* tabs = nullptr;
    QLineEdit* command = nullptr;
    std::unique_ptr<SettingsBinder> binder;
};

TEST_F(SettingsBinderTest, BindsOnlyWidgetsNamedAfterASettingThatCanHoldIt) {
    std::vector<std::string> names;
    for (const QWidget* w : binder->widgets()) names.push_back(w->objectName().toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Crop", "DaytimeImage", "SphereSize", "Spherical", "UpdateFreq",
                                               "WallpaperCommand"}));
    EXPECT_EQ(binder->widget("SphereSize"), zoom);
    EXPECT_EQ(binder->widget("Stretched"), nullptr);
}

TEST_F(SettingsBinderTest, LoadShowsEachValueAndSaveReadsItBack) {
    AppSettings stored = AppSettings::defaults();
    stored.UpdateFreq = 3600000;
    stored.DaytimeImage = -2;
    stored.Crop = 0;
    stored.SphereSize = 321;
    stored.Spherical = 1;
    stored.WallpaperCommand = "feh --bg-fill %f";
    binder->load(stored);
    EXPECT_EQ(update->currentIndex(), 1);
    EXPECT_EQ(day->currentIndex(), 1);
    EXPECT_FALSE(crop->isChecked());
    EXPECT_EQ(zoom->value(), 321);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(command->text(), "feh --bg-fill %f");

    AppSettings saved = AppSettings::defaults();
    saved.Images = "/kept";  // a field without a widget stays
    binder->save(saved);
    AppSettings expected = stored;
    expected.Images = "/kept";
    EXPECT_EQ(saved, expected);
}

TEST_F(SettingsBinderTest, UnmatchedValuesSelectTheListsFallback) {
    AppSettings stored = AppSettings::defaults();
    stored.UpdateFreq = 120000;  // no item: the first
    stored.DaytimeImage = 5;     // no item, and this list says none
    binder->load(stored);
    EXPECT_EQ(update->currentIndex(), 0);
    EXPECT_EQ(day->currentIndex(), -1);
    AppSettings saved = stored;
    binder->save(saved);
    EXPECT_EQ(saved.UpdateFreq, 60000);
    EXPECT_EQ(saved.DaytimeImage, -1) << "a list without a selection reads as -1";
    EXPECT_FALSE(binder->changed()) << "what the widgets showed after loading is the reference";
}

TEST_F(SettingsBinderTest, ChangedComparesWithWhatWasLoadedOrMarkedSaved) {
    binder->load(AppSettings::defaults());
    EXPECT_FALSE(binder->changed());
    zoom->setValue(zoom->value() + 5);
    EXPECT_TRUE(binder->changed());
    zoom->setValue(zoom->value() - 5);
    EXPECT_FALSE(binder->changed());
    tabs->setCurrentIndex(tabs->currentIndex() == 0 ? 1 : 0);
    EXPECT_TRUE(binder->changed());
    binder->markSaved();
    EXPECT_FALSE(binder->changed());
    command->setText("x");
    EXPECT_TRUE(binder->changed());
}

TEST_F(SettingsBinderTest, EditsAreSignalledButLoadingIsNot) {
    QSignalSpy edited(binder.get(), &SettingsBinder::edited);
    AppSettings stored = AppSettings::defaults();
    stored.Crop = 0;
    stored.SphereSize = 200;
    stored.Spherical = 0;
    binder->load(stored);
    EXPECT_EQ(edited.count(), 0);
    crop->click();
    day->setCurrentIndex(1);  // from code: not the user's choice
    emit day->activated(1);   // the user's
    tabs->setCurrentIndex(1);
    ASSERT_EQ(edited.count(), 3);
    EXPECT_EQ(edited.at(0).first().value<QWidget*>(), crop);
    EXPECT_EQ(edited.at(1).first().value<QWidget*>(), day);
    EXPECT_EQ(edited.at(2).first().value<QWidget*>(), tabs);
    EXPECT_EQ(binder->intValue("Spherical"), 1);
}

}  // namespace
}  // namespace orbiscape
