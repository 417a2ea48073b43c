#pragma once
// Where the stores lie below the program's directory. Paths are narrow texts
// with "/" separators; the program's directory ends in "/". A product's two
// stores are named after the product exactly as the catalogue holds it (no
// trimming, no escaping).

#include "text/narrow_text.h"

#include <string_view>

namespace zenvik {

// The catalogue's alias, the name of its file without the extension. The
// engine matches aliases without regard to ASCII letter case, so no product
// may be named so in any letter case.
inline constexpr std::string_view kCatalogueAlias = "sp";

Text cataloguePath(const Text& baseDirectory);                          // "sp.edb"
Text storesDirectory(const Text& baseDirectory);                        // "sp/"
Text stockStorePath(const Text& baseDirectory, const Text& product);    // "sp/" + P + ".edb"
Text discardStorePath(const Text& baseDirectory, const Text& product);  // "sp/" + P + "2.edb"
Text deletedStoresDirectory(const Text& baseDirectory);                 // "sp/deleted"
Text ledgerPath(const Text& baseDirectory);                             // "ledger.db"
// The record of delivered orders that the ledger took over from.
Text deliveredStorePath(const Text& baseDirectory);  // "delivered.edb"

}  // namespace zenvik
