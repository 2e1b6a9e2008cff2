// Writes a whole file so that readers see either the old or the new contents:
// a temporary file in the same folder, flushed to disk, renamed into place.
#pragma once

#include <cstddef>
#include <string>

namespace orbiscape {

// False on any failure (the reason in *error when given); the old file, if
// any, is then left as it was and no temporary file remains. A new file gets
// the permissions of the umask; a replaced one keeps its read, write and
// execute bits (never set-id or sticky bits).
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* error = nullptr);

}  // namespace orbiscape
