// The commands that reach the service's loop: from the tray menu, the D-Bus
// interface and other processes (the command sink's words).
#pragma once

#include <csignal>

namespace orbiscape {

enum class AppCommand {
    ApplySettings,
    Options,
    CheckForUpdate,
    About,
    Exit,
    // A composition now, whatever the timers say.
    RefreshNow,
    // Periodic compositions and cloud downloads stop, and start again.
    Pause,
    Resume,
};

// Asks an options dialog that runs in a process of its own to come to the front.
inline constexpr int kOptionsToFront = SIGUSR1;

}  // namespace orbiscape
