/*
 * Builds each delivery test's world: a temporary program directory holding a catalogue store, and
 * a DeliveryService wired to the scripted HTTP client, recording view and manual clock. Helpers
 * add products and cards, script the order list and read back what was delivered.
 */
#include "delivery_fixture.h"

#include "store/store_paths.h"
#include "store_records.h"

#include <ctime>
#include <filesystem>

namespace zenvik::test {

// The catalogue is created on the first database object, which restart replaces. Later helpers
// therefore open each store again before selecting it.
DeliveryFixture::DeliveryFixture() {
    settings.baseDirectory = dir.base();
    settings.shopHost = kShopHost;
    settings.utkn = "g,abcdefghijklmnopqrstu0123456789012345";
    http.orderListAddress = orderListUrl(settings);
    std::filesystem::create_directories(dir.path() / "sp");
    const Text catalogue = cataloguePath(settings.baseDirectory);
    EXPECT_TRUE(db->createStore(catalogue, catalogueFields()));
    EXPECT_TRUE(db->openStore(catalogue));
    restart();
}

void DeliveryFixture::restart() {
    // The service is built on *db, so it is released before db is replaced.
    service.reset();
    db = std::make_unique<RecordDatabase>();
    service = std::make_unique<DeliveryService>(settings, *db, http, clock);
    service->attach(&view, &view);
    service->setServerAddressText("127.0.0.1:8080/fh.php");
    // Each start sets the same server address and a period text of one second, which is 1000 ms.
    service->setPeriodText("1");
    ledger = &service->ledger();
    loop = &service->loop();
    monitor = &service->monitorTimer();
    consign = &service->consignTimer();
    buffer = &service->bufferTimer();
    // The loop's seconds move with the manual clock, from the moment the test began.
    loop->setClock([this] { return startedAt + clock.now() / 1000; });
}

Text DeliveryFixture::stock(const Text& product) const { return stockStorePath(settings.baseDirectory, product); }
Text DeliveryFixture::discard(const Text& product) const { return discardStorePath(settings.baseDirectory, product); }

void DeliveryFixture::addProduct(const Text& name) {
    db->openStore(cataloguePath(settings.baseDirectory));
    ASSERT_TRUE(db->selectStore(cataloguePath(settings.baseDirectory)));
    ASSERT_TRUE(db->addRecord({name}));
    ASSERT_TRUE(db->createStore(stock(name), cardFields()));
    ASSERT_TRUE(db->createStore(discard(name), cardFields()));
}

void DeliveryFixture::addCards(const Text& product, const std::vector<std::pair<Text, Text>>& cards) {
    db->openStore(stock(product));
    ASSERT_TRUE(db->selectStore(stock(product)));
    for (const auto& [number, password] : cards) ASSERT_TRUE(db->addRecord({number, password, "import"}));
}

void DeliveryFixture::listOrders(const std::vector<PageOrder>& orders) {
    http.orderList = HttpResponse{200, orderPage(orders)};
}

std::vector<std::vector<Text>> DeliveryFixture::records(const Text& path) {
    db->openStore(path);
    return readStore(*db, path);
}

// Every URL other than the order-list address counts as a delivery, kept in request order.
std::vector<std::string> DeliveryFixture::deliveryRequests() const {
    std::vector<std::string> requests;
    for (const auto& url : http.requests)
        if (url != http.orderListAddress) requests.push_back(url);
    return requests;
}

// Takes the text between &card= and &key= and reads it as %XX triples, one character each:
// "%63%31" gives "c1". This assumes every character of the number is escaped.
std::vector<Text> DeliveryFixture::deliveredCards() const {
    std::vector<Text> numbers;
    for (const std::string& url : deliveryRequests()) {
        const std::size_t start = url.find("&card=") + 6;
        const std::string encoded = url.substr(start, url.find("&key=") - start);
        Text number;
        for (std::size_t i = 0; i + 2 < encoded.size() + 1; i += 3) {
            number += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        }
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace zenvik::test
