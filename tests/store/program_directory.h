#pragma once
// A program directory as the program leaves it: the catalogue "sp.edb"
// listing products, each product's stock and sold stores below "sp/", and
// the record files beside the catalogue. The fixture's RecordDatabase keeps
// them open, as the running program does.

#include "store/record_database.h"
#include "store/store_paths.h"
#include "store_test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zenvik::test {

class ProgramDirectoryTest : public StoreTest {
protected:
    ProgramDirectoryTest() { std::filesystem::create_directories(dir.path() / "sp"); }

    Text base() const { return dir.base(); }
    Text stock(const Text& product) const { return stockStorePath(base(), product); }
    Text sold(const Text& product) const { return discardStorePath(base(), product); }

    // The catalogue listing the products in order, and each product's two
    // stores holding the given cards.
    void makeCatalogue(const std::vector<Text>& products, const Records& stockCards = {},
                       const Records& soldCards = {}) {
        Records names;
        for (const Text& product : products) names.push_back({product});
        fillStore(cataloguePath(base()), names, catalogueFields());
        for (const Text& product : products) {
            fillStore(stock(product), stockCards);
            fillStore(sold(product), soldCards);
        }
    }
};

// Cards "<prefix>0" … of the given count.
inline Records numberedCards(const std::string& prefix, int count) {
    std::vector<Text> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(prefix + std::to_string(i));
    return cards(numbers);
}

}  // namespace zenvik::test
