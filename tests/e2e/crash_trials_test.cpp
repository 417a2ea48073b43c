// Crash trials: the delivery code (delivery_instance, a child process) is
// killed with SIGKILL at random instants while it delivers a shop's orders,
// and started again on the same program directory, until the shop lists no
// order; a last run then goes to its end undisturbed. Each trial then counts,
// from the delivery server's and the shop's records, the stores and the
// ledger, every way the seller's promise can break: an order sent more
// cards than its quantity, a card sent to two orders, a card lost or held
// twice, an order consigned without its cards or with fewer reported than
// its quantity, a consign page pressed before the server accepted every
// card of that order. Each count must be 0. Half of the orders are for
// two or three cards, some of them of both products. In most trials the
// seller replaces the first card of one or two orders (补发) while the
// delivery runs; a replacement is no second card of its order, but it
// must go through exactly once, to its own order.
//
// Kills land in every phase: before the first poll, inside each SQLite
// transaction (the ledger's creation, the reserve, the record as sold, the
// ledger's own), between reserve and send, while the request is out, between
// its answer and the record, and in the consign cycle. A third of the runs
// kill themselves at a step whose instant is too short for a timed kill to
// hit often. Most trials slow the delivery server's answers or the shop's
// order list by a few milliseconds, which widens the phases around them.
// Consign pages take 0.2 to 6 s of the child's clock to load, and one trial
// in two has a delivery server that refuses every third request with 500 or
// 404, after which the card goes to its order again.
// The test prints how many kills landed in each phase.
//
// The default run makes 30 trials. More, or the random choices of an
// earlier run again (the instants still vary with the machine's timing):
//   ZENVIK_CRASH_TRIALS=200 build/tests/e2e/crash_trials_test
//   ZENVIK_CRASH_SEED=12345 build/tests/e2e/crash_trials_test

#include "fake_delivery_server.h"
#include "fake_shop.h"
#include "sqlite_file.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/crash_leftovers.h"
#include "store/delivery_ledger.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

extern char** environ;

namespace zenvik::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int settingOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// ---- One run of the delivery code ----

