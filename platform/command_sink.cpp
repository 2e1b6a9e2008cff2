/*
 * Runs a local command socket for the service: start binds an owner-only Unix socket in the
 * runtime folder and starts a thread that accepts one client at a time, reads one short line,
 * answers ok or refused, and passes accepted commands to the handler on that thread.
 * sendSinkCommand is the client side; stop wakes the thread through a pipe, joins it and removes
 * the socket file.
 */
#include "platform/command_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime_dir.h"

namespace orbiscape {

namespace {
constexpr size_t kMaxCommand = 32;

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    // A path of sun_path's size or more is rejected so the terminating NUL still fits; the empty
    // path socketPath gives without a runtime folder is rejected too.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads one line of at most kMaxCommand characters within timeoutMs.
bool readLine(int fd, std::string& line, int timeoutMs) {
    line.clear();
    char c;
    // One byte is read at a time, and a 33rd character that is not a newline ends the loop with
    // false, so an accepted line holds at most 32 characters; each byte waits up to timeoutMs.
    while (line.size() <= kMaxCommand) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
    return false;
}

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE; a failed or
        // zero send gives up silently.
        ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}
}  // namespace

std::string CommandSinkServer::socketPath() {
    std::string dir = runtimeDir();
    return dir.empty() ? std::string() : dir + "/OrbiscapeCommandSink";
}

CommandSinkServer::CommandSinkServer(std::set<std::string> accepted, Handler handler)
    : accepted_(std::move(accepted)), handler_(std::move(handler)) {}

CommandSinkServer::~CommandSinkServer() { stop(); }

bool CommandSinkServer::start() {
    if (listenFd_ >= 0) return true;
    sockaddr_un addr;
    std::string path = socketPath();
    if (!fillAddress(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The caller holds the single-instance lock, so a socket left here belongs
    // to a process that died.
    unlink(path.c_str());
    // The umask 0177 makes bind create the socket file with mode 0600, owner read and write only;
    // the old mask is put back at once.
    mode_t old = umask(0177);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (rc != 0 || listen(fd, 8) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
        close(fd);
        return false;
    }
    listenFd_ = fd;
    boundPath_ = path;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void CommandSinkServer::stop() {
    if (listenFd_ < 0) return;
    // The byte makes serve's poll return on the pipe, and the thread is joined before the
    // descriptors are closed so it never polls a closed one.
    [[maybe_unused]] ssize_t woke = write(wakePipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    close(listenFd_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    listenFd_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    unlink(boundPath_.c_str());
}

void CommandSinkServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // Any event on the wake pipe ends the loop, even when a client is waiting at the same
        // moment.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handleClient(client);
        close(client);
    }
}

void CommandSinkServer::handleClient(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only this user's processes may steer the service.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
    std::string command;
    if (!readLine(fd, command, 2000)) return;
    if (!accepted_.count(command)) {
        writeAll(fd, "refused\n");
        return;
    }
    // The reply goes out before the handler runs, so a client's ok means the command was accepted,
    // not that it has finished.
    writeAll(fd, "ok\n");
    handler_(command);
}

bool sendSinkCommand(const std::string& command, int timeoutMs) {
    sockaddr_un addr;
    if (!fillAddress(CommandSinkServer::socketPath(), addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        writeAll(fd, command + "\n");
        std::string reply;
        // Only the exact reply ok counts; refused, a timeout or a closed connection give false.
        ok = readLine(fd, reply, timeoutMs) && reply == "ok";
    }
    close(fd);
    return ok;
}

}  // namespace orbiscape
