/*
 * Turns SIGTERM and SIGINT into bytes on a pipe so an event loop can poll for them. The first
 * stopSignalDescriptor() creates the pipe in gPipe and installs the handler, which writes each
 * signal number as one byte. takeStopSignal() reads those bytes back one at a time.
 */
#include "platform/os/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orbiscape {

namespace {

// The handler writes to gPipe[1] and readers use gPipe[0]. Both stay -1 until the pipe exists.
int gPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write to a non-blocking pipe.
void onStopSignal(int signal) {
    // errno is restored because the handler may interrupt code that is about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // If the pipe is full, the non-blocking write fails and that signal's byte is dropped rather
    // than blocking inside the handler.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int stopSignalDescriptor() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If pipe2 fails, no handler is installed and -1 is returned. call_once still counts as
        // done, so later calls do not retry.
        if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls that the signal interrupted resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
    return gPipe[0];
}

int takeStopSignal() {
    unsigned char byte = 0;
    // This returns 0 before the pipe exists and also when no byte is waiting, because the
    // non-blocking read fails.
    if (gPipe[0] < 0 || ::read(gPipe[0], &byte, 1) != 1) return 0;
    return byte;
}

}  // namespace orbiscape
