/*
 * Checks SingleInstanceLock across real processes. Each probe forks a child that builds its own
 * lock, calls acquire() and exits with the resulting State as its exit status, so the parent can
 * compare states across a process boundary. The tests cover refusal while a holder lives,
 * release() and isHeldElsewhere(), a holder killed with SIGKILL, and a world-writable runtime
 * folder that lockPath() must stay out of. Each test first builds an XdgSandbox, so the lock lives
 * in a private folder tree.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/single_instance.h"
#include "support/temp_env.h"

using orbiscape::SingleInstanceLock;
using State = SingleInstanceLock::State;

namespace {
// Runs acquire() in a child process and reports what it saw.
State acquireInChild() {
    // The child leaves through _exit, so it skips the gtest teardown and exit handlers it
    // inherited from the parent. Its State must fit in the 0–255 range that WEXITSTATUS returns.
    pid_t pid = fork();
    if (pid == 0) {
        SingleInstanceLock lock;
        _exit(static_cast<int>(lock.acquire()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<State>(WEXITSTATUS(status));
}
}  // namespace

TEST(SingleInstance, SecondProcessIsRefusedUntilFirstReleases) {
    orbiscape::test::XdgSandbox sandbox;
    SingleInstanceLock first;
    ASSERT_EQ(first.acquire(), State::Acquired);
    // The probe runs in another process, so this shows that the lock is seen between processes and
    // not only between objects.
    EXPECT_EQ(acquireInChild(), State::AlreadyRunning);
    EXPECT_TRUE(SingleInstanceLock::isHeldElsewhere());
    first.release();
    EXPECT_FALSE(SingleInstanceLock::isHeldElsewhere());
    EXPECT_EQ(acquireInChild(), State::Acquired);
}

TEST(SingleInstance, KilledHolderDoesNotBlockNextStart) {
    orbiscape::test::XdgSandbox sandbox;
    // The pipe makes the parent wait until the child really holds the lock. Without it,
    // second.acquire() could run first and win the race.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        SingleInstanceLock lock;
        char ok = lock.acquire() == State::Acquired ? '1' : '0';
        [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
        // Holding the lock, the child waits in pause() until SIGKILL, so its SingleInstanceLock
        // destructor never runs. The Acquired result later shows that a dead holder stops
        // blocking.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    SingleInstanceLock second;
    EXPECT_EQ(second.acquire(), State::AlreadyRunning);
    kill(pid, SIGKILL);
    // The child is reaped before retrying, so it is fully gone when second.acquire() runs again.
    waitpid(pid, nullptr, 0);
    // The same object that was refused earlier now succeeds, so a refused acquire() can be
    // retried.
    EXPECT_EQ(second.acquire(), State::Acquired);
    close(ready[0]);
    close(ready[1]);
}

TEST(SingleInstance, ForeignRuntimeFolderIsNotTrusted) {
    orbiscape::test::XdgSandbox sandbox;
    // A world-writable runtime folder could be someone else's trap.
    chmod(sandbox.runtimeDir().c_str(), 0777);
    std::string path = SingleInstanceLock::lockPath();
    // The returned path must not lie anywhere under the loosened folder.
    EXPECT_EQ(path.find(sandbox.runtimeDir().string()), std::string::npos);
}
