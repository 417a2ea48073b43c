// Orders for several cards, and orders of several items: every card the
// order is for, or none; each card in its own request; the order consigned
// once, after its last card.

#include "delivery_fixture.h"
#include "store/card_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zenvik::test {
namespace {

const Text kCards = text::narrow("Q币10元");
const Text kGames = text::narrow("点卡30元");
const Text kBuyer = text::narrow("买家");

class SeveralCards : public DeliveryFixture {
protected:
    void SetUp() override {
        addProduct(kCards);
        addProduct(kGames);
        service->setPeriodText("1");
        monitor->setPeriod(10000);
    }

    // A poll outside any consign cycle, as the next MonitorTimer tick makes it.
    void poll() {
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        monitor->setPeriod(10000);
        loop->pollOrderList();
    }

    // Every request's ddh and name, as the server saw them.
    std::vector<std::string> requestKeys() const {
        std::vector<std::string> keys;
        for (const std::string& url : deliveryRequests()) {
            const std::size_t name = url.find("?name=");
            keys.push_back(url.substr(name, url.find("&card=") - name));
        }
        return keys;
    }

    void emptyStock(const Text& product) {
        db->openStore(stock(product));
        ASSERT_TRUE(db->selectStore(stock(product)) && db->clearStore());
    }

    // The order's entries as the ledger holds them, oldest first.
    std::vector<LedgerEntry> entriesOf(const Text& order) const { return ledger->entriesOf(order).value(); }

    // The delivery server gives no answer to the n-th request from now on,
    // and to none after it, until the test says otherwise.
    void failFromRequest(int n, HttpFailure failure) {
        int seen = 0;
        http.onGet = [this, n, failure, seen](const std::string& url) mutable {
            if (url != http.orderListAddress && ++seen >= n) http.deliveryFailure = failure;
        };
    }
};

TEST_F(SeveralCards, AnOrderForThreeCardsGetsTheThreeOldestEachInItsOwnRequest) {
    addCards(kCards, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}, {"c4", "p4"}});
    listOrders({{"3001", kCards, kBuyer, "7001", "3"}});
    loop->pollOrderList();

    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c3"}));
    const std::vector<std::string> keys = requestKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return key == keys[0]; }));
    EXPECT_NE(keys[0].find("&ddh=%33%30%30%31"), std::string::npos) << keys[0];
    EXPECT_EQ(records(stock(kCards)), (std::vector<std::vector<Text>>{{"c4", "p4", records(stock(kCards))[0][2]}}));
    EXPECT_EQ(records(discard(kCards)).size(), 3u);
    const std::vector<LedgerEntry> entries = entriesOf("3001");
    ASSERT_EQ(entries.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(entries[k].cardIndex, k + 1);
        EXPECT_EQ(entries[k].cardCount, 3);
        EXPECT_EQ(entries[k].state, LedgerState::Reported);
    }
    // One consign page, once every card is reported.
    EXPECT_EQ(view.consignPages, (std::vector<Text>{kConsignStart + "7001"}));
    EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);
    EXPECT_GT(consign->period(), 0);

    // Still listed, it is consigned again and gets no more cards.
    for (int k = 0; k < 3; ++k) poll();
    EXPECT_EQ(deliveredCards().size(), 3u);
    EXPECT_EQ(records(stock(kCards)).size(), 1u);
}

