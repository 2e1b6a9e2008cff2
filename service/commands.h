// The command numbers that reach the application thread: from the tray menu,
// the options dialog, the cloud thread and other processes (command sink).
#pragma once

#include <csignal>

namespace orbiscape {

enum AppCommand : int {
    kCommandApplySettings = 1,
    kCommandOptions = 103,
    kCommandCloudsDone = 32772,
    kCommandCheckForUpdate = 32775,
    kCommandAbout = 57664,
    kCommandExit = 57665,
    // A composition now, whatever the timers say.
    kCommandRefreshNow = 32780,
    // Periodic compositions and cloud downloads stop, and start again.
    kCommandPause = 32781,
    kCommandResume = 32782,
};

// Asks an options dialog that runs in a process of its own to come to the front.
inline constexpr int kOptionsToFront = SIGUSR1;

// The tray icon and menu share this id.
constexpr int kTrayMenuId = 104;

}  // namespace orbiscape
