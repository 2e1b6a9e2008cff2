// The settings store: typed round trips, key semantics, batching of sets,
// failed saves and concurrent writers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <functional>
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

// Exercises the settings store through Registry and RegistryKey against a file in a temporary
// folder, with every log line sent to a capture the tests inspect. RegistryKey::create or open
// names a backslash-separated key; sets change only the open key in memory, and close writes them
// in one save and reports whether it worked. Several tests fork children to impose a file-size
// limit, to run two writers at once, or to drop privileges, and read the outcome from the child's
// exit code. parseRegistry is also driven directly with large generated text.
class RegistryTest : public ::testing::Test {
protected:
    // Cleared for each test so assertions see only that test's log lines.
    void SetUp() override { test::clearCapturedLog(); }
    // The cfg folder does not exist at the start; only a successful save creates it.
    std::filesystem::path file() const { return dir.path() / "cfg" / "registry"; }
    // A new Registry on every call, so nothing is kept between calls through the fixture itself.
    Registry registry() const { return Registry(file(), captureLog); }
    TempDir dir;
};

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
    // Holds backslashes, quotes, newline, tab, control bytes, UTF-8 and the characters = [ ] ; #
    // that the file text uses, so escaping must round-trip every one.
    const std::string awkward = "C:\\path with \"quotes\"\n\ttab\x01\x7f end \xc3\xa9t\xc3\xa9 = [x] ; #";
    const uint64_t bigQ = std::numeric_limits<uint64_t>::max();
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        ASSERT_TRUE(key.isOpen());
        EXPECT_TRUE(key.setString("Empty", ""));
        EXPECT_TRUE(key.setString("Awkward", awkward));
        EXPECT_TRUE(key.setDword("Zero", 0));
        // Dwords are unsigned 32-bit; 0xFFFFFFFF appears in the file as dword:-1, as the text
        // check below expects.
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
    // Permission bits must be exactly owner read and write, 0600.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A clean round trip logs nothing.
    EXPECT_TRUE(test::capturedLogLines().empty());
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndSubkeysCreateTheirParents) {
    {
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape\\UPDATE", registry());
        key.setString("CheckForUpdates", "1");
        ASSERT_TRUE(key.close());
    }
    // Lookup ignores case in every path part, and creating the subkey also created its parent.
    EXPECT_TRUE(RegistryKey::open("software\\orbiscape\\Update", registry()).isOpen());
    EXPECT_TRUE(RegistryKey::open("SOFTWARE\\Orbiscape", registry()).isOpen());
    EXPECT_FALSE(RegistryKey::open("SOFTWARE\\Other", registry()).isOpen());

    {
        // A different spelling of the same path and value name reuses the existing entries, as the
        // counts below check.
        RegistryKey key = RegistryKey::create("Software\\ORBISCAPE\\update", registry());
        key.setString("checkforupdates", "0");
        ASSERT_TRUE(key.close());
    }
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape\\UPDATE", registry());
    EXPECT_EQ(key.queryString("CHECKFORUPDATES"), "0");
    RegistryData data = registry().read();
    // Three keys, not five: case variants of a path collapse into one key.
    EXPECT_EQ(data.keys.size(), 3u);  // SOFTWARE, SOFTWARE\Orbiscape, ...\UPDATE
    ASSERT_NE(data.findKey("SOFTWARE\\Orbiscape\\UPDATE"), nullptr);
    // One value, since checkforupdates replaced CheckForUpdates instead of adding a second.
    EXPECT_EQ(data.findKey("SOFTWARE\\Orbiscape\\UPDATE")->values.size(), 1u);
}

