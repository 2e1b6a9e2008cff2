// Whole-file writes: contents replaced in one step, permissions kept or taken
// from the umask.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/os/atomic_file.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(AtomicFile, NewFileFollowsTheUmaskReplacedFileKeepsItsMode) {
    test::TempDir dir;
    const auto fresh = dir.path() / "fresh";
    const mode_t old = ::umask(027);
    const bool written = writeFileAtomically(fresh.string(), "abc", 3);
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(test::readFile(fresh), "abc");
    EXPECT_EQ(modeOf(fresh), 0640u);

    const auto kept = dir.path() / "kept";
    test::writeFile(kept, "previous");
    ::chmod(kept.c_str(), 0604);
    ASSERT_TRUE(writeFileAtomically(kept.string(), "", 0));
    EXPECT_EQ(test::readFile(kept), "");
    EXPECT_EQ(modeOf(kept), 0604u);
}

// Only read, write and execute bits carry over, whether the file replaced is
// the target itself or a link to one: a set-id program at the end of a link
// never lends its set-id bits to what is written.
TEST(AtomicFile, SetIdAndStickyBitsAreNeverCopied) {
    test::TempDir dir;
    struct Case {
        const char* what;
        mode_t target;
        bool throughLink;
        mode_t expected;
    } cases[] = {
        {"setuid file", 04755, false, 0755}, {"setgid file", 02750, false, 0750},
        {"sticky file", 01644, false, 0644}, {"link to a setuid file", 06755, true, 0755},
        {"plain file", 0640, false, 0640},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto target = dir.path() / ("target" + std::to_string(n));
        const auto written = c.throughLink ? dir.path() / ("link" + std::to_string(n)) : target;
        ++n;
        test::writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.target), 0) << c.what;
        if (c.throughLink) fs::create_symlink(target, written);
        ASSERT_TRUE(writeFileAtomically(written.string(), "new", 3)) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(written.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
        EXPECT_EQ(test::readFile(written), "new") << c.what;
        if (c.throughLink) {
            EXPECT_EQ(test::readFile(target), "old") << c.what << ": the link's target must stay";
            EXPECT_EQ(modeOf(target), c.target & 0777) << c.what;
        }
    }
}

}  // namespace
// A private file is 0600 whether it is new or replaces a file others could read.
TEST(AtomicFile, PrivateFilesAreForTheOwnerAlone) {
    test::TempDir dir;
    const auto fresh = dir.path() / "fresh";
    const auto shared = dir.path() / "shared";
    test::writeFile(shared, "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
    for (const auto& path : {fresh, shared}) {
        ASSERT_TRUE(writeFileAtomically(path.string(), "new", 3, nullptr, FileAccess::Private)) << path;
        EXPECT_EQ(modeOf(path), 0600u) << path;
        EXPECT_EQ(test::readFile(path), "new") << path;
    }
}

}  // namespace orbiscape
