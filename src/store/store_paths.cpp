/*
 * Builds each store's path by plain concatenation onto the program's directory, so that directory
 * must already end in "/". A product's discard store differs from its stock store only by the "2"
 * placed before the extension.
 */
#include "store/store_paths.h"

namespace zenvik {

Text cataloguePath(const Text& baseDirectory) { return baseDirectory + Text(kCatalogueAlias) + ".edb"; }

Text storesDirectory(const Text& baseDirectory) { return baseDirectory + "sp/"; }

Text stockStorePath(const Text& baseDirectory, const Text& product) {
    return storesDirectory(baseDirectory) + product + ".edb";
}

Text discardStorePath(const Text& baseDirectory, const Text& product) {
    return storesDirectory(baseDirectory) + product + "2.edb";
}

Text deletedStoresDirectory(const Text& baseDirectory) { return storesDirectory(baseDirectory) + "deleted"; }

Text ledgerPath(const Text& baseDirectory) { return baseDirectory + "ledger.db"; }

Text deliveredStorePath(const Text& baseDirectory) { return baseDirectory + "delivered.edb"; }

}  // namespace zenvik