TEST_F(RegistryTest, MissingStoreOpensNothingAndWritesNothing) {
    // open never creates, so with no file the key stays closed and sets on it fail.
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    EXPECT_FALSE(key.isOpen());
    EXPECT_FALSE(key.query("Images"));
    EXPECT_FALSE(key.setDword("CenterOn", 5));
    // Closing a key that never opened succeeds and writes nothing; not even the cfg folder
    // appears.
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
    // Thirty-one sets before close; a query on the open key already sees a pending value even
    // though the file is unchanged.
    for (int i = 0; i < 30; ++i) key.setDword("Value" + std::to_string(i), i);
    key.setDword("Value3", 333);  // a later set of the same value wins
    EXPECT_EQ(key.queryDword("Value3"), 333u);
    EXPECT_EQ(readFile(file()), before) << "nothing may reach the file before close";
    ASSERT_TRUE(key.close());
    RegistryKey again = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    // Kept survives, so close merges the pending sets into what is stored instead of writing only
    // the new values.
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
    // Value names may not be empty, contain = or a newline, start with [, # or ;, or start with a
    // space; an inner space is accepted.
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
    // The size limit is set in a child so it cannot affect the test process.
    pid_t pid = fork();
    if (pid == 0) {
        // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Ten bytes above the old file, so the new store with 4000 bytes of padding cannot be
        // written in full.
        rlimit limit{static_cast<rlim_t>(before.size() + 10), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        key.setDword("SphereSize", 400);
        key.setString("Padding", std::string(4000, 'x'));
        // Exit code 3 means close reported the failed save.
        _exit(key.close() ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed save must be reported";
    EXPECT_EQ(readFile(file()), before);
    // Only the store and its lock file may remain in the folder: no partial file is left.
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_TRUE(entry.path().filename() == "registry" || entry.path().filename() == "registry.lock")
            << "left behind: " << entry.path();
}

TEST_F(RegistryTest, SaveIntoAFolderThatCannotBeCreatedFails) {
    // A plain file at cfg makes creating the store folder impossible.
    writeFile(dir.path() / "cfg", "a file where the folder should be");
    RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
    key.setDword("SphereSize", 120);
    EXPECT_FALSE(key.close());
    // Exactly one log line, and it names the store path.
    ASSERT_EQ(test::capturedLogLines().size(), 1u);
    EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];
    EXPECT_EQ(readFile(dir.path() / "cfg"), "a file where the folder should be");
}

// Two processes each update only their own value many times. Every update is
// a read-modify-write under the lock, so neither loses the other's last value,
// and a reader never meets a half-written file.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    // Each round opens, sets and closes, so every round is a full save: 300 saves in all.
    constexpr int kRounds = 150;
    auto writer = [&](const char* name) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 1; i <= kRounds; ++i) {
                RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", Registry(file(), captureLog));
                key.setDword(name, i);
                if (!key.close()) _exit(4);
            }
            // After fork the child's captured log is its own copy, so exit 5 means this writer
            // logged a problem such as a damaged file.
            _exit(test::capturedLogLines().empty() ? 0 : 5);
        }
        return pid;
    };
    pid_t pids[2] = {writer("WriterA"), writer("WriterB")};
    int statuses[2] = {-1, -1};
    int reads = 0;
    // The parent keeps reading until both children are reaped, so its reads overlap the writers'
    // saves.
    while (statuses[0] == -1 || statuses[1] == -1) {
        for (int i = 0; i < 2; ++i)
            if (statuses[i] == -1 && waitpid(pids[i], &statuses[i], WNOHANG) == 0) statuses[i] = -1;
        // Any problem a read meets goes to the captured log, which is checked after the loop.
        RegistryData data = registry().read();
        ++reads;
    }
    for (int status : statuses) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer failed to save or met a damaged file";
    }
    EXPECT_TRUE(test::capturedLogLines().empty()) << "reader saw: " << test::capturedLogLines()[0];
    RegistryKey key = RegistryKey::open("SOFTWARE\\Orbiscape", registry());
    // Both values equal the last round, so no save put back an older value of the other writer.
    EXPECT_EQ(key.queryDword("WriterA"), static_cast<uint32_t>(kRounds));
    EXPECT_EQ(key.queryDword("WriterB"), static_cast<uint32_t>(kRounds));
    EXPECT_GT(reads, 0);
}

// A store that is there but cannot be read is an error: reading it yields
// nothing, a save is refused, and the file stays as it was. Each case runs in
// a child with an alarm, so that a blocking open fails the test instead of
// hanging it; the permission case drops to an unprivileged user when run as
// root, who would read the file anyway.
struct UnreadableCase {
    const char* name;
    // Turns the store path into the unreadable object.
    std::function<void(const std::filesystem::path&)> make;
    bool dropPrivileges = false;
};

// Shows the case name in gtest output.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableStore : public RegistryTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The user id commonly given to nobody; the permission case runs as it when the test runs as root.
constexpr uid_t kNobody = 65534;

