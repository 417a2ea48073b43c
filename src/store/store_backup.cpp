#include "store/store_backup.h"

#include "log/log.h"
#include "platform/private_files.h"
#include "store/sqlite_handle.h"
#include "store/store_paths.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <system_error>
#include <tuple>

namespace zenvik::backup {

namespace fs = std::filesystem;

namespace {

// A store that another connection keeps locked is tried again on the next
// slices; after this many in a row it is given up for this backup.
constexpr int kMaxBusySlices = 200;
// The copy's own page cache is kept small, so that pages reach the file
// (and the slice's sync) as they are copied rather than all at the end.
constexpr const char* kCopyPragmas = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = 32;";

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Forces a file's or a directory's contents (a directory's: its entries) to disk.
bool syncPath(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The order of backup names: by time, then by the number of a same-second one.
std::tuple<std::string, long> sortKey(const std::string& name) {
    const std::string stamp = name.substr(0, 15);
    const long number = name.size() > 16 ? std::stol(name.substr(16)) : 1;
    return {stamp, number};
}

}  // namespace

std::string nameFor(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return std::string(buffer, length);
}

bool isBackupName(std::string_view name) {
    if (name.size() < 15 || name[8] != '-' || !allDigits(name.substr(0, 8)) || !allDigits(name.substr(9, 6))) {
        return false;
    }
    if (name.size() == 15) return true;
    // A same-second number stays short enough to read back as a long.
    return name[15] == '-' && name.size() <= 16 + 9 && allDigits(name.substr(16));
}

bool isPartialName(std::string_view name) {
    const std::string_view suffix = kPartialSuffix;
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
           isBackupName(name.substr(0, name.size() - suffix.size()));
}

// One file being copied: a connection of its own to the store (never the
// program's, so the program's current store and positions stay untouched),
// the copy, and a descriptor to sync the copy's pages as they come.
struct StoreBackup::FileCopy {
    std::string relative;
    fs::path target;
    sqlite::Connection source;
    sqlite::Connection destination;
    sqlite3_backup* backup = nullptr;
    int fd = -1;
    int busySlices = 0;

    ~FileCopy() {
        if (backup != nullptr) sqlite3_backup_finish(backup);
        if (fd >= 0) ::close(fd);
    }

    bool syncCopy() {
        if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && ::fdatasync(fd) == 0;
    }
};

StoreBackup::StoreBackup(const Text& baseDirectory, std::vector<Text> otherFiles, std::time_t now, int pagesPerSlice)
    : name_(nameFor(now)), pagesPerSlice_(std::max(1, pagesPerSlice)) {
    std::optional<std::string> base = text::toUtf8(baseDirectory);
    std::optional<std::string> catalogue = text::toUtf8(cataloguePath({}));
    baseValid_ = base && catalogue;
    if (base) base_ = fs::path(*base);
    root_ = base_ / kDirectory;
    catalogue_ = catalogue.value_or("");
    for (const Text& other : otherFiles) {
        if (std::optional<std::string> utf8 = text::toUtf8(other)) otherFiles_.push_back(*utf8);
    }
}

StoreBackup::~StoreBackup() {
    if (state_ == State::Running) abandon();
}

StoreBackup::State StoreBackup::runSlice() {
    switch (phase_) {
    case Phase::Prepare: prepare(); break;
    case Phase::Copy: copySlice(); break;
    case Phase::Publish: publish(); break;
    case Phase::Prune: pruneSlice(); break;
    case Phase::Done: break;
    }
    return state_;
}

void StoreBackup::prepare() {
    if (!baseValid_) return fail("the program's directory has no file-system name");
    std::error_code error;
    if (!fs::is_directory(root_, error)) {
        private_files::createDirectory(root_, error);
        if (error) return fail("cannot create " + root_.string() + ": " + error.message());
    }
    // Two backups in one second get "-2", "-3", … after the time.
    const std::string stamp = name_;
    for (int number = 2; fs::exists(root_ / name_, error) || fs::exists(root_ / (name_ + kPartialSuffix), error);
         ++number) {
        name_ = stamp + "-" + std::to_string(number);
    }
    temporary_ = root_ / (name_ + kPartialSuffix);
    private_files::createDirectory(temporary_, error);
    if (error) {
        temporary_.clear();
        return fail("cannot create a temporary directory in " + root_.string() + ": " + error.message());
    }
    queue_.push_back(catalogue_);
    phase_ = Phase::Copy;
}

void StoreBackup::copySlice() {
    // Files that are not there cost nothing: go on to the first that is.
    while (!copy_) {
        if (queue_.empty()) {
            phase_ = Phase::Publish;
            return;
        }
        const std::string relative = queue_.front();
        queue_.pop_front();
        if (!beginCopy(relative) && relative == catalogue_) queueProductStores();
    }
    const int result = sqlite3_backup_step(copy_->backup, pagesPerSlice_);
    switch (result) {
    case SQLITE_OK:
        if (!copy_->syncCopy()) finishCopy(false, "cannot sync the copy");
        break;
    case SQLITE_DONE: finishCopy(true, {}); break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        if (++copy_->busySlices > kMaxBusySlices) finishCopy(false, sqlite3_errstr(result));
        break;
    default: finishCopy(false, sqlite3_errstr(result)); break;
    }
}

bool StoreBackup::beginCopy(const std::string& relative) {
    const fs::path source = base_ / relative;
    std::error_code error;
    if (!fs::exists(source, error)) {
        // The catalogue and the record files may not exist yet; a listed
        // product's stores should.
        const bool optional =
            relative == catalogue_ || std::find(otherFiles_.begin(), otherFiles_.end(), relative) != otherFiles_.end();
        if (!optional) log::warning("backup: " + relative + " is listed but missing; not copied");
        return false;
    }
    auto copy = std::make_unique<FileCopy>();
    copy->relative = relative;
    copy->target = temporary_ / relative;
    auto refuse = [&](const std::string& reason) {
        failed_.push_back(relative);
        log::warning("backup: cannot copy " + relative + ": " + reason);
        return false;
    };
    if (!fs::is_regular_file(source, error)) return refuse("not a file");
    private_files::createDirectories(copy->target.parent_path(), error);
    if (error) return refuse("cannot create " + copy->target.parent_path().string() + ": " + error.message());

    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(source.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    copy->source.reset(db);
    if (opened != SQLITE_OK) return refuse(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    // A lock held by another connection is waited out on later slices, never
    // inside one.
    sqlite3_busy_timeout(db, 0);

    // Made here, readable by its owner only: SQLite would make it readable by all.
    copy->fd = private_files::createFile(copy->target);
    if (copy->fd < 0) return refuse("cannot create " + copy->target.string());
    db = nullptr;
    const int created = sqlite3_open_v2(copy->target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    copy->destination.reset(db);
    if (created != SQLITE_OK || !sqlite::exec(db, kCopyPragmas)) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(created);
        copy.reset();
        fs::remove(temporary_ / relative, error);
        return refuse(reason);
    }
    copy->backup = sqlite3_backup_init(db, "main", copy->source.get(), "main");
    if (copy->backup == nullptr) {
        const std::string reason = sqlite3_errmsg(db);
        copy.reset();
        fs::remove(temporary_ / relative, error);
        return refuse(reason);
    }
    copy_ = std::move(copy);
    return true;
}

void StoreBackup::finishCopy(bool ok, const std::string& reason) {
    std::string why = reason;
    const int finished = sqlite3_backup_finish(copy_->backup);
    copy_->backup = nullptr;
    if (ok && finished != SQLITE_OK) {
        ok = false;
        why = sqlite3_errmsg(copy_->destination.get());
    }
    copy_->destination.reset();
    copy_->source.reset();
    if (ok && !copy_->syncCopy()) {
        ok = false;
        why = "cannot sync the copy";
    }
    const std::string relative = copy_->relative;
    const fs::path target = copy_->target;
    copy_.reset();
    if (ok) {
        copied_.push_back(relative);
    } else {
        failed_.push_back(relative);
        log::warning("backup: cannot copy " + relative + ": " + why);
        std::error_code ignored;
        fs::remove(target, ignored);
    }
    if (relative == catalogue_) queueProductStores();
}

// The products are those of the catalogue's copy, so the backup holds the
// stores of exactly the products that its catalogue lists.
void StoreBackup::queueProductStores() {
    std::vector<std::string> files;
    const bool copied = std::find(copied_.begin(), copied_.end(), catalogue_) != copied_.end();
    sqlite::Connection db = copied ? sqlite::openExisting((temporary_ / catalogue_).string()) : sqlite::Connection{};
    sqlite::Statement names =
        db ? sqlite::prepare(db.get(), "SELECT f1 FROM records ORDER BY id") : sqlite::Statement{};
    while (names && sqlite::step(names.get()) == sqlite::Step::Row) {
        const Text name = sqlite::columnBlob(names.get(), 0);
        // A name that would lead out of the stores' directory (a catalogue
        // made elsewhere) is never followed.
        if (name.find('/') != Text::npos || name.find('\0') != Text::npos) {
            log::warning("backup: the product name " + log::shown(name) + " is no file name; skipped");
            continue;
        }
        for (const Text& path : {stockStorePath({}, name), discardStorePath({}, name)}) {
            if (std::optional<std::string> utf8 = text::toUtf8(path)) files.push_back(*utf8);
        }
    }
    files.insert(files.end(), otherFiles_.begin(), otherFiles_.end());
    for (const std::string& file : files) {
        // A product "X2" has as its stock store the discard store of "X".
        if (file == catalogue_ || std::find(queue_.begin(), queue_.end(), file) != queue_.end()) continue;
        queue_.push_back(file);
    }
}

void StoreBackup::publish() {
    std::error_code error;
    if (copied_.empty()) {
        fs::remove_all(temporary_, error);
        temporary_.clear();
        if (!failed_.empty()) return fail("no store file could be copied");
        log::info("backup: no store files yet; nothing to back up");
        phase_ = Phase::Done;
        state_ = State::Finished;
        return;
    }
    bool synced = syncPath(temporary_, true);
    for (fs::recursive_directory_iterator it(temporary_, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) synced = syncPath(it->path(), true) && synced;
    }
    if (error || !synced) return fail("cannot sync " + temporary_.string());
    const fs::path destination = root_ / name_;
    fs::rename(temporary_, destination, error);
    if (error) return fail("cannot rename " + temporary_.string() + ": " + error.message());
    temporary_.clear();
    syncPath(root_, true);
    published_ = destination;
    std::string summary =
        "backup: " + std::string(kDirectory) + "/" + name_ + " written, " + std::to_string(copied_.size()) + " files";
    if (!failed_.empty()) summary += ", " + std::to_string(failed_.size()) + " could not be copied";
    log::info(summary);

    std::vector<std::string> others;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name != name_ && isBackupName(name) && it->is_directory(kind)) others.push_back(name);
    }
    std::sort(others.begin(), others.end(),
              [](const std::string& a, const std::string& b) { return sortKey(a) < sortKey(b); });
    // The new backup is always kept, also when the clock was set back.
    const std::size_t keptOthers = kKept - 1;
    for (std::size_t k = 0; k + keptOthers < others.size(); ++k) toPrune_.push_back(root_ / others[k]);
    phase_ = Phase::Prune;
}

void StoreBackup::pruneSlice() {
    if (!toPrune_.empty()) {
        const fs::path old = toPrune_.front();
        toPrune_.erase(toPrune_.begin());
        std::error_code error;
        fs::remove_all(old, error);
        if (error) {
            log::warning("backup: cannot remove the old backup " + old.string() + ": " + error.message());
        } else {
            log::info("backup: removed the old backup " + old.string());
        }
    }
    if (toPrune_.empty()) {
        phase_ = Phase::Done;
        state_ = State::Finished;
    }
}

void StoreBackup::fail(const std::string& reason) {
    log::warning("backup: " + reason);
    abandon();
    phase_ = Phase::Done;
    state_ = State::Failed;
}

void StoreBackup::abandon() {
    copy_.reset();
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove_all(temporary_, ignored);
        temporary_.clear();
    }
}

}  // namespace zenvik::backup
