// SIGTERM and SIGINT turned into a readable descriptor, so that a program
// with an event loop ends through its own exit path (children killed,
// downloads dropped) instead of dying where it stands.
#pragma once

namespace orbiscape {

// Catches SIGTERM and SIGINT from now on and gives the descriptor that becomes
// readable when one arrives (the same one on every call); -1 on failure.
int stopSignalDescriptor();

// The signal that arrived (and was read from the descriptor), or 0.
int takeStopSignal();

}  // namespace orbiscape
