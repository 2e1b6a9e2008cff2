// Writes every byte to a file descriptor, resuming after signals and partial writes.
#pragma once

#include <cstddef>
#include <string_view>

namespace orbiscape {

enum class WriteTo {
    File,   // write(2)
    Socket  // send(2) without SIGPIPE and without waiting: a peer that reads nothing costs no time
};

// False when a byte could not be written (errno says why).
[[nodiscard]] bool writeAll(int fd, std::string_view bytes, WriteTo to = WriteTo::File);

}  // namespace orbiscape
