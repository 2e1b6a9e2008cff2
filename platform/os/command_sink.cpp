#include "platform/os/command_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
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

// One connection being read: its line so far and the time it must be done by.
struct CommandSinkServer::Client {
    int fd;
    std::string line;
    std::chrono::steady_clock::time_point deadline;
};

CommandSinkServer::CommandSinkServer(std::set<std::string> accepted, Handler handler)
    : accepted_(std::move(accepted)), handler_(std::move(handler)) {}

CommandSinkServer::~CommandSinkServer() { stop(); }

bool CommandSinkServer::listen(std::string* problem) {
    if (listenFd_ >= 0) return true;
    sockaddr_un addr;
    std::string why;
    const std::string path = socketPath(&why);
    auto fail = [&](const std::string& reason) {
        if (problem) *problem = reason;
        return false;
    };
    if (!fillAddress(path, addr)) return fail(why);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(std::string("no socket: ") + std::strerror(errno));
    // The caller holds the single-instance lock, so a socket left here belongs
    // to a process that died.
    unlink(path.c_str());
    mode_t old = umask(0177);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    const int epollFd = rc == 0 && ::listen(fd, 8) == 0 ? epoll_create1(EPOLL_CLOEXEC) : -1;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epollFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        const int error = errno;
        if (epollFd >= 0) close(epollFd);
        close(fd);
        return fail(path + ": " + std::strerror(error));
    }
    // The fallback is worth a word: whoever looks for the socket finds it.
    if (problem) *problem = why;
    listenFd_ = fd;
    epollFd_ = epollFd;
    boundPath_ = path;
    return true;
}

bool CommandSinkServer::start(std::string* problem) {
    if (thread_.joinable()) return true;
    if (!listen(problem)) return false;
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) {
        if (problem) *problem = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

void CommandSinkServer::stop() {
    if (listenFd_ < 0) return;
    if (thread_.joinable()) {
        [[maybe_unused]] ssize_t woke = write(wakePipe_[1], "x", 1);
        thread_.join();
    }
    for (const auto& c : clients_) close(c.fd);
    clients_.clear();
    close(listenFd_);
    close(epollFd_);
    if (wakePipe_[0] >= 0) close(wakePipe_[0]);
    if (wakePipe_[1] >= 0) close(wakePipe_[1]);
    listenFd_ = epollFd_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    unlink(boundPath_.c_str());
}

namespace {

// Reads what the client has sent without waiting. Returns true when the
// connection is finished with: a whole line, too long a line, or an end.
bool readAvailable(CommandSinkServer::Client& c, bool& complete) {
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

// Every client is read without waiting, each within its own short time, so
// that a client that sends slowly or never delays no one else.
std::optional<std::chrono::milliseconds> CommandSinkServer::serveReady() {
    using Clock = std::chrono::steady_clock;
    if (listenFd_ < 0) return std::nullopt;
    // Level-triggered: what is read here stops being reported; nothing to drain.
    std::vector<Client> open;
    for (Client& c : clients_) {
        bool complete = false;
        bool finished = readAvailable(c, complete);
        if (!finished && Clock::now() >= c.deadline) finished = true;  // too slow: cut off
        if (!finished) {
            open.push_back(std::move(c));
            continue;
        }
        if (complete) answer(c.fd, c.line);
        close(c.fd);  // also leaves the epoll set
    }
    clients_ = std::move(open);

    // The backlog waits while the table is full.
    while (clients_.size() < kMaxClients) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ucred cred{};
        socklen_t len = sizeof cred;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        // Only this user's processes may steer the service.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() ||
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        clients_.push_back({fd, {}, Clock::now() + std::chrono::milliseconds(kClientTimeMs)});
    }
    // The listener waits in the epoll set only while there is room.
    epoll_event event{};
    event.events = clients_.size() < kMaxClients ? std::uint32_t{EPOLLIN} : 0u;
    event.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &event);

    if (clients_.empty()) return std::nullopt;
    auto first = clients_.front().deadline;
    for (const auto& c : clients_) first = std::min(first, c.deadline);
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()));
}

void CommandSinkServer::serve() {
    std::optional<std::chrono::milliseconds> next;
    for (;;) {
        pollfd fds[] = {{wakePipe_[0], POLLIN, 0}, {epollFd_, POLLIN, 0}};
        const int timeout = next ? static_cast<int>(next->count()) : -1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        next = serveReady();
    }
}

void CommandSinkServer::answer(int fd, const std::string& command) {
    // A client that has already gone needs no answer; the command stands.
    if (!accepted_.count(command)) {
        static_cast<void>(writeAll(fd, "refused\n", WriteTo::Socket));
        return;
    }
    static_cast<void>(writeAll(fd, "ok\n", WriteTo::Socket));
    handler_(command);
}

bool sendSinkCommand(const std::string& command, int timeoutMs) {
    sockaddr_un addr;
    if (!fillAddress(CommandSinkServer::socketPath(), addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string reply;
        ok = writeAll(fd, command + "\n", WriteTo::Socket) && readLine(fd, reply, timeoutMs) && reply == "ok";
    }
    close(fd);
    return ok;
}

}  // namespace orbiscape
