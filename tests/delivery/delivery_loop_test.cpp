#include "delivery_fixture.h"
#include "log/log.h"
#include "sqlite_file.h"
#include "store/card_store.h"
#include "store/store_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace zenvik::test {
namespace {

const Text kProduct = text::narrow("Q币10元");
const PageOrder kOrder{"2001", kProduct, text::narrow("买家"), "6001"};
const PageOrder kNext{"2002", kProduct, "nick", "6002"};

bool isTimeStampNearNow(const Text& stamp, const Text& before) {
    return stamp == before || stamp == text::timeStampNow();
}

class PollOrderList : public DeliveryFixture {};

TEST_F(PollOrderList, EachOutcomeHasItsStatusAndTheNextPollClearsIt) {
    struct Case {
        const char* name;
        std::optional<HttpResponse> answer;
        TradeStatus status;
    };
    const std::string list = http.orderListAddress;
    for (const auto& c :
         {Case{"no response", std::nullopt, TradeStatus::NetworkDown},
          Case{"server error", HttpResponse{502, "<html>error</html>"}, TradeStatus::NetworkDown},
          Case{"sign-in page", HttpResponse{200, "<input type=\"password\">"}, TradeStatus::SignedOut},
          Case{"sent elsewhere", HttpResponse{200, orderPage({}), "https://login.example/"}, TradeStatus::SignedOut},
          Case{"page changed", HttpResponse{200, orderPage({{"1", "", "", ""}})}, TradeStatus::PageChanged},
          Case{"no orders", HttpResponse{200, orderPage({})}, TradeStatus::NoTrade},
          Case{"empty body", HttpResponse{200, ""}, TradeStatus::NoTrade}}) {
        SCOPED_TRACE(c.name);
        http.orderList = c.answer;
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus, c.status);
        EXPECT_EQ(loop->snapshot().orderNumber, "");
        EXPECT_TRUE(view.notices.empty());
        EXPECT_TRUE(view.consignPages.empty());
        EXPECT_TRUE(deliveryRequests().empty());
    }
}

TEST_F(PollOrderList, KeepsThePageUpToItsFirstZeroByte) {
    std::string page = orderPage({{"1", "t", "n", "9"}, {"9", "t", "n", "9"}});
    const std::size_t second = page.find(kNumberStart, page.find(kNumberStart) + 1);
    http.orderList = HttpResponse{200, page.substr(0, second) + std::string("\0", 1) + page.substr(second)};
    loop->pollOrderList();
    EXPECT_EQ(loop->snapshot().pageText, page.substr(0, second));

    // A zero byte in the middle of the first order cuts it off.
    page.insert(page.find(kNickStart), 1, '\0');
    http.orderList = HttpResponse{200, page};
    loop->pollOrderList();
    EXPECT_EQ(loop->snapshot().orderNumber, "");
    EXPECT_EQ(view.tradeStatus, TradeStatus::PageChanged);
}

