#pragma once
// Adding and deleting products as the seller meets it on "商品管理": the
// questions asked and the messages shown around the catalogue's outcomes.

#include "platform/dialogs.h"
#include "store/record_database.h"

namespace zenvik {

enum class AddProductOutcome {
    Added,             // the product and its two empty stores exist; refill the list
    CatalogueCreated,  // there was no catalogue; it was created: end the program
    Declined,          // the seller answered No to creating the catalogue
    Refused,           // the seller was told why; nothing was created
};

// Adds the product, or, when there is no catalogue yet, offers to create it.
// A refused name is reported in a message box (the rules are the
// catalogue's).
AddProductOutcome addProduct(RecordDatabase& db, const Text& baseDirectory, const Text& name, Dialogs& dialogs);

// What the seller is told when the typed name holds a character that code
// page 936 cannot hold.
Text unconvertibleNameMessage();

// Asks Yes/No, naming the product's unsold and sold cards; on Yes removes the
// product and moves its two store files aside. True when removed; on failure
// nothing changed and the seller was told.
bool deleteProduct(RecordDatabase& db, const Text& baseDirectory, const Text& name, Dialogs& dialogs);

}  // namespace zenvik