// delivery_instance on the trial's directory; killed and reaped when it
// goes, whatever the test did.
class DeliveryInstance {
public:
    // killStep: where it kills itself (see delivery_instance.cpp); empty for nowhere.
    DeliveryInstance(const Text& base, const Text& shopHost, const Text& serverAddress, std::string killStep = {}) {
        char* argv[] = {const_cast<char*>(ZENVIK_DELIVERY_INSTANCE),  const_cast<char*>(base.c_str()),
                        const_cast<char*>(shopHost.c_str()),          const_cast<char*>(serverAddress.c_str()),
                        killStep.empty() ? nullptr : killStep.data(), nullptr};
        if (posix_spawn(&pid_, ZENVIK_DELIVERY_INSTANCE, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
        started_ = Clock::now();
    }
    ~DeliveryInstance() { kill(); }
    DeliveryInstance(const DeliveryInstance&) = delete;
    DeliveryInstance& operator=(const DeliveryInstance&) = delete;

    bool started() const { return pid_ > 0; }

    // Kills it `delay` after its start, unless it ended before; true when it
    // was killed.
    bool killAfter(std::chrono::microseconds delay) {
        const auto due = started_ + delay;
        for (;;) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            const auto now = Clock::now();
            if (now >= due) break;
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, 1ms));
        }
        kill();
        return true;
    }

    // Waits for its end; true when it ended with exit code 0.
    bool finishes() { return ends(30s) && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
    // Waits for it to kill itself, and kills it when it has not done so
    // after a while; false when it ended by itself.
    bool killsItself() {
        if (!ends(5s)) kill();
        return !WIFEXITED(status_);
    }

private:
    bool ends(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (::waitpid(pid_, &status_, WNOHANG) != pid_) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        pid_ = 0;
        return true;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    int status_ = 0;
    Clock::time_point started_;
};

// ---- Where a kill landed ----

enum class Phase {
    Starting,             // before the first poll: leftovers removed, nothing opened
    Polling,              // the order list asked for
    AfterPoll,            // the list read: confirming left orders, looking up the first
    CreatingLedger,       // the ledger's file being made
    LedgerTransaction,    // a transaction of the ledger alone: a confirmation, a counted cycle or attempt
    ReserveTransaction,   // a card leaving the stock for its order's ledger entry
    ReservedNotSent,      // reserved, the delivery request not yet out
    Sending,              // the delivery request out, no answer yet
    AnsweredNotRecorded,  // the server answered; the record as sold not yet begun
    RecordTransaction,    // the card going into the sold store as its entry becomes reported
    ConsignCycle,         // recorded; the consign button pressed
    Replacing,            // inside a replacement: its reserve, request or record
    EndedBeforeKill,      // the run was done before its kill was due
};

const char* nameOf(Phase phase) {
    switch (phase) {
    case Phase::Starting: return "starting, before the first poll";
    case Phase::Polling: return "polling the order list";
    case Phase::AfterPoll: return "after the poll, before a reserve";
    case Phase::CreatingLedger: return "inside the ledger's creation";
    case Phase::LedgerTransaction: return "inside a transaction of the ledger alone";
    case Phase::ReserveTransaction: return "inside the reserve transaction";
    case Phase::ReservedNotSent: return "between reserve and send";
    case Phase::Sending: return "delivery request out, no answer yet";
    case Phase::AnsweredNotRecorded: return "between answer and record";
    case Phase::RecordTransaction: return "inside the record transaction";
    case Phase::ConsignCycle: return "in the consign cycle";
    case Phase::Replacing: return "inside a replacement";
    case Phase::EndedBeforeKill: return "run ended before its kill";
    }
    return "?";
}

// The files of the directory and "sp/" with their last change, to tell
// which journals a run wrote.
using FileTimes = std::map<fs::path, fs::file_time_type>;

FileTimes filesOf(const fs::path& base) {
    FileTimes files;
    std::error_code error;
    for (const fs::path& dir : {base, base / "sp"}) {
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            if (entry.is_regular_file(error)) files[entry.path()] = entry.last_write_time(error);
        }
    }
    return files;
}

// The file's last line that holds `words`, or its last line at all.
std::string lastLine(const fs::path& file, const std::string& words = {}) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.find(words) != std::string::npos) last = line;
    }
    return last;
}

// ---- A trial ----

const std::vector<Text> kProducts = {text::narrow("移动充值卡50元"), text::narrow("联通卡100元")};

struct TrialCounts {
    int moreCards = 0;             // orders sent more different cards than their quantity
    int sharedCards = 0;           // cards sent to two orders
    int lostCards = 0;             // cards neither in stock, nor reserved in the ledger, nor sold
    int cardsHeldTwice = 0;        // cards in two of those places, or twice in one
    int consignedWithoutCard = 0;  // consigned, yet without a reported entry in the ledger
    int consignedShort = 0;        // consigned with fewer cards reported than the order's quantity
    int pressedWithoutCard = 0;    // presses of a page before the server accepted every card of that order
    int unserved = 0;              // orders not consigned, or without a reported card, after the last run
    int openEntries = 0;           // ledger entries whose card was never reported, after the last run
    int damagedFiles = 0;          // stores or ledger failing SQLite's integrity check
    int leftovers = 0;             // a crash's temporary files or super-journals after the last run
    int replacementsAmiss = 0;     // orders whose replacements are not exactly the one the seller asked for

    TrialCounts& operator+=(const TrialCounts& other) {
        moreCards += other.moreCards;
        sharedCards += other.sharedCards;
        lostCards += other.lostCards;
        cardsHeldTwice += other.cardsHeldTwice;
        consignedWithoutCard += other.consignedWithoutCard;
        consignedShort += other.consignedShort;
        pressedWithoutCard += other.pressedWithoutCard;
        unserved += other.unserved;
        openEntries += other.openEntries;
        damagedFiles += other.damagedFiles;
        leftovers += other.leftovers;
        replacementsAmiss += other.replacementsAmiss;
        return *this;
    }
    bool clean() const {
        return moreCards == 0 && sharedCards == 0 && lostCards == 0 && cardsHeldTwice == 0 &&
               consignedWithoutCard == 0 && consignedShort == 0 && pressedWithoutCard == 0 && unserved == 0 &&
               openEntries == 0 && damagedFiles == 0 && leftovers == 0 && replacementsAmiss == 0;
    }
};