TEST_F(PollOrderList, TitleMustEqualAProductNameByteForByte) {
    struct Case {
        const char* name;
        Text catalogueName;
        Text pageTitle;
        bool matches;
    };
    const Case cases[] = {
        {"same", "Card A&B", "Card A&B", true},
        {"letter case", "card a&b", "Card A&B", false},
        {"full-width letters", text::narrow("Ｃａｒｄ"), "Card", false},
        {"character reference not decoded", "Card A&B", "Card A&amp;B", false},
        {"character reference kept", "Card A&amp;B", "Card A&amp;B", true},
        {"prefix", "Card", "Card A", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh product name per case keeps the store files apart.
        const Text suffix = std::to_string(++n);
        addProduct(c.catalogueName + suffix);
        addCards(c.catalogueName + suffix, {{"card" + suffix, "pw"}});
        view.notices.clear();
        listOrders({{"300" + suffix, c.pageTitle + suffix, "nick", "700" + suffix}});
        loop->pollOrderList();
        EXPECT_EQ(deliveryRequests().size(), c.matches ? 1u : 0u);
        EXPECT_EQ(view.notices,
                  c.matches ? std::vector<DeliveryNotice>{} : std::vector<DeliveryNotice>{DeliveryNotice::ManualOrder});
        http.requests.clear();
    }
}

TEST_F(PollOrderList, UnknownProductAsksForManualHandlingAndKeepsTheCaption) {
    addProduct(text::narrow("别的商品"));
    view.tradeStatus = TradeStatus::NetworkDown;
    listOrders({kOrder});
    loop->pollOrderList();
    EXPECT_EQ(view.notices, std::vector<DeliveryNotice>{DeliveryNotice::ManualOrder});
    EXPECT_EQ(view.tradeStatus, TradeStatus::NetworkDown);
    EXPECT_TRUE(view.consignPages.empty());
    EXPECT_TRUE(deliveryRequests().empty());
}

TEST_F(PollOrderList, MessageBoxesDoNotPileUp) {
    listOrders({kOrder});  // the product is not in the catalogue
    monitor->setPeriod(10000);
    int nested = 0;
    view.onTell = [&](DeliveryNotice) {
        if (nested++ > 0) return;
        // While the box is open, MonitorTimer ticks three times and a tick is
        // also run directly.
        clock.advance(30000);
        loop->pollOrderList();
    };
    clock.advance(10000);
    EXPECT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(http.requests.size(), 1u);

    // Once the box is closed, the order was told of: it is passed over, and
    // asked about again only after it left the list and came back.
    clock.advance(10000);
    EXPECT_EQ(view.notices.size(), 1u);
    listOrders({kNext});
    clock.advance(10000);
    listOrders({kOrder});
    clock.advance(10000);
    EXPECT_EQ(view.notices.size(), 3u);  // kNext's product is unknown too
}

class DeliverCard : public DeliveryFixture {
protected:
    void SetUp() override {
        addProduct(kProduct);
        service->setPeriodText("1");
        monitor->setPeriod(10000);
    }

    std::optional<LedgerEntry> entryOf(const PageOrder& order) const { return ledger->entryFor(order.orderNumber); }

    // kOrder, whose card went out unanswered, leaves the top of the list
    // (the seller consigned it by hand) while kNext is served; then it is
    // listed again.
    void serveTheNextThenListTheOrderAgain() {
        listOrders({kNext, kOrder});
        loop->pollOrderList();
        monitor->setPeriod(10000);
        listOrders({kOrder});
        loop->pollOrderList();
    }
};

TEST_F(DeliverCard, MovesTheOldestCardAndStartsTheConsignCycle) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}});
    ASSERT_TRUE(db->openStore(discard(kProduct)));
    ASSERT_TRUE(db->addRecord({"old", "sold", "earlier"}));
    listOrders({kOrder});

    const Text before = text::timeStampNow();
    loop->pollOrderList();

    EXPECT_EQ(view.consignPages, std::vector<Text>{"http://" + kShopHost + "/user/consign.htm?order_id=6001"});
    EXPECT_EQ(deliveredCards(), std::vector<Text>{"c1"});
    const auto stockLeft = records(stock(kProduct));
    ASSERT_EQ(stockLeft.size(), 2u);
    EXPECT_EQ(stockLeft[0][0], "c2");
    EXPECT_EQ(stockLeft[1][0], "c3");
    const auto sold = records(discard(kProduct));
    ASSERT_EQ(sold.size(), 2u);
    EXPECT_EQ(sold[0][0], "old");
    EXPECT_EQ(sold[1], (std::vector<Text>{"c1", "p1", sold[1][2]}));
    EXPECT_TRUE(isTimeStampNearNow(sold[1][2], before));
    const std::optional<LedgerEntry> entry = entryOf(kOrder);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, LedgerState::Reported);
    EXPECT_EQ(entry->card, (Card{"c1", "p1", "import"}));
    EXPECT_EQ(entry->buyer, kOrder.buyerNick);
    EXPECT_EQ(entry->consignId, "6001");
    EXPECT_EQ(entry->attempts, 1);

    EXPECT_EQ(monitor->period(), 0);
    EXPECT_EQ(consign->period(), 500);
    EXPECT_EQ(buffer->period(), 0);
    EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);
    EXPECT_TRUE(view.notices.empty());
}

TEST_F(DeliverCard, EscapesEveryByteAndSendsNeitherCookiesNorFollowsForeignRedirects) {
    addCards(kProduct, {{"A1", "p\nq"}});
    listOrders({kOrder});
    service->setServerAddressText("127.0.0.1:8080/cgi-bin/fh.php");
    loop->pollOrderList();
    EXPECT_EQ(deliveryRequests(),
              std::vector<std::string>{"http://127.0.0.1:8080/cgi-bin/fh.php?name=%C2%F2%BC%D2&ddh=%32%30%30%31"
                                       "&card=%41%31&key=%70%0A%71"});
    ASSERT_EQ(http.options.size(), 2u);
    EXPECT_TRUE(http.options[0].browserCookies);  // the order list rides on the sign-in
    EXPECT_FALSE(http.options[1].browserCookies);
    EXPECT_TRUE(http.options[1].sameOriginRedirectsOnly);
}

TEST_F(DeliverCard, ReadsTheServerAddressAtTheMomentOfDelivery) {
    addCards(kProduct, {{"1", "2"}});
    listOrders({kOrder});
    service->setServerAddressText("old.example");
    http.onGet = [&](const std::string&) { service->setServerAddressText("new.example"); };
    loop->pollOrderList();
    ASSERT_EQ(deliveryRequests().size(), 1u);
    EXPECT_TRUE(deliveryRequests()[0].starts_with("http://new.example?name="));
}

TEST_F(DeliverCard, AnAddressThatCannotCarryTheRequestMovesNoCard) {
    addCards(kProduct, {{"c1", "p1"}});
    listOrders({kOrder});
    for (const Text& address : {Text(""), Text("   "), Text("host/fh.php#x"), Text("host/fh.php?k=1"),
                                Text("host /fh.php"), Text("host/\tfh.php")}) {
        SCOPED_TRACE(address);
        service->setServerAddressText(address);
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus, TradeStatus::ServerAddressInvalid);
        EXPECT_TRUE(deliveryRequests().empty());
        EXPECT_EQ(records(stock(kProduct)).size(), 1u);
        EXPECT_FALSE(entryOf(kOrder));
        EXPECT_EQ(consign->period(), 0);
    }
}

