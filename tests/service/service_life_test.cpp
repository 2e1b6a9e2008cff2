// The service through a day on a real desktop, on private buses: a fake
// logind's PrepareForSleep(false) on the system bus brings a composition; the
// D-Bus interface (called by gdbus, as a script or shortcut would) refreshes,
// pauses, resumes and quits; a second start opens the running service's
// options; a fake notification server hears of a failure once per cause;
// Cancel in the first run's options ends the service with status 0; and exit,
// by SIGTERM or by the command, ends it within a second during a composition
// or a download.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/os/command_sink.h"
#include "platform/os/single_instance.h"
#include "renderer/render_params.h"
#include "settings/app_settings.h"
#include "support/background_process.h"
#include "support/bus_daemon.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/temp_env.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orbiscape::test::BackgroundProcess;
using orbiscape::test::runEventsUntil;
using orbiscape::test::runProgram;
using orbiscape::test::waitUntil;

namespace {

// A desktop's notification server: it takes every notification and keeps its summary.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&, const QStringList&,
                const QVariantMap&, int) {
        summaries << summary;
        return uint(summaries.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// How many times `needle` occurs in `text`.
int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// The words of a process's command line; empty when it is gone.
std::vector<std::string> commandLine(pid_t pid) {
    std::vector<std::string> words;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
    return words;
}

// The pid of a child of `parent` whose command line `wanted` accepts, or 0.
template <typename Wanted>
pid_t childOf(pid_t parent, Wanted wanted) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long ppid = 0;
        // comm has no spaces for the programs here.
        if (!(stat >> pid >> comm >> state >> ppid) || ppid != parent) continue;
        if (wanted(commandLine(std::stoi(name)))) return std::stoi(name);
    }
    return 0;
}

// Whether a child of `parent` runs "orbiscape options --here" (the options
// dialog in a process of its own).
bool optionsChildOf(pid_t parent) {
    return childOf(parent, [](const std::vector<std::string>& words) {
               for (std::size_t i = 0; i + 1 < words.size(); ++i)
                   if (words[i] == "options" && words[i + 1] == "--here") return true;
               return false;
           }) != 0;
}

// The pid of a child of `parent` running "<program> compose ...", or 0.
pid_t compositionChildOf(pid_t parent) {
    return childOf(parent,
                   [](const std::vector<std::string>& words) { return words.size() > 1 && words[1] == "compose"; });
}

}  // namespace

