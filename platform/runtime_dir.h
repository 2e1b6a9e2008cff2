// The per-user runtime folder for locks and sockets ($XDG_RUNTIME_DIR, else a
// private folder under /tmp), checked to belong to this user alone.
#pragma once

#include <string>

namespace orbiscape {

// Empty when no private folder can be had (then locks and sockets are off).
std::string runtimeDir();

}  // namespace orbiscape
