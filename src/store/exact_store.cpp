#include "store/exact_store.h"

#include <filesystem>
#include <system_error>

namespace zenvik::exact_store {

bool select(RecordDatabase& db, const Text& path) {
    return db.selectStore(path) && db.currentPath() == path;
}

bool open(RecordDatabase& db, const Text& path) {
    // An open store fails a second openStore harmlessly, so its result says
    // nothing; the selection does.
    db.openStore(path);
    return select(db, path);
}

bool openOrCreate(RecordDatabase& db, const Text& path, const std::vector<FieldSpec>& fields) {
    const auto fileName = text::toUtf8(path);
    if (!fileName) return false;
    std::error_code error;
    if (!std::filesystem::exists(*fileName, error) && !error) db.createStore(path, fields);
    return open(db, path);
}

void close(RecordDatabase& db, const Text& path) {
    if (select(db, path)) db.closeStore(path);
}

} // namespace zenvik::exact_store