class ServiceLife : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orbiscape::test::BusDaemon::available()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(session.ok()) << session.output();
        ASSERT_TRUE(system.ok()) << system.output();
        ASSERT_TRUE(xvfb.ok());
        orbiscape::test::qtApp();
        quietSettings(orbiscape::kCenterNoon);
    }
    void TearDown() override {
        for (const char* name : {"logind", "notifications", "caller"}) QDBusConnection::disconnectFromBus(name);
    }

    // Nothing leaves the machine, no timer composes while a test runs, and the
    // wallpaper is left alone unless a test says otherwise.
    void quietSettings(int centre) {
        orbiscape::AppSettings settings;
        settings.CenterOn = centre;
        settings.AutoUpdateClouds = 0;
        settings.Clouds = 0;
        settings.CloudImageUrl = "";
        settings.UpdateFreq = 3600000;
        settings.UpdateFeedUrl = "http://127.0.0.1:9/none.xml";
        settings.WallpaperSetter = "none";
        ASSERT_TRUE(settings.Save());
        ASSERT_TRUE(orbiscape::SetCheckForUpdates(false));
    }

    // The session's environment; without `bus` the session bus is one that is not there.
    std::vector<std::string> env(bool bus = true) const {
        return {xvfb.displayEnv(), "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=", "QT_QPA_PLATFORM=xcb",
                "ORBISCAPE_MONITORS=", "ORBISCAPE_DEBUG=1",
                // A refused picture fails at once instead of being asked again for minutes.
                "ORBISCAPE_INSTALL_RETRY_SECONDS=0",
                "DBUS_SESSION_BUS_ADDRESS=" +
                    (bus ? session.address() : "unix:path=" + (sandbox.root() / "no-bus").string()),
                "DBUS_SYSTEM_BUS_ADDRESS=" + system.address()};
    }
    std::unique_ptr<BackgroundProcess> startService(bool bus = true) {
        return std::make_unique<BackgroundProcess>(std::vector<std::string>{orbiscape::test::binPath("orbiscape")},
                                                   env(bus),
                                                   sandbox.root() / ("service" + std::to_string(++starts_) + ".log"));
    }

    // The wallpaper file's identity and time: each composition writes a new file.
    std::string stamp() const {
        struct stat st {};
        if (stat((dataFolder / "current.bmp").c_str(), &st) != 0) return {};
        return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    }
    bool composedSince(const std::string& before, std::chrono::milliseconds limit = 90s) const {
        return waitUntil(
            [&] {
                const std::string now = stamp();
                return !now.empty() && now != before;
            },
            limit);
    }

    // gdbus, the tool a script or a keyboard shortcut calls the service with.
    orbiscape::test::RunResult gdbus(const std::vector<std::string>& call) const {
        std::vector<std::string> argv = {
            "/usr/bin/gdbus",          "call", "--session", "--dest", "org.orbiscape.Orbiscape", "--object-path",
            "/org/orbiscape/Orbiscape"};
        argv.insert(argv.end(), call.begin(), call.end());
        return runProgram(argv, {"DBUS_SESSION_BUS_ADDRESS=" + session.address()}, 60);
    }
    orbiscape::test::RunResult method(const std::string& name) const {
        return gdbus({"--method", "org.orbiscape.Orbiscape." + name});
    }
    bool servicePaused() const {
        auto r = gdbus({"--method", "org.freedesktop.DBus.Properties.Get", "org.orbiscape.Orbiscape", "Paused"});
        return r.status == 0 && r.out.find("true") != std::string::npos;
    }
    bool onTheBus() const { return method("Refresh").status == 0; }

    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::BusDaemon session{sandbox.root(), "session"};
    orbiscape::test::BusDaemon system{sandbox.root(), "system"};
    orbiscape::test::Xvfb xvfb{320, 240, 24};
    fs::path dataFolder = sandbox.dataHome() / "Orbiscape";

private:
    int starts_ = 0;
};

TEST_F(ServiceLife, ResumeFromSleepComposesAtOnce) {
    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromStdString(system.address()), "logind");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    auto service = startService();
    ASSERT_TRUE(composedSince("")) << service->output();

    auto sleep = [&](bool start) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        ASSERT_TRUE(logind.send(signal));
    };
    // Going to sleep changes nothing; waking up composes, with the refresh an hour away.
    const std::string before = stamp();
    sleep(true);
    sleep(false);
    EXPECT_TRUE(composedSince(before)) << service->output();
    EXPECT_EQ(countOf(service->output(), "Resumed from sleep: composing now"), 1) << service->output();

    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
}

TEST_F(ServiceLife, DbusMethodsRefreshPauseResumeAndQuit) {
    auto service = startService();
    ASSERT_TRUE(composedSince("")) << service->output();
    ASSERT_TRUE(waitUntil([&] { return onTheBus(); }, 30s)) << service->output();
    // onTheBus() asked for a composition: let it show before the next one.
    std::string before = stamp();
    ASSERT_TRUE(composedSince(before)) << service->output();

    before = stamp();
    auto refresh = method("Refresh");
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_TRUE(composedSince(before)) << service->output();

    ASSERT_EQ(method("Pause").status, 0);
    EXPECT_TRUE(waitUntil([] { return orbiscape::AppSettings().PauseUpdates == 1; }, 10s));
    EXPECT_TRUE(servicePaused());

    // The pause holds across a restart.
    ASSERT_EQ(method("Quit").status, 0);
    EXPECT_EQ(service->wait(60s), 0) << service->output();
    EXPECT_FALSE(orbiscape::SingleInstanceLock::isHeldElsewhere());
    service = startService();
    ASSERT_TRUE(waitUntil([&] { return servicePaused(); }, 60s)) << service->output();

    before = stamp();
    ASSERT_EQ(method("Resume").status, 0);
    EXPECT_TRUE(waitUntil([] { return orbiscape::AppSettings().PauseUpdates == 0; }, 10s));
    EXPECT_FALSE(servicePaused());
    EXPECT_TRUE(composedSince(before)) << "resuming composes at once\n" << service->output();

    ASSERT_EQ(method("Quit").status, 0);
    EXPECT_EQ(service->wait(60s), 0) << service->output();
    EXPECT_NE(method("Refresh").status, 0) << "the name goes with the service";
}