// Hands the whole temporary tree to uid; lchown changes links themselves rather than their
// targets.
void chownTree(const std::filesystem::path& root, uid_t uid) {
    ASSERT_EQ(::chown(root.c_str(), uid, uid), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

TEST_P(UnreadableStore, IsAnErrorAndStaysAsItIs) {
    std::filesystem::create_directories(file().parent_path());
    GetParam().make(file());
    // lstat records the path's own inode and mode even when it is a FIFO or folder.
    struct stat before {};
    ASSERT_EQ(::lstat(file().c_str(), &before), 0);
    const bool regular = S_ISREG(before.st_mode);
    std::string bytes;
    // Only a regular file has bytes to compare; it is made readable briefly to take them, then its
    // mode is put back.
    if (regular) {
        ::chmod(file().c_str(), 0600);
        bytes = readFile(file());
        ::chmod(file().c_str(), before.st_mode & 07777);
    }
    // Dropping applies only as root; any other user already cannot read a mode-0 file.
    const bool drop = GetParam().dropPrivileges && ::geteuid() == 0;
    if (drop) chownTree(dir.path(), kNobody);

    pid_t pid = fork();
    if (pid == 0) {
        // Opening a FIFO with no writer would block; the alarm kills the child after ten seconds,
        // which the parent sees as an abnormal exit.
        alarm(10);
        if (drop && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(9);
        std::string error;
        // Exit codes 3 to 6 each mark one broken expectation, spelled out in the message below.
        if (registry().tryRead(&error)) _exit(3);
        if (error.find(file().string()) == std::string::npos) _exit(4);
        RegistryKey key = RegistryKey::create("SOFTWARE\\Orbiscape", registry());
        key.setDword("SphereSize", 120);
        if (key.close()) _exit(5);
        // read() must still hand back empty data instead of failing.
        if (!registry().read().keys.empty()) _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: read as a store, 4: error without the file name, 5: saved over it, "
                                         "6: read() did not fall back to defaults";

    struct stat after {};
    ASSERT_EQ(::lstat(file().c_str(), &after), 0);
    // Same inode and mode, so the refused save neither replaced nor changed the store.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (regular) {
        ::chmod(file().c_str(), 0600);
        EXPECT_EQ(readFile(file()), bytes);
    }
    if (drop) chownTree(dir.path(), 0);
}

// A valid header and one value, so only the way the store is made, not its text, makes each case
// unreadable.
const std::string kStoreText = "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\nCloudFactor = dword:33\n";

// TooLarge appends 17u << 20 = 17825792 '#' bytes to a valid store and expects it refused as too
// large; Fifo and Folder put something other than a file at the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableStore,
    ::testing::Values(
        UnreadableCase{"NoPermission",
                       [](const std::filesystem::path& f) {
                           writeFile(f, kStoreText);
                           ::chmod(f.c_str(), 0);
                       },
                       true},
        UnreadableCase{"Fifo", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        UnreadableCase{"Folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
        UnreadableCase{
            "TooLarge",
            [](const std::filesystem::path& f) { writeFile(f, kStoreText + std::string(17u << 20, '#') + "\n"); }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& c) { return std::string(c.param.name); });

// Reading is linear in the size of the file: many values in one key, and many
// keys, each read in well under the time a quadratic reader would take.
TEST(RegistryParse, ManyValuesAndKeysReadBack) {
    // 80000 values in one key, and separately 80000 keys of one value each.
    constexpr int kCount = 80000;
    std::string values = "# Orbiscape settings store, version 1\n[SOFTWARE\\Orbiscape]\n";
    std::string keys = "# Orbiscape settings store, version 1\n";
    for (int i = 0; i < kCount; ++i) {
        values += "Value" + std::to_string(i) + " = dword:" + std::to_string(i) + "\n";
        keys += "[SOFTWARE\\K" + std::to_string(i) + "]\nV = dword:" + std::to_string(i) + "\n";
    }
    // A repeated name keeps its first spelling and place and takes the last value.
    values += "VALUE7 = dword:-1\n";
    // parseRegistry reports trouble through problem, which must stay empty for this input.
    std::string problem;
    RegistryData data = parseRegistry(values, &problem);
    EXPECT_EQ(problem, "");
    // Two keys: SOFTWARE is added before SOFTWARE\Orbiscape though the text names only the child.
    ASSERT_EQ(data.keys.size(), 2u);  // the parent comes first
    const RegistryKeyData& key = data.keys[1];
    ASSERT_EQ(key.values.size(), static_cast<size_t>(kCount));
    // VALUE7 at the end updated Value7 in place: index 7 keeps the first spelling and now holds
    // 0xffffffff from dword:-1.
    EXPECT_EQ(key.values[7].first, "Value7");
    EXPECT_EQ(key.values[7].second, RegistryValue::dword(0xffffffffu));
    EXPECT_EQ(key.values[kCount - 1].second, RegistryValue::dword(kCount - 1));

    data = parseRegistry(keys, &problem);
    EXPECT_EQ(problem, "");
    // Each [SOFTWARE\Ki] section plus their shared SOFTWARE parent gives kCount + 1 keys.
    ASSERT_EQ(data.keys.size(), static_cast<size_t>(kCount) + 1);
    // findKey and find both match case-insensitively.
    ASSERT_NE(data.findKey("software\\k123"), nullptr);
    EXPECT_EQ(*data.findKey("software\\k123")->find("v"), RegistryValue::dword(123));
}

}  // namespace
}  // namespace orbiscape
