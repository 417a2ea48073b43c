#pragma once
// Catalogue: the product catalogue "sp.edb", one record per product in the
// order the products were added, and the rules for adding and removing a
// product with its two stores. It reaches the catalogue by its exact path
// (see exact_store.h). Its operations give outcomes; what the seller is told
// of them is the window's business.

#include "store/record_database.h"

#include <vector>

namespace zenvik {

enum class AddOutcome {
    Added,             // the product is listed last and its two empty stores exist
    NoCatalogue,       // there is no catalogue file yet
    CatalogueNotOpen,  // the catalogue file is there but was not opened
    EmptyName,
    UnstorableName,  // holds bytes that are no code page 936 text
    NotAFileName,    // holds "/" or a zero byte, or is "." or ".."
    NameTooLong,     // its store files' names would exceed the file system's limit
    CatalogueName,   // "sp" in any letter case
    AlreadyListed,
    SharesStores,      // would share a store file or an alias with a listed product's
    StoresNotCreated,  // its store files could not be made
    NotRecorded,       // the catalogue did not take the record
};

struct AddResult {
    AddOutcome outcome;
    Text clash;  // SharesStores: the listed product whose stores it would share

    bool operator==(const AddResult&) const = default;
};

enum class RemoveOutcome {
    Removed,  // its records are gone and its store files lie in "sp/deleted"
    NotListed,
    FilesNotMoved,  // nothing changed
    NotRecorded,    // the catalogue did not take the change; the files are back
};

class Catalogue {
public:
    Catalogue(RecordDatabase& db, const Text& baseDirectory);

    // Whether the catalogue's file is there, open or not.
    bool exists() const;
    // Creates an empty catalogue file; it is not opened (the program opens
    // the catalogue at its start). Fails when the file cannot be written.
    bool create();
    // Opens the catalogue when it is not open yet; true when it is open.
    bool open();

    // The product names in catalogue order; none when the catalogue is not
    // open.
    std::vector<Text> names();
    // Whether a product has exactly this name, byte for byte.
    bool holds(const Text& name);

    // Adds the product and creates its two empty stores. A name is refused,
    // and nothing is created, when it is empty, already listed, no file name,
    // too long for its store files, or when its stores would share a file or
    // an alias with another store's: those of a listed product whose name
    // differs only in ASCII letter case, or equals it with "2" appended or
    // taken off, and the catalogue's own. The stores of listed products are
    // never touched.
    AddResult add(const Text& name);

    // Removes every record of the product and moves its two store files into
    // "sp/deleted/" under time-stamped names, so no card is ever destroyed.
    RemoveOutcome remove(const Text& name);

private:
    bool select();

    RecordDatabase& db_;
    Text baseDirectory_;
    Text path_;
};

}  // namespace zenvik
