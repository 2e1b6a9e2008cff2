// Writes a whole file so that readers see either the old or the new contents:
// a temporary file in the same folder, flushed to disk, renamed into place.
#pragma once

#include <cstddef>
#include <string>

namespace orbiscape {

// False on any failure (the reason in *error when given); the old file, if
// any, is then left as it was and no temporary file remains. Set-id and
// sticky bits are never carried over.
enum class FileAccess {
    Kept,    // a new file: the umask's permissions; a replaced one: its read, write and execute bits
    Private  // read and write for the owner only (0600), whatever was there
};

[[nodiscard]] bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                                       std::string* error = nullptr, FileAccess access = FileAccess::Kept);

}  // namespace orbiscape