// A short stock sends nothing and takes nothing, also of the order's other
// product; once the stock has enough, the next poll serves the order whole.
TEST_F(SeveralCards, AShortStockSendsNothingUntilItHoldsEveryCard) {
    struct Case {
        const char* name;
        PageOrder order;
        Text shortProduct;
    };
    const Case cases[] = {
        {"three cards of one product, two in stock", {"3101", kCards, kBuyer, "7101", "3"}, kCards},
        {"two products, the second one short", {"3102", kCards, kBuyer, "7102", "1", {{kGames, "2"}}}, kGames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Text& product : {kCards, kGames}) emptyStock(product);
        addCards(kCards, {{"c1", "p1"}, {"c2", "p2"}});
        addCards(kGames, {{"g1", "q1"}});
        http.requests.clear();
        view.trayNotices.clear();
        listOrders({c.order});
        for (int k = 0; k < 2; ++k) poll();

        EXPECT_TRUE(deliveryRequests().empty());
        EXPECT_TRUE(entriesOf(c.order.orderNumber).empty());
        // It asks for the seller in the history until it is served.
        const auto pendingOf = [&] {
            for (const LedgerEntry& entry : ledger->entries()) {
                if (entry.orderNumber == c.order.orderNumber && entry.cardCount == 1 && entry.card.number.empty())
                    return std::optional<LedgerEntry>(entry);
            }
            return std::optional<LedgerEntry>();
        };
        ASSERT_TRUE(pendingOf());
        EXPECT_EQ(pendingOf()->state, LedgerState::Pending);
        EXPECT_EQ(pendingOf()->pendingReason, PendingReason::StockShort);
        EXPECT_EQ(records(stock(kCards)).size(), 2u);
        EXPECT_EQ(records(stock(kGames)).size(), 1u);
        EXPECT_EQ(view.tradeStatus, TradeStatus::StockShort);
        EXPECT_TRUE(view.notices.empty());  // no message box: the caption and the tray tell it
        ASSERT_EQ(view.trayNotices.size(), 1u);
        EXPECT_EQ(view.trayNotices[0].kind, TrayNotice::Kind::SoldOut);
        EXPECT_EQ(view.trayNotices[0].product, c.shortProduct);
        EXPECT_EQ(consign->period(), 0);

        addCards(c.shortProduct, {{"x1", "y1"}, {"x2", "y2"}});
        poll();
        EXPECT_EQ(deliveryRequests().size(), 3u);
        EXPECT_EQ(entriesOf(c.order.orderNumber).size(), 3u);
        EXPECT_EQ(view.consignPages.back(), kConsignStart + c.order.consignId);
        EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);
        EXPECT_EQ(pendingOf()->state, LedgerState::Handled);
    }
}

// A card without an answer stops the order there: the cards from it on stay
// reserved for this order, the next poll (after a restart too) goes on with
// that same card, and the order is consigned only after its last card.
TEST_F(SeveralCards, ACardWithoutAnAnswerIsSentAgainAndTheOrderConsignedOnlyAfterTheLast) {
    struct Case {
        const char* name;
        HttpFailure failure;
        bool restartBetween;
    };
    const Case cases[] = {
        {"no answer", HttpFailure::NoAnswer, false},
        {"not sent, then a restart", HttpFailure::NotSent, true},
    };
    int order = 3200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text number = std::to_string(++order);
        addCards(kCards, {{"c1-" + number, "p1"}, {"c2-" + number, "p2"}, {"c3-" + number, "p3"}, {"spare", "p"}});
        http.requests.clear();
        view.consignPages.clear();
        listOrders({{number, kCards, kBuyer, "8" + number, "3"}});
        failFromRequest(2, c.failure);
        poll();

        EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1-" + number, "c2-" + number}));
        std::vector<LedgerEntry> entries = entriesOf(number);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].state, LedgerState::Reported);
        EXPECT_EQ(entries[1].state, LedgerState::Reserved);
        EXPECT_EQ(entries[2].state, LedgerState::Reserved);
        EXPECT_TRUE(view.consignPages.empty());
        EXPECT_EQ(consign->period(), 0);
        EXPECT_EQ(records(stock(kCards)).size(), 1u);  // only the spare is left

        http.onGet = nullptr;
        http.deliveryFailure.reset();
        if (c.restartBetween) restart();
        poll();
        EXPECT_EQ(deliveredCards(),
                  (std::vector<Text>{"c1-" + number, "c2-" + number, "c2-" + number, "c3-" + number}));
        entries = entriesOf(number);
        ASSERT_EQ(entries.size(), 3u);
        for (const LedgerEntry& entry : entries) EXPECT_EQ(entry.state, LedgerState::Reported);
        EXPECT_EQ(view.consignPages, (std::vector<Text>{kConsignStart + "8" + number}));
        EXPECT_EQ(records(stock(kCards)),
                  (std::vector<std::vector<Text>>{{"spare", "p", records(stock(kCards))[0][2]}}));
        // The spare goes to the next order, not here.
        emptyStock(kCards);
    }
}

