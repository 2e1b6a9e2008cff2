// The power line status from /sys/class/power_supply: on battery, on mains, or
// unknown, in the byte form the scheduler keeps.
#pragma once

#include <cstdint>
#include <filesystem>

namespace orbiscape {

constexpr std::uint8_t kPowerOnBattery = 0;
constexpr std::uint8_t kPowerOnMains = 1;
constexpr std::uint8_t kPowerUnknown = 255;

// Where the supplies are listed; ORBISCAPE_POWER_SUPPLY_ROOT overrides it.
std::filesystem::path DefaultPowerSupplyRoot();

// Reads the supplies under `root`. Mains (or USB) supply online: mains. A
// system battery discharging, or every line supply offline while a battery is
// present: battery. No supplies that tell: unknown. False when the folder
// cannot be read, and `line` is then left as it was.
bool QueryPowerLine(std::uint8_t& line, const std::filesystem::path& root = DefaultPowerSupplyRoot());

// Whether a battery powers the system (batteries of mice and keyboards do not
// count). False when the folder cannot be read; `present` is then left as it was.
bool QuerySystemBattery(bool& present, const std::filesystem::path& root = DefaultPowerSupplyRoot());

}  // namespace orbiscape
