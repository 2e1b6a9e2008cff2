// Compositions in a child process, as the tray service runs them: the child's
// scheduling class (idle for refreshes, normal when asked), its arguments, and
// a child that crashes, fails or hangs leaving the wallpaper and the composer
// as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "service/composer.h"
#include "service/scheduler.h"
#include "settings/app_settings.h"
#include "support/bmp_reader.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A shell line that appends the scheduling policy of the shell running it
// (field 41 of /proc/PID/stat: 0 normal, 5 idle) to `file`.
std::string notePolicy(const std::string& file) {
    return "set -- $(/bin/cat /proc/$$/stat); shift 40; echo \"$1\" >> '" + file + "'";
}

int linesContaining(const test::LogCapture& log, const std::string& text) {
    int found = 0;
    for (const auto& line : log.lines())
        if (line.find(text) != std::string::npos) ++found;
    return found;
}

// Threads of this process now.
int threadCount() {
    std::istringstream status(test::readFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ComposerChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();  // the children are watched from its event loop
        path = std::make_unique<test::ScopedEnv>("PATH", stubs.pathValue() + ":/usr/bin:/bin");
        AppSettings settings = AppSettings::defaults();
        settings.Images = ORBISCAPE_IMAGES_DIR;
        settings.CenterOn = 1001;  // the Sun's longitude: a lit globe at the centre
        settings.Clouds = 0;
        settings.WallpaperSetter = "command";
        settings.WallpaperCommand = "setwall {file} {mode} {permanent}";
        ASSERT_TRUE(settings.Save());
        job = WallpaperJob::From(settings);
        // The desktop's own tool notes the class it was started in.
        stubs.addScript("setwall", notePolicy(policyFile("setwall")));
    }

    Composer::Config config(const std::string& program) {
        Composer::Config c;
        c.enumerate = [this](MonitorList& list) {
            list = monitors;
            return true;
        };
        c.childProgram = program;
        return c;
    }

    std::string policyFile(const std::string& name) const { return stubs.dir() + "/." + name + "-policy"; }
    std::vector<std::string> policies(const std::string& name) const { return lines(test::readFile(policyFile(name))); }
    fs::path wallpaper() const { return sandbox.dataHome() / "Orbiscape" / "current.bmp"; }

    test::XdgSandbox sandbox;
    test::StubPrograms stubs;
    std::unique_ptr<test::ScopedEnv> path;
    test::LogCapture log;
    WallpaperJob job;
    MonitorList monitors = {{0, 0, 64, 36, "DP-1"}, {64, 0, 128, 36, "HDMI-A-1"}};
};

TEST_F(ComposerChildTest, RefreshesRunIdleAndRequestsNormalWithTheMonitorsPassedOn) {
    stubs.addScript("compose-stub", notePolicy(policyFile("compose-stub")));
    setLogThreshold(LogLevel::Warning);  // a quiet service asks no progress of its child
    Composer composer(config(stubs.dir() + "/compose-stub"));
    composer.SetJob(job);
    composer.StartComposition(0, ThreadPriority::Idle);
    ASSERT_TRUE(composer.WaitForComposition(60s));
    composer.StartComposition(1, ThreadPriority::Normal);
    ASSERT_TRUE(composer.WaitForComposition(60s));

    EXPECT_EQ(policies("compose-stub"), (std::vector<std::string>{"5", "0"}));  // SCHED_IDLE, then SCHED_OTHER
    // The service's own thread never left the normal class.
    EXPECT_EQ(currentThreadPriority(), ThreadPriority::Normal);
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The child tells the user of a failure by a desktop notification.
    const std::vector<std::string> refresh = {
        "compose-stub", "compose", "--monitors", "64x36+0+0:DP-1,64x36+64+0:HDMI-A-1", "--refresh", "--notify"};
    const std::vector<std::string> request = {"compose-stub", "compose", "--monitors",
                                              "64x36+0+0:DP-1,64x36+64+0:HDMI-A-1", "--notify"};
    EXPECT_EQ(calls[0], refresh);
    EXPECT_EQ(calls[1], request);
    EXPECT_EQ(composer.Layout().get().size(), 2u);
}