struct SecondStartCase {
    const char* name;
    bool serviceBus;  // the running service has a session bus
    bool secondBus;   // the second start has one
};

void PrintTo(const SecondStartCase& c, std::ostream* os) { *os << c.name; }

class SecondStart : public ServiceLife, public ::testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStart, OpensTheOptionsOfTheRunningService) {
    auto service = startService(GetParam().serviceBus);
    ASSERT_TRUE(composedSince("")) << service->output();
    ASSERT_TRUE(waitUntil([] { return orbiscape::sendSinkCommand("apply"); }, 30s));
    EXPECT_FALSE(optionsChildOf(service->pid()));

    auto second = runProgram({orbiscape::test::binPath("orbiscape")}, env(GetParam().secondBus), 60);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("Orbiscape is already running; its options are opening."), std::string::npos)
        << second.err;
    EXPECT_TRUE(waitUntil([&] { return optionsChildOf(service->pid()); }, 30s)) << service->output();
    EXPECT_TRUE(waitUntil([&] { return orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"); }, 90s))
        << service->output();
    EXPECT_TRUE(service->running());

    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
}

INSTANTIATE_TEST_SUITE_P(ServiceLife, SecondStart,
                         ::testing::Values(SecondStartCase{"OverDbus", true, true},
                                           SecondStartCase{"OverTheCommandSocket", true, false},
                                           SecondStartCase{"ServiceWithoutABus", false, false}),
                         [](const ::testing::TestParamInfo<SecondStartCase>& c) { return std::string(c.param.name); });

TEST_F(ServiceLife, ARefusedWallpaperIsNotifiedOncePerCause) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "notifications");
    ASSERT_TRUE(bus.isConnected());
    NotificationServer server;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));

    // A desktop tool that refuses every picture.
    orbiscape::AppSettings settings;
    settings.WallpaperSetter = "command";
    settings.WallpaperCommand = "false {file}";
    ASSERT_TRUE(settings.Save());
    auto service = startService();
    const std::string ended = "ended with exit status 1";
    auto failures = [&] { return countOf(service->output(), ended); };
    ASSERT_TRUE(runEventsUntil([&] { return failures() == 1 && server.summaries.size() == 1; }, 120s))
        << service->output();
    EXPECT_EQ(server.summaries.first(), "The desktop refused the new wallpaper");

    // The same cause again: no second notification.
    ASSERT_TRUE(orbiscape::sendSinkCommand("refresh"));
    ASSERT_TRUE(runEventsUntil([&] { return failures() == 2; }, 120s)) << service->output();
    runEventsUntil([] { return false; }, 500ms);
    EXPECT_EQ(server.summaries.size(), 1);

    // The desktop takes one, then refuses again: that is news.
    settings.WallpaperCommand = "true {file}";
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(orbiscape::sendSinkCommand("refresh"));
    ASSERT_TRUE(runEventsUntil([&] { return countOf(service->output(), "Wallpaper set through") == 1; }, 120s))
        << service->output();
    settings.WallpaperCommand = "false {file}";
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(orbiscape::sendSinkCommand("refresh"));
    EXPECT_TRUE(runEventsUntil([&] { return failures() == 3 && server.summaries.size() == 2; }, 120s))
        << service->output();

    // Turned off: nothing more.
    settings.Notifications = 0;
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(orbiscape::sendSinkCommand("refresh"));
    ASSERT_TRUE(runEventsUntil([&] { return failures() == 4; }, 120s)) << service->output();
    runEventsUntil([] { return false; }, 500ms);
    EXPECT_EQ(server.summaries.size(), 2);

    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
}

