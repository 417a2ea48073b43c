#include "store/exact_store.h"

namespace zenvik::exact_store {

bool select(RecordDatabase& db, const Text& path) { return db.selectStore(path) && db.currentPath() == path; }

bool open(RecordDatabase& db, const Text& path) {
    // An open store fails a second openStore harmlessly, so its result says
    // nothing; the selection does.
    db.openStore(path);
    return select(db, path);
}

void close(RecordDatabase& db, const Text& path) {
    if (select(db, path)) db.closeStore(path);
}

}  // namespace zenvik::exact_store