// Only a 2xx answer says the server took the card. Any other answer may
// still mean it saw the card: the card stays reserved for its order, goes
// to it again at the next poll, and the order is not consigned.
TEST_F(DeliverCard, OnlyA2xxAnswerIsADelivery) {
    struct Case {
        int status;
        bool delivered;
    };
    const Case cases[] = {{404, false}, {500, false}, {302, false}, {199, false}, {204, true}, {200, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const PageOrder order{"40" + std::to_string(++n), kProduct, "nick", "90" + std::to_string(n)};
        addCards(kProduct, {{"card" + std::to_string(n), "pw"}});
        http.requests.clear();
        view.consignPages.clear();
        view.trayNotices.clear();
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        http.deliveryAnswer = HttpResponse{c.status, "answer"};
        listOrders({order});
        loop->pollOrderList();
        loop->pollOrderList();
        const std::optional<LedgerEntry> entry = entryOf(order);
        ASSERT_TRUE(entry);
        if (c.delivered) {
            EXPECT_EQ(entry->state, LedgerState::Reported);
            EXPECT_EQ(entry->lastStatus, c.status);
            EXPECT_EQ(deliveryRequests().size(), 1u);
            EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);
            continue;
        }
        // The same card twice, to this order only; nothing loaded or pressed.
        EXPECT_EQ(deliveredCards(), (std::vector<Text>{"card" + std::to_string(n), "card" + std::to_string(n)}));
        EXPECT_EQ(entry->state, LedgerState::Reserved);
        EXPECT_EQ(entry->lastStatus, c.status);
        EXPECT_EQ(entry->attempts, 2);
        EXPECT_TRUE(entry->refused());
        EXPECT_TRUE(entry->needsDecision());
        EXPECT_TRUE(records(stock(kProduct)).empty());
        EXPECT_TRUE(view.consignPages.empty());
        EXPECT_EQ(consign->period(), 0);
        EXPECT_EQ(view.tradeStatus, TradeStatus::ServerRefused);
        EXPECT_EQ(view.httpStatus, c.status);
        // Told once in the tray for each onset: the delivery that ends a
        // case ends the refusals.
        const auto refusals = std::count_if(view.trayNotices.begin(), view.trayNotices.end(), [](const TrayNotice& t) {
            return t.kind == TrayNotice::Kind::ServerRefused;
        });
        EXPECT_EQ(refusals, 1);
        // Accepted at last: recorded as sold with the same card.
        http.deliveryAnswer = HttpResponse{200, "ok"};
        loop->pollOrderList();
        EXPECT_EQ(entryOf(order)->state, LedgerState::Reported);
        EXPECT_EQ(entryOf(order)->card.number, "card" + std::to_string(n));
        EXPECT_EQ(view.consignPages.size(), 1u);
    }
}

// The seller settles a refused order while the shop still lists it.
TEST_F(DeliverCard, ARefusedOrderSettledByTheSellerWhileListed) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    http.deliveryAnswer = HttpResponse{404, "not found"};
    listOrders({kOrder});
    loop->pollOrderList();
    const LedgerEntry refused = *entryOf(kOrder);
    ASSERT_TRUE(refused.refused());
    http.deliveryAnswer = HttpResponse{200, "ok"};

    SCOPED_TRACE("记为已售: consigned like a reported one, no card sent");
    CardStore stores(*db, settings.baseDirectory, kProduct);
    ASSERT_EQ(stores.recordReservedAsSold(*ledger, refused, "t", startedAt), CardStoreOutcome::Done);
    http.requests.clear();
    loop->pollOrderList();
    EXPECT_TRUE(deliveryRequests().empty());
    EXPECT_EQ(view.consignPages, std::vector<Text>{consignStart(kShopHost) + kOrder.consignId});
    EXPECT_EQ(consign->period(), 500);
}

TEST_F(DeliverCard, ARefusedOrderReturnedToStockByTheSellerIsServedAfresh) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    http.deliveryAnswer = HttpResponse{500, "error"};
    listOrders({kOrder});
    loop->pollOrderList();
    const LedgerEntry refused = *entryOf(kOrder);
    ASSERT_TRUE(refused.refused());
    ASSERT_EQ(CardStore(*db, settings.baseDirectory, kProduct).returnReserved(*ledger, refused, startedAt),
              CardStoreOutcome::Done);
    http.deliveryAnswer = HttpResponse{200, "ok"};
    loop->pollOrderList();
    // The card went back to the head of the stock, so the order's new entry takes it.
    const std::optional<LedgerEntry> fresh = entryOf(kOrder);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, refused.id);
    EXPECT_EQ(fresh->state, LedgerState::Reported);
    EXPECT_EQ(fresh->card.number, "c1");
    EXPECT_EQ(records(stock(kProduct)).size(), 1u);
    EXPECT_EQ(consign->period(), 500);
}

// A page may list one order number twice. The held entry belongs to the
// listing whose consign id (and buyer) it recorded; any other listing of
// that number gets nothing sent and nothing pressed.
TEST_F(DeliverCard, ARepeatedOrderNumberIsNeverConsignedWithoutItsCard) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    const PageOrder first{"720001", kProduct, "alice", "88001"};
    const PageOrder second{"720001", kProduct, "bob", "88002"};
    const PageOrder sameBuyerOtherLink{"720001", kProduct, "alice", "88003"};
    listOrders({first, second});
    loop->pollOrderList();
    ASSERT_EQ(entryOf(first)->state, LedgerState::Reported);
    for (const PageOrder& listing : {second, sameBuyerOtherLink}) {
        SCOPED_TRACE(listing.consignId);
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        view.consignPages.clear();
        listOrders({listing});
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus, TradeStatus::OrderMismatch);
        EXPECT_TRUE(view.consignPages.empty());
        EXPECT_EQ(consign->period(), 0);
        EXPECT_EQ(deliveredCards(), std::vector<Text>{"c1"});
    }
    // A reserved entry's retry takes its own consign id, not the page's.
    http.deliveryFailure = HttpFailure::NoAnswer;
    const PageOrder third{"720002", kProduct, "carol", "88010"};
    listOrders({third});
    loop->pollOrderList();
    ASSERT_EQ(entryOf(third)->state, LedgerState::Reserved);
    http.deliveryFailure.reset();
    listOrders({{"720002", kProduct, "carol", "88011"}});
    loop->pollOrderList();
    EXPECT_EQ(view.tradeStatus, TradeStatus::OrderMismatch);
    EXPECT_EQ(entryOf(third)->state, LedgerState::Reserved);
    listOrders({third});
    loop->pollOrderList();
    EXPECT_EQ(entryOf(third)->state, LedgerState::Reported);
    EXPECT_EQ(view.consignPages.back(), consignStart(kShopHost) + "88010");
}

