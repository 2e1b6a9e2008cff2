// The power source from /sys/class/power_supply: on battery, on mains, or
// unknown (where UPower is absent; the service asks UPower first).
#pragma once

#include <filesystem>

namespace orbiscape {

enum class PowerSource { Battery, Mains, Unknown };

// "battery", "mains power", "an unknown power source".
const char* powerSourceName(PowerSource source);

// Where the supplies are listed; ORBISCAPE_POWER_SUPPLY_ROOT overrides it.
std::filesystem::path DefaultPowerSupplyRoot();

// Reads the supplies under `root`. Mains (or USB) supply online: mains. A
// system battery discharging, or every line supply offline while a battery is
// present: battery. No supplies that tell: unknown. False when the folder
// cannot be read, and `line` is then left as it was.
[[nodiscard]] bool QueryPowerLine(PowerSource& line, const std::filesystem::path& root = DefaultPowerSupplyRoot());

// Whether a battery powers the system (batteries of mice and keyboards do not
// count). False when the folder cannot be read; `present` is then left as it was.
[[nodiscard]] bool QuerySystemBattery(bool& present, const std::filesystem::path& root = DefaultPowerSupplyRoot());

}  // namespace orbiscape
