// The program's log: "component: message" lines, the level never shown but
// to the journal, control bytes made visible, a threshold set by -v/-vv or
// ORBISCAPE_DEBUG, and a sink that is set once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/os/log.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

// Standard error sent to a file while it lives; text() is what was written.
class StderrToFile {
public:
    StderrToFile() : path_(sandbox_.root() / "stderr.txt") {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    std::string text() {
        std::fflush(stderr);
        return test::readFile(path_);
    }
    // JOURNAL_STREAM as systemd would set it for this file.
    std::string journalStream() const {
        struct stat st {};
        fstat(2, &st);
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }

private:
    test::XdgSandbox sandbox_;
    std::filesystem::path path_;
    int saved_ = -1;
};

struct LineCase {
    const char* name;
    LogLevel level;
    const char* component;
    const char* message;
    const char* text;     // on a terminal or in a file
    const char* journal;  // under systemd
};

const LineCase kLines[] = {
    {"Error", LogLevel::Error, "render", "Could not load day.jpg", "render: Could not load day.jpg\n",
     "<3>render: Could not load day.jpg\n"},
    {"Warning", LogLevel::Warning, "settings", "Settings file x is damaged", "settings: Settings file x is damaged\n",
     "<4>settings: Settings file x is damaged\n"},
    {"Info", LogLevel::Info, "compose", "Composed 2 monitors in 1.2 s", "compose: Composed 2 monitors in 1.2 s\n",
     "<6>compose: Composed 2 monitors in 1.2 s\n"},
    {"Debug", LogLevel::Debug, "gl", "Compiling vertex shader", "gl: Compiling vertex shader\n",
     "<7>gl: Compiling vertex shader\n"},
    {"TrailingBlanksCut", LogLevel::Info, "clouds", "stored clouds.jpg \r\n\t\n", "clouds: stored clouds.jpg\n",
     "<6>clouds: stored clouds.jpg\n"},
    {"EachLineItsComponent", LogLevel::Error, "render", "Compile failed:\r\n0:1: syntax error\n",
     "render: Compile failed:\nrender: 0:1: syntax error\n",
     "<3>render: Compile failed:\n<3>render: 0:1: syntax error\n"},
    {"ControlBytesShown", LogLevel::Warning, "update", "feed says \x1b[31mred\x07 done",
     "update: feed says \\x1b[31mred\\x07 done\n", "<4>update: feed says \\x1b[31mred\\x07 done\n"},
    {"TabKept", LogLevel::Info, "desktop", "a\tb", "desktop: a\tb\n", "<6>desktop: a\tb\n"},
    {"EmptyMessage", LogLevel::Warning, "compose", "", "compose: \n", "<4>compose: \n"},
};

class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, ReadsAsComponentAndMessage) {
    const LineCase& c = GetParam();
    EXPECT_EQ(formatLogLines(c.level, c.component, c.message, false), c.text);
    EXPECT_EQ(formatLogLines(c.level, c.component, c.message, true), c.journal);
}

INSTANTIATE_TEST_SUITE_P(Log, LogLine, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

class Log : public ::testing::Test {
protected:
    void TearDown() override { clearLogThreshold(); }
    test::ScopedEnv debug{"ORBISCAPE_DEBUG", std::nullopt};
    test::ScopedEnv journal{"JOURNAL_STREAM", std::nullopt};
};

// The sink writes what the table says, to the journal only when standard
// error is the stream systemd named; a JOURNAL_STREAM inherited from a parent
// whose stderr was the journal does not describe ours.
TEST_F(Log, StandardErrorSinkWritesTheJournalFormOnlyToTheJournal) {
    for (const char* stream : {"", "1:1", "ours"}) {
        StderrToFile err;
        const bool ours = std::string(stream) == "ours";
        test::ScopedEnv env{"JOURNAL_STREAM", ours ? err.journalStream() : std::string(stream)};
        stderrLogSink(LogLevel::Warning, "settings", "damaged\nstill read");
        EXPECT_EQ(err.text(), ours ? "<4>settings: damaged\n<4>settings: still read\n"
                                   : "settings: damaged\nsettings: still read\n")
            << "JOURNAL_STREAM=" << stream;
    }
}

struct ThresholdCase {
    const char* name;
    const char* environment;  // ORBISCAPE_DEBUG, or null for unset
    LogLevel expected;
};

const ThresholdCase kThresholds[] = {
    {"Unset", nullptr, LogLevel::Warning}, {"Empty", "", LogLevel::Warning}, {"Zero", "0", LogLevel::Warning},
    {"One", "1", LogLevel::Info},          {"Two", "2", LogLevel::Debug},    {"Yes", "yes", LogLevel::Debug},
};

class LogThreshold : public ::testing::TestWithParam<ThresholdCase> {};

// Without -v the environment decides; "1" is -v, anything else set is -vv.
TEST_P(LogThreshold, FollowsTheEnvironmentUntilSet) {
    const ThresholdCase& c = GetParam();
    test::ScopedEnv env{"ORBISCAPE_DEBUG", c.environment ? std::optional<std::string>(c.environment) : std::nullopt};
    clearLogThreshold();
    EXPECT_EQ(logThreshold(), c.expected);
    // A threshold set by the command line wins over the environment.
    setLogThreshold(LogLevel::Error);
    EXPECT_EQ(logThreshold(), LogLevel::Error);
    clearLogThreshold();
}

INSTANTIATE_TEST_SUITE_P(Log, LogThreshold, ::testing::ValuesIn(kThresholds),
                         [](const auto& param) { return std::string(param.param.name); });

// Lines below the threshold are not even formatted for the sink; the levels
// above it reach it with their component.
TEST_F(Log, TheThresholdDecidesWhatReachesTheSink) {
    test::LogCapture capture;
    constexpr orbiscape::Log kLog{"compose"};
    const struct {
        LogLevel threshold;
        std::vector<std::string> lines;
    } cases[] = {
        {LogLevel::Error, {"compose: e 1"}},
        {LogLevel::Warning, {"compose: e 1", "compose: w 2"}},
        {LogLevel::Info, {"compose: e 1", "compose: w 2", "compose: i 3"}},
        {LogLevel::Debug, {"compose: e 1", "compose: w 2", "compose: i 3", "compose: d 4"}},
    };
    for (const auto& c : cases) {
        test::clearCapturedLog();
        setLogThreshold(c.threshold);
        kLog.error("e %d", 1);
        kLog.warning("w %d", 2);
        kLog.info("i %s", "3");
        kLog.debug("d %d", 4);
        EXPECT_EQ(capture.lines(), c.lines) << "threshold " << static_cast<int>(c.threshold);
    }
    setLogThreshold(LogLevel::Debug);
    test::clearCapturedLog();
    kLog.write(LogLevel::Warning, "chosen at run time");
    EXPECT_EQ(capture.entries(), (std::vector<test::LogEntry>{{LogLevel::Warning, "compose", "chosen at run time"}}));
}

// A long message is written whole, not cut at a buffer's end.
TEST_F(Log, LongMessagesAreWholeAndTheSinkIsSetOnce) {
    test::LogCapture capture;
    const std::string longText(5000, 'x');
    orbiscape::Log("render").info("%s|", longText.c_str());
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, longText + "|");
    // The capture's sink is in place: no other may replace it under a running thread.
    EXPECT_FALSE(setLogSink(stderrLogSink));
}

}  // namespace
}  // namespace orbiscape
