#pragma once
// When backups run: one as the program starts and then one every 24 hours,
// each in slices on the thread that owns the timers, a short pause apart so
// that the window and the deliveries run between them.

#include "platform/timer.h"
#include "store/store_backup.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zenvik::backup {

class BackupSchedule {
public:
    static constexpr std::int32_t kDayMs = 24 * 60 * 60 * 1000;
    static constexpr std::int32_t kSliceGapMs = 10;

    // otherFiles as StoreBackup takes them; wallClock names each backup
    // (the local clock unless a test gives its own).
    BackupSchedule(Text baseDirectory, std::vector<Text> otherFiles, TimerFactory& timers,
                   std::function<std::time_t()> wallClock = {});
    ~BackupSchedule();

    // A backup now and then every 24 hours.
    void start();
    bool backingUp() const { return backup_ != nullptr; }

private:
    void begin();
    void slice();

    Text baseDirectory_;
    std::vector<Text> otherFiles_;
    std::function<std::time_t()> wallClock_;
    std::unique_ptr<Timer> dayTimer_;
    std::unique_ptr<Timer> sliceTimer_;
    std::unique_ptr<StoreBackup> backup_;
};

}  // namespace zenvik::backup