// An order of two products, two cards and one: every card reserved at
// once, each in its own request with the same name and ddh, and the order
// consigned once.
TEST_F(SeveralCards, AnOrderOfTwoProductsIsDeliveredWhole) {
    addCards(kCards, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}, {"c4", "p4"}});
    addCards(kGames, {{"g1", "q1"}, {"g2", "q2"}});
    for (PageShape shape : {PageShape::MarkersOnly, PageShape::Table}) {
        SCOPED_TRACE(shapeName(shape));
        const Text number = shape == PageShape::Table ? "3302" : "3301";
        http.requests.clear();
        http.orderList = HttpResponse{200, shopPage({{number, kCards, kBuyer, "7" + number, "2", {{kGames, "1"}}},
                                                     {"3399", kGames, "later", "7399"}},
                                                    kShopHost, shape)};
        poll();
        const std::vector<LedgerEntry> entries = entriesOf(number);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].product, kCards);
        EXPECT_EQ(entries[1].product, kCards);
        EXPECT_EQ(entries[2].product, kGames);
        for (const LedgerEntry& entry : entries) EXPECT_EQ(entry.state, LedgerState::Reported);
        const std::vector<std::string> keys = requestKeys();
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0], keys[1]);
        EXPECT_EQ(keys[0], keys[2]);
        EXPECT_EQ(view.consignPages.back(), kConsignStart + "7" + number);
        EXPECT_EQ(view.consignPages.size(), shape == PageShape::Table ? 2u : 1u);
        EXPECT_EQ(deliveredCards(), shape == PageShape::Table ? (std::vector<Text>{"c3", "c4", "g2"})
                                                              : (std::vector<Text>{"c1", "c2", "g1"}));
    }
    EXPECT_TRUE(records(stock(kCards)).empty());
    EXPECT_TRUE(records(stock(kGames)).empty());
    EXPECT_EQ(records(discard(kGames)).size(), 2u);
}

// An item whose product the catalogue does not hold leaves the whole order
// to the seller: nothing is taken, not even of the product it does hold.
TEST_F(SeveralCards, AnUnknownItemLeavesTheWholeOrderToTheSeller) {
    addCards(kCards, {{"c1", "p1"}});
    listOrders({{"3401", kCards, kBuyer, "7401", "1", {{"unknown", "1"}}}, {"3402", kCards, "next", "7402"}});
    poll();
    EXPECT_EQ(view.notices, (std::vector<DeliveryNotice>{DeliveryNotice::ManualOrder}));
    EXPECT_TRUE(entriesOf("3401").empty());
    const std::vector<LedgerEntry> entries = ledger->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, LedgerState::Pending);
    EXPECT_EQ(entries[0].pendingReason, PendingReason::UnknownProduct);
    poll();  // the order behind it is served by the fresh poll after the box
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1"}));
    EXPECT_EQ(ledger->entryFor("3402")->card.number, "c1");
}

// The seller put a refused card of a partly delivered order back into
// stock: the order, still listed, gets a fresh card in that place, and is
// consigned only then.
TEST_F(SeveralCards, ACardReturnedByTheSellerIsReplacedBeforeTheOrderIsConsigned) {
    addCards(kCards, {{"c1", "p1"}, {"c2", "p2"}});
    listOrders({{"3501", kCards, kBuyer, "7501", "2"}});
    int seen = 0;
    http.onGet = [&](const std::string& url) {
        if (url == http.orderListAddress) return;
        http.deliveryAnswer = HttpResponse{++seen == 2 ? 500 : 200, "x"};
    };
    poll();
    std::vector<LedgerEntry> entries = entriesOf("3501");
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[1].needsDecision());
    CardStore stores(*db, settings.baseDirectory, kCards);
    ASSERT_EQ(stores.returnReserved(*ledger, entries[1], 50).outcome, CardStoreOutcome::Done);
    EXPECT_TRUE(view.consignPages.empty());

    // While the stock holds no card for its empty place, the order waits
    // for the seller, poll after poll.
    const std::vector<Card> inStock = stores.stockCards().value();
    emptyStock(kCards);
    http.onGet = nullptr;
    http.deliveryAnswer = HttpResponse{200, "ok"};
    const auto pendingState = [&] {
        for (const LedgerEntry& entry : ledger->entries()) {
            if (entry.orderNumber == "3501" && entry.pendingReason == PendingReason::StockShort) return entry.state;
        }
        return LedgerState::Returned;  // none
    };
    for (int k = 0; k < 3; ++k) {
        poll();
        EXPECT_EQ(pendingState(), LedgerState::Pending) << "poll " << k;
        EXPECT_EQ(view.tradeStatus, TradeStatus::StockShort);
    }
    ASSERT_EQ(stores.addToStock(inStock, "t").outcome, CardStoreOutcome::Done);
    poll();
    EXPECT_EQ(pendingState(), LedgerState::Handled);
    // c2 went back to the head of the stock, so it is the fresh card.
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c2"}));
    entries = entriesOf("3501");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].state, LedgerState::Returned);
    EXPECT_EQ(entries[2].state, LedgerState::Reported);
    EXPECT_EQ(entries[2].cardIndex, 2);
    EXPECT_EQ(view.consignPages, (std::vector<Text>{kConsignStart + "7501"}));
}

}  // namespace
}  // namespace zenvik::test
