// A process killed in the middle of its writes: every file it wrote must
// open afterwards with each transaction either whole or absent, never in
// part, also a transaction across a store and the delivery ledger.

#include "sqlite_file.h"
#include "store/card_store.h"
#include "store/store_paths.h"
#include "store_test_support.h"

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace zenvik::test {
namespace {

// Runs work in a child process and kills it delayMs after the child says
// it is about to start. True when the child finished before the kill.
bool killDuring(int delayMs, const std::function<bool()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const char started = 's';
        (void)!write(pipeEnds[1], &started, 1);
        const char finished = work() ? 'f' : 'x';
        (void)!write(pipeEnds[1], &finished, 1);
        pause();
        _exit(0);
    }
    close(pipeEnds[1]);
    char byte = 0;
    (void)!read(pipeEnds[0], &byte, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const bool finished = read(pipeEnds[0], &byte, 1) == 1 && byte == 'f';
    close(pipeEnds[0]);
    return finished;
}

std::vector<Text> numbered(const char* prefix, int count) {
    std::vector<Text> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(prefix + std::to_string(i));
    return numbers;
}

class KilledWrite : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledWrite, ATransactionIsWholeOrAbsent) {
    const Records before = cards(numbered("old-", 1000));
    const Text store = makeStore("stock.edb", before);
    ASSERT_TRUE(db.closeStore(store));
    const Records added = cards(numbered("new-", 200000));

    const bool finished = killDuring(GetParam(), [&] {
        RecordDatabase child;
        return child.openStore(store) && child.inTransaction([&] {
            for (const auto& record : added) {
                if (!child.addRecord(record)) return false;
            }
            return true;
        });
    });

    // Opening as the program does rolls a hot journal back first.
    const Records after = readFromDisk(store);
    EXPECT_EQ(integrityOf(store), "ok");
    if (finished || after.size() != before.size()) {
        Records whole = before;
        whole.insert(whole.end(), added.begin(), added.end());
        EXPECT_EQ(after.size(), whole.size());
        EXPECT_TRUE(after == whole);
    } else {
        EXPECT_TRUE(after == before);
    }
}

// A delivery's steps one after another, each card reserved for its order
// and then recorded as sold, each step one transaction across a store and
// the ledger. Wherever the kill lands, the files agree: the cards taken are
// the first ones of the stock, each with its entry; a reported card is in
// the sold store, and only the last card taken may still wait reserved.
TEST_P(KilledWrite, ACardsStepsWithTheLedgerAreWholeOrAbsent) {
    const Text base = dir.base();
    std::filesystem::create_directory(dir.path() / "sp");
    const Records stock = cards(numbered("card-", 2000));
    const Text stockPath = makeStore("sp/P.edb", stock);
    const Text soldPath = makeStore("sp/P2.edb");
    ASSERT_TRUE(db.closeStore(stockPath) && db.closeStore(soldPath));
    ASSERT_TRUE(DeliveryLedger().open(ledgerPath(base), {}));

    const bool finished = killDuring(GetParam(), [&] {
        RecordDatabase child;
        DeliveryLedger ledger;
        CardStore product(child, base, "P");
        if (!ledger.open(ledgerPath(base), {})) return false;
        for (std::size_t k = 0; k < stock.size(); ++k) {
            LedgerEntry order;
            order.orderNumber = std::to_string(k);
            order.product = "P";
            if (product.reserveFirstCard(ledger, order, 1) != CardStoreOutcome::Done ||
                product.recordReported(ledger, order, "sold", 2) != CardStoreOutcome::Done) {
                return false;
            }
        }
        return true;
    });

    // Opening as the program does rolls hot journals back first.
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), {}));
    const std::vector<LedgerEntry> entries = ledger.entries();  // newest first
    const Records stockAfter = readFromDisk(stockPath);
    const Records soldAfter = readFromDisk(soldPath);
    for (const Text& path : {stockPath, soldPath, ledgerPath(base)}) EXPECT_EQ(integrityOf(path), "ok") << path;

    const std::size_t taken = entries.size();
    ASSERT_LE(taken, stock.size());
    EXPECT_TRUE(stockAfter == Records(stock.begin() + static_cast<std::ptrdiff_t>(taken), stock.end()))
        << taken << " entries, " << stockAfter.size() << " cards left";
    Records sold;
    for (std::size_t k = 0; k < taken; ++k) {
        const LedgerEntry& entry = entries[taken - 1 - k];
        const Card card{stock[k][0], stock[k][1], stock[k][2]};
        if (entry.orderNumber != std::to_string(k) || entry.card != card) {
            ADD_FAILURE() << "entry " << k << " is order " << entry.orderNumber << " with card " << entry.card.number;
            break;
        }
        if (entry.state == LedgerState::Reported) {
            sold.push_back({card.number, card.password, "sold"});
        } else {
            EXPECT_EQ(entry.state, LedgerState::Reserved);
            EXPECT_EQ(k + 1, taken) << "an earlier card still waits reserved";
        }
    }
    EXPECT_TRUE(soldAfter == sold) << soldAfter.size() << " sold cards, " << sold.size() << " reported";
    if (finished) {
        EXPECT_EQ(sold.size(), stock.size());
    }
}

// From before the first write to after the commit.
INSTANTIATE_TEST_SUITE_P(RecordDatabase, KilledWrite, ::testing::Values(0, 30, 100, 250, 500, 1000),
                         [](const auto& row) { return "After" + std::to_string(row.param) + "ms"; });

}  // namespace
}  // namespace zenvik::test
