/*
 * Walks each entry under the power-supply folder and reads its one-line attribute files. Each
 * entry is sorted as a line supply (mains or a USB kind) or a system battery, and the gathered
 * flags are ranked into a PowerSource. A missing attribute reads as empty, so a battery with no
 * scope or present file still counts.
 */
#include "platform/os/power_status.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace orbiscape {

namespace fs = std::filesystem;

namespace {

std::string readAttribute(const fs::path& dir, const char* name) {
    std::ifstream in(dir / name);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value;
}

// A system battery: batteries of mice and keyboards say scope Device.
bool isSystemBattery(const fs::path& dir, const std::string& type) {
    return type == "Battery" && readAttribute(dir, "scope") != "Device" && readAttribute(dir, "present") != "0";
}

bool isLineSupply(const std::string& type) {
    return type == "Mains" || type == "USB" || type == "USB_C" || type == "USB_PD" || type == "USB_DCP" ||
           type == "USB_CDP" || type == "USB_ACA";
}

}  // namespace

const char* powerSourceName(PowerSource source) {
    switch (source) {
    case PowerSource::Battery: return "battery";
    case PowerSource::Mains: return "mains power";
    // Unknown falls through to the shared text, which also covers any value outside the enum.
    case PowerSource::Unknown: break;
    }
    return "an unknown power source";
}

fs::path DefaultPowerSupplyRoot() {
    // An empty override is ignored.
    if (const char* root = std::getenv("ORBISCAPE_POWER_SUPPLY_ROOT"); root && *root) return root;
    return "/sys/class/power_supply";
}

bool QueryPowerLine(PowerSource& line, const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return false;

    bool lineSupply = false, lineOnline = false;
    bool battery = false, discharging = false;
    // An error while stepping returns false before `line` is touched.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const fs::path dir = it->path();
        std::string type = readAttribute(dir, "type");
        if (isLineSupply(type)) {
            lineSupply = true;
            if (readAttribute(dir, "online") == "1") lineOnline = true;
        } else if (isSystemBattery(dir, type)) {
            battery = true;
            if (readAttribute(dir, "status") == "Discharging") discharging = true;
        }
    }
    // An online line supply means Mains. Otherwise a laptop with its charger offline and a battery
    // reading "Full" is Battery, a lone battery with no listed charger is Mains, and nothing found
    // is Unknown.
    if (lineOnline)
        line = PowerSource::Mains;
    else if (discharging || (lineSupply && battery))
        line = PowerSource::Battery;
    else if (battery)
        line = PowerSource::Mains;  // charging or full without a listed charger
    else
        line = PowerSource::Unknown;
    return true;
}

bool QuerySystemBattery(bool& present, const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return false;
    bool battery = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (isSystemBattery(it->path(), readAttribute(it->path(), "type"))) battery = true;
    }
    // `present` is written only after the whole folder was read.
    present = battery;
    return true;
}

}  // namespace orbiscape