// The consign button is pressed only on the page of the order whose card
// was reported, once that page has loaded; a slow page is kept, not
// reloaded, and pressed in a later cycle.
TEST_F(DeliverCard, OnlyTheReportedOrdersOwnLoadedPageIsPressed) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    // kNext waits: the server gives no answer, and its page is never loaded.
    http.deliveryFailure = HttpFailure::NoAnswer;
    listOrders({kNext});
    loop->pollOrderList();
    EXPECT_TRUE(view.consignPages.empty());
    // kOrder, listed above it, gets its card; its page loads slowly.
    http.deliveryFailure.reset();
    view.pageReady = false;
    listOrders({kOrder, kNext});
    clock.advance(10000);
    ASSERT_EQ(entryOf(kOrder)->state, LedgerState::Reported);
    EXPECT_EQ(view.shownEntry, entryOf(kOrder)->id);
    const int pressesBefore = view.presses;
    clock.advance(2500);  // a whole cycle: every press finds the page still loading
    EXPECT_GT(view.presses, pressesBefore);
    EXPECT_EQ(entryOf(kOrder)->consignCycles, 0);
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2"}));
    // Its page has loaded. With kNext behind it, each cycle's end polls at
    // once: kOrder, still listed, is pressed in cycle after cycle until it
    // counts as unconfirmed; then kNext is served, with its own card.
    view.pageReady = true;
    clock.advance(2500 * kUnconfirmedAfterCycles + 10);  // each poll at once comes a tick after a cycle
    EXPECT_EQ(entryOf(kOrder)->consignCycles, kUnconfirmedAfterCycles);
    EXPECT_TRUE(entryOf(kOrder)->unconfirmed);
    EXPECT_EQ(entryOf(kNext)->state, LedgerState::Reported);
    EXPECT_EQ(view.shownEntry, entryOf(kNext)->id);
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c1"}));
}

// Whether or not the request reached the server, the card stays with its
// order: the server may have it, so no other order may get it, and the
// order gets this card and no other.
TEST_F(DeliverCard, ACardWithoutAnAnswerStaysWithItsOrderAndGoesToItAgain) {
    for (const HttpFailure failure : {HttpFailure::NotSent, HttpFailure::NoAnswer}) {
        SCOPED_TRACE(failure == HttpFailure::NotSent ? "not sent" : "no answer");
        restart();
        std::filesystem::remove(dir.path() / "ledger.db");
        for (const Text& store : {stock(kProduct), discard(kProduct)}) {
            db->openStore(store);
            ASSERT_TRUE(db->selectStore(store) && db->clearStore());
        }
        addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
        http.requests.clear();
        consign->setPeriod(0);
        monitor->setPeriod(10000);

        http.deliveryFailure = failure;
        listOrders({kOrder});
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus,
                  failure == HttpFailure::NotSent ? TradeStatus::ServerNotReached : TradeStatus::ServerMaybeReached);
        EXPECT_EQ(records(stock(kProduct)).size(), 1u);  // c1 is out of stock, kept for its order
        EXPECT_TRUE(records(discard(kProduct)).empty());
        EXPECT_EQ(entryOf(kOrder)->state, LedgerState::Reserved);
        EXPECT_EQ(monitor->period(), 10000);
        EXPECT_EQ(consign->period(), 0);

        // The next order gets the next card; the first one, listed again,
        // gets its own card once more.
        http.deliveryFailure.reset();
        serveTheNextThenListTheOrderAgain();
        EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c1"}));
        EXPECT_EQ(entryOf(kOrder)->state, LedgerState::Reported);
        EXPECT_EQ(entryOf(kOrder)->attempts, 2);
        EXPECT_EQ(entryOf(kNext)->card.number, "c2");
        EXPECT_TRUE(records(stock(kProduct)).empty());
        EXPECT_EQ(records(discard(kProduct)).size(), 2u);
    }
}

TEST_F(DeliverCard, AReservedCardOutlivesARestart) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    http.deliveryFailure = HttpFailure::NoAnswer;
    listOrders({kOrder});
    loop->pollOrderList();
    ASSERT_EQ(deliveredCards(), std::vector<Text>{"c1"});

    restart();
    http.deliveryFailure.reset();
    serveTheNextThenListTheOrderAgain();
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c1"}));
}

