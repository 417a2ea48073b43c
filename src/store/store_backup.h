#pragma once
// One backup of a program directory's store files, copied with SQLite's
// online backup API into "backup/<date-time>/" below the directory, with the
// same relative paths ("sp.edb", "sp/<product>.edb", …). The work is done in
// slices that each copy a bounded number of pages, so that the thread that
// runs it (the window's, where deliveries run) gets back between slices.
//
// The backup is written into "<name>.partial" and renamed to its final name
// only once every file is complete and on disk: a directory with a final
// name is always a whole backup. After publishing, older backups beyond the
// newest kKept are removed, one per slice.

#include "text/narrow_text.h"

#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvik::backup {

constexpr const char* kDirectory = "backup";
constexpr const char* kPartialSuffix = ".partial";
constexpr std::size_t kKept = 10;
// 256 pages of 4 KiB: a slice copies 1 MiB and syncs it (bench/README.md).
constexpr int kPagesPerSlice = 256;

// "20261212-143005": the local time t, so that names sort by time.
std::string nameFor(std::time_t t);

// A finished backup's directory name: nameFor's form, perhaps followed by
// "-<n>" when several backups fell into the same second.
bool isBackupName(std::string_view name);

// A backup's temporary directory name: a backup name + kPartialSuffix.
bool isPartialName(std::string_view name);

class StoreBackup {
public:
    // otherFiles: store files beside the catalogue that are copied too when
    // present, relative to the directory (the record of delivered orders,
    // the ledger). now names the backup.
    StoreBackup(const Text& baseDirectory, std::vector<Text> otherFiles, std::time_t now,
                int pagesPerSlice = kPagesPerSlice);
    // A backup that has not finished is abandoned: its temporary directory
    // is removed.
    ~StoreBackup();
    StoreBackup(const StoreBackup&) = delete;
    StoreBackup& operator=(const StoreBackup&) = delete;

    enum class State {
        Running,
        Finished,  // published (or nothing to copy); old backups pruned
        Failed,    // nothing published; the temporary directory removed
    };

    // Does one bounded piece of the work and returns the state after it.
    State runSlice();
    State state() const { return state_; }

    // Relative UTF-8 paths of the files copied, and of the files that
    // exist but could not be copied (each logged with SQLite's reason).
    const std::vector<std::string>& copied() const { return copied_; }
    const std::vector<std::string>& failed() const { return failed_; }
    // The published directory once Finished with a copy; empty otherwise.
    const std::filesystem::path& published() const { return published_; }

private:
    struct FileCopy;

    void prepare();
    void copySlice();
    bool beginCopy(const std::string& relative);
    void finishCopy(bool ok, const std::string& reason);
    void queueProductStores();
    void publish();
    void pruneSlice();
    void fail(const std::string& reason);
    void abandon();

    std::filesystem::path base_;
    std::filesystem::path root_;       // base_/backup
    std::filesystem::path temporary_;  // root_/<name>.partial
    std::string name_;
    std::string catalogue_;  // relative UTF-8 paths
    std::vector<std::string> otherFiles_;
    int pagesPerSlice_;
    bool baseValid_ = true;

    enum class Phase { Prepare, Copy, Publish, Prune, Done };
    Phase phase_ = Phase::Prepare;
    State state_ = State::Running;
    std::deque<std::string> queue_;
    std::unique_ptr<FileCopy> copy_;
    std::vector<std::string> copied_;
    std::vector<std::string> failed_;
    std::vector<std::filesystem::path> toPrune_;
    std::filesystem::path published_;
};

}  // namespace zenvik::backup