// The real program as the child: it draws and installs the wallpaper, and what
// it starts (the desktop's tool here, the GL driver's threads likewise) keeps
// the idle class it was started in.
TEST_F(ComposerChildTest, TheRealComposeInstallsTheWallpaperAtIdle) {
    Composer::Config c = config(test::binPath("orbiscape"));
    // Not raised while it draws, however slow the build (ThreadSanitizer's is).
    c.idleLimit = 120s;
    Composer composer(c);
    composer.SetJob(job);
    composer.StartComposition(0, ThreadPriority::Idle);
    ASSERT_TRUE(composer.WaitForComposition(120s));
    std::string problem;
    const cv::Mat written = test::readWallpaperBitmap(wallpaper().string(), &problem);
    ASSERT_FALSE(written.empty()) << problem;
    EXPECT_EQ(written.cols, 128);
    EXPECT_EQ(written.rows, 36);
    EXPECT_EQ(policies("setwall"), std::vector<std::string>{"5"});
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), "0") << "a refresh is a passing change";
    EXPECT_EQ(linesContaining(log, "Composition by"), 0) << "the child succeeded";
}

struct FaultCase {
    const char* name;
    const char* script;  // the child's body after it has noted its call
    const char* logged;  // what the service's log says of it
};

class ComposerChildFault : public ComposerChildTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ComposerChildFault, LeavesTheWallpaperAndTheNextRunTriesAgain) {
    const FaultCase& fault = GetParam();
    fs::create_directories(wallpaper().parent_path());
    { std::ofstream(wallpaper()) << "previous"; }
    stubs.addScript("compose-stub", std::string("echo 'half way'; ") + fault.script);
    Composer::Config c = config(stubs.dir() + "/compose-stub");
    c.childTimeLimit = 500ms;
    Composer composer(c);
    composer.SetJob(job);
    for (int run = 0; run < 2; ++run) {
        composer.StartComposition(0, ThreadPriority::Idle);
        ASSERT_TRUE(composer.WaitForComposition(30s)) << "run " << run;
    }
    EXPECT_FALSE(composer.Running());
    EXPECT_EQ(stubs.calls().size(), 2u) << "the next period tries again";
    EXPECT_EQ(test::readFile(wallpaper().string()), "previous");
    EXPECT_EQ(log.count("compose: half way"), 2) << "the child's own lines reach the log";
    const std::string expected = "Composition by " + stubs.dir() + "/compose-stub " + fault.logged;
    EXPECT_EQ(linesContaining(log, expected), 2) << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ComposerChildFault,
    ::testing::Values(FaultCase{"Crash", "kill -SEGV $$", "ended by signal 11; the wallpaper stays as it was"},
                      FaultCase{"Hang", "exec sleep 30", "killed after 500 ms; the wallpaper stays as it was"},
                      FaultCase{"Failure", "exit 1", "ended with exit status 1"},
                      // The service wrote the arguments: their refusal is its fault, not the user's.
                      FaultCase{"Refusal", "exit 2",
                                "refused the arguments the service gave it (exit status 2); the wallpaper stays as "
                                "it was"}),
    [](const ::testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

// A child is silent on success unless verbose, so what it says otherwise is
// shown as a warning, not hidden among the progress lines; a line naming its
// component keeps it.
TEST_F(ComposerChildTest, TheChildsLinesAreWarningsUnlessVerbose) {
    stubs.addScript("compose-stub", "echo 'monitor #1 could not be drawn'; echo 'render: no texture'; exit 1");
    Composer composer(config(stubs.dir() + "/compose-stub"));
    const struct {
        LogLevel threshold;
        LogLevel relayed;
        const char* option;  // asked of the child, the last of its arguments
    } cases[] = {
        {LogLevel::Warning, LogLevel::Warning, nullptr},
        {LogLevel::Info, LogLevel::Info, "-v"},
        {LogLevel::Debug, LogLevel::Info, "-vv"},
    };
    for (const auto& c : cases) {
        setLogThreshold(c.threshold);
        test::clearCapturedLog();
        composer.StartComposition(1, ThreadPriority::Normal);
        ASSERT_TRUE(composer.WaitForComposition(30s));
        const auto entries = log.entries();
        const test::LogEntry own{c.relayed, "compose", "monitor #1 could not be drawn"};
        const test::LogEntry named{c.relayed, "render", "no texture"};
        EXPECT_NE(std::find(entries.begin(), entries.end(), own), entries.end()) << int(c.threshold);
        EXPECT_NE(std::find(entries.begin(), entries.end(), named), entries.end()) << int(c.threshold);
        const auto calls = stubs.calls();
        ASSERT_FALSE(calls.empty());
        const auto& call = calls.back();
        if (c.option)
            EXPECT_EQ(call.back(), c.option) << "the child's progress as far as the log shows it";
        else
            EXPECT_EQ(
                std::count_if(call.begin(), call.end(), [](const std::string& a) { return a.rfind("-v", 0) == 0; }), 0);
    }
}

// A child would outlive the service and compose after it (after an uninstall
// too): the one running is killed, the one queued behind it never starts.
TEST_F(ComposerChildTest, AChildStillRunningWhenTheComposerGoesIsKilled) {
    const std::string pidFile = stubs.dir() + "/.child-pid";
    stubs.addScript("compose-stub", "echo $$ > '" + pidFile + "'; exec sleep 30");
    {
        Composer::Config c = config(stubs.dir() + "/compose-stub");
        c.exitWait = 200ms;
        Composer composer(c);
        composer.StartComposition(0, ThreadPriority::Idle);
        composer.StartComposition(0, ThreadPriority::Idle);
        for (int i = 0; i < 1000 && test::readFile(pidFile).empty(); ++i) std::this_thread::sleep_for(10ms);
    }
    const pid_t child = static_cast<pid_t>(std::stol(test::readFile(pidFile)));
    EXPECT_NE(::kill(child, 0), 0) << "the child still runs";
    EXPECT_EQ(stubs.calls().size(), 1u);
    EXPECT_EQ(linesContaining(log, "compose-stub stopped: the service is ending"), 1);
}

// Outputs named like no RandR-less X screen or xrandr --setmonitor would
// spare: the names travel as data and the real child composes them.
TEST_F(ComposerChildTest, MonitorsOfAnyNameCompose) {
    monitors = {{0, 0, 64, 36, ":0.0"}, {64, 0, 128, 36, "Left:Half"}, {128, 0, 192, 36, "Right Half"}};
    Composer composer(config(test::binPath("orbiscape")));
    composer.SetJob(job);
    composer.StartComposition(1, ThreadPriority::Normal);
    ASSERT_TRUE(composer.WaitForComposition(120s));
    std::string problem;
    const cv::Mat written = test::readWallpaperBitmap(wallpaper().string(), &problem);
    ASSERT_FALSE(written.empty()) << problem;
    EXPECT_EQ(written.cols, 192);
    EXPECT_EQ(stubs.calls().size(), 1u) << "the desktop got the picture";
    EXPECT_EQ(linesContaining(log, "Composition by"), 0) << "the child succeeded";
    EXPECT_EQ(composer.Layout().get(), monitors);
}

// Requests arriving while a composition runs merge into the one waiting:
// fifty applies start one more child, at normal priority and installing for
// good, and start no thread of their own.
TEST_F(ComposerChildTest, FiftyAppliesDuringACompositionStartOneMore) {
    const std::string started = stubs.dir() + "/.started";
    stubs.addScript("compose-stub",
                    "echo x >> '" + started + "'; " + notePolicy(policyFile("compose-stub")) + "; sleep 1");
    Composer composer(config(stubs.dir() + "/compose-stub"));
    Scheduler::Config schedulerConfig;
    schedulerConfig.feed.dataFolder = sandbox.dataHome() / "Orbiscape";
    schedulerConfig.powerRoot = sandbox.root() / "no-power-supplies";
    Scheduler scheduler(schedulerConfig, Scheduler::ComposerHooks(composer));

    composer.StartComposition(0, ThreadPriority::Idle);
    ASSERT_TRUE(test::runEventsUntil([&] { return !test::readFile(started).empty(); }));
    const int before = threadCount();
    int most = before;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(scheduler.ApplySettings(), 1);
        most = std::max(most, threadCount());
    }
    EXPECT_LE(most, before + 1) << "threads started for requests";
    ASSERT_TRUE(test::runEventsUntil([&] { return !composer.Running(); }));
    const auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto refresh = [](const std::vector<std::string>& call) {
        return std::find(call.begin(), call.end(), "--refresh") != call.end();
    };
    EXPECT_TRUE(refresh(calls[0]));
    EXPECT_FALSE(refresh(calls[1])) << "the merged run installs for good";
    EXPECT_EQ(policies("compose-stub"), (std::vector<std::string>{"5", "0"}));
    scheduler.Shutdown();
}

// The scheduling class of a process (field 41 of /proc/PID/stat: 5 idle, 0 normal).
std::string policyOf(const std::string& pid) {
    std::istringstream stat(test::readFile("/proc/" + pid + "/stat"));
    std::string field;
    for (int i = 0; i < 41 && stat >> field; ++i) {
    }
    return field;
}

// A periodic child that waits too long at idle priority beside busy work is
// raised to normal, so the wallpaper is never held back a whole period.
TEST_F(ComposerChildTest, AnIdleChildThatWaitsTooLongIsRaised) {
    const std::string pidFile = stubs.dir() + "/.child-pid";
    stubs.addScript("compose-stub", "echo $$ >> '" + pidFile + "'; exec sleep 30");
    Composer::Config c = config(stubs.dir() + "/compose-stub");
    c.idleLimit = 5s;  // time for the idle child to start on a busy machine
    Composer composer(c);
    composer.StartComposition(0, ThreadPriority::Idle);
    // On the event loop, as in the service.
    ASSERT_TRUE(test::runEventsUntil([&] { return !test::readFile(pidFile).empty(); }));
    const std::string pid = lines(test::readFile(pidFile)).at(0);
    EXPECT_EQ(policyOf(pid), "5");
    const bool mayRaise = ::geteuid() == 0 && !std::getenv("ORBISCAPE_TEST_WITHOUT_NICE");
    if (mayRaise) {
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return linesContaining(log, "at idle priority; raised to normal priority") == 1; }));
        EXPECT_EQ(policyOf(pid), "0") << "the same child, now at normal priority";
        EXPECT_TRUE(composer.Running());
        EXPECT_EQ(stubs.calls().size(), 1u) << "raised, not started again";
        return;
    }
    // Without the right to raise it, it is started again at normal priority.
    ASSERT_TRUE(test::runEventsUntil([&] { return stubs.calls().size() == 2u; }));
    EXPECT_EQ(linesContaining(log, "cannot be raised here; starting it again at normal priority"), 1);
    EXPECT_NE(::kill(static_cast<pid_t>(std::stol(pid)), 0), 0) << "the idle one still runs";
    ASSERT_TRUE(test::runEventsUntil([&] { return lines(test::readFile(pidFile)).size() == 2u; }));
    EXPECT_EQ(policyOf(lines(test::readFile(pidFile)).at(1)), "0");
}