TEST_F(DeliverCard, ACardSentButNotRecordedGoesOnlyToItsOrder) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    records(discard(kProduct));  // open, as after an earlier delivery
    listOrders({kOrder});
    {
        // Another program holds the sold-card store while the card goes out.
        RecordDatabase holder;
        ASSERT_TRUE(holder.openStore(discard(kProduct)));
        holder.inTransaction([&] {
            loop->pollOrderList();
            return false;
        });
    }
    EXPECT_EQ(view.tradeStatus, TradeStatus::SentButNotRecorded);
    EXPECT_EQ(consign->period(), 0);
    EXPECT_EQ(entryOf(kOrder)->state, LedgerState::Reserved);

    listOrders({kNext});
    loop->pollOrderList();
    monitor->setPeriod(10000);
    listOrders({kOrder});
    loop->pollOrderList();
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c1"}));
    EXPECT_EQ(records(discard(kProduct)).size(), 2u);
}

TEST_F(DeliverCard, EmptyStockOnlyTellsTheSeller) {
    struct Case {
        const char* name;
        std::vector<std::pair<Text, Text>> cards;
    };
    for (const auto& c : {Case{"no card", {}}, Case{"no password", {{"c1", ""}, {"c2", "p2"}}},
                          Case{"no card number", {{"", "p1"}, {"c2", "p2"}}}}) {
        SCOPED_TRACE(c.name);
        db->openStore(stock(kProduct));
        ASSERT_TRUE(db->selectStore(stock(kProduct)));
        ASSERT_TRUE(db->clearStore());
        addCards(kProduct, c.cards);
        view.notices.clear();
        view.consignPages.clear();
        http.requests.clear();
        listOrders({kOrder});
        loop->pollOrderList();
        loop->pollOrderList();
        // Told once while the order is listed.
        EXPECT_EQ(view.notices, (std::vector<DeliveryNotice>{DeliveryNotice::SoldOut}));
        EXPECT_TRUE(view.consignPages.empty());
        EXPECT_TRUE(deliveryRequests().empty());
        EXPECT_EQ(records(stock(kProduct)).size(), c.cards.size());
        EXPECT_TRUE(records(discard(kProduct)).empty());
        EXPECT_FALSE(entryOf(kOrder));
        EXPECT_EQ(monitor->period(), 10000);
        EXPECT_EQ(consign->period(), 0);
        EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);
        // It leaves the list: the next case lists it again, and it is told
        // of again.
        listOrders({});
        loop->pollOrderList();
    }
}

TEST_F(DeliverCard, AnOrderNeverGetsASecondCard) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    listOrders({kOrder});
    clock.advance(10000);
    ASSERT_EQ(deliveryRequests().size(), 1u);

    // The consign button has not taken effect: the order is listed again
    // when polling resumes.
    clock.advance(2500 + 10000);
    EXPECT_EQ(http.requests.size(), 3u);  // two polls and one delivery
    EXPECT_EQ(deliveryRequests().size(), 1u);
    EXPECT_EQ(records(stock(kProduct)).size(), 1u);
    EXPECT_EQ(view.consignPages.size(), 2u);
    EXPECT_EQ(monitor->period(), 0);
    EXPECT_EQ(consign->period(), 500);
    EXPECT_EQ(view.tradeStatus, TradeStatus::Handling);

    // Nor after a restart.
    restart();
    loop->pollOrderList();
    EXPECT_EQ(deliveryRequests().size(), 1u);
    EXPECT_EQ(records(stock(kProduct)).size(), 1u);

    // Another order of the product gets the next card.
    listOrders({kNext, kOrder});
    loop->pollOrderList();
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2"}));
    EXPECT_TRUE(records(stock(kProduct)).empty());
}

// An order that only the seller can serve gets nothing, is told once, and
// never holds up the orders behind it.
TEST_F(DeliverCard, AnOrderLeftToTheSellerIsPassedOver) {
    struct Case {
        const char* name;
        std::string page;  // the order left to the seller, then one to serve
        Text order;
        Text next;
        TradeStatus status;
        SellerReason reason;
    };
    const PageOrder withoutLink{"2101", kProduct, kOrder.buyerNick, ""};
    PageOrder tooManyItems{"2102", kProduct, kOrder.buyerNick, "6102"};
    for (std::size_t k = 0; k < kMaxItemsPerOrder; ++k) tooManyItems.moreItems.push_back({kProduct, "1"});
    const PageOrder unreadableQuantity{"2103", kProduct, kOrder.buyerNick, "6103", "<b>3</b>"};
    const PageOrder next3{"2203", kProduct, "n3", "6203"};
    const PageOrder next1{"2201", kProduct, "n1", "6201"};
    const PageOrder next2{"2202", kProduct, "n2", "6202"};
    const Case cases[] = {
        {"no consign link of its own", shopPage({withoutLink, next1}, kShopHost), "2101", "2201",
         TradeStatus::NoConsignLink, SellerReason::NoConsignLink},
        {"more items than go at once", shopPage({tooManyItems, next2}, kShopHost), "2102", "2202",
         TradeStatus::SeveralItems, SellerReason::SeveralItems},
        {"a quantity that cannot be read", shopPage({unreadableQuantity, next3}, kShopHost), "2103", "2203",
         TradeStatus::SeveralCards, SellerReason::Quantity},
    };
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.trayNotices.clear();
        http.orderList = HttpResponse{200, c.page};
        // Told once in the tray, however often it is polled.
        for (int poll = 0; poll < 3; ++poll) {
            for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
            loop->pollOrderList();
        }
        const auto told = std::count_if(view.trayNotices.begin(), view.trayNotices.end(),
                                        [](const TrayNotice& t) { return t.kind == TrayNotice::Kind::LeftToSeller; });
        EXPECT_EQ(told, 1);
        const auto notice = std::find_if(view.trayNotices.begin(), view.trayNotices.end(),
                                         [](const TrayNotice& t) { return t.kind == TrayNotice::Kind::LeftToSeller; });
        ASSERT_NE(notice, view.trayNotices.end());
        EXPECT_EQ(notice->order, c.order);
        EXPECT_EQ(notice->reason, c.reason);
        EXPECT_FALSE(ledger->entryFor(c.order));
        // Noted once in the ledger, without a card, for the history.
        const std::vector<LedgerEntry> entries = ledger->entries();
        const auto pending = std::count_if(entries.begin(), entries.end(), [&](const LedgerEntry& e) {
            return e.orderNumber == c.order && e.state == LedgerState::Pending;
        });
        EXPECT_EQ(pending, 1);
        // The order behind it got its card, once.
        ASSERT_TRUE(ledger->entryFor(c.next));
        EXPECT_EQ(ledger->entryFor(c.next)->state, LedgerState::Reported);
        EXPECT_EQ(view.consignPages.back(), consignStart(kShopHost) + ledger->entryFor(c.next)->consignId);
        EXPECT_TRUE(view.notices.empty());
        // Alone on the list, it says what to do with it.
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        http.orderList = HttpResponse{200, c.page.substr(0, c.page.find(kNumberStart, 1))};
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus, c.status);
        EXPECT_EQ(consign->period(), 0);
    }
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2", "c3"}));
}

