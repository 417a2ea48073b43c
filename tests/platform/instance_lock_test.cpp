// The directory's lock: one holder at a time, free again once the holder
// is gone however it ended, and never kept by the programs it starts.
#include "platform/instance_lock.h"

#include "file_mode.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

extern char** environ;

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceLock::Outcome;

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    TempDir dir;
    const fs::path file = dir.path() / "zenvik.lock";
    {
        UsualUmask umask;
        const InstanceLock first(file);
        EXPECT_EQ(first.outcome(), Outcome::Taken);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(InstanceLock(file).outcome(), Outcome::HeldByAnother);
        EXPECT_EQ(InstanceLock(file).outcome(), Outcome::HeldByAnother);
    }
    EXPECT_EQ(InstanceLock(file).outcome(), Outcome::Taken);
}

// A holder killed with SIGKILL leaves the file behind, but not the lock.
TEST(InstanceLock, IsFreeOnceItsHolderIsKilled) {
    TempDir dir;
    const fs::path file = dir.path() / "zenvik.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const InstanceLock lock(file);
        const char taken = lock.outcome() == Outcome::Taken ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(InstanceLock(file).outcome(), Outcome::HeldByAnother);

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(InstanceLock(file).outcome(), Outcome::Taken);
}

// The browser engine's processes, started by the holder, may outlive it for
// a moment; they must not keep the directory from the next start.
TEST(InstanceLock, ProgramsTheHolderStartsDoNotKeepIt) {
    TempDir dir;
    const fs::path file = dir.path() / "zenvik.lock";
    pid_t child = 0;
    {
        const InstanceLock lock(file);
        ASSERT_EQ(lock.outcome(), Outcome::Taken);
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {sleepPath, seconds, nullptr};
        ASSERT_EQ(::posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_EQ(InstanceLock(file).outcome(), Outcome::Taken);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(InstanceLock, IsUnavailableWhereNoFileOfItsOwnCanBe) {
    TempDir dir;
    fs::create_symlink(dir.path() / "elsewhere.lock", dir.path() / "linked.lock");
    for (const fs::path& file : {dir.path() / "missing" / "zenvik.lock", dir.path() / "linked.lock"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(InstanceLock(file).outcome(), Outcome::Unavailable);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.lock"));
}

}  // namespace
}  // namespace zenvik::test