TEST_F(ServiceLife, UnreadableImagesAreNotifiedOnce) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "notifications");
    ASSERT_TRUE(bus.isConnected());
    NotificationServer server;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    // A folder that is there but holds no image the renderer can read.
    const fs::path images = sandbox.root() / "empty-images";
    fs::create_directories(images);
    orbiscape::AppSettings settings;
    settings.Images = images.string();
    ASSERT_TRUE(settings.Save());

    for (int run = 0; run < 2; ++run) {
        BackgroundProcess compose(
            {orbiscape::test::binPath("orbiscape"), "compose", "--notify", "--no-install", "--monitors", "64x48+0+0"},
            env(), sandbox.root() / ("compose" + std::to_string(run) + ".log"));
        int status = -1;
        ASSERT_TRUE(runEventsUntil(
            [&] {
                if (compose.running()) return false;
                status = compose.wait(1s);
                return true;
            },
            120s));
        EXPECT_EQ(status, 1) << compose.output();
    }
    EXPECT_EQ(server.summaries, QStringList{"Orbiscape cannot draw the Earth"});
}

TEST_F(ServiceLife, CancelInTheFirstRunOptionsEndsTheServiceWithStatusZero) {
    quietSettings(-1);
    auto service = startService();
    ASSERT_TRUE(waitUntil([&] { return orbiscape::test::viewableWindowTitled(xvfb.display(), "Orbiscape"); }, 120s))
        << service->output();
    ASSERT_TRUE(orbiscape::test::pressKey(xvfb.display(), "Escape"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
    EXPECT_EQ(orbiscape::AppSettings().CenterOn, -1);
    EXPECT_FALSE(orbiscape::SingleInstanceLock::isHeldElsewhere());
    EXPECT_FALSE(fs::exists(dataFolder / "current.bmp"));
    EXPECT_EQ(service->output().find("Now on"), std::string::npos) << service->output();
}

// Exit ends the service within a second whatever is in flight: a composition
// child that hangs (held by SIGSTOP) is killed, a cloud download that a
// server never answers is dropped with its temporary file. Asked by SIGTERM
// (systemd, kill, the session's end) or by the tray's Exit, which reaches the
// service as the command "exit".
struct ExitCase {
    const char* name;
    bool bySignal;
    bool duringDownload;  // else during a composition
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ServiceExit : public ServiceLife, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ServiceExit, EndsWithinASecondWhateverIsInFlight) {
    const ExitCase& c = GetParam();
    orbiscape::test::HttpServer server;
    orbiscape::test::HttpResponse stall = orbiscape::test::HttpResponse::ok("x");
    stall.stallBeforeHeaders = true;
    server.on("/stalled/clouds.jpg", stall);
    if (c.duringDownload) {
        orbiscape::AppSettings settings;
        settings.AutoUpdateClouds = 1;
        settings.CloudImageUrl = server.url("/stalled/clouds.jpg");
        ASSERT_TRUE(settings.Save());
    }
    auto service = startService();
    pid_t child = 0;
    if (c.duringDownload) {
        // Missing clouds are due within seconds of the start.
        ASSERT_TRUE(waitUntil([&] { return server.hits("/stalled/clouds.jpg") == 1; }, 120s)) << service->output();
    } else {
        // The start composes at once; its child is held where it stands.
        ASSERT_TRUE(waitUntil([&] { return (child = compositionChildOf(service->pid())) != 0; }, 120s))
            << service->output();
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
    }

    const auto asked = std::chrono::steady_clock::now();
    if (c.bySignal)
        service->kill(SIGTERM);
    else
        ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    if (child) {
        EXPECT_TRUE(commandLine(child).empty()) << "the composition outlived the service";
        EXPECT_FALSE(fs::exists(dataFolder / "current.bmp")) << "the stopped composition wrote its picture";
    }
    for (const auto& entry : fs::directory_iterator(dataFolder))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    EXPECT_FALSE(orbiscape::SingleInstanceLock::isHeldElsewhere());
}

INSTANTIATE_TEST_SUITE_P(ServiceLife, ServiceExit,
                         ::testing::Values(ExitCase{"SignalDuringComposition", true, false},
                                           ExitCase{"SignalDuringDownload", true, true},
                                           ExitCase{"ExitCommandDuringComposition", false, false},
                                           ExitCase{"ExitCommandDuringDownload", false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

namespace {

// The names of a process's threads other than its first, as the kernel keeps them.
std::vector<std::string> otherThreadNames(pid_t pid) {
    std::vector<std::string> names;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    for (const auto& entry : fs::directory_iterator(tasks)) {
        if (entry.path().filename() == std::to_string(pid)) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

}  // namespace

// The service runs one thread of its own, the event loop; every other thread
// is one a library starts and names (Qt's bus connection and X event reader,
// glib's). A thread of ours would carry the program's name, unnamed, or a name
// not on this list. Checked idle, during a composition held where it stands and
// during a download that a server on 127.0.0.1 never answers.
TEST_F(ServiceLife, RunsOneThreadOfItsOwnIdleComposingAndDownloading) {
    static const std::set<std::string> kLibraryThreads = {"QDBusConnection", "QXcbEventQueue", "gmain", "gdbus",
                                                          "dconf worker"};
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's own background thread goes unnamed.
    constexpr int kUnnamedAllowed = 1;
#else
    constexpr int kUnnamedAllowed = 0;
#endif
    auto service = startService();
    auto threadsOfOurs = [&] {
        // A thread that is not named carries the program's name.
        std::string program;
        std::getline(std::ifstream("/proc/" + std::to_string(service->pid()) + "/comm"), program);
        std::vector<std::string> ours;
        int unnamed = 0;
        for (const std::string& name : otherThreadNames(service->pid()))
            if (!kLibraryThreads.count(name) && !(name == program && ++unnamed <= kUnnamedAllowed))
                ours.push_back(name);
        std::string listed;
        for (const std::string& name : ours) listed += " '" + name + "'";
        return listed;
    };

    pid_t child = 0;
    ASSERT_TRUE(waitUntil([&] { return (child = compositionChildOf(service->pid())) != 0; }, 120s))
        << service->output();
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    EXPECT_EQ(threadsOfOurs(), "") << "during a composition";
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_TRUE(composedSince("")) << service->output();
    ASSERT_TRUE(waitUntil([&] { return compositionChildOf(service->pid()) == 0; }, 60s)) << service->output();
    EXPECT_EQ(threadsOfOurs(), "") << "idle";

    orbiscape::test::HttpServer server;
    orbiscape::test::HttpResponse stall = orbiscape::test::HttpResponse::ok("x");
    stall.stallBeforeHeaders = true;
    server.on("/stalled/clouds.jpg", stall);
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"CloudImageUrl", server.url("/stalled/clouds.jpg")},
          {"AutoUpdateClouds", "1"}}) {
        auto set = runProgram({orbiscape::test::binPath("orbiscape"), "settings", "set", name, value}, env(), 60);
        ASSERT_EQ(set.status, 0) << set.err;
    }
    ASSERT_TRUE(waitUntil([&] { return server.hits("/stalled/clouds.jpg") >= 1; }, 120s)) << service->output();
    EXPECT_EQ(threadsOfOurs(), "") << "during a download";

    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
}

// A runtime folder too deep for a socket's path: the service says why and
// listens in a short folder of its own, where `settings set` finds it.
TEST_F(ServiceLife, ADeepRuntimeFolderStillTakesSettingsChanges) {
    fs::path deep = sandbox.root() / "run";
    while (deep.string().size() < 120) deep /= "a-folder-deep-in-the-runtime-tree";
    fs::create_directories(deep);
    fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
    orbiscape::test::ScopedEnv runtime("XDG_RUNTIME_DIR", deep.string());
    auto service = startService();
    ASSERT_TRUE(composedSince("")) << service->output();
    EXPECT_NE(service->output().find("is too long for a socket"), std::string::npos) << service->output();

    const std::string before = stamp();
    auto set = runProgram({orbiscape::test::binPath("orbiscape"), "settings", "set", "Spherical", "flat"}, env(), 60);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(composedSince(before)) << "the change was not applied\n" << service->output();

    ASSERT_TRUE(orbiscape::sendSinkCommand("exit"));
    EXPECT_EQ(service->wait(60s), 0) << service->output();
}

#include "service_life_test.moc"