// An order whose product is not in the catalogue asks the seller once, and
// the orders behind it are served. The box ends its poll: the page read
// before it may be old by the time it closes, so a fresh poll comes at once.
TEST_F(DeliverCard, AnUnknownProductsOrderHoldsUpNoOrderBehindIt) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    const PageOrder unknown{"2301", text::narrow("别的商品"), "u", "6301"};
    listOrders({unknown, kOrder, kNext});
    loop->pollOrderList();
    EXPECT_TRUE(deliveredCards().empty());
    clock.advance(1);  // the poll at once passes it over
    for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
    listOrders({unknown, kNext});  // kOrder was consigned
    loop->pollOrderList();
    EXPECT_EQ(view.notices, std::vector<DeliveryNotice>{DeliveryNotice::ManualOrder});
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2"}));
    EXPECT_EQ(entryOf(kOrder)->state, LedgerState::Reported);
    EXPECT_EQ(entryOf(kNext)->state, LedgerState::Reported);
    EXPECT_FALSE(ledger->entryFor(unknown.orderNumber));
}

TEST_F(DeliverCard, AnOrderHandledWhileItsBoxIsOpenGetsNoCard) {
    addCards(kProduct, {{"c1", "p1"}});
    const PageOrder unknown{"2301", text::narrow("别的商品"), "u", "6301"};
    listOrders({unknown, kOrder});
    // While the box is open the seller handles kOrder by hand in the shop.
    view.onTell = [&](DeliveryNotice) { listOrders({unknown}); };
    loop->pollOrderList();
    clock.advance(1);
    EXPECT_TRUE(deliveredCards().empty());
    EXPECT_FALSE(entryOf(kOrder));
}

// Told once while listed; an order that left the list, even through an
// empty one, is told of again when it comes back.
TEST_F(DeliverCard, AnOrderIsToldOfAgainOnlyAfterItLeftTheList) {
    const PageOrder unknown{"2301", text::narrow("别的商品"), "u", "6301"};
    for (const std::vector<PageOrder>& between : {std::vector<PageOrder>{}, std::vector<PageOrder>{kNext}}) {
        listOrders({});
        loop->pollOrderList();
        view.notices.clear();
        listOrders({unknown});
        loop->pollOrderList();
        loop->pollOrderList();
        EXPECT_EQ(view.notices.size(), 1u);
        listOrders(between);
        loop->pollOrderList();
        listOrders({unknown});
        loop->pollOrderList();
        EXPECT_EQ(view.notices.size(), between.empty() ? 2u : 3u);  // kNext's product is unknown too
    }
}

// An order that cannot be read, listed before any that can be served, stops
// the poll: nothing behind it is served.
TEST_F(DeliverCard, AnUnreadableOrderBeforeTheServedOneServesNothing) {
    addCards(kProduct, {{"c1", "p1"}});
    const PageOrder withoutLink{"2401", kProduct, "a", ""};
    http.orderList = HttpResponse{200, shopPage({withoutLink, {"2402", "", "b", "6402"}, kOrder}, kShopHost)};
    loop->pollOrderList();
    EXPECT_EQ(view.tradeStatus, TradeStatus::PageChanged);
    EXPECT_TRUE(deliveryRequests().empty());
    EXPECT_FALSE(entryOf(kOrder));
}

TEST_F(DeliverCard, AnOddValueIsDeliveredAndItsConsignIdPressedAsThePageGivesIt) {
    addCards(kProduct, {{"c1", "p1"}});
    const PageOrder odd{"A2001\t", kProduct, "a>b", "88010&amp;src=list"};
    http.orderList = HttpResponse{200, shopPage({odd}, kShopHost)};
    loop->pollOrderList();
    EXPECT_EQ(deliveredCards(), std::vector<Text>{"c1"});
    EXPECT_EQ(view.consignPages,
              std::vector<Text>{"http://" + kShopHost + "/user/consign.htm?order_id=88010&amp;src=list"});
    EXPECT_EQ(entryOf(odd)->state, LedgerState::Reported);
}

