// "OrbiscapeCommandSink": a local socket in the runtime folder through which
// other orbiscape processes of the same user ask the running service to do one
// of a fixed set of commands (close, options, ...). The service drives it from
// its event loop (readyFd() and serveReady()); start() serves on a thread of
// its own for programs without a loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orbiscape {

class CommandSinkServer {
public:
    // handler runs where the sink is served: in serveReady()'s caller, or on
    // the thread of start().
    using Handler = std::function<void(const std::string& command)>;

    CommandSinkServer(std::set<std::string> accepted, Handler handler);
    ~CommandSinkServer();
    CommandSinkServer(const CommandSinkServer&) = delete;
    CommandSinkServer& operator=(const CommandSinkServer&) = delete;

    // Binds the socket (replacing a stale one); on failure *problem says why
    // (on success it may carry a note, such as the fallback path).
    [[nodiscard]] bool listen(std::string* problem = nullptr);
    // A descriptor that turns readable when a client connects or sends; watch
    // it for reading and call serveReady().
    int readyFd() const { return epollFd_; }
    // Accepts and reads whatever is ready, without waiting; answers and hands
    // on complete lines. Returns how long until a slow client must be cut off
    // (call again by then), or nothing when no client is open.
    std::optional<std::chrono::milliseconds> serveReady();
    // listen() and serve on a thread of its own.
    [[nodiscard]] bool start(std::string* problem = nullptr);
    void stop();

    // The socket in the runtime folder; when that path is too long for a
    // socket, one named after it in the short private folder under /tmp (and
    // *note says so); empty when there is none (and *note says why).
    static std::string socketPath(std::string* note = nullptr);

    struct Client;

private:
    void serve();
    void answer(int fd, const std::string& command);

    std::set<std::string> accepted_;
    Handler handler_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    std::vector<Client> clients_;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::string boundPath_;
};

// Sends one command to the running service. Returns true when the service took
// it, false when none runs or it refused.
[[nodiscard]] bool sendSinkCommand(const std::string& command, int timeoutMs = 2000);

}  // namespace orbiscape
