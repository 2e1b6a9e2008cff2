/*
 * Exercises the Unix-socket command channel. A CommandSinkServer is started with an allow list and
 * a callback, and sendSinkCommand reports whether a running server took a command. Received
 * records each callback invocation under a mutex, so the test thread can wait for deliveries that
 * may arrive on another thread. Further tests cover no server at all, a leftover file at
 * socketPath() that start() must replace and that stopping removes, and a forked child running as
 * another user that connects to the socket directly.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/command_sink.h"
#include "support/temp_env.h"

using orbiscape::CommandSinkServer;
using orbiscape::sendSinkCommand;

namespace {
// Collects delivered commands. add() is called from the server callback, and waitFor() is called
// from the test thread.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> commands;
    void add(const std::string& c) {
        std::lock_guard lock(m);
        commands.push_back(c);
        cv.notify_all();
    }
    // Waits at most 5 s for n commands and then returns a copy either way. A timeout shows up as a
    // shorter vector in the comparison, not as a hang.
    std::vector<std::string> waitFor(size_t n) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return commands.size() >= n; });
        return commands;
    }
};
}  // namespace

TEST(CommandSink, DeliversOnlyAcceptedCommands) {
    orbiscape::test::XdgSandbox sandbox;
    Received got;
    CommandSinkServer server({"close", "options"}, [&](const std::string& c) { got.add(c); });
    ASSERT_TRUE(server.start());

    // Only exact members of the allow list pass. Empty, oversized and padded text are all refused,
    // even "close" followed by more text.
    struct Case {
        std::string command;
        bool taken;
    } cases[] = {
        {"options", true},
        {"format-disk", false},
        {"close", true},
        {"", false},
        {std::string(500, 'x'), false},
        {"close; rm -rf /", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sendSinkCommand(c.command), c.taken) << c.command.substr(0, 20);
    // Only the two accepted commands arrive, in the order they were sent.
    EXPECT_EQ(got.waitFor(2), (std::vector<std::string>{"options", "close"}));
}

TEST(CommandSink, NoServiceRunning) {
    orbiscape::test::XdgSandbox sandbox;
    EXPECT_FALSE(sendSinkCommand("close"));
}

TEST(CommandSink, StaleSocketIsReplacedAndRemovedOnStop) {
    orbiscape::test::XdgSandbox sandbox;
    // A plain file at the socket path stands for a socket left by an earlier run. start() must
    // still succeed.
    orbiscape::test::writeFile(CommandSinkServer::socketPath(), "left over");
    Received got;
    {
        // The inner scope ends the server's lifetime, so the checks after it see the state after
        // stopping.
        CommandSinkServer server({"close"}, [&](const std::string& c) { got.add(c); });
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(sendSinkCommand("close"));
    }
    EXPECT_FALSE(std::filesystem::exists(CommandSinkServer::socketPath()));
    EXPECT_FALSE(sendSinkCommand("close"));
}

namespace {
// As user nobody, connects straight to the socket path and sends "close";
// returns true when the service answered ok.
bool otherUserSendsClose(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group is dropped before the user, because once the process is no longer root it can
        // no longer change its group. Exit code 3 marks a failed switch.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        // A refused connection exits with 0, meaning the command did not get through.
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(0);
        [[maybe_unused]] ssize_t n = send(fd, "close\n", 6, MSG_NOSIGNAL);
        char reply[8] = {};
        n = read(fd, reply, 2);
        // Exit code 1 only when the first two reply bytes are "ok".
        _exit(std::string(reply, 2) == "ok" ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Anything but a clean exit with 0 counts as delivered, including exit code 3 or death by a
    // signal. A failed user switch therefore fails the test instead of passing it without checking
    // anything.
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}
}  // namespace

TEST(CommandSink, OtherUsersCannotSendCommands) {
    // setuid/setgid to another user needs root, so the test is skipped otherwise.
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    orbiscape::test::XdgSandbox sandbox;
    // The sandbox folders are opened to others, so that only the socket's own mode and the peer
    // check stand in the way.
    chmod(sandbox.root().c_str(), 0755);
    chmod(sandbox.runtimeDir().c_str(), 0755);
    Received got;
    CommandSinkServer server({"close"}, [&](const std::string& c) { got.add(c); });
    ASSERT_TRUE(server.start());
    std::string path = CommandSinkServer::socketPath();
    ASSERT_FALSE(path.empty());
    // The socket's own mode keeps others out...
    EXPECT_FALSE(otherUserSendsClose(path));
    // ...and should the mode be loosened, the peer's credentials still do.
    chmod(path.c_str(), 0666);
    EXPECT_FALSE(otherUserSendsClose(path));
    // The owner can still send after the mode change, so the refusal above came from the user
    // check, not from a broken socket.
    EXPECT_TRUE(sendSinkCommand("close"));
    EXPECT_EQ(got.waitFor(1), std::vector<std::string>{"close"});
}