class LeavingTheList : public DeliverCard {
protected:
    // A poll after the clock moved on, with no timer of the loop running.
    void pollAfter(std::int64_t ms) {
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        clock.advance(ms);
        loop->pollOrderList();
    }
};

TEST_F(LeavingTheList, AnOrderStillListedIsConsignedAgainAndCalledUnconfirmed) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    listOrders({kOrder});
    clock.advance(10000);
    ASSERT_EQ(entryOf(kOrder)->state, LedgerState::Reported);
    // Listed again, still: the consign cycle runs again, no card goes out.
    // After three pressed cycles the order is called unconfirmed, and cycles go on.
    for (int poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE(poll);
        clock.advance(12500);
        EXPECT_EQ(consign->period(), 500);
        EXPECT_EQ(view.tradeStatus, poll < 3 ? TradeStatus::Handling : TradeStatus::Unconfirmed);
    }
    EXPECT_TRUE(entryOf(kOrder)->unconfirmed);
    EXPECT_EQ(deliveredCards(), std::vector<Text>{"c1"});
}

// An order is gone only after three readable lists in a row miss it, the
// first and the third at least 30 s apart. Pages that list no order (an
// empty list, an error page, a sign-in page) prove nothing and do not
// break the row.
TEST_F(LeavingTheList, OnlyThreeListsOfOrdersOverHalfAMinuteTellThatAnOrderLeft) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    listOrders({kOrder});
    loop->pollOrderList();
    ASSERT_EQ(entryOf(kOrder)->state, LedgerState::Reported);
    const PageOrder unknown{"2999", "not ours", "nick", ""};  // left to the seller: still a readable list

    const auto state = [&] { return entryOf(kOrder)->state; };
    for (const std::string& provesNothing :
         {std::string(), std::string("<html>changed</html>"), std::string("<input type=password>")}) {
        http.orderList = HttpResponse{200, provesNothing};
        for (int poll = 0; poll < 3; ++poll) pollAfter(20000);
        EXPECT_EQ(state(), LedgerState::Reported);
    }
    listOrders({unknown});
    pollAfter(10000);
    pollAfter(10000);
    http.orderList = HttpResponse{503, "<html>busy</html>"};  // neither counts nor breaks the row
    pollAfter(5000);
    listOrders({unknown});
    pollAfter(5000);  // the third list, 20 s after the first
    EXPECT_EQ(state(), LedgerState::Reported);
    pollAfter(15000);  // the fourth, 35 s after the first
    EXPECT_EQ(state(), LedgerState::Consigned);
    EXPECT_GT(entryOf(kOrder)->consignedAt, 0);
    EXPECT_EQ(deliveredCards(), std::vector<Text>{"c1"});
    EXPECT_EQ(view.consignPages.size(), 1u);

    // Listed once in between: the row starts again.
    http.deliveryFailure = HttpFailure::NoAnswer;
    listOrders({kNext});
    pollAfter(1000);
    ASSERT_EQ(entryOf(kNext)->state, LedgerState::Reserved);
    listOrders({unknown});
    pollAfter(20000);
    pollAfter(20000);
    listOrders({unknown, kNext});
    pollAfter(1000);
    listOrders({unknown});
    pollAfter(20000);
    pollAfter(20000);
    EXPECT_FALSE(entryOf(kNext)->needsDecision());
    // A reserved card whose order left waits for the seller's word; nothing
    // is sent or pressed for it.
    const std::size_t requests = http.requests.size();
    const std::size_t pages = view.consignPages.size();
    pollAfter(20000);
    EXPECT_TRUE(entryOf(kNext)->needsDecision());
    EXPECT_EQ(http.requests.size(), requests + 1);  // the poll only
    EXPECT_EQ(view.consignPages.size(), pages);
}

TEST_F(DeliverCard, OrdersOfTheOlderRecordOfDeliveredOrdersGetNoSecondCard) {
    addCards(kProduct, {{"c1", "p1"}});
    {
        RecordDatabase earlier;
        const Text former = deliveredStorePath(settings.baseDirectory);
        ASSERT_TRUE(earlier.createStore(former, {FieldSpec{"order"}, FieldSpec{"time"}}));
        ASSERT_TRUE(earlier.openStore(former));
        ASSERT_TRUE(earlier.addRecord({kOrder.orderNumber, "t"}));
    }
    restart();
    listOrders({kOrder});
    loop->pollOrderList();
    EXPECT_TRUE(deliveryRequests().empty());
    EXPECT_EQ(consign->period(), 500);
    EXPECT_EQ(records(stock(kProduct)).size(), 1u);
}