// Root may always raise: the path without that right runs in a copy of this
// test whose process has lost CAP_SYS_NICE (and has no RLIMIT_NICE room).
TEST_F(ComposerChildTest, AnIdleChildThatCannotBeRaisedIsStartedAgainAtNormal) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test above takes this path without root";
    const std::string out = stubs.dir() + "/.without-nice.log";
    const std::string line =
        "ORBISCAPE_TEST_WITHOUT_NICE=1 prlimit --nice=0 setpriv --inh-caps=-sys_nice "
        "--bounding-set=-sys_nice /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter=ComposerChildTest.AnIdleChildThatWaitsTooLongIsRaised > '" +
        out + "' 2>&1";
    const int status = std::system(line.c_str());
    const std::string output = test::readFile(out);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST_F(ComposerChildTest, AMissingProgramIsLoggedAndNothingChanges) {
    Composer composer(config(stubs.dir() + "/no-such-program"));
    composer.SetJob(job);
    composer.StartComposition(1, ThreadPriority::Normal);
    ASSERT_TRUE(composer.WaitForComposition(30s));
    EXPECT_FALSE(fs::exists(wallpaper()));
    EXPECT_EQ(linesContaining(log, "Could not run " + stubs.dir() + "/no-such-program; the wallpaper stays as it was"),
              1);
}

}  // namespace
}  // namespace orbiscape
