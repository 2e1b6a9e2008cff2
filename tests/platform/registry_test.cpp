// The settings store: typed round trips, key semantics, batching of sets,
// failed saves and concurrent writers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <limits>

#include "platform/log.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::captureLog;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearCapturedLog(); }
    std::filesystem::path file() const { return dir.path() / "cfg" / "registry"; }
    Registry registry() const { return Registry(file(), captureLog); }
    TempDir dir;
};

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
    const std::string awkward = "C:\\path with \"quotes\"\n\ttab\x01\x7f end \xc3\xa9t\xc3\xa9 = [x] ; #";
    const uint64_t bigQ = std::numeric_limits<uint64_t>::max();
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        ASSERT_TRUE(key.isOpen());
        EXPECT_TRUE(key.setString("Empty", ""));
        EXPECT_TRUE(key.setString("Awkward", awkward));
        EXPECT_TRUE(key.setDword("Zero", 0));
        EXPECT_TRUE(key.setDword("MinusOne", 0xFFFFFFFFu));
        EXPECT_TRUE(key.setDword("HighBit", 0x80000000u));
        EXPECT_TRUE(key.setDword("Positive", 259200));
        EXPECT_TRUE(key.setQword("BigQ", bigQ));
        EXPECT_TRUE(key.setQword("SmallQ", 1));
        EXPECT_TRUE(key.close());
    }
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    ASSERT_TRUE(key.isOpen());
    EXPECT_EQ(key.queryString("Empty"), "");
    EXPECT_EQ(key.queryString("Awkward"), awkward);
    EXPECT_EQ(key.queryDword("Zero"), 0u);
    EXPECT_EQ(key.queryDword("MinusOne"), 0xFFFFFFFFu);
    EXPECT_EQ(key.queryDword("HighBit"), 0x80000000u);
    EXPECT_EQ(key.queryDword("Positive"), 259200u);
    EXPECT_EQ(key.queryQword("BigQ"), bigQ);
    EXPECT_EQ(key.queryQword("SmallQ"), 1u);
    // Typed queries do not convert between types.
    EXPECT_FALSE(key.queryDword("BigQ"));
    EXPECT_FALSE(key.queryQword("Zero"));
    EXPECT_FALSE(key.queryString("Zero"));
    EXPECT_FALSE(key.queryDword("Awkward"));

    // One line per value, readable by a person; the file is private.
    std::string text = readFile(file());
    EXPECT_NE(text.find("[SOFTWARE\\Orbiscape]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MinusOne = dword:-1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Positive = dword:259200\n"), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(test::capturedLogLines().empty());
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndSubkeysCreateTheirParents) {
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape\\UPDATE", registry());
        key.setString("CheckForUpdates", "1");
        ASSERT_TRUE(key.close());
    }
    EXPECT_TRUE(RegistryKey::open("software\\orbiscape\\Update", registry()).isOpen());
    EXPECT_TRUE(RegistryKey::open("SOFTWARE\\Orbiscape", registry()).isOpen());
    EXPECT_FALSE(RegistryKey::open("SOFTWARE\\Other", registry()).isOpen());

    {
        RegistryKey key = RegistryKey::create("Software\\ORBISCAPE\\update", registry());
        key.setString("checkforupdates", "0");
        ASSERT_TRUE(key.close());
    }
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape\\UPDATE", registry());
    EXPECT_EQ(key.queryString("CHECKFORUPDATES"), "0");
    RegistryData data = registry().read();
    EXPECT_EQ(data.keys.size(), 3u);  // SOFTWARE, SOFTWARE\Orbiscape, ...\UPDATE
    ASSERT_NE(data.findKey("SOFTWARE\\Orbiscape\\UPDATE"), nullptr);
    EXPECT_EQ(data.findKey("SOFTWARE\\Orbiscape\\UPDATE")->values.size(), 1u);
}

TEST_F(RegistryTest, MissingStoreOpensNothingAndWritesNothing) {
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    EXPECT_FALSE(key.isOpen());
    EXPECT_FALSE(key.query("Images"));
    EXPECT_FALSE(key.setDword("CenterOn", 5));
    EXPECT_TRUE(key.close());
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
    EXPECT_TRUE(registry().read().keys.empty());
    EXPECT_TRUE(test::capturedLogLines().empty());
}

