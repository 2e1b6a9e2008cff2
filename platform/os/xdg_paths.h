// The XDG base folders of the current user, with their documented defaults.
#pragma once

#include <string>

namespace orbiscape {

std::string xdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string xdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string xdgStateHome();   // $XDG_STATE_HOME or ~/.local/state
std::string homeDir();

}  // namespace orbiscape
