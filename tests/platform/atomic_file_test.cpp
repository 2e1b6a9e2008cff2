// Whole-file writes: contents replaced in one step, permissions kept or taken
// from the umask.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat st{};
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

}  // namespace
}  // namespace orbiscape
