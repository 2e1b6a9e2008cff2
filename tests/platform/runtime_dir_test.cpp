// The runtime folder without $XDG_RUNTIME_DIR: the private folder in /tmp when
// it can be had, the user's own cache folder when another user blocks it, and
// an error naming the paths when neither can.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/os/runtime_dir.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

// Another user, who plants things in /tmp first.
constexpr uid_t kOther = 65534;

// Runs runtimeDir in a forked child switched to a per-case user, with $XDG_RUNTIME_DIR unset and
// HOME and XDG_CACHE_HOME inside a temporary folder, after the case's plant step has prepared
// /tmp/orbiscape-<uid> and the cache folder. The child sends back the chosen folder and the
// problem text through a pipe, folder first and then the rest after a newline. The parent checks
// the choice against the case and that any folder returned is a real directory owned by the user
// with mode 0700. It needs root to chown and switch users, and skips otherwise.
struct Fallback {
    const char* name;
    // Prepares /tmp/orbiscape-<user> (shared) and the user's cache folder.
    std::function<void(const fs::path& shared, const fs::path& cache, uid_t user)> plant;
    // Shared is /tmp/orbiscape-<uid>, Cache is cache/orbiscape-runtime, None is an empty result
    // with an error naming both paths.
    enum class Expect { Shared, Cache, None } expect;
};

// Shows the case name in gtest output.
void PrintTo(const Fallback& c, std::ostream* os) { *os << c.name; }

// A user id that no test or session runs as, acting as the user: one per case,
// so that cases run side by side never share /tmp/orbiscape-<user>.
uid_t userFor(const Fallback& c) {
    // Adds the name's bytes to 54000: "Free" gives 70 + 114 + 101 + 101 = 386, so user 54386.
    uid_t sum = 0;
    for (const char* p = c.name; *p; ++p) sum += static_cast<unsigned char>(*p);
    return 54000 + sum;
}

class RuntimeDirFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(RuntimeDirFallback, LandsInAFolderOnlyTheUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const uid_t user = userFor(GetParam());
    test::TempDir home;
    const fs::path shared = "/tmp/orbiscape-" + std::to_string(user);
    const fs::path cache = home.path() / "cache";
    // Clears anything an earlier run left at the shared path before planting.
    fs::remove_all(shared);
    // The user owns the temporary home and others may enter it, so after switching users the child
    // can create its cache folder inside.
    ASSERT_EQ(::chown(home.path().c_str(), user, user), 0);
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    GetParam().plant(shared, cache, user);

    // The child closes the read end and the parent the write end, so the parent's read loop ends
    // once the child exits.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        // Group first, since after setuid the process could no longer change its group; exit 3
        // marks a failed switch.
        if (setgid(user) != 0 || setuid(user) != 0) _exit(3);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        std::string problem;
        // Folder and problem joined by a newline; the parent splits at the first one.
        const std::string text = runtimeDir(&problem) + "\n" + problem;
        if (write(out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string dir = text.substr(0, text.find('\n'));
    const std::string problem = text.substr(text.find('\n') + 1);

    switch (GetParam().expect) {
    case Fallback::Expect::Shared: EXPECT_EQ(dir, shared.string()) << problem; break;
    case Fallback::Expect::Cache: EXPECT_EQ(dir, (cache / "orbiscape-runtime").string()) << problem; break;
    // With no folder the problem must name both places that were tried.
    case Fallback::Expect::None:
        EXPECT_EQ(dir, "");
        EXPECT_NE(problem.find(shared.string()), std::string::npos) << problem;
        EXPECT_NE(problem.find((cache / "orbiscape-runtime").string()), std::string::npos) << problem;
        break;
    }
    // lstat plus S_ISDIR means the chosen path is a real directory, not a link; it must be the
    // user's and closed to others.
    if (!dir.empty()) {
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The shared folder lies outside the temporary tree, so it is removed here.
    fs::remove_all(shared);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeDirFallback,
                         ::testing::Values(Fallback{"Free", [](const fs::path&, const fs::path&, uid_t) {},
                                                    Fallback::Expect::Shared},
                                           Fallback{"OursButOpen",
                                                    [](const fs::path& shared, const fs::path&, uid_t user) {
                                                        // The user owns the folder but it is 0777; the case
                                                        // expects it still chosen, and the 0700 check above
                                                        // then requires runtimeDir to tighten it.
                                                        fs::create_directory(shared);
                                                        ASSERT_EQ(::chown(shared.c_str(), user, user), 0);
                                                        ::chmod(shared.c_str(), 0777);
                                                    },
                                                    Fallback::Expect::Shared},
                                           Fallback{"TakenByAnotherUser",
                                                    [](const fs::path& shared, const fs::path&, uid_t) {
                                                        // Another user owns the shared folder, so the cache
                                                        // folder is expected.
                                                        fs::create_directory(shared);
                                                        ASSERT_EQ(::chown(shared.c_str(), kOther, kOther), 0);
                                                        ::chmod(shared.c_str(), 0700);
                                                    },
                                                    Fallback::Expect::Cache},
                                           Fallback{"LinkByAnotherUser",
                                                    [](const fs::path& shared, const fs::path& cache, uid_t user) {
                                                        fs::create_directories(cache);
                                                        ASSERT_EQ(::chown(cache.c_str(), user, user), 0);
                                                        // The link points at the user's own cache folder,
                                                        // but lchown gives the link itself to another user;
                                                        // the expected answer is still
                                                        // cache/orbiscape-runtime.
                                                        fs::create_directory_symlink(cache, shared);
                                                        ASSERT_EQ(::lchown(shared.c_str(), kOther, kOther), 0);
                                                    },
                                                    Fallback::Expect::Cache},
                                           Fallback{"BothBlocked",
                                                    [](const fs::path& shared, const fs::path& cache, uid_t) {
                                                        // Another user owns both places, the cache at 0755
                                                        // so the user can look inside but not write, so no
                                                        // folder can be had.
                                                        fs::create_directory(shared);
                                                        ASSERT_EQ(::chown(shared.c_str(), kOther, kOther), 0);
                                                        fs::create_directories(cache);
                                                        ASSERT_EQ(::chown(cache.c_str(), kOther, kOther), 0);
                                                        ::chmod(cache.c_str(), 0755);
                                                    },
                                                    Fallback::Expect::None}),
                         [](const ::testing::TestParamInfo<Fallback>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace orbiscape
