// 补发: a fresh card for a card the buyer found bad. It takes the product's
// oldest card for the same order, goes to the server with the same name and
// ddh, and is recorded as sold; the order is not consigned again. Without
// an answer the card stays with the order, and only the seller sends it
// again, the same card, also after a restart.

#include "delivery_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zenvik::test {
namespace {

const Text kCards = text::narrow("Q币10元");
const Text kBuyer = text::narrow("买家");

class Replacements : public DeliveryFixture {
protected:
    // Order 3001 got c1 and was consigned; c2 and c3 are in stock.
    void SetUp() override {
        addProduct(kCards);
        addCards(kCards, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}});
        listOrders({{"3001", kCards, kBuyer, "7001"}});
        loop->pollOrderList();
        ASSERT_TRUE(ledger->entryFor("3001"));
        delivered = ledger->entryFor("3001")->id;
        ASSERT_TRUE(ledger->confirm({}, {"3001"}, startedAt));
        for (Timer* timer : {monitor, consign, buffer}) timer->setPeriod(0);
        listOrders({});
        pagesBefore = view.consignPages.size();
    }

    // The part of a delivery request before "&card=".
    static std::string orderPart(const std::string& url) { return url.substr(0, url.find("&card=")); }

    std::vector<Text> cardsIn(const Text& path) {
        std::vector<Text> numbers;
        for (const std::vector<Text>& record : records(path)) numbers.push_back(record[0]);
        return numbers;
    }

    std::int64_t delivered = 0;
    std::size_t pagesBefore = 0;
};

TEST_F(Replacements, TheOldestCardGoesToTheSameOrderAndIsRecordedWithoutAConsignment) {
    const Replacement sent = loop->replaceCard(delivered);

    ASSERT_EQ(sent.outcome, ReplacementOutcome::Sent);
    EXPECT_EQ(sent.entry.card.number, "c2");
    EXPECT_EQ(sent.entry.state, LedgerState::Reported);
    EXPECT_EQ(sent.entry.replaces, delivered);
    const std::vector<std::string> requests = deliveryRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(orderPart(requests[1]), orderPart(requests[0]));
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2"}));
    EXPECT_EQ(cardsIn(stock(kCards)), (std::vector<Text>{"c3"}));
    // The bad card stays sold: it was handed out.
    EXPECT_EQ(cardsIn(discard(kCards)), (std::vector<Text>{"c1", "c2"}));
    EXPECT_GT(ledger->entry(delivered)->replacedAt, 0);
    EXPECT_EQ(view.consignPages.size(), pagesBefore);
    EXPECT_EQ(consign->period(), 0);
    // The order's own card is still c1 for the delivery.
    EXPECT_EQ(ledger->entriesOf("3001").value().size(), 1u);
    EXPECT_EQ(ledger->entryFor("3001")->card.number, "c1");

    // Replaced once; a poll that lists the order again sends nothing new.
    EXPECT_EQ(loop->replaceCard(delivered).outcome, ReplacementOutcome::NotReplaceable);
    listOrders({{"3001", kCards, kBuyer, "7001"}});
    loop->pollOrderList();
    EXPECT_EQ(deliveredCards(), (std::vector<Text>{"c1", "c2"}));
}

enum class Hindrance { EmptyStock, AddressWithASpace, NoAddress, CardNeverHandedOut, NoSuchEntry };

struct RefusalCase {
    const char* name;
    Hindrance hindrance;
    ReplacementOutcome expected;
};

class ReplacementRefused : public Replacements, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Sets the hindrance up; the entry to replace.
    std::int64_t hinder(Hindrance hindrance) {
        switch (hindrance) {
        case Hindrance::EmptyStock:
            db->openStore(stock(kCards));
            EXPECT_TRUE(db->selectStore(stock(kCards)) && db->clearStore());
            break;
        case Hindrance::AddressWithASpace: service->setServerAddressText("127.0.0.1 /fh"); break;
        case Hindrance::NoAddress: service->setServerAddressText(""); break;
        case Hindrance::CardNeverHandedOut:
            listOrders({{"3002", kCards, kBuyer, "7002"}});
            http.deliveryFailure = HttpFailure::NotSent;
            loop->pollOrderList();
            http.deliveryFailure.reset();
            return ledger->entryFor("3002")->id;
        case Hindrance::NoSuchEntry: return 999;
        }
        return delivered;
    }
};

