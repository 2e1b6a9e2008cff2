// The programs' log: progress only when asked for, warnings and errors always,
// the level mark never shown, and journal priorities when stderr is the journal.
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

void logOneOfEach() {
    stderrLog("RenderImage() - size: %dx%d", 4, 3);
    stderrLog(LOG_MARK_WARNING "Settings file %s is damaged", "x");
    stderrLog(LOG_MARK_ERROR "Could not load texture from %s!\r\n", "day.jpg");
    // A message passed whole through "%s" keeps its own mark.
    stderrLog("%s", LOG_MARK_ERROR "Compile failed!");
}

class Log : public ::testing::Test {
protected:
    void TearDown() override { setVerboseLog(false); }
    test::ScopedEnv debug{"ORBISCAPE_DEBUG", std::nullopt};
    test::ScopedEnv journal{"JOURNAL_STREAM", std::nullopt};
};

TEST_F(Log, QuietShowsOnlyWarningsAndErrors) {
    setVerboseLog(false);
    StderrToFile err;
    logOneOfEach();
    EXPECT_EQ(err.text(), "Settings file x is damaged\nCould not load texture from day.jpg!\nCompile failed!\n");
}

TEST_F(Log, VerboseShowsProgressToo) {
    setVerboseLog(true);
    StderrToFile err;
    logOneOfEach();
    EXPECT_EQ(err.text(),
              "RenderImage() - size: 4x3\nSettings file x is damaged\nCould not load texture from day.jpg!\n"
              "Compile failed!\n");
}

TEST_F(Log, UnderTheJournalEachLineCarriesItsPriority) {
    setVerboseLog(true);
    StderrToFile err;
    test::ScopedEnv stream{"JOURNAL_STREAM", err.journalStream()};
    logOneOfEach();
    EXPECT_EQ(err.text(),
              "<7>RenderImage() - size: 4x3\n<4>Settings file x is damaged\n<3>Could not load texture from day.jpg!\n"
              "<3>Compile failed!\n");
}

// A JOURNAL_STREAM inherited from a parent whose stderr was the journal does
// not describe ours.
TEST_F(Log, AnotherStreamsJournalVariableIsIgnored) {
    setVerboseLog(false);
    StderrToFile err;
    test::ScopedEnv stream{"JOURNAL_STREAM", "1:1"};
    logOneOfEach();
    EXPECT_EQ(err.text().rfind("Settings file", 0), 0u) << err.text();
}

TEST_F(Log, CapturedLinesLoseTheMark) {
    test::LogCapture capture;
    test::captureLog(LOG_MARK_WARNING "Cloud feed: %s ", "stopped");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Cloud feed: stopped"});
    EXPECT_EQ(logLevelOf(LOG_MARK_WARNING "x"), LogLevel::Warning);
    EXPECT_EQ(logLevelOf(LOG_MARK_ERROR "x"), LogLevel::Error);
}

}  // namespace
}  // namespace orbiscape
