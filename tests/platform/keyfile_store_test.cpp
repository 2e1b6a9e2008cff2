// The key files shared by the programs: round trips, names, failed saves,
// concurrent writers, unreadable files and links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <functional>
#include <limits>

#include "platform/os/log.h"
#include "platform/store/keyfile_store.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

class KeyFileStoreTest : public ::testing::Test {
protected:
    test::LogCapture capture;
    std::filesystem::path file() const { return dir.path() / "cfg" / "orbiscape.conf"; }
    KeyFileStore store() const { return KeyFileStore(file()); }
    bool set(const std::string& group, const std::string& key, const std::string& value) const {
        return store().update([&](KeyFile& f) { return f.set(group, key, value); });
    }
    std::string get(const std::string& group, const std::string& key) const {
        const KeyFile f = store().read();
        const std::string* v = f.value(group, key);
        return v ? *v : "<none>";
    }
    TempDir dir;
};

TEST_F(KeyFileStoreTest, AnyTextRoundTripsThroughTheFile) {
    const std::string awkward = "C:\\path with \"quotes\"\n\ttab\x01\x7f end \xc3\xa9t\xc3\xa9 = [x] ; #";
    const struct {
        const char* key;
        std::string value;
    } values[] = {
        {"Empty", ""}, {"Awkward", awkward}, {"Spaces", "  both ends  "}, {"Backslash", "\\s\\n"}, {"Number", "-1"}};
    for (const auto& v : values) ASSERT_TRUE(set("Settings", v.key, v.value)) << v.key;
    for (const auto& v : values) EXPECT_EQ(get("Settings", v.key), v.value) << v.key;

    // One line per value, readable by a person; the file is private.
    std::string text = readFile(file());
    EXPECT_EQ(text.rfind("[Settings]\nEmpty=\nAwkward=", 0), 0u) << text;
    EXPECT_NE(text.find("\nSpaces=\\s both ends \\s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNumber=-1\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(test::capturedLogLines().empty());
}

TEST_F(KeyFileStoreTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(set("Updates", "LastCheck", "1"));
    ASSERT_TRUE(set("updates", "lastcheck", "2"));
    ASSERT_TRUE(set("Clouds", "ETag", "x"));
    EXPECT_EQ(get("UPDATES", "LASTCHECK"), "2");
    EXPECT_EQ(readFile(file()), "[Updates]\nLastCheck=2\n[Clouds]\nETag=x\n");
    EXPECT_TRUE(store().update([](KeyFile& f) { return f.remove("updates", "LASTCHECK"); }));
    EXPECT_EQ(get("Updates", "LastCheck"), "<none>");
}

TEST_F(KeyFileStoreTest, MissingFileReadsEmptyAndANoChangeWritesNothing) {
    EXPECT_TRUE(store().tryRead());
    EXPECT_EQ(get("Settings", "CenterOn"), "<none>");
    EXPECT_TRUE(store().update([](KeyFile&) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(KeyFileStoreTest, RefusesNamesThatCannotBeWritten) {
    for (const char* bad : {"", " Lead", "Trail ", "A=B", "[x]", "#comment", ";comment", "new\nline"}) {
        KeyFile f;
        EXPECT_FALSE(f.set("Settings", bad, "1")) << bad;
        EXPECT_FALSE(f.set(bad, "Key", "1")) << bad;
    }
    KeyFile f;
    EXPECT_TRUE(f.set("Settings", "Fine Name.2", "1"));
}

// The store is replaced whole or not at all: a write that fails half-way (here
// a file size limit stands in for a full disk) leaves the old file.
TEST_F(KeyFileStoreTest, FailedWriteLeavesThePreviousFile) {
    ASSERT_TRUE(set("Settings", "SphereSize", "120"));
    const std::string before = readFile(file());
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(before.size() + 10), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = store().update([](KeyFile& f) {
            f.set("Settings", "SphereSize", "400");
            return f.set("Settings", "Padding", std::string(4000, 'x'));
        });
        _exit(saved ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed save must be reported";
    EXPECT_EQ(readFile(file()), before);
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_TRUE(entry.path().filename() == "orbiscape.conf" || entry.path().filename() == "orbiscape.conf.lock")
            << "left behind: " << entry.path();
}

TEST_F(KeyFileStoreTest, SaveIntoAFolderThatCannotBeCreatedFails) {
    writeFile(dir.path() / "cfg", "a file where the folder should be");
    EXPECT_FALSE(set("Settings", "SphereSize", "120"));
    ASSERT_EQ(test::capturedLogLines().size(), 1u);
    EXPECT_NE(test::capturedLogLines()[0].find(file().string()), std::string::npos) << test::capturedLogLines()[0];
    EXPECT_EQ(readFile(dir.path() / "cfg"), "a file where the folder should be");
}

// Two processes each update only their own value many times. Every update is
// a read-modify-write under the lock, so neither loses the other's last value,
// and a reader never meets a half-written file.
TEST_F(KeyFileStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kRounds = 150;
    auto writer = [&](const char* name) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 1; i <= kRounds; ++i) {
                if (!set("Settings", name, std::to_string(i))) _exit(4);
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
        KeyFile data = store().read();
        ++reads;
    }
    for (int status : statuses) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer failed to save or met a damaged file";
    }
    EXPECT_TRUE(test::capturedLogLines().empty()) << "reader saw: " << test::capturedLogLines()[0];
    EXPECT_EQ(get("Settings", "WriterA"), std::to_string(kRounds));
    EXPECT_EQ(get("Settings", "WriterB"), std::to_string(kRounds));
    EXPECT_GT(reads, 0);
}

// A store that is there but cannot be read is an error: reading it yields
// nothing, a save is refused, and the file stays as it was. Each case runs in
// a child with an alarm, so that a blocking open fails the test instead of
// hanging it; the permission case drops to an unprivileged user when run as
// root, who would read the file anyway.
struct UnreadableCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool dropPrivileges = false;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableStore : public KeyFileStoreTest, public ::testing::WithParamInterface<UnreadableCase> {};

constexpr uid_t kNobody = 65534;

void chownTree(const std::filesystem::path& root, uid_t uid) {
    ASSERT_EQ(::chown(root.c_str(), uid, uid), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

TEST_P(UnreadableStore, IsAnErrorAndStaysAsItIs) {
    std::filesystem::create_directories(file().parent_path());
    GetParam().make(file());
    struct stat before {};
    ASSERT_EQ(::lstat(file().c_str(), &before), 0);
    const bool regular = S_ISREG(before.st_mode);
    std::string bytes;
    if (regular) {
        ::chmod(file().c_str(), 0600);
        bytes = readFile(file());
        ::chmod(file().c_str(), before.st_mode & 07777);
    }
    const bool drop = GetParam().dropPrivileges && ::geteuid() == 0;
    if (drop) chownTree(dir.path(), kNobody);

    pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        if (drop && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(9);
        std::string error;
        if (store().tryRead(&error)) _exit(3);
        if (error.find(file().string()) == std::string::npos) _exit(4);
        if (set("Settings", "SphereSize", "120")) _exit(5);
        if (store().read().value("Settings", "CloudFactor")) _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: read as a store, 4: error without the file name, 5: saved over it, "
                                         "6: read() did not fall back to defaults";

    struct stat after {};
    ASSERT_EQ(::lstat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (regular) {
        ::chmod(file().c_str(), 0600);
        EXPECT_EQ(readFile(file()), bytes);
    }
    if (drop) chownTree(dir.path(), 0);
}

const std::string kStoreText = "[Settings]\nCloudFactor=33\n";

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

// A settings file that is a link (into a dotfiles folder) stays a link: the
// save replaces its target, through a chain of links too. A loop is an error
// that leaves everything as it was.
TEST_F(KeyFileStoreTest, LinksAreFollowedAndTheirTargetReplaced) {
    const std::filesystem::path dotfiles = dir.path() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(file().parent_path());
    writeFile(dotfiles / "real.conf", "[Settings]\nCloudFactor=33\n");
    std::filesystem::create_symlink("real.conf", dotfiles / "middle.conf");
    std::filesystem::create_symlink("../dotfiles/middle.conf", file());
    ASSERT_TRUE(set("Settings", "SphereSize", "120"));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "middle.conf"));
    EXPECT_EQ(readFile(dotfiles / "real.conf"), "[Settings]\nCloudFactor=33\nSphereSize=120\n");
    EXPECT_EQ(std::filesystem::status(dotfiles / "real.conf").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    std::filesystem::remove(file());
    std::filesystem::create_symlink("orbiscape.conf", file());  // a link to itself
    EXPECT_FALSE(set("Settings", "SphereSize", "200"));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    ASSERT_FALSE(test::capturedLogLines().empty());
    EXPECT_NE(test::capturedLogLines().back().find(file().string()), std::string::npos);
}

// Reading is linear in the size of the file: many values in one group, and
// many groups, each read in well under the time a quadratic reader would take.
TEST(KeyFileParse, ManyValuesAndGroupsReadBack) {
    constexpr int kCount = 80000;
    std::string values = "[Settings]\n";
    std::string groups;
    for (int i = 0; i < kCount; ++i) {
        values += "Value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        groups += "[G" + std::to_string(i) + "]\nV=" + std::to_string(i) + "\n";
    }
    // A repeated name takes the last value.
    values += "VALUE7=-1\n";
    std::string problem;
    KeyFile data = parseKeyFile(values, &problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(data.groups.size(), 2u);  // the lines before the first group, then it
    EXPECT_EQ(data.groups[1].lines.size(), static_cast<size_t>(kCount) + 1);
    EXPECT_EQ(*data.value("settings", "value7"), "-1");
    EXPECT_EQ(*data.value("Settings", "Value" + std::to_string(kCount - 1)), std::to_string(kCount - 1));
    EXPECT_EQ(formatKeyFile(data), values);

    data = parseKeyFile(groups, &problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(data.groups.size(), static_cast<size_t>(kCount) + 1);
    ASSERT_NE(data.value("g123", "v"), nullptr);
    EXPECT_EQ(*data.value("g123", "v"), "123");
    EXPECT_EQ(formatKeyFile(data), groups);
}

}  // namespace
}  // namespace orbiscape