TEST_F(RegistryTest, SetsAreWrittenTogetherAtClose) {
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        key.setDword("Kept", 7);
        ASSERT_TRUE(key.close());
    }
    const std::string before = readFile(file());
    RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
    for (int i = 0; i < 30; ++i) key.setDword("Value" + std::to_string(i), i);
    key.setDword("Value3", 333);  // a later set of the same value wins
    EXPECT_EQ(key.queryDword("Value3"), 333u);
    EXPECT_EQ(readFile(file()), before) << "nothing may reach the file before close";
    ASSERT_TRUE(key.close());
    RegistryKey again = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    EXPECT_EQ(again.queryDword("Kept"), 7u);
    EXPECT_EQ(again.queryDword("Value29"), 29u);
    EXPECT_EQ(again.queryDword("Value3"), 333u);
}

TEST_F(RegistryTest, RefusesNamesThatCannotBeStored) {
    RegistryKey bad = RegistryKey::create("SOFTWARE\\[bad]", registry());
    EXPECT_FALSE(bad.isOpen());
    // A part with spaces at its ends would make a parent key the file cannot hold.
    for (const char* path : {"", "\\SOFTWARE", "SOFTWARE\\", "A\\\\B", "line\nbreak", " spaced", "A \\B", "A\\ B\\C"})
        EXPECT_FALSE(RegistryKey::create(path, registry()).isOpen()) << path;
    RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
    for (const char* name : {"", "a=b", "[x", "#x", ";x", "new\nline", " lead"})
        EXPECT_FALSE(key.setDword(name, 1)) << name;
    EXPECT_TRUE(key.setDword("Fine Name", 1));
    EXPECT_TRUE(key.close());
}

// The store is replaced whole or not at all: a write that fails half-way (here
// a file size limit stands in for a full disk) leaves the old file.
TEST_F(RegistryTest, FailedWriteLeavesThePreviousFile) {
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        key.setDword("SphereSize", 120);
        ASSERT_TRUE(key.close());
    }
    const std::string before = readFile(file());
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(before.size() + 10), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        key.setDword("SphereSize", 400);
        key.setString("Padding", std::string(4000, 'x'));
        _exit(key.close() ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed save must be reported";
    EXPECT_EQ(readFile(file()), before);
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_TRUE(entry.path().filename() == "registry" || entry.path().filename() == "registry.lock")
            << "left behind: " << entry.path();
}

TEST_F(RegistryTest, SaveIntoAFolderThatCannotBeCreatedFails) {
    writeFile(dir.path() / "cfg", "a file where the folder should be");
    RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
    key.setDword("SphereSize", 120);
    EXPECT_FALSE(key.close());
    ASSERT_EQ(test::capturedLogLines().size(), 1u);
    EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];
    EXPECT_EQ(readFile(dir.path() / "cfg"), "a file where the folder should be");
}

// Two processes each update only their own value many times. Every update is
// a read-modify-write under the lock, so neither loses the other's last value,
// and a reader never meets a half-written file.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kRounds = 150;
    auto writer = [&](const char* name) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 1; i <= kRounds; ++i) {
                RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", Registry(file(), captureLog));
                key.setDword(name, i);
                if (!key.close()) _exit(4);
            }
            _exit(test::capturedLogLines().empty() ? 0 : 5);
        }
        return pid;
    };
    pid_t pids[2] = {writer("WriterA"), writer("WriterB")};
    int statuses[2] = {-1, -1};
    int reads = 0;
    while (statuses[0] == -1 || statuses[1] == -1) {
        for (int i = 0; i < 2; ++i)
            if (statuses[i] == -1 && waitpid(pids[i], &statuses[i], WNOHANG) == 0) statuses[i] = -1;
        RegistryData data = registry().read();
        ++reads;
    }
    for (int status : statuses) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer failed to save or met a damaged file";
    }
    EXPECT_TRUE(test::capturedLogLines().empty()) << "reader saw: " << test::capturedLogLines()[0];
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    EXPECT_EQ(key.queryDword("WriterA"), static_cast<uint32_t>(kRounds));
    EXPECT_EQ(key.queryDword("WriterB"), static_cast<uint32_t>(kRounds));
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace orbiscape
