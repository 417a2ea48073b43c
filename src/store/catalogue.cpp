#include "store/catalogue.h"

#include "platform/private_files.h"
#include "store/exact_store.h"
#include "store/store_paths.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zenvik {

namespace fs = std::filesystem;

namespace {

// The longest file name the file system takes. A store is created under a
// temporary name beside its path, "<file>.new-XXXXXX", and SQLite writes that
// file's rollback journal next to it: the longest name a product's stores
// ever need is its discard store's temporary journal.
constexpr std::size_t kMaxFileNameBytes = 255;
const std::string kLongestStoreSuffix = "2.edb.new-XXXXXX-journal";

std::optional<fs::path> fsPath(const Text& narrowPath) {
    std::optional<std::string> utf8 = text::toUtf8(narrowPath);
    if (!utf8) return std::nullopt;
    return fs::path(*utf8);
}

bool fileExists(const Text& narrowPath) {
    std::optional<fs::path> path = fsPath(narrowPath);
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

void removeFile(const Text& narrowPath) {
    std::error_code ignored;
    if (std::optional<fs::path> path = fsPath(narrowPath)) fs::remove(*path, ignored);
}

// A name whose stores would be reached in place of another store's: the
// catalogue's alias, a different spelling of a listed product's alias, or a
// listed product's discard store ("X2") as this product's stock store.
bool sharesStoreWith(const Text& name, const Text& listed) {
    return text::equalsIgnoreAsciiCase(name, listed) || text::equalsIgnoreAsciiCase(name, listed + "2") ||
           text::equalsIgnoreAsciiCase(listed, name + "2");
}

// Why the name cannot be a product next to the listed ones; nothing when it can.
std::optional<AddResult> refusalOf(const Text& name, const std::vector<Text>& listed) {
    if (name.empty()) return AddResult{AddOutcome::EmptyName, {}};
    std::optional<std::string> utf8 = text::toUtf8(name);
    if (!utf8) return AddResult{AddOutcome::UnstorableName, {}};
    if (utf8->find('/') != std::string::npos || utf8->find('\0') != std::string::npos || *utf8 == "." ||
        *utf8 == "..") {
        return AddResult{AddOutcome::NotAFileName, {}};
    }
    if (utf8->size() + kLongestStoreSuffix.size() > kMaxFileNameBytes) return AddResult{AddOutcome::NameTooLong, {}};
    if (text::equalsIgnoreAsciiCase(name, Text(kCatalogueAlias))) return AddResult{AddOutcome::CatalogueName, {}};
    for (const Text& other : listed) {
        if (other == name) return AddResult{AddOutcome::AlreadyListed, {}};
    }
    for (const Text& other : listed) {
        if (sharesStoreWith(name, other)) return AddResult{AddOutcome::SharesStores, other};
    }
    return std::nullopt;
}

// Creates the product's two empty stores; on failure none of them is left.
bool createProductStores(RecordDatabase& db, const Text& baseDirectory, const Text& name) {
    const Text stock = stockStorePath(baseDirectory, name);
    const Text discard = discardStorePath(baseDirectory, name);
    if (!db.createStore(stock, cardFields())) return false;
    if (!db.createStore(discard, cardFields())) {
        removeFile(stock);
        return false;
    }
    return true;
}

// Local time as "20261211-142501" for the names of deleted store files.
std::string fileTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// "<stem>-<stamp>.edb" in dir, or with "-2", "-3" … appended to the stamp
// when that name is taken. The name rule leaves room for this: a stem is at
// most a product name and "2", and the name's store files need longer names.
fs::path freeDeletedName(const fs::path& dir, const std::string& stem, const std::string& stamp) {
    for (int n = 1;; ++n) {
        std::string name = stem + "-" + stamp;
        if (n > 1) name += "-" + std::to_string(n);
        fs::path candidate = dir / (name + ".edb");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

struct Move {
    fs::path from;
    fs::path to;
};

void undoMoves(const std::vector<Move>& moves) {
    for (const Move& move : moves) {
        std::error_code ignored;
        fs::rename(move.to, move.from, ignored);
    }
}

// Moves the existing ones of the given store files into sp/deleted/. On
// failure the files that were moved are put back and nothing is returned.
std::optional<std::vector<Move>> moveToDeleted(const Text& baseDirectory, const std::vector<Text>& storePaths) {
    std::optional<fs::path> dir = fsPath(deletedStoresDirectory(baseDirectory));
    if (!dir) return std::nullopt;
    std::error_code ec;
    private_files::createDirectories(*dir, ec);
    if (!fs::is_directory(*dir, ec)) return std::nullopt;

    const std::string stamp = fileTimeStamp();
    std::vector<Move> moves;
    for (const Text& storePath : storePaths) {
        std::optional<fs::path> from = fsPath(storePath);
        if (!from) {
            undoMoves(moves);
            return std::nullopt;
        }
        if (!fs::exists(fs::symlink_status(*from, ec))) continue;
        Move move{*from, freeDeletedName(*dir, from->stem().string(), stamp)};
        fs::rename(move.from, move.to, ec);
        if (ec) {
            undoMoves(moves);
            return std::nullopt;
        }
        moves.push_back(move);
    }
    return moves;
}

}  // namespace

Catalogue::Catalogue(RecordDatabase& db, const Text& baseDirectory)
    : db_(db), baseDirectory_(baseDirectory), path_(cataloguePath(baseDirectory)) {}

bool Catalogue::exists() const { return fileExists(path_); }

bool Catalogue::create() { return db_.createStore(path_, catalogueFields()); }

bool Catalogue::open() { return exact_store::open(db_, path_); }

// The catalogue is opened only at start-up (and by the delivery's search),
// as it always was: a file made after the start is not taken up here.
bool Catalogue::select() { return exact_store::select(db_, path_); }

std::vector<Text> Catalogue::names() {
    std::vector<Text> names;
    if (!select()) return names;
    db_.goFirst();
    const std::size_t count = db_.recordCount();
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(db_.readField(1));
        db_.skipRecord();
    }
    return names;
}

bool Catalogue::holds(const Text& name) {
    if (!select()) return false;
    db_.goFirst();
    return db_.findRecord([&] { return db_.readField(1) == name; });
}

AddResult Catalogue::add(const Text& name) {
    if (!exists()) return {AddOutcome::NoCatalogue, {}};
    if (!select()) return {AddOutcome::CatalogueNotOpen, {}};
    if (std::optional<AddResult> refusal = refusalOf(name, names())) return *refusal;
    if (!createProductStores(db_, baseDirectory_, name)) return {AddOutcome::StoresNotCreated, {}};
    if (!select() || !db_.addRecord({name})) {
        removeFile(stockStorePath(baseDirectory_, name));
        removeFile(discardStorePath(baseDirectory_, name));
        return {AddOutcome::NotRecorded, {}};
    }
    return {AddOutcome::Added, {}};
}

RemoveOutcome Catalogue::remove(const Text& name) {
    if (!holds(name)) return RemoveOutcome::NotListed;
    const Text stock = stockStorePath(baseDirectory_, name);
    const Text discard = discardStorePath(baseDirectory_, name);
    // A store file cannot be moved soundly while SQLite holds it open.
    exact_store::close(db_, stock);
    exact_store::close(db_, discard);
    std::optional<std::vector<Move>> moves = moveToDeleted(baseDirectory_, {stock, discard});
    if (!moves) return RemoveOutcome::FilesNotMoved;

    // Every record of the product goes, all together or none.
    const bool removed = select() && db_.inTransaction([&] {
        db_.goFirst();
        bool found = false;
        while (db_.findRecord([&] { return db_.readField(1) == name; })) {
            if (!db_.deleteRecord()) return false;
            found = true;
            if (!db_.skipRecord()) break;
        }
        return found && db_.purgeDeleted();
    });
    if (!removed) {
        undoMoves(*moves);
        return RemoveOutcome::NotRecorded;
    }
    return RemoveOutcome::Removed;
}

}  // namespace zenvik
