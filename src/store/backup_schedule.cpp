#include "store/backup_schedule.h"

namespace zenvik::backup {

BackupSchedule::BackupSchedule(Text baseDirectory, std::vector<Text> otherFiles, TimerFactory& timers,
                               std::function<std::time_t()> wallClock)
    : baseDirectory_(std::move(baseDirectory)),
      otherFiles_(std::move(otherFiles)),
      wallClock_(wallClock ? std::move(wallClock) : [] { return std::time(nullptr); }),
      dayTimer_(timers.createTimer()),
      sliceTimer_(timers.createTimer()) {
    dayTimer_->setHandler([this] { begin(); });
    sliceTimer_->setHandler([this] { slice(); });
}

// A backup still running is abandoned with its temporary directory.
BackupSchedule::~BackupSchedule() = default;

void BackupSchedule::start() {
    dayTimer_->setPeriod(kDayMs);
    begin();
}

void BackupSchedule::begin() {
    // A day's backup that is still being written is not started twice.
    if (backup_) return;
    backup_ = std::make_unique<StoreBackup>(baseDirectory_, otherFiles_, wallClock_());
    sliceTimer_->setPeriod(kSliceGapMs);
}

void BackupSchedule::slice() {
    if (!backup_ || backup_->runSlice() == StoreBackup::State::Running) return;
    backup_.reset();
    sliceTimer_->setPeriod(0);
}

}  // namespace zenvik::backup
