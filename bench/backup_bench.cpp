// A backup of a program directory with one product whose stock and sold
// stores hold 100 000 cards each: the longest single slice, which is how
// long the window's thread (and a delivery) can be held up at a time.

#include "store/record_database.h"
#include "store/store_backup.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace zenvik {
namespace {

constexpr std::size_t kCards = 100000;

std::vector<Text> card(std::size_t i) {
    const std::string digits = std::to_string(1000000000000000ULL + i);
    return {digits, "pw" + digits.substr(8), text::narrow("2014年3月16日9时5分7秒")};
}

bool fill(RecordDatabase& db, const Text& path, const std::vector<FieldSpec>& fields,
          const std::vector<std::vector<Text>>& records) {
    return db.createStore(path, fields) && db.openStore(path) && db.inTransaction([&] {
        for (const auto& record : records) {
            if (!db.addRecord(record)) return false;
        }
        return true;
    });
}

// The program directory, its stores kept open as the running program keeps them.
bool makeProgramDirectory(const Text& base, RecordDatabase& db) {
    std::filesystem::create_directories(base + "sp");
    std::vector<std::vector<Text>> cards;
    for (std::size_t i = 0; i < kCards; ++i) cards.push_back(card(i));
    return fill(db, cataloguePath(base), catalogueFields(), {{"P"}}) &&
           fill(db, stockStorePath(base, "P"), cardFields(), cards) &&
           fill(db, discardStorePath(base, "P"), cardFields(), cards) &&
           fill(db, base + "delivered.edb", cardFields(), {{"3021001", "t"}});
}

void BM_BackupSlices(benchmark::State& state) {
    test::TempDir dir;
    RecordDatabase db;
    if (!makeProgramDirectory(dir.base(), db)) state.SkipWithError("no program directory");
    const int pages = static_cast<int>(state.range(0));
    double longest = 0;
    double slices = 0;
    std::time_t when = 1786000000;
    for (auto _ : state) {
        backup::StoreBackup backup(dir.base(), {"delivered.edb"}, ++when, pages);
        double total = 0;
        for (auto progress = backup::StoreBackup::State::Running; progress == backup::StoreBackup::State::Running;) {
            const auto start = std::chrono::steady_clock::now();
            progress = backup.runSlice();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, ms);
            total += ms;
            ++slices;
        }
        if (backup.state() != backup::StoreBackup::State::Finished || backup.copied().size() != 4) {
            state.SkipWithError("backup failed");
        }
        state.SetIterationTime(total / 1000);
    }
    state.counters["longest_slice_ms"] = longest;
    state.counters["slices"] = slices / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BackupSlices)
    ->Arg(64)
    ->Arg(backup::kPagesPerSlice)
    ->Arg(1024)
    ->Iterations(12)  // past the tenth backup, old ones are pruned too
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace zenvik

BENCHMARK_MAIN();
