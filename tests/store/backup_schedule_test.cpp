// The backup's schedule on a manual clock: one backup at start, one a day,
// each done in slices between which the clock (and so the window) moves on.

#include "store/backup_schedule.h"
#include "manual_clock.h"
#include "program_directory.h"

#include <algorithm>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;
using backup::BackupSchedule;

constexpr std::time_t kStart = 1786000000;

class BackupScheduleTest : public ProgramDirectoryTest {
protected:
    BackupScheduleTest() { makeCatalogue({"A"}, numberedCards("s-", 5000), numberedCards("d-", 100)); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(dir.path() / backup::kDirectory, error), end; !error && it != end;
             it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Ticks until the running backup has finished; the number of ticks.
    int finish(BackupSchedule& schedule) {
        int ticks = 0;
        while (schedule.backingUp() && ticks < 100000) {
            clock.advance(BackupSchedule::kSliceGapMs);
            ++ticks;
        }
        return ticks;
    }

    ManualClock clock;
    std::function<std::time_t()> wallClock = [this] { return kStart + clock.now() / 1000; };
};

TEST_F(BackupScheduleTest, BacksUpAtStartThenEveryDayInSlices) {
    BackupSchedule schedule(base(), {}, clock, wallClock);
    schedule.start();
    EXPECT_TRUE(schedule.backingUp());
    EXPECT_TRUE(entries().empty());  // nothing runs before the first tick

    clock.advance(BackupSchedule::kSliceGapMs);
    EXPECT_TRUE(schedule.backingUp());
    EXPECT_EQ(entries(), std::vector<std::string>{backup::nameFor(kStart) + backup::kPartialSuffix});
    // Preparing, each store and publishing: one slice per tick.
    EXPECT_GT(finish(schedule), 3);
    EXPECT_EQ(entries(), std::vector<std::string>{backup::nameFor(kStart)});

    clock.advance(BackupSchedule::kDayMs - clock.now());
    EXPECT_TRUE(schedule.backingUp());
    finish(schedule);
    EXPECT_EQ(entries(), (std::vector<std::string>{backup::nameFor(kStart), backup::nameFor(kStart + 86400)}));
}

TEST_F(BackupScheduleTest, ABackupCutOffByTheEndOfTheProgramLeavesNothing) {
    {
        BackupSchedule schedule(base(), {}, clock, wallClock);
        schedule.start();
        clock.advance(3 * BackupSchedule::kSliceGapMs);
        ASSERT_TRUE(schedule.backingUp());
    }
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace zenvik::test
