#include <cstdio>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/command_sink.h"
#include "support/temp_env.h"

using orbiscape::CommandSinkServer;
using orbiscape::sendSinkCommand;

namespace {
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> commands;
    void add(const std::string& c) {
        std::lock_guard lock(m);
        commands.push_back(c);
        cv.notify_all();
    }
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

    struct Case {
        std::string command;
        bool taken;
    } cases[] = {
        {"options", true}, {"format-disk", false},         {"close", true},
        {"", false},       {std::string(500, 'x'), false}, {"close; rm -rf /", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sendSinkCommand(c.command), c.taken) << c.command.substr(0, 20);
    EXPECT_EQ(got.waitFor(2), (std::vector<std::string>{"options", "close"}));
}

TEST(CommandSink, NoServiceRunning) {
    orbiscape::test::XdgSandbox sandbox;
    EXPECT_FALSE(sendSinkCommand("close"));
}

TEST(CommandSink, StaleSocketIsReplacedAndRemovedOnStop) {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::writeFile(CommandSinkServer::socketPath(), "left over");
    Received got;
    {
        CommandSinkServer server({"close"}, [&](const std::string& c) { got.add(c); });
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(sendSinkCommand("close"));
    }
    EXPECT_FALSE(std::filesystem::exists(CommandSinkServer::socketPath()));
    EXPECT_FALSE(sendSinkCommand("close"));
}

// A runtime folder too deep for a socket path (108 bytes): the sink says why
// and takes a short one in the private folder under /tmp, where its clients
// find it too; a second service of another such folder gets a socket of its own.
TEST(CommandSink, ARuntimeFolderTooDeepForASocketFallsBackToAShortOne) {
    orbiscape::test::XdgSandbox sandbox;
    std::vector<std::filesystem::path> deep;
    for (const char* name : {"a", "b"}) {
        deep.push_back(sandbox.root() / std::string(120, name[0]) / "run");
        std::filesystem::create_directories(deep.back());
        chmod(deep.back().c_str(), 0700);
    }
    std::vector<std::string> paths;
    for (const auto& folder : deep) {
        orbiscape::test::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.string());
        Received got;
        CommandSinkServer server({"apply"}, [&](const std::string& c) { got.add(c); });
        std::string note;
        ASSERT_TRUE(server.start(&note)) << note;
        EXPECT_NE(note.find("is too long for a socket (at most 107)"), std::string::npos) << note;
        const std::string path = CommandSinkServer::socketPath();
        EXPECT_NE(note.find(path + " is used instead"), std::string::npos) << note;
        EXPECT_EQ(path.rfind("/tmp/orbiscape-" + std::to_string(getuid()) + "/OrbiscapeCommandSink-", 0), 0u) << path;
        EXPECT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
        EXPECT_TRUE(sendSinkCommand("apply"));
        EXPECT_EQ(got.waitFor(1), std::vector<std::string>{"apply"});
        paths.push_back(path);
    }
    EXPECT_NE(paths[0], paths[1]);
    for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << "left behind";
}

namespace {
// As user nobody, connects straight to the socket path and sends "close";
// returns true when the service answered ok.
bool otherUserSendsClose(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(0);
        [[maybe_unused]] ssize_t n = send(fd, "close\n", 6, MSG_NOSIGNAL);
        char reply[8] = {};
        n = read(fd, reply, 2);
        _exit(std::string(reply, 2) == "ok" ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}
}  // namespace

TEST(CommandSink, OtherUsersCannotSendCommands) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    orbiscape::test::XdgSandbox sandbox;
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
    EXPECT_TRUE(sendSinkCommand("close"));
    EXPECT_EQ(got.waitFor(1), std::vector<std::string>{"close"});
}

namespace {
int connectToSink() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", CommandSinkServer::socketPath().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Clients that hold the sink without finishing a command.
struct SlowClients {
    const char* name;
    int count;         // connections held open
    const char* sent;  // what each sends at once (then nothing, or a byte at a time)
    bool trickle;      // keep sending one byte every 200 ms, never a line feed
};
void PrintTo(const SlowClients& c, std::ostream* os) { *os << c.name; }
}  // namespace

class CommandSinkSlowClients : public ::testing::TestWithParam<SlowClients> {};

// However the others behave, a client that sends its command at once is
// answered within its own wait of 2.5 s, and the slow ones are cut off.
TEST_P(CommandSinkSlowClients, OthersAreStillAnswered) {
    orbiscape::test::XdgSandbox sandbox;
    Received got;
    CommandSinkServer server({"close", "options"}, [&](const std::string& c) { got.add(c); });
    ASSERT_TRUE(server.start());

    const SlowClients& p = GetParam();
    std::vector<int> slow;
    for (int i = 0; i < p.count; ++i) {
        int fd = connectToSink();
        ASSERT_GE(fd, 0);
        if (*p.sent) {
            ASSERT_GT(send(fd, p.sent, std::strlen(p.sent), MSG_NOSIGNAL), 0);
        }
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        while (p.trickle && !stop) {
            for (int fd : slow) send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    EXPECT_TRUE(sendSinkCommand("options", 2500));
    EXPECT_TRUE(sendSinkCommand("close", 2500));
    EXPECT_EQ(got.waitFor(2), (std::vector<std::string>{"options", "close"}));

    // Each slow client is closed by the sink, never answered ok.
    for (int fd : slow) {
        pollfd pfd{fd, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 10000), 1) << "a slow client was never cut off";
        char reply[8] = {};
        EXPECT_LE(read(fd, reply, sizeof reply), 0) << reply;
        close(fd);
    }
    stop = true;
    trickler.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandSinkSlowClients,
                         ::testing::Values(SlowClients{"OneTrickling", 1, "c", true},
                                           SlowClients{"OneSilent", 1, "", false},
                                           SlowClients{"HalfACommand", 1, "clo", false},
                                           SlowClients{"TwentySilent", 20, "", false},
                                           SlowClients{"TwentyTrickling", 20, "o", true}),
                         [](const ::testing::TestParamInfo<SlowClients>& c) { return std::string(c.param.name); });