std::ostream& operator<<(std::ostream& out, const TrialCounts& counts) {
    return out << "orders with more cards than their quantity " << counts.moreCards << ", cards sent to two orders "
               << counts.sharedCards << ", cards lost " << counts.lostCards << ", cards held twice "
               << counts.cardsHeldTwice << ", orders consigned without a card " << counts.consignedWithoutCard
               << ", orders consigned with fewer cards reported than their quantity " << counts.consignedShort
               << ", presses on a page whose card the server had not accepted " << counts.pressedWithoutCard
               << ", orders not served " << counts.unserved << ", ledger entries never reported " << counts.openEntries
               << ", files failing the integrity check " << counts.damagedFiles << ", leftovers after the last run "
               << counts.leftovers << ", orders whose replacement went amiss " << counts.replacementsAmiss;
}

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// A query value of a delivery request's target, decoded.
std::string valueOf(const std::string& target, const std::string& key) {
    const std::size_t at = target.find(key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 1;
    return percentDecoded(target.substr(start, target.find('&', start) - start));
}

// How long after a start a timed kill may come. It follows the speed of
// the machine (disk syncs take from under a millisecond to tens of
// milliseconds), so that a run serves about one order on average before its
// kill: kills then fall in every phase of every order, and a trial still
// gets on.
class KillWindow {
public:
    std::chrono::microseconds length() const { return length_; }
    // A run was killed after it served `served` orders.
    void killed(std::size_t served) {
        if (served == 0) length_ = std::min<std::chrono::microseconds>(length_ + length_ / 4, 2s);
        if (served > 1) length_ -= length_ / 4;
    }
    // A run served every order before its kill came.
    void ranOut() { length_ = std::max<std::chrono::microseconds>(length_ - length_ / 4, 5ms); }

private:
    std::chrono::microseconds length_ = 200ms;
};

class Trial {
public:
    Trial(std::mt19937& random, int number) : random_(random), number_(number) {
        std::uniform_int_distribution<int> orderCount(5, 8);
        std::uniform_int_distribution<std::size_t> product(0, kProducts.size() - 1);
        std::uniform_int_distribution<int> kind(0, 5);
        const int orders = orderCount(random_);
        std::map<Text, int> need;
        for (int i = 0; i < orders; ++i) {
            const std::string n = std::to_string(i + 1);
            const std::size_t first = product(random_);
            ShopOrder order{"61000" + n, kProducts[first], text::narrow("买家") + n, "91000" + n};
            int count = 1;
            switch (kind(random_)) {
            case 3: count = 2; break;
            case 4: count = 3; break;
            case 5: order.moreItems.push_back({kProducts[1 - first], ""}); break;  // one card of each product
            default: break;
            }
            if (count > 1) order.quantity = std::to_string(count);
            need[order.productTitle] += count;
            for (const ShopItem& item : order.moreItems) ++need[item.title];
            quantity_[order.orderNumber] = count + static_cast<int>(order.moreItems.size());
            orders_.push_back(std::move(order));
        }
        // Two cards more than the orders need, each distinct from every other.
        for (std::size_t p = 0; p < kProducts.size(); ++p) {
            for (int i = 0; i < need[kProducts[p]] + 2; ++i) {
                const std::string card = std::to_string(7000000 + 1000 * (p + 1) + static_cast<std::size_t>(i));
                stock_[kProducts[p]].push_back({card, text::narrow("密码-") + card, "t"});
            }
        }
        // Three trials in four slow the delivery server, the order list or
        // both by a few milliseconds.
        std::uniform_int_distribution<int> slow(0, 3);
        std::uniform_int_distribution<int> ms(1, 6);
        const int slowed = slow(random_);
        if (slowed & 1) server_.setDelay(std::chrono::milliseconds(ms(random_)));
        if (slowed & 2) shop_.setOrderListDelay(std::chrono::milliseconds(ms(random_)));
        // One trial in two has a delivery server that refuses every third
        // request with an error status; the card then goes to its order again.
        std::uniform_int_distribution<int> refusing(0, 3);
        if (const int refusal = refusing(random_); refusal < 2) server_.refuseEvery(3, refusal == 0 ? 500 : 404);
        shop_.setOrders(orders_);
        // Three trials in four, the seller replaces the first card of one
        // or two orders.
        std::uniform_int_distribution<int> replacing(0, 3);
        std::uniform_int_distribution<std::size_t> anOrder(0, orders_.size() - 1);
        if (replacing(random_) > 0) {
            for (int k = replacing(random_) % 2; k >= 0; --k) replaced_.insert(orders_[anOrder(random_)].orderNumber);
        }
    }

    // Sets the directory up as the seller leaves it: the catalogue, the
    // products and their stocks.
    bool setUp() {
        RecordDatabase db;
        Catalogue catalogue(db, dir_.base());
        if (!catalogue.create() || !catalogue.open()) return false;
        fs::create_directories(dir_.path() / "sp");
        std::ofstream replace(dir_.path() / "replace.txt", std::ios::binary);
        for (const Text& order : replaced_) replace << order << "\n";
        if (!replace.flush()) return false;
        for (const Text& product : kProducts) {
            if (catalogue.add(product).outcome != AddOutcome::Added) return false;
            if (CardStore(db, dir_.base(), product).addToStock(stock_[product], "t") != CardStoreOutcome::Done) {
                return false;
            }
        }
        return true;
    }

    // Starts and kills the delivery code until the shop lists no order,
    // then lets a last run go to its end. A timed kill comes at a random
    // instant up to `window` after a start; the phase of each kill goes into
    // phases. False when the orders were not served after many runs, or the
    // last run did not end as it should.
    bool run(KillWindow& window, std::map<Phase, int>& phases) {
        // A trial takes about one run per order; delivery code that no
        // longer serves the orders stops here.
        constexpr int kMaxRuns = 50;
        std::uniform_int_distribution<int> oneIn(0, 2);
        for (int runs = 0; !shop_.orders().empty() || !replacementsDone(); ++runs) {
            if (runs == kMaxRuns) return false;
            const std::size_t before = served();
            const FileTimes files = filesOf(dir_.path());
            // One run in three kills itself at a step: most of those
            // instants are too short for a kill from here to hit.
            const std::string step = oneIn(random_) == 0 ? randomStep() : std::string();
            DeliveryInstance instance(dir_.base(), shop_.host(), server_.address("/fh.php"), step);
            if (!instance.started()) return false;
            std::uniform_int_distribution<long> delay(0, window.length().count());
            const bool killed =
                step.empty() ? instance.killAfter(std::chrono::microseconds(delay(random_))) : instance.killsItself();
            if (!killed) {
                ++phases[Phase::EndedBeforeKill];
                if (step.empty()) window.ranOut();
                continue;
            }
            ++phases[phaseOfKill(files)];
            ++kills_;
            if (step.empty()) window.killed(served() - before);
        }
        DeliveryInstance last(dir_.base(), shop_.host(), server_.address("/fh.php"));
        if (last.started() && last.finishes()) return true;
        // What the stuck run did last, to look into.
        std::ifstream log(dir_.path() / "log" / "zenvik.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        const std::size_t from = lines.size() > 40 ? lines.size() - 40 : 0;
        for (std::size_t k = from; k < lines.size(); ++k) std::cout << lines[k] << "\n";
        return false;
    }

    TrialCounts counts() {
        TrialCounts counts;
        RecordDatabase db;
        DeliveryLedger ledger;
        if (!ledger.open(ledgerPath(dir_.base()), deliveredStorePath(dir_.base()))) {
            ++counts.damagedFiles;
            return counts;
        }

        // Every card the ledger holds for an order; an order noted for the
        // seller holds no card. Replacements are no card of their order's
        // quantity, and are counted on their own.
        std::vector<LedgerEntry> entries = ledger.entries();
        std::erase_if(entries, [](const LedgerEntry& entry) {
            return entry.state == LedgerState::Pending || entry.state == LedgerState::Handled;
        });
        std::set<Text> replacementCards;
        std::map<Text, int> replacementsOf;  // replacements handed out, per order
        for (const LedgerEntry& entry : entries) {
            if (entry.replaces == 0) continue;
            replacementCards.insert(entry.card.number);
            replacementsOf[entry.orderNumber] += entry.state == LedgerState::Reported;
        }
        for (const ShopOrder& order : orders_) {
            const int asked = replaced_.contains(order.orderNumber) ? 1 : 0;
            counts.replacementsAmiss += replacementsOf[order.orderNumber] != asked;
        }

        // Every card the server got, for which order, and when it first
        // accepted each card of an order.
        std::map<Text, std::set<Text>> cardsOfOrder;
        std::map<Text, std::set<Text>> ordersOfCard;
        std::map<Text, std::map<Text, Clock::time_point>> acceptedCards;  // the first 2xx answer per card
        for (const RecordedRequest& request : server_.requests()) {
            const Text order = valueOf(request.target, "ddh");
            const Text card = valueOf(request.target, "card");
            ordersOfCard[card].insert(order);
            if (replacementCards.contains(card)) continue;
            cardsOfOrder[order].insert(card);
            if (request.status / 100 == 2) acceptedCards[order].emplace(card, request.at);
        }
        // When the server had accepted all of an order's cards.
        std::map<Text, Clock::time_point> allAccepted;
        for (const auto& [order, cards] : acceptedCards) {
            if (static_cast<int>(cards.size()) < quantity_[order]) continue;
            Clock::time_point last{};
            for (const auto& [card, at] : cards) last = std::max(last, at);
            allAccepted[order] = last;
        }
        // And every card the ledger holds for an order.
        for (const LedgerEntry& entry : entries) {
            if (entry.replaces == 0) cardsOfOrder[entry.orderNumber].insert(entry.card.number);
            ordersOfCard[entry.card.number].insert(entry.orderNumber);
        }
        for (const auto& [order, cards] : cardsOfOrder) {
            counts.moreCards += static_cast<int>(cards.size()) > quantity_[order];
        }
        for (const auto& [card, orders] : ordersOfCard) counts.sharedCards += orders.size() > 1;

        // Where each card is: in stock, sold, or reserved for an order. A
        // card of a reported entry counts only when the sold store has it.
        std::map<std::pair<Text, Text>, int> places;
        for (const Text& product : kProducts) {
            CardStore stores(db, dir_.base(), product);
            const auto stock = stores.stockCards();
            const auto sold = stores.soldCards();
            if (!stock || !sold) ++counts.damagedFiles;
            for (const Card& card : stock.value_or(std::vector<Card>{})) ++places[{card.number, card.password}];
            for (const Card& card : sold.value_or(std::vector<Card>{})) ++places[{card.number, card.password}];
        }
        for (const LedgerEntry& entry : entries) {
            if (entry.state == LedgerState::Reserved) ++places[{entry.card.number, entry.card.password}];
            // The shop's empty list proves nothing, so a consigned order may
            // stay "reported"; only a card never reported is open.
            counts.openEntries += entry.state == LedgerState::Reserved;
        }
        for (const auto& [product, cards] : stock_) {
            for (const Card& card : cards) {
                const int found = places[{card.number, card.password}];
                counts.lostCards += found == 0;
                counts.cardsHeldTwice += found > 1;
            }
        }

        // Every press the shop took, on whichever order's page: each must
        // come after the server accepted every card of that order.
        std::map<Text, const ShopOrder*> orderOfConsignId;
        for (const ShopOrder& order : orders_) orderOfConsignId[order.consignId] = &order;
        std::set<Text> consigned;
        for (const RecordedRequest& request : shop_.requests()) {
            if (!request.target.starts_with("/consign_done?")) continue;
            const auto order = orderOfConsignId.find(valueOf(request.target, "order_id"));
            const auto accepted =
                order == orderOfConsignId.end() ? allAccepted.end() : allAccepted.find(order->second->orderNumber);
            counts.pressedWithoutCard += accepted == allAccepted.end() || accepted->second > request.at;
            if (order != orderOfConsignId.end()) consigned.insert(order->second->orderNumber);
        }
        for (const ShopOrder& order : orders_) {
            int reported = 0;
            for (const LedgerEntry& entry : ledger.entriesOf(order.orderNumber).value_or(std::vector<LedgerEntry>{})) {
                reported += entry.state == LedgerState::Reported || entry.state == LedgerState::Consigned;
            }
            const bool isConsigned = consigned.contains(order.orderNumber);
            const bool whole = reported == quantity_[order.orderNumber];
            counts.consignedWithoutCard += isConsigned && reported == 0;
            counts.consignedShort += isConsigned && reported < quantity_[order.orderNumber];
            counts.unserved += !isConsigned || !whole;
        }

        std::vector<Text> files = {cataloguePath(dir_.base()), ledgerPath(dir_.base())};
        for (const Text& product : kProducts) {
            files.push_back(stockStorePath(dir_.base(), product));
            files.push_back(discardStorePath(dir_.base(), product));
        }
        for (const Text& file : files) {
            const std::optional<std::string> utf8 = text::toUtf8(file);
            const std::string result = utf8 ? integrityOf(*utf8) : "not a narrow path";
            if (result != "ok") {
                ++counts.damagedFiles;
                std::cout << "trial " << number_ << ": " << file << ": " << result << "\n";
            }
        }
        for (const auto& [file, time] : filesOf(dir_.path())) {
            const std::string name = file.filename().string();
            counts.leftovers += isStoreTemporaryName(name) || isSuperJournalName(name);
        }
        return counts;
    }

    int kills() const { return kills_; }
    std::size_t replacementCount() const { return replaced_.size(); }
    std::size_t orderCount() const { return orders_.size(); }
    std::size_t severalCardsCount() const {
        return std::count_if(quantity_.begin(), quantity_.end(), [](const auto& order) { return order.second > 1; });
    }

private:
    std::size_t served() const { return shop_.consignedOrderIds().size(); }

    // Every card the seller asked to replace is replaced, as the ledger
    // says between runs.
    bool replacementsDone() const {
        if (replaced_.empty()) return true;
        DeliveryLedger ledger;
        if (!ledger.open(ledgerPath(dir_.base()), deliveredStorePath(dir_.base()))) return false;
        return std::all_of(replaced_.begin(), replaced_.end(), [&](const Text& order) {
            const std::vector<LedgerEntry> cards = ledger.entriesOf(order).value_or(std::vector<LedgerEntry>{});
            return std::any_of(cards.begin(), cards.end(),
                               [](const LedgerEntry& card) { return card.replacedAt != 0; });
        });
    }

    // Before a delivery request goes out, after its answer, or after the
    // shop took a press, of the first or second of its kind in a run.
    std::string randomStep() {
        static const char* const kSteps[] = {"before send", "after send", "after press"};
        std::uniform_int_distribution<std::size_t> which(0, std::size(kSteps) - 1);
        std::uniform_int_distribution<int> count(1, 2);
        return kSteps[which(random_)] + (" " + std::to_string(count(random_)));
    }

    // From what the killed run left: a journal it wrote is a transaction cut
    // short, else the last line of the program's log tells the step.
    Phase phaseOfKill(const FileTimes& before) const {
        const auto utf8 = [](const Text& path) { return fs::path(text::toUtf8(path).value_or(std::string())); };
        bool ledgerJournal = false;
        for (const auto& [file, time] : filesOf(dir_.path())) {
            const auto was = before.find(file);
            if (was != before.end() && was->second == time) continue;  // not written by this run
            const std::string name = file.filename().string();
            if (name.starts_with("ledger.db.new-")) return Phase::CreatingLedger;
            for (const Text& product : kProducts) {
                if (file == utf8(stockStorePath(dir_.base(), product) + "-journal")) return Phase::ReserveTransaction;
                if (file == utf8(discardStorePath(dir_.base(), product) + "-journal")) return Phase::RecordTransaction;
            }
            ledgerJournal = ledgerJournal || file == utf8(ledgerPath(dir_.base()) + "-journal");
        }
        if (ledgerJournal) return Phase::LedgerTransaction;

        const fs::path log = dir_.path() / "log" / "zenvik.log";
        if (lastLine(log, "trial: replac").find("trial: replacing") != std::string::npos) return Phase::Replacing;
        const std::string line = lastLine(log);
        const auto has = [&](const char* words) { return line.find(words) != std::string::npos; };
        if (has("killed itself before send")) return Phase::ReservedNotSent;
        if (has("killed itself after send")) return Phase::AnsweredNotRecorded;
        if (has("trial: done send")) return Phase::AnsweredNotRecorded;
        if (has("reported: ")) return Phase::AnsweredNotRecorded;
        if (has("trial: send")) return Phase::Sending;
        if (has("reserved: ")) return Phase::ReservedNotSent;
        if (has("trial: poll")) return Phase::Polling;
        if (has("recorded as sold") || has("press") || has("consign again")) return Phase::ConsignCycle;
        if (has("trial: started") || has("leftovers: ") || line.empty()) return Phase::Starting;
        return Phase::AfterPoll;
    }

    std::mt19937& random_;
    int number_;
    TempDir dir_;
    FakeShop shop_;
    FakeDeliveryServer server_;
    std::vector<ShopOrder> orders_;
    std::map<Text, int> quantity_;  // the cards each order is for
    std::set<Text> replaced_;       // orders whose first card the seller replaces
    std::map<Text, std::vector<Card>> stock_;
    int kills_ = 0;
};

TEST(CrashTrials, EveryOrderGetsExactlyItsCardsWhereverTheKillsLand) {
    const int trials = settingOr("ZENVIK_CRASH_TRIALS", 30);
    const auto seed = static_cast<unsigned>(settingOr("ZENVIK_CRASH_SEED", static_cast<int>(std::random_device{}())));
    std::cout << "crash trials: " << trials << ", seed " << seed << "\n";
    std::mt19937 random(seed);

    KillWindow window;
    std::map<Phase, int> phases;
    TrialCounts total;
    int kills = 0;
    std::size_t orders = 0;
    std::size_t severalCards = 0;
    std::size_t replacements = 0;
    const auto start = Clock::now();
    for (int number = 1; number <= trials; ++number) {
        Trial trial(random, number);
        ASSERT_TRUE(trial.setUp()) << "trial " << number;
        const bool ended = trial.run(window, phases);
        const TrialCounts counts = trial.counts();
        EXPECT_TRUE(counts.clean()) << "trial " << number << ": " << counts;
        total += counts;
        kills += trial.kills();
        orders += trial.orderCount();
        severalCards += trial.severalCardsCount();
        replacements += trial.replacementCount();
        // Delivery code that gets stuck would make every further trial wait
        // for its runs to time out. (The stuck run's last log lines are
        // printed above.)
        ASSERT_TRUE(ended) << "trial " << number << ": the orders were not served, or the last run did not end";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::cout << "crash trials: " << trials << " trials, " << orders << " orders (" << severalCards
              << " for several cards), " << replacements << " replacements, " << kills << " kills in " << seconds
              << " s; kills at most " << window.length().count() / 1000 << " ms after a start\n";
    for (const auto& [phase, count] : phases) std::cout << "  " << count << "\t" << nameOf(phase) << "\n";
    std::cout << "  " << total << "\n";
    EXPECT_TRUE(total.clean()) << total;
    // Enough trials reach every phase that the seller's promise hangs on;
    // fewer may miss one by chance.
    if (trials >= 30) {
        for (Phase phase :
             {Phase::LedgerTransaction, Phase::ReserveTransaction, Phase::ReservedNotSent, Phase::AnsweredNotRecorded,
              Phase::RecordTransaction, Phase::ConsignCycle, Phase::Replacing}) {
            EXPECT_GT(phases[phase], 0) << "no kill " << nameOf(phase);
        }
    }
}

}  // namespace
}  // namespace zenvik::test