TEST_P(ReplacementRefused, NothingIsTakenAndNothingSent) {
    const std::int64_t entry = hinder(GetParam().hindrance);
    const std::vector<Text> stockBefore = cardsIn(stock(kCards));
    const std::size_t requestsBefore = deliveryRequests().size();
    EXPECT_EQ(loop->replaceCard(entry).outcome, GetParam().expected);
    EXPECT_EQ(cardsIn(stock(kCards)), stockBefore);
    EXPECT_EQ(deliveryRequests().size(), requestsBefore);
    EXPECT_EQ(ledger->entry(delivered)->replacedAt, 0);
    EXPECT_FALSE(ledger->replacementOf(delivered));
}

const RefusalCase kRefusals[] = {
    {"EmptyStock", Hindrance::EmptyStock, ReplacementOutcome::NoCard},
    {"AddressWithASpace", Hindrance::AddressWithASpace, ReplacementOutcome::ServerAddressInvalid},
    {"NoAddress", Hindrance::NoAddress, ReplacementOutcome::ServerAddressInvalid},
    {"CardNeverHandedOut", Hindrance::CardNeverHandedOut, ReplacementOutcome::NotReplaceable},
    {"NoSuchEntry", Hindrance::NoSuchEntry, ReplacementOutcome::LedgerUnavailable},
};
INSTANTIATE_TEST_SUITE_P(Replacements, ReplacementRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

struct UnansweredCase {
    const char* name;
    std::optional<HttpFailure> failure;
    int status;
    ReplacementOutcome expected;
};

class ReplacementUnanswered : public Replacements, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(ReplacementUnanswered, TheSameCardWaitsForTheSellerAcrossARestart) {
    const UnansweredCase& c = GetParam();
    http.deliveryFailure = c.failure;
    http.deliveryAnswer = {c.status, "busy"};
    const Replacement failed = loop->replaceCard(delivered);
    ASSERT_EQ(failed.outcome, c.expected);
    EXPECT_EQ(failed.httpStatus, c.failure ? 0 : c.status);
    const std::int64_t waiting = failed.entry.id;
    ASSERT_NE(waiting, 0);
    EXPECT_EQ(failed.entry.card.number, "c2");
    EXPECT_TRUE(failed.entry.needsDecision());
    EXPECT_EQ(cardsIn(stock(kCards)), (std::vector<Text>{"c3"}));
    // Another replacement is not taken while this one waits.
    EXPECT_EQ(loop->replaceCard(delivered).outcome, ReplacementOutcome::NotReplaceable);

    // Nothing sends it by itself: not the polls, not a restart.
    http.deliveryFailure.reset();
    http.deliveryAnswer = {200, "ok"};
    const std::size_t requests = deliveryRequests().size();
    restart();
    for (int poll = 0; poll < 4; ++poll) loop->pollOrderList();
    EXPECT_EQ(deliveryRequests().size(), requests);
    EXPECT_EQ(ledger->entry(waiting)->state, LedgerState::Reserved);
    EXPECT_FALSE(ledger->entry(waiting)->leftList);

    // The seller sends it again: the same card, to the same order.
    const Replacement again = loop->sendReplacementAgain(waiting);
    ASSERT_EQ(again.outcome, ReplacementOutcome::Sent);
    EXPECT_EQ(again.entry.id, waiting);
    EXPECT_EQ(deliveredCards().back(), "c2");
    EXPECT_EQ(orderPart(deliveryRequests().back()), orderPart(deliveryRequests().front()));
    EXPECT_EQ(cardsIn(discard(kCards)), (std::vector<Text>{"c1", "c2"}));
    EXPECT_EQ(cardsIn(stock(kCards)), (std::vector<Text>{"c3"}));
    EXPECT_GT(ledger->entry(delivered)->replacedAt, 0);
    // A replacement that went through is not sent again.
    EXPECT_EQ(loop->sendReplacementAgain(waiting).outcome, ReplacementOutcome::NotReplaceable);
}

const UnansweredCase kUnanswered[] = {
    {"NoAnswer", HttpFailure::NoAnswer, 200, ReplacementOutcome::ServerMaybeReached},
    {"NotReached", HttpFailure::NotSent, 200, ReplacementOutcome::ServerNotReached},
    {"Refused", std::nullopt, 503, ReplacementOutcome::ServerRefused},
};
INSTANTIATE_TEST_SUITE_P(Replacements, ReplacementUnanswered, ::testing::ValuesIn(kUnanswered),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zenvik::test
