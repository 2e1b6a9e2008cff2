// The power line read from fake /sys/class/power_supply folders.
#include <gtest/gtest.h>

#include <map>

#include "platform/os/power_status.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

using Supply = std::map<std::string, std::string>;  // attribute -> value

// Feeds QueryPowerLine and QuerySystemBattery fake power_supply trees built on disk, one folder
// per supply and one file per attribute, and checks what each reports. The parameterized cases
// write their supplies into a fresh temporary folder, seed the output with a value other than the
// expected one, and compare after the query. The plain tests cover a missing folder, the
// environment variable that moves the default root, and which batteries count as powering the
// system. Both queries are expected to return false and leave their output untouched when the
// folder is absent.
struct PowerCase {
    const char* name;
    std::map<std::string, Supply> supplies;
    PowerSource expected;
};

// Creates the root even for an empty map, so the noSupplies case reads an empty folder rather than
// a missing one; each value gets a trailing newline, as sysfs attribute files carry.
void writeSupplies(const fs::path& root, const std::map<std::string, Supply>& supplies) {
    fs::create_directories(root);
    for (const auto& [name, attributes] : supplies) {
        fs::create_directories(root / name);
        for (const auto& [attr, value] : attributes) test::writeFile(root / name / attr, value + "\n");
    }
}

class PowerLine : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerLine, ReadsTheLineStatus) {
    test::TempDir dir;
    writeSupplies(dir.path() / "power_supply", GetParam().supplies);
    // Anything but the expected value, so that a line left alone shows.
    PowerSource line = GetParam().expected == PowerSource::Mains ? PowerSource::Battery : PowerSource::Mains;
    // The second argument points the query at the fake tree instead of the default root.
    ASSERT_TRUE(QueryPowerLine(line, dir.path() / "power_supply"));
    EXPECT_EQ(line, GetParam().expected);
}

const Supply kAcOnline{{"type", "Mains"}, {"online", "1"}};
const Supply kAcOffline{{"type", "Mains"}, {"online", "0"}};
const Supply kBatDischarging{{"type", "Battery"}, {"present", "1"}, {"status", "Discharging"}};
const Supply kBatCharging{{"type", "Battery"}, {"present", "1"}, {"status", "Charging"}};
// A Device-scope battery with no present attribute: the cases expect it to decide nothing, so a
// machine with only this supply gives Unknown and it never counts as a system battery.
const Supply kMouseBattery{{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}};

// An online Mains or USB supply gives Mains; with AC offline a charging battery still gives
// Battery, but with no line supply at all a charging battery gives Mains. The last lambda names
// each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Supplies, PowerLine,
    ::testing::Values(
        PowerCase{"laptopPlugged", {{"AC", kAcOnline}, {"BAT0", kBatCharging}}, PowerSource::Mains},
        PowerCase{"laptopUnplugged", {{"AC", kAcOffline}, {"BAT0", kBatDischarging}}, PowerSource::Battery},
        PowerCase{"unpluggedButBatteryFull", {{"AC", kAcOffline}, {"BAT0", kBatCharging}}, PowerSource::Battery},
        PowerCase{"usbChargerOnline",
                  {{"ucsi", {{"type", "USB"}, {"online", "1"}}}, {"BAT0", kBatDischarging}},
                  PowerSource::Mains},
        PowerCase{"batteryOnlyDischarging", {{"BAT1", kBatDischarging}}, PowerSource::Battery},
        PowerCase{"batteryOnlyCharging", {{"BAT1", kBatCharging}}, PowerSource::Mains},
        PowerCase{"desktopWithMouseBattery", {{"hid-mouse", kMouseBattery}}, PowerSource::Unknown},
        PowerCase{"noSupplies", {}, PowerSource::Unknown}),
    [](const auto& c) { return std::string(c.param.name); });

// Starts at Mains so the check proves the failed query left the value alone.
TEST(PowerLineQuery, MissingFolderFailsAndKeepsTheByte) {
    test::TempDir dir;
    PowerSource line = PowerSource::Mains;
    EXPECT_FALSE(QueryPowerLine(line, dir.path() / "absent"));
    EXPECT_EQ(line, PowerSource::Mains);
}

TEST(PowerLineQuery, EnvironmentOverridesTheRoot) {
    test::TempDir dir;
    // Supplies go straight into dir, with no power_supply subfolder, because the variable names
    // the folder that holds them.
    writeSupplies(dir.path(), {{"AC", kAcOffline}, {"BAT0", kBatDischarging}});
    test::ScopedEnv env("ORBISCAPE_POWER_SUPPLY_ROOT", dir.path().string());
    EXPECT_EQ(DefaultPowerSupplyRoot(), dir.path());
    PowerSource line = PowerSource::Mains;
    ASSERT_TRUE(QueryPowerLine(line));
    EXPECT_EQ(line, PowerSource::Battery);
}

// A present battery, charging or discharging, counts; AC alone, a Device-scope battery, a battery
// with present 0, or no supplies at all do not.
TEST(SystemBattery, OnlyABatteryThatPowersTheSystemCounts) {
    const Supply removedBattery{{"type", "Battery"}, {"present", "0"}};
    const std::vector<std::pair<std::map<std::string, Supply>, bool>> cases = {
        {{{"AC", kAcOnline}, {"BAT0", kBatCharging}}, true},
        {{{"BAT1", kBatDischarging}}, true},
        {{{"AC", kAcOnline}}, false},
        {{{"AC", kAcOnline}, {"hid-mouse", kMouseBattery}}, false},
        {{{"BAT0", removedBattery}}, false},
        {{}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        test::TempDir dir;
        writeSupplies(dir.path() / "power_supply", cases[i].first);
        // Starts as the opposite of the expected answer, so a query that never wrote the flag
        // fails the comparison.
        bool present = !cases[i].second;
        ASSERT_TRUE(QuerySystemBattery(present, dir.path() / "power_supply")) << i;
        EXPECT_EQ(present, cases[i].second) << i;
    }
    test::TempDir dir;
    bool present = true;
    EXPECT_FALSE(QuerySystemBattery(present, dir.path() / "absent"));
    EXPECT_TRUE(present) << "left as it was";
}

}  // namespace
}  // namespace orbiscape
