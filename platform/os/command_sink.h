// "OrbiscapeCommandSink": a local socket in the runtime folder through which
// other orbiscape processes of the same user ask the running service to do one
// of a fixed set of commands (close, options, ...).
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace orbiscape {

class CommandSinkServer {
public:
    // handler runs on the sink's own thread; hand the work to the application
    // thread from there.
    using Handler = std::function<void(const std::string& command)>;

    CommandSinkServer(std::set<std::string> accepted, Handler handler);
    ~CommandSinkServer();
    CommandSinkServer(const CommandSinkServer&) = delete;
    CommandSinkServer& operator=(const CommandSinkServer&) = delete;

    // Binds the socket (replacing a stale one) and starts serving; on failure
    // *problem says why.
    bool start(std::string* problem = nullptr);
    void stop();

    // The socket in the runtime folder; when that path is too long for a
    // socket, one named after it in the short private folder under /tmp (and
    // *note says so); empty when there is none (and *note says why).
    static std::string socketPath(std::string* note = nullptr);

private:
    void serve();
    void answer(int fd, const std::string& command);

    std::set<std::string> accepted_;
    Handler handler_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::string boundPath_;
};

// Sends one command to the running service. Returns true when the service took
// it, false when none runs or it refused.
bool sendSinkCommand(const std::string& command, int timeoutMs = 2000);

}  // namespace orbiscape
