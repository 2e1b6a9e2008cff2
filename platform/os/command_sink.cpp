#include "platform/os/command_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/runtime_dir.h"
#include "platform/os/write_all.h"

namespace orbiscape {

namespace {
constexpr size_t kMaxCommand = 32;
// A command is one short line: a client gets this long to send it in full.
constexpr int kClientTimeMs = 1000;
// Clients read at once; more wait in the listen backlog.
constexpr size_t kMaxClients = 16;

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads one line of at most kMaxCommand characters within timeoutMs in all.
bool readLine(int fd, std::string& line, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    char c;
    while (line.size() <= kMaxCommand) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
    return false;
}

}  // namespace

std::string CommandSinkServer::socketPath(std::string* note) {
    std::string why;
    const std::string dir = runtimeDir(&why);
    if (dir.empty()) {
        if (note) *note = why;
        return {};
    }
    const std::string path = dir + "/OrbiscapeCommandSink";
    if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
    // Named after the deep folder, so that services of two such folders
    // never share one socket; the service and its clients agree on it.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : dir) hash = (hash ^ c) * 1099511628211ull;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
    const std::string tooLong = "the socket path " + std::to_string(path.size()) +
                                " bytes long in the runtime folder is too long for a socket (at most " +
                                std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + ")";
    const std::string shortDir = shortRuntimeDir(&why);
    if (shortDir.empty()) {
        if (note) *note = tooLong + ", and " + why;
        return {};
    }
    const std::string fallback = shortDir + "/OrbiscapeCommandSink-" + suffix;
    if (note) *note = tooLong + "; " + fallback + " is used instead";
    return fallback;
}

CommandSinkServer::CommandSinkServer(std::set<std::string> accepted, Handler handler)
    : accepted_(std::move(accepted)), handler_(std::move(handler)) {}

CommandSinkServer::~CommandSinkServer() { stop(); }

bool CommandSinkServer::start(std::string* problem) {
    if (listenFd_ >= 0) return true;
    sockaddr_un addr;
    std::string why;
    const std::string path = socketPath(&why);
    auto fail = [&](const std::string& reason) {
        if (problem) *problem = reason;
        return false;
    };
    if (!fillAddress(path, addr)) return fail(why);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("no socket: ") + std::strerror(errno));
    // The caller holds the single-instance lock, so a socket left here belongs
    // to a process that died.
    unlink(path.c_str());
    mode_t old = umask(0177);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (rc != 0 || listen(fd, 8) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
        const int error = errno;
        close(fd);
        return fail(path + ": " + std::strerror(error));
    }
    // The fallback is worth a word: whoever looks for the socket finds it.
    if (problem) *problem = why;
    listenFd_ = fd;
    boundPath_ = path;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void CommandSinkServer::stop() {
    if (listenFd_ < 0) return;
    [[maybe_unused]] ssize_t woke = write(wakePipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    close(listenFd_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    listenFd_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    unlink(boundPath_.c_str());
}

namespace {

// One connection being read: its line so far and the time it must be done by.
struct Client {
    int fd;
    std::string line;
    std::chrono::steady_clock::time_point deadline;
};

// Reads what the client has sent without waiting. Returns true when the
// connection is finished with: a whole line, too long a line, or an end.
bool readAvailable(Client& c, bool& complete) {
    complete = false;
    char buffer[64];
    for (;;) {
        ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) return true;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                complete = true;
                return true;
            }
            c.line.push_back(buffer[i]);
            if (c.line.size() > kMaxCommand) return true;
        }
    }
}

}  // namespace

// Every client is served from one poll loop, each within its own short time,
// so that a client that sends slowly or never delays no one else.
void CommandSinkServer::serve() {
    using Clock = std::chrono::steady_clock;
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (clients.size() >= kMaxClients) fds[1].events = 0;  // the backlog waits
        for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
        int timeout = -1;
        const auto now = Clock::now();
        for (const auto& c : clients) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            timeout = timeout < 0 ? static_cast<int>(std::max<long long>(left, 0))
                                  : std::min(timeout, static_cast<int>(std::max<long long>(left, 0)));
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) continue;
        if (fds[0].revents) break;

        std::vector<Client> open;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool complete = false;
            bool finished = fds[i + 2].revents && readAvailable(c, complete);
            if (!finished && Clock::now() >= c.deadline) finished = true;  // too slow: cut off
            if (!finished) {
                open.push_back(std::move(c));
                continue;
            }
            if (complete) answer(c.fd, c.line);
            close(c.fd);
        }
        clients = std::move(open);

        if (fds[1].revents & POLLIN) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ucred cred{};
                socklen_t len = sizeof cred;
                // Only this user's processes may steer the service.
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid())
                    close(fd);
                else
                    clients.push_back({fd, {}, Clock::now() + std::chrono::milliseconds(kClientTimeMs)});
            }
        }
    }
    for (const auto& c : clients) close(c.fd);
}

void CommandSinkServer::answer(int fd, const std::string& command) {
    if (!accepted_.count(command)) {
        writeAll(fd, "refused\n", WriteTo::Socket);
        return;
    }
    writeAll(fd, "ok\n", WriteTo::Socket);
    handler_(command);
}

bool sendSinkCommand(const std::string& command, int timeoutMs) {
    sockaddr_un addr;
    if (!fillAddress(CommandSinkServer::socketPath(), addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        writeAll(fd, command + "\n", WriteTo::Socket);
        std::string reply;
        ok = readLine(fd, reply, timeoutMs) && reply == "ok";
    }
    close(fd);
    return ok;
}

}  // namespace orbiscape
