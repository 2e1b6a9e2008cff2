/*
 * Loops write(2) or send(2) until every byte has gone, retrying after EINTR and continuing after
 * partial writes.
 */
#include "platform/os/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orbiscape {

bool writeAll(int fd, std::string_view bytes, WriteTo to) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n =
            to == WriteTo::Socket ? ::send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is treated as failure, so the loop cannot spin without making progress.
        if (n <= 0) return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

}  // namespace orbiscape