TEST_F(DeliverCard, StoresThatCannotBeReachedStopTheDeliveryWithoutTouchingAnyStore) {
    addProduct("ABC");
    addCards("ABC", {{"abc-card", "pw"}});
    ASSERT_TRUE(db->selectStore("sp"));
    ASSERT_TRUE(db->addRecord({"abc"}));  // its stores are made per case below
    struct Case {
        const char* name;
        bool stockPresent;
        bool discardPresent;
        // "ABC"'s stores, open first, differ from "abc"'s only in letter case.
        bool otherCaseOpen;
    };
    for (const auto& c :
         {Case{"stock store missing", false, true, false}, Case{"discard store missing", true, false, false},
          Case{"other letter case open", true, true, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path() / "sp" / "abc.edb");
        std::filesystem::remove(dir.path() / "sp" / "abc2.edb");
        {
            RecordDatabase setup;
            if (c.discardPresent) {
                ASSERT_TRUE(setup.createStore(discard("abc"), cardFields()));
            }
            if (c.stockPresent) {
                ASSERT_TRUE(setup.createStore(stock("abc"), cardFields()));
                ASSERT_TRUE(setup.openStore(stock("abc")));
                ASSERT_TRUE(setup.addRecord({"own-card", "pw", "t"}));
            }
        }

        restart();
        monitor->setPeriod(10000);  // switched on again after the start
        if (c.otherCaseOpen) {
            ASSERT_TRUE(db->openStore(stock("ABC")));
            ASSERT_TRUE(db->openStore(discard("ABC")));
        }
        http.requests.clear();
        http.orderList = HttpResponse{200, orderPage({{"4001", "abc", "nick", "8001"}})};
        loop->pollOrderList();

        EXPECT_EQ(http.requests.size(), 1u);  // the order list only
        EXPECT_EQ(view.tradeStatus, TradeStatus::StoresUnavailable);
        EXPECT_EQ(monitor->period(), 10000);
        EXPECT_EQ(consign->period(), 0);
        EXPECT_FALSE(ledger->entryFor("4001"));
        EXPECT_EQ(records(stock("ABC")).size(), 1u);
        EXPECT_TRUE(records(discard("ABC")).empty());
        EXPECT_EQ(std::filesystem::exists(dir.path() / "sp" / "abc.edb"), c.stockPresent);
        EXPECT_EQ(std::filesystem::exists(dir.path() / "sp" / "abc2.edb"), c.discardPresent);
        if (c.stockPresent) {
            RecordDatabase check;
            ASSERT_TRUE(check.openStore(stock("abc")));
            EXPECT_EQ(check.recordCount(), 1u);
        }
    }
}

TEST_F(DeliverCard, ALedgerThatCannotBeUsedSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        TradeStatus status;
    };
    const std::string file = (dir.path() / "ledger.db").string();
    const Case cases[] = {
        {"no ledger can be made", [&] { std::filesystem::create_directory(file); }, TradeStatus::LedgerUnavailable},
        {"written by a newer version",
         [&] {
             DeliveryLedger made;
             ASSERT_TRUE(made.open(ledgerPath(settings.baseDirectory), {}));
             firstColumn(file, "PRAGMA user_version = 99");
         },
         TradeStatus::LedgerTooNew},
    };
    addCards(kProduct, {{"c1", "p1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        c.spoil();
        restart();
        http.requests.clear();
        listOrders({kOrder});
        loop->pollOrderList();
        EXPECT_EQ(view.tradeStatus, c.status);
        EXPECT_TRUE(deliveryRequests().empty());
        EXPECT_EQ(records(stock(kProduct)).size(), 1u);
    }
}

TEST_F(DeliverCard, TheTrayHearsOfEachDeliveryOfLowStockAndOfASoldOutProduct) {
    addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}});
    listOrders({kOrder});
    loop->pollOrderList();
    ASSERT_EQ(view.trayNotices.size(), 2u);
    EXPECT_EQ(view.trayNotices[0].kind, TrayNotice::Kind::Delivered);
    EXPECT_EQ(view.trayNotices[0].product, kProduct);
    EXPECT_EQ(view.trayNotices[0].buyer, kOrder.buyerNick);
    EXPECT_EQ(view.trayNotices[1].kind, TrayNotice::Kind::StockLow);
    EXPECT_EQ(view.trayNotices[1].stockLeft, 1u);

    view.trayNotices.clear();
    db->openStore(stock(kProduct));
    ASSERT_TRUE(db->selectStore(stock(kProduct)) && db->clearStore());
    for (int poll = 0; poll < 3; ++poll) {
        monitor->setPeriod(10000);
        listOrders({kNext});
        loop->pollOrderList();
    }
    ASSERT_EQ(view.trayNotices.size(), 1u);
    EXPECT_EQ(view.trayNotices[0].kind, TrayNotice::Kind::SoldOut);
    EXPECT_EQ(view.notices.size(), 1u);  // the message box comes once for the order
}

// What a seller finds in the log after a delivery that needed two tries:
// each step with its order, never the card's password.
TEST_F(DeliverCard, TheLogTellsEveryStepAndNeverAPassword) {
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    addCards(kProduct, {{"c1", "SECRET-pw-1"}});
    http.deliveryFailure = HttpFailure::NoAnswer;
    listOrders({kOrder});
    loop->pollOrderList();
    http.deliveryFailure.reset();
    loop->pollOrderList();
    http.orderList = HttpResponse{200, "<html>sign in <input type=password></html>"};
    loop->pollOrderList();
    log::close();

    std::ifstream in(dir.path() / log::kDirectory / log::kFileName);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* step : {"poll: orders waiting", "reserved: card c1 for order 2001", "got no answer",
                             "reported: order 2001", "recorded as sold: card c1", "poll: signed out"}) {
        EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
    }
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // An outcome is told when it changes, not at every poll.
    std::size_t waiting = 0;
    for (std::size_t at = 0; (at = text.find("poll: orders waiting", at)) != std::string::npos; ++at) ++waiting;
    EXPECT_EQ(waiting, 1u);
}

}  // namespace
}  // namespace zenvik::test
