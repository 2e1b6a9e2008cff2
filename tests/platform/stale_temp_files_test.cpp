// Temporary files left by a killed process: only our own temporary names,
// only regular files, only when no one has written them for a while.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "platform/os/stale_temp_files.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

enum class Kind { File, Folder, Link };

// One leftover entry: a label for failure messages, the name to create, what kind of entry it is,
// how many minutes to backdate it, and whether the sweep must delete it.
struct Leftover {
    const char* what;
    const char* name;
    Kind kind;
    int ageMinutes;
    bool removed;
};

// Sets both access and modification time (times[0] and times[1]) to now minus the given minutes.
// lutimes acts on a link itself rather than its target, so the Link case ages only the link.
void backdate(const fs::path& p, int minutes) {
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= minutes * 60;
    times[1] = times[0];
    ASSERT_EQ(lutimes(p.c_str(), times), 0) << p;
}

TEST(StaleTemporaryFiles, OnlyOldTemporaryFilesOfOursGo) {
    // The ages 11 and 9 sit on either side of the 10-minute limit passed below. Names with the
    // right shape but the wrong kind, a non-alphanumeric suffix, or no base name must survive at
    // any age.
    const Leftover cases[] = {
        {"cut-off download", ".clouds.jpg.part-Ab3xY9", Kind::File, 60, true},
        {"cut-off picture", ".current.bmp.q7RtZ2", Kind::File, 11, true},
        {"picture of a numbered name", ".current-1734567890.bmp.aaaaaa", Kind::File, 30, true},
        {"cut-off settings", ".orbiscape.conf.K0zz9A", Kind::File, 24 * 60, true},
        {"download still running", ".clouds.jpg.part-Fresh1", Kind::File, 0, false},
        {"picture being written", ".current.bmp.Fresh2", Kind::File, 9, false},
        {"the picture itself", "current.bmp", Kind::File, 60, false},
        {"the cloud image", "clouds.jpg", Kind::File, 60, false},
        {"the store's lock", ".orbiscape.conf.lock", Kind::File, 60, false},
        {"someone's hidden file", ".hidden", Kind::File, 60, false},
        {"a backup", ".orbiscape.conf.bak", Kind::File, 60, false},
        {"not a template suffix", ".current.bmp.ab_de!", Kind::File, 60, false},
        {"only a suffix", ".abcdef", Kind::File, 60, false},
        {"a folder of that name", ".current.bmp.Dir123", Kind::Folder, 60, false},
        {"a link of that name", ".current.bmp.Lnk123", Kind::Link, 60, false},
    };
    test::TempDir dir;
    const fs::path target = dir.path() / "target";
    // The link case points at this file. Reading it back later shows that the sweep neither
    // deleted nor rewrote what a link leads to.
    test::writeFile(target, "kept");
    for (const auto& c : cases) {
        const fs::path p = dir.path() / c.name;
        switch (c.kind) {
        case Kind::File: test::writeFile(p, "x"); break;
        case Kind::Folder: fs::create_directory(p); break;
        case Kind::Link: fs::create_symlink(target, p); break;
        }
        backdate(p, c.ageMinutes);
    }
    // The target is backdated after the loop, so its age gives it no protection either.
    backdate(target, 60);
    test::LogCapture capture;
    int expected = 0;
    // Each bool adds 0 or 1, so expected counts the rows marked for removal; with this table that
    // is 4.
    for (const auto& c : cases) expected += c.removed;
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path().string(), std::chrono::minutes(10)), expected);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.path() / c.name)), !c.removed) << c.what << ": " << c.name;
    EXPECT_EQ(test::readFile(target), "kept");
    // Exactly one log line per removed file.
    EXPECT_EQ(test::capturedLogLines().size(), static_cast<size_t>(expected));
    // A missing folder is nothing to clean.
    EXPECT_EQ(removeStaleTemporaryFiles((dir.path() / "none").string(), std::chrono::minutes(10)), 0);
}

}  // namespace
}  // namespace orbiscape
