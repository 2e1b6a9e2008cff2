// The per-user runtime folder for locks and sockets ($XDG_RUNTIME_DIR, else a
// private folder under /tmp, else one in the user's cache folder), checked to
// belong to this user alone.
#pragma once

#include <string>

namespace orbiscape {

// Empty when no private folder can be had (then locks and sockets are off);
// *problem then names each folder tried and why it was refused.
std::string runtimeDir(std::string* problem = nullptr);

// The private folder under /tmp (/tmp/orbiscape-UID), whose paths stay short
// enough for a local socket when runtimeDir() lies too deep; empty (and
// *problem says why) when it cannot be had.
std::string shortRuntimeDir(std::string* problem = nullptr);

}  // namespace orbiscape
