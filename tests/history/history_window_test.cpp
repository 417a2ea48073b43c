// HistoryWindow "发货记录" driven through its controls, over a real ledger and
// real card stores in a temporary directory: each entry is made the way a
// delivery makes it (reserved with the product's first card, reported,
// confirmed by a listing).
#include "history/history_window.h"

#include "curl/curl_http_client.h"
#include "delivery/delivery_service.h"
#include "delivery/percent_encode.h"
#include "fake_delivery_server.h"
#include "fake_dialogs.h"
#include "manual_clock.h"
#include "named_child.h"
#include "qt/qt_text.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

namespace zenvik {
namespace {

using text::narrow;

// Every event time in these tests is an offset from this epoch second; timeAt formats it in local
// time, so the expected strings follow the machine's time zone.
constexpr std::int64_t T0 = 1700000000;
// What the password column shows in every row that is not selected.
const QString kMask = QStringLiteral("••••");

// Two products and five orders, newest last:
//   3021001 点卡 alice  reported, then consigned (left the list)
//   3021002 点卡 Bob    reported, still listed after three consign cycles
//   3021003 QQ卡 小明   reserved, its order left the list: waits for the seller
//   3021004 点卡 carol  reserved, still listed
//   3021005 点卡 a buyer whose nick needs quoting in CSV, reported
// The QQ卡 stock holds one spare card afterwards.
class Shop {
public:
    // The steps run in time order and that order shapes the states: 3021002's consign cycles are
    // counted before the confirm at T0 + 400, so it stays listed yet unconfirmed. In confirm, the
    // first list names the orders still listed and the second those that left the list, so 3021001
    // becomes confirmed and 3021003 waits for the seller.
    Shop() {
        base = dir.base();
        std::filesystem::create_directory(dir.path() / "sp");
        Catalogue catalogue(db, base);
        EXPECT_TRUE(catalogue.create());
        EXPECT_TRUE(catalogue.open());
        // Both products must come back Added; a failure here would leave the fixture without a
        // catalogue to reserve from.
        for (const Text& product : {pointCard, qqCard}) EXPECT_EQ(catalogue.add(product).outcome, AddOutcome::Added);
        // The ledger and the store of delivered cards both live under the temporary base, so
        // nothing outside the test directory is touched.
        EXPECT_TRUE(ledger.open(ledgerPath(base), deliveredStorePath(base)));

        const std::int64_t e1 = reserve(pointCard, "3021001", "alice", {"PK-0001", "pw1", "t1"}, T0 + 100);
        report(e1, T0 + 160);
        const std::int64_t e2 = reserve(pointCard, "3021002", "Bob", {"PK-0002", "pw2", "t2"}, T0 + 200);
        report(e2, T0 + 220);
        // Exactly kUnconfirmedAfterCycles cycles are counted, the number after which the window
        // treats a listed, reported entry as unconfirmed.
        for (int cycle = 0; cycle < kUnconfirmedAfterCycles; ++cycle) EXPECT_TRUE(ledger.countConsignCycle(e2));
        reserve(qqCard, "3021003", narrow("小明"), {"QQ-0003", "pw3", "t3"}, T0 + 300);
        EXPECT_TRUE(ledger.confirm({"3021002"}, {"3021001", "3021003"}, T0 + 400));
        reserve(pointCard, "3021004", "carol", {"PK-0004", "pw4", "t4"}, T0 + 500);
        // The buyer holds a leading "=", a comma, quotes and a newline, so one nick exercises both
        // the formula guard and the quoting of the export.
        const std::int64_t e5 = reserve(pointCard, "3021005", trickyBuyer, {"PK-0005", "pw5", "t5"}, T0 + 600);
        report(e5, T0 + 650);
        // The spare is stocked only after 3021003 has taken QQ-0003, so it is the one card left in
        // the QQ卡 stock.
        EXPECT_EQ(CardStore(db, base, qqCard).addToStock({{"QQ-SPARE", "pws", {}}}, "ts"), CardStoreOutcome::Done);
    }

    // The order gets the card as a delivery hands it out: the card is
    // stocked and taken at once, so it is the product's first card.
    std::int64_t reserve(const Text& product, const Text& order, const Text& buyer, const Card& card, std::int64_t at) {
        // The card is added to stock and then the first stock card is reserved; this hands out the
        // given card only while the stock held nothing before it.
        CardStore stores(db, base, product);
        EXPECT_EQ(stores.addToStock({card}, card.time), CardStoreOutcome::Done);
        LedgerEntry entry;
        entry.orderNumber = order;
        entry.consignId = "9" + order;
        entry.product = product;
        entry.buyer = buyer;
        // The id returned below is read from entry after this call, so reserveFirstCard fills it
        // in.
        EXPECT_EQ(stores.reserveFirstCard(ledger, entry, at), CardStoreOutcome::Done);
        // The caller uses this id to report or count attempts on the same entry.
        return entry.id;
    }
    void report(std::int64_t id, std::int64_t at) {
        // The entry is read back from the ledger so the report sees its current state, not the one
        // reserve started from.
        const LedgerEntry entry = *ledger.entry(id);
        EXPECT_EQ(CardStore(db, base, entry.product).recordReported(ledger, entry, "sold", at), CardStoreOutcome::Done);
    }
    // The order must be in the ledger: the result is dereferenced without a check.
    LedgerEntry entryOf(const Text& order) { return *ledger.entryFor(order); }
    std::vector<Card> stock(const Text& product) { return *CardStore(db, base, product).stockCards(); }
    std::vector<Card> sold(const Text& product) { return *CardStore(db, base, product).soldCards(); }

    HistoryWindow& open() {
        // Each call builds a fresh window over the same ledger, replacing any earlier one.
        window = std::make_unique<HistoryWindow>(base, db, ledger, dialogs);
        // The window is shown so that rows get on-screen rectangles for clickRow.
        window->show();
        return *window;
    }

    template <typename W>
    W* control(const char* name) {
        return test::namedChild<W>(*window, name);
    }
    QTableView* table() { return control<QTableView>("HistoryTable"); }
    // Reads the display text of a cell as the table shows it.
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    QStringList column(int column) {
        QStringList cells;
        for (int row = 0; row < table()->model()->rowCount(); ++row) cells << cell(row, column);
        return cells;
    }
    QStringList orders() { return column(HistoryModel::OrderColumn); }
    void clickRow(int row) {
        // An invalid rectangle means the row is missing or off screen, so the click would land
        // nowhere; the row is named in the failure.
        const QRect cellRect = table()->visualRect(table()->model()->index(row, HistoryModel::OrderColumn));
        ASSERT_TRUE(cellRect.isValid()) << row;
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellRect.center());
    }
    // Types into the search box as the seller does: ASCII by keys, Chinese
    // through the input method.
    void search(const QString& typed) {
        auto* edit = control<QLineEdit>("FilterEdit");
        edit->setFocus();
        // Ctrl+A and Backspace clear the earlier text through the keyboard, so the window reacts
        // to the edit as it does for the seller.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        bool ascii = true;
        // A single character at or above 0x80 sends the whole string through the input method; "€"
        // therefore takes that path.
        for (QChar c : typed) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(edit, typed);
        } else {
            // Key clicks cannot type Chinese, so a committed input method event inserts the whole
            // string at once.
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QApplication::sendEvent(edit, &commit);
        }
        // Confirms the box holds exactly what was typed before any filter result is checked.
        ASSERT_EQ(edit->text(), typed);
    }
    // Chooses the product filter's item by arrow keys from "全部商品".
    void chooseProduct(int item) {
        auto* combo = control<QComboBox>("ProductFilter");
        combo->setFocus();
        while (combo->currentIndex() > 0) QTest::keyClick(combo, Qt::Key_Up);
        for (int k = 0; k < item; ++k) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), item);
    }
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    static QString timeAt(std::int64_t seconds) {
        // The same format the time column and the tooltips use, so expected strings can be built
        // from event times.
        return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    test::TempDir dir;
    Text base;
    const Text pointCard = narrow("点卡");
    const Text qqCard = narrow("QQ卡");
    const Text trickyBuyer = "=1+2,\"3\"\n4";
    RecordDatabase db;
    DeliveryLedger ledger;
    test::FakeDialogs dialogs;
    std::unique_ptr<HistoryWindow> window;
};

// TEST_F bodies reach Shop's members directly; the HistoryDecisions tests instead build a Shop per
// case so every case starts from the same ledger and stores.
class HistoryWindowTest : public ::testing::Test, public Shop {};

TEST_F(HistoryWindowTest, ShowsEveryCardsRoadNewestFirst) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("发货记录"));
    // Rows run newest entry first, not by the time column: 3021001 shows T0 + 400, later than
    // 3021002's T0 + 220, yet stays last.
    EXPECT_EQ(orders(), (QStringList{"3021005", "3021004", "3021003", "3021002", "3021001"}));
    EXPECT_EQ(column(HistoryModel::BuyerColumn),
              (QStringList{toQString(trickyBuyer), "carol", "小明", "Bob", "alice"}));
    EXPECT_EQ(column(HistoryModel::ProductColumn), (QStringList{"点卡", "点卡", "QQ卡", "点卡", "点卡"}));
    EXPECT_EQ(column(HistoryModel::CardColumn), (QStringList{"PK-0005", "PK-0004", "QQ-0003", "PK-0002", "PK-0001"}));
    EXPECT_EQ(column(HistoryModel::StateColumn),
              (QStringList{"已发货", "已预留", "已预留（需要处理）", "已发货（未确认）", "已确认"}));
    // The time of each entry's last change: 3021001 was confirmed after it
    // was reported.
    EXPECT_EQ(column(HistoryModel::TimeColumn),
              (QStringList{timeAt(T0 + 650), timeAt(T0 + 500), timeAt(T0 + 300), timeAt(T0 + 220), timeAt(T0 + 400)}));
    // The state's tooltip tells every step of the road.
    EXPECT_EQ(
        table()->model()->index(4, HistoryModel::StateColumn).data(Qt::ToolTipRole).toString(),
        "预留：" + timeAt(T0 + 100) + "\n发货：" + timeAt(T0 + 160) + "\n确认：" + timeAt(T0 + 400) + "\n发送次数：1");
    // Only the entries that ask for the seller stand out: the reserved card
    // whose order left the list, and the unconfirmed consignment.
    for (int row = 0; row < 5; ++row) {
        // Only column 0's background is checked; a valid value means the row is highlighted.
        const QVariant background = table()->model()->index(row, 0).data(Qt::BackgroundRole);
        // Rows 2 and 3 are 3021003 and 3021002, the two entries that need the seller.
        EXPECT_EQ(background.isValid(), row == 2 || row == 3) << row;
    }
    // The label gives the ledger's total, the rows shown and the entries needing the seller, here
    // 5, 5 and 2.
    EXPECT_EQ(control<QLabel>("CountLabel")->text(),
              QStringLiteral("共 5 条记录，显示 5 条；2 条需要处理：勾选“需要处理”只看这些记录"));

    // A delivery made while the window is open shows after "刷新".
    reserve(pointCard, "3021006", "dave", {"PK-0006", "pw6", "t6"}, T0 + 700);
    // The table does not follow the ledger by itself: the new entry is not shown until the
    // refresh.
    EXPECT_EQ(table()->model()->rowCount(), 5);
    click("RefreshButton");
    EXPECT_EQ(cell(0, HistoryModel::OrderColumn), "3021006");
}

TEST_F(HistoryWindowTest, ThePasswordShowsOnlyInTheSelectedRow) {
    open();
    // With nothing selected every row is masked.
    EXPECT_EQ(column(HistoryModel::PasswordColumn), QStringList(5, kMask));
    clickRow(2);
    // Selecting a row unmasks only that row; selecting another masks the first again.
    EXPECT_EQ(column(HistoryModel::PasswordColumn), (QStringList{kMask, kMask, "pw3", kMask, kMask}));
    clickRow(4);
    EXPECT_EQ(column(HistoryModel::PasswordColumn), (QStringList{kMask, kMask, kMask, kMask, "pw1"}));
    // A new search drops the selection, and with it the shown password.
    search("alice");
    // The search left one row, still masked, because the selection was dropped.
    EXPECT_EQ(column(HistoryModel::PasswordColumn), QStringList{kMask});
    clickRow(0);
    EXPECT_EQ(column(HistoryModel::PasswordColumn), QStringList{"pw1"});
    // The selection and its password survive "刷新".
    click("RefreshButton");
    // The selected row keeps its place through the refresh, so its password stays shown.
    EXPECT_EQ(column(HistoryModel::PasswordColumn), QStringList{"pw1"});
}

TEST_F(HistoryWindowTest, TheSearchAndTheProductFilterNarrowTheRows) {
    open();
    // The product filter lists every product of the ledger, in byte order.
    auto* combo = control<QComboBox>("ProductFilter");
    QStringList items;
    for (int k = 0; k < combo->count(); ++k) items << combo->itemText(k);
    // Byte order puts "QQ卡" first, since its first byte is ASCII and so below any lead byte of a
    // two-byte character.
    EXPECT_EQ(items, (QStringList{"全部商品", "QQ卡", "点卡"}));

    struct Case {
        QString typed;
        int product;  // item of the product filter
        QStringList orders;
    };
    // "  3021004 " shows the typed text is trimmed; "02100" matches inside every order number;
    // "bob" matches "Bob".
    const Case cases[] = {
        {"", 0, {"3021005", "3021004", "3021003", "3021002", "3021001"}},
        {"02100", 0, {"3021005", "3021004", "3021003", "3021002", "3021001"}},
        {"3021004", 0, {"3021004"}},
        {"  3021004 ", 0, {"3021004"}},
        {"bob", 0, {"3021002"}},  // letters in either case
        {"小明", 0, {"3021003"}},
        {"pk-000", 0, {"3021005", "3021004", "3021002", "3021001"}},  // card numbers
        {"pw", 0, {}},                                                // passwords are never searched
        {"点卡", 0, {}},                                              // nor products: they have their filter
        {"", 1, {"3021003"}},
        {"", 2, {"3021005", "3021004", "3021002", "3021001"}},
        {"alice", 2, {"3021001"}},
        {"alice", 1, {}},
        {"€", 0, {}},  // code page 936 cannot hold it: nothing matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + std::to_string(c.product));
        // The window stays open across cases, so each case sets both filters afresh, search first,
        // then product.
        search(c.typed);
        chooseProduct(c.product);
        EXPECT_EQ(orders(), c.orders);
    }
    // After the last case ("€") no row is shown, yet the total and the attention count still cover
    // the whole ledger.
    EXPECT_EQ(control<QLabel>("CountLabel")->text(),
              QStringLiteral("共 5 条记录，显示 0 条；2 条需要处理：勾选“需要处理”只看这些记录"));

    // "刷新" keeps both filters.
    search("pk");
    chooseProduct(2);
    click("RefreshButton");
    // The four point card rows whose card numbers contain "pk", as before the refresh.
    EXPECT_EQ(orders(), (QStringList{"3021005", "3021004", "3021002", "3021001"}));
    EXPECT_EQ(combo->currentText(), "点卡");
}

TEST(HistoryDecisions, AreAskedFirstAndTakeEffectOnlyOnYes) {
    struct Case {
        const char* button;
        bool answer;
        LedgerState state;
        QString shown;
        std::vector<Text> stock;  // QQ卡's card numbers afterwards
        std::vector<Text> sold;
    };
    // A No leaves the stock and sold lists as they were; a return puts QQ-0003 in front of the
    // spare; a sale moves it to the sold list.
    const Case cases[] = {
        {"ReturnButton", false, LedgerState::Reserved, "已预留（需要处理）", {"QQ-SPARE"}, {}},
        {"ReturnButton", true, LedgerState::Returned, "已退回库存", {"QQ-0003", "QQ-SPARE"}, {}},
        {"SoldButton", false, LedgerState::Reserved, "已预留（需要处理）", {"QQ-SPARE"}, {}},
        {"SoldButton", true, LedgerState::SoldByHand, "已手动记为已售", {"QQ-SPARE"}, {"QQ-0003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.answer ? " Yes" : " No"));
        Shop shop;
        shop.open();
        // Only a row that waits for the seller offers the decisions.
        for (int row : {0, 1, 3, 4}) {
            shop.clickRow(row);
            EXPECT_FALSE(shop.control<QPushButton>("ReturnButton")->isEnabled()) << row;
            EXPECT_FALSE(shop.control<QPushButton>("SoldButton")->isEnabled()) << row;
        }
        shop.clickRow(2);
        ASSERT_TRUE(shop.control<QPushButton>(c.button)->isEnabled());
        const std::int64_t id = shop.entryOf("3021003").id;
        // The fake dialog answers its next question with this value.
        shop.dialogs.answers = {c.answer};
        shop.click(c.button);

        // The decision asks exactly once and shows no message, on Yes or No.
        ASSERT_EQ(shop.dialogs.questions.size(), 1u);
        const QString question = toQString(shop.dialogs.questions[0]);
        EXPECT_TRUE(question.contains("3021003") && question.contains("QQ-0003")) << question.toStdString();
        EXPECT_TRUE(shop.dialogs.messages.empty());
        const LedgerEntry entry = *shop.ledger.entry(id);
        EXPECT_EQ(entry.state, c.state);
        // The settle time is set only when the seller said Yes.
        EXPECT_EQ(entry.settledAt > 0, c.answer);
        std::vector<Text> stock;
        for (const Card& card : shop.stock(shop.qqCard)) stock.push_back(card.number);
        std::vector<Text> sold;
        for (const Card& card : shop.sold(shop.qqCard)) sold.push_back(card.number);
        EXPECT_EQ(stock, c.stock);
        EXPECT_EQ(sold, c.sold);
        if (c.state == LedgerState::Returned) {
            // The returned card keeps the time it was first stocked with, "t3", rather than a new
            // one.
            EXPECT_EQ(shop.stock(shop.qqCard).front(), (Card{"QQ-0003", "pw3", "t3"}));  // its own time
        }
        if (c.state == LedgerState::SoldByHand) {
            // A card recorded as sold gets a time of its own.
            EXPECT_FALSE(shop.sold(shop.qqCard).front().time.empty());
        }
        // The row shows the new state, stays selected, and offers nothing more.
        EXPECT_EQ(shop.cell(2, HistoryModel::StateColumn), c.shown);
        // Row 2 stays selected after the decision, so its password is still the one shown.
        EXPECT_EQ(shop.column(HistoryModel::PasswordColumn), (QStringList{kMask, kMask, "pw3", kMask, kMask}));
        // After Yes the entry is settled, so the button and the highlight go away; after No both
        // remain.
        EXPECT_EQ(shop.control<QPushButton>("ReturnButton")->isEnabled(), !c.answer);
        EXPECT_EQ(shop.table()->model()->index(2, 0).data(Qt::BackgroundRole).isValid(), !c.answer);
    }
}

// An order of three cards of two products whose order left the list: its
// rows read 1/3 to 3/3, and one decision settles all three cards together,
// each in its own product's store.
TEST(HistoryDecisions, ActOnEveryReservedCardOfTheOrderTogether) {
    // The same order is settled once by return and once by sale, each on a fresh Shop.
    for (const bool toStock : {true, false}) {
        SCOPED_TRACE(toStock ? "return to stock" : "record as sold");
        Shop shop;
        std::vector<LedgerEntry> cards;
        for (const auto& [product, card] : {std::pair{shop.pointCard, Card{"PK-0101", "pa", "ta"}},
                                            std::pair{shop.pointCard, Card{"PK-0102", "pb", "tb"}},
                                            std::pair{shop.qqCard, Card{"QQ-0103", "pc", "tc"}}}) {
            CardStore stores(shop.db, shop.base, product);
            if (product == shop.qqCard) {
                // The spare stays behind the order's card.
                std::vector<Card> stock = stores.stockCards().value();
                ASSERT_EQ(stores.removeStockCard(stock.front()), CardStoreOutcome::Done);
                ASSERT_EQ(stores.addToStock({card}, card.time), CardStoreOutcome::Done);
                ASSERT_EQ(stores.addToStock({stock.front()}, stock.front().time), CardStoreOutcome::Done);
            } else {
                ASSERT_EQ(stores.addToStock({card}, card.time), CardStoreOutcome::Done);
            }
            LedgerEntry entry;
            entry.orderNumber = "3021100";
            entry.consignId = "93021100";
            entry.product = product;
            entry.buyer = "dave";
            // Cards are numbered 1 to 3 within the order, in the order they are listed here.
            entry.cardIndex = static_cast<int>(cards.size()) + 1;
            entry.cardCount = 3;
            cards.push_back(entry);
        }
        // Point cards: PK-0004 is reserved already, so the stock holds only
        // the two new cards.
        ASSERT_EQ(reserveOrderCards(shop.db, shop.base, shop.ledger, cards, T0 + 700), CardStoreOutcome::Done);
        // 3021100 is named among the orders that left the list, so its three reserved cards wait
        // for the seller.
        ASSERT_TRUE(shop.ledger.confirm({"3021002"}, {"3021100"}, T0 + 800));
        shop.open();
        EXPECT_EQ(shop.column(HistoryModel::OrderColumn).mid(0, 3), QStringList(3, "3021100"));
        // Newest first, so the order's third card heads the table and its rows read 3/3, 2/3, 1/3.
        EXPECT_EQ(shop.column(HistoryModel::QuantityColumn).mid(0, 3), (QStringList{"3/3", "2/3", "1/3"}));

        // Clicking the middle row is enough: the decision covers every reserved card of the order.
        shop.clickRow(1);
        shop.dialogs.answers = {true};
        shop.click(toStock ? "ReturnButton" : "SoldButton");
        ASSERT_EQ(shop.dialogs.questions.size(), 1u);
        const QString question = toQString(shop.dialogs.questions[0]);
        // The one question names the order, the card count, every card number and both products.
        for (const char* shown : {"3021100", "3 张", "PK-0101", "PK-0102", "QQ-0103", "点卡", "QQ卡"}) {
            EXPECT_TRUE(question.contains(QString::fromUtf8(shown))) << shown << "\n" << question.toStdString();
        }
        for (const LedgerEntry& card : cards) {
            // The ids of cards were filled in by reserveOrderCards, so each entry is looked up as
            // stored.
            EXPECT_EQ(shop.ledger.entry(card.id)->state, toStock ? LedgerState::Returned : LedgerState::SoldByHand);
        }
        std::vector<Text> points;
        std::vector<Text> qqs;
        for (const Card& card : toStock ? shop.stock(shop.pointCard) : shop.sold(shop.pointCard)) {
            points.push_back(card.number);
        }
        for (const Card& card : toStock ? shop.stock(shop.qqCard) : shop.sold(shop.qqCard)) qqs.push_back(card.number);
        if (toStock) {
            // Back in front, in the order they left, each with its own time.
            EXPECT_EQ(points, (std::vector<Text>{"PK-0101", "PK-0102"}));
            EXPECT_EQ(shop.stock(shop.pointCard).front().time, "ta");
            EXPECT_EQ(qqs, (std::vector<Text>{"QQ-0103", "QQ-SPARE"}));
        } else {
            // The point card sold list also holds cards sold earlier, so only its last two are
            // compared: newly sold cards are appended at the end.
            EXPECT_EQ(std::vector<Text>(points.end() - 2, points.end()), (std::vector<Text>{"PK-0101", "PK-0102"}));
            EXPECT_EQ(qqs, (std::vector<Text>{"QQ-0103"}));
        }
    }
}

// A card the delivery server refused stays with its order, and only the
// seller's decision takes it elsewhere.
TEST(HistoryDecisions, ARefusedCardWaitsForTheSeller) {
    Shop shop;
    const std::int64_t id = shop.entryOf("3021004").id;
    // A 404 answer is recorded on 3021004, which is still listed; the refusal alone makes it wait
    // for the seller.
    ASSERT_TRUE(shop.ledger.countAttempt(id, 404));
    shop.open();
    // Row 1 is 3021004; its state names the refusal and its HTTP status.
    EXPECT_EQ(shop.cell(1, HistoryModel::StateColumn), QStringLiteral("已预留（服务器拒绝：HTTP 404）（需要处理）"));
    EXPECT_TRUE(shop.table()
                    ->model()
                    ->index(1, HistoryModel::StateColumn)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("最后一次回答：HTTP 404")));
    shop.clickRow(1);
    ASSERT_TRUE(shop.control<QPushButton>("ReturnButton")->isEnabled());
    shop.dialogs.answers = {true};
    shop.click("ReturnButton");
    EXPECT_EQ(shop.ledger.entry(id)->state, LedgerState::Returned);
    // The returned card comes back at the front of the point card stock.
    EXPECT_EQ(shop.stock(shop.pointCard).front().number, "PK-0004");
    EXPECT_EQ(shop.cell(1, HistoryModel::StateColumn), QStringLiteral("已退回库存"));
}

// The question runs a nested loop in which a delivery may change the entry;
// the decision is then dropped, and a card the server has never goes back
// to stock.
TEST(HistoryDecisions, AreDroppedWhenTheEntryChangedWhileAsking) {
    struct Case {
        const char* meanwhile;
        std::function<void(Shop&, std::int64_t)> change;
        LedgerState state;
        std::vector<Text> stock;
    };
    // Each case changes the entry while the question is open, in a way that makes returning the
    // card wrong.
    const Case cases[] = {
        {"the order is listed again",
         [](Shop& shop, std::int64_t) {
             EXPECT_TRUE(shop.ledger.confirm({"3021002", "3021003", "3021004"}, {}, T0 + 800));
         },
         LedgerState::Reserved,
         {"QQ-SPARE"}},
        {"the delivery server got the card",
         [](Shop& shop, std::int64_t id) { shop.report(id, T0 + 800); },
         LedgerState::Reported,
         {"QQ-SPARE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        Shop shop;
        shop.open();
        const std::int64_t id = shop.entryOf("3021003").id;
        shop.clickRow(2);
        shop.dialogs.answers = {true};
        // The hook applies the change only while no message has been recorded, so it runs once and
        // not again for the message that reports the dropped decision.
        shop.dialogs.onMessage = [&](const Text&) {
            if (shop.dialogs.messages.empty()) c.change(shop, id);
        };
        shop.click("ReturnButton");
        // The one message says the entry changed and nothing was done.
        EXPECT_EQ(shop.dialogs.messages,
                  std::vector<Text>{narrow("这条发货记录已经改变，没有处理，请查看它现在的状态")});
        // The entry keeps the state the change gave it, not Returned.
        EXPECT_EQ(shop.ledger.entry(id)->state, c.state);
        std::vector<Text> stock;
        for (const Card& card : shop.stock(shop.qqCard)) stock.push_back(card.number);
        // QQ-0003 did not go back to stock in either case; only the spare is there.
        EXPECT_EQ(stock, c.stock);
        // The changed entry no longer waits for the seller, so the button stays off.
        EXPECT_FALSE(shop.control<QPushButton>("ReturnButton")->isEnabled());
    }
}

TEST_F(HistoryWindowTest, ADecisionOnStoresThatCannotBeReachedChangesNothing) {
    open();
    const std::int64_t id = entryOf("3021003").id;
    const Text stockPath = stockStorePath(base, qqCard);
    // The store is closed first so its file can be renamed while the database holds no handle on
    // it.
    ASSERT_TRUE(db.closeStore(stockPath));
    // With the QQ卡 stock file moved away, returning 3021003's card has nowhere to go.
    std::filesystem::rename(*text::toUtf8(stockPath), *text::toUtf8(stockPath) + ".away");
    clickRow(2);
    dialogs.answers = {true};
    click("ReturnButton");
    EXPECT_EQ(dialogs.messages, std::vector<Text>{narrow("该商品的卡密库无法打开，没有处理")});
    // The ledger entry and the shown state stay as they were when the store could not be opened.
    EXPECT_EQ(ledger.entry(id)->state, LedgerState::Reserved);
    EXPECT_EQ(cell(2, HistoryModel::StateColumn), "已预留（需要处理）");
}

// A minimal RFC 4180 reader: the file's lines and fields as a spreadsheet
// would read them.
std::vector<QStringList> readCsv(const QString& text) {
    // Inside quotes, a doubled quote gives one quote and CR or LF belong to the field; outside, a
    // comma ends a field and CRLF ends a row. For example "a""b",c followed by CRLF reads as one
    // row holding a"b and c.
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // At the last character next is a null QChar, so a closing quote there simply ends the
        // quoting.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (quoted) {
            if (c == u'"' && next == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && next == u'\n') {
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Text that does not end with CRLF leaves a field or row behind, which the export must never
    // produce.
    EXPECT_TRUE(field.isEmpty() && row.isEmpty() && !quoted) << "the last line is not ended";
    return rows;
}

TEST_F(HistoryWindowTest, ExportWritesTheFilteredRowsWithTheirPasswords) {
    open();
    chooseProduct(2);  // 点卡
    search("pk");
    const QString path = QString::fromStdString((dir.path() / "导出.csv").string());
    QString suggested;
    // The chooser stands in for the save dialog: it records the suggested file name and returns
    // the path to write.
    window->setSaveFileChooser([&](QWidget*, const QString& name) {
        suggested = name;
        return path;
    });
    click("ExportButton");
    EXPECT_TRUE(suggested.startsWith("发货记录-") && suggested.endsWith(".csv")) << suggested.toStdString();
    // Four point card rows contain "pk", and only the shown rows are exported.
    EXPECT_EQ(dialogs.messages, std::vector<Text>{narrow("已导出 4 条发货记录")});

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Neither group nor others may read the exported passwords.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The three BOM bytes are skipped before the text is decoded and parsed.
    const std::vector<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
    const std::vector<QStringList> expected = {
        {"时间", "订单号", "数量", "买家", "商品", "卡号", "密码", "状态"},
        {timeAt(T0 + 650), "3021005", "1/1", "'" + toQString(trickyBuyer), "点卡", "PK-0005", "pw5", "已发货"},
        {timeAt(T0 + 500), "3021004", "1/1", "carol", "点卡", "PK-0004", "pw4", "已预留"},
        {timeAt(T0 + 220), "3021002", "1/1", "Bob", "点卡", "PK-0002", "pw2", "已发货（未确认）"},
        {timeAt(T0 + 400), "3021001", "1/1", "alice", "点卡", "PK-0001", "pw1", "已确认"},
    };
    EXPECT_EQ(rows, expected);
}

// Buyers' nicks that a spreadsheet would still run as formulas: the export
// read back starts each with an apostrophe.
// "需要处理" keeps the rows that ask for the seller: the reserved card whose
// order left the list, the unconfirmed consignment, a refused request and
// an order only the seller can serve.
TEST_F(HistoryWindowTest, TheAttentionFilterKeepsTheRowsThatAskForTheSeller) {
    // A 500 answer on 3021004 adds a refused request to the entries needing the seller.
    ASSERT_TRUE(ledger.countAttempt(entryOf("3021004").id, 500));
    LedgerEntry waiting;
    waiting.orderNumber = "3021009";
    waiting.buyer = "dave";
    waiting.product = narrow("月卡");
    // The pending entry is for a product missing from the catalogue, so it has no card and no
    // quantity.
    ASSERT_TRUE(ledger.notePending(waiting, PendingReason::UnknownProduct, T0 + 900));
    open();
    EXPECT_EQ(table()->model()->rowCount(), 6);
    EXPECT_EQ(cell(0, HistoryModel::StateColumn), QStringLiteral("待处理（商品不在商品列表中）"));
    EXPECT_EQ(cell(0, HistoryModel::QuantityColumn), QString());
    EXPECT_TRUE(table()->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    // Four entries need the seller now: 3021009, 3021004, 3021003 and 3021002.
    EXPECT_EQ(control<QLabel>("CountLabel")->text(),
              QStringLiteral("共 6 条记录，显示 6 条；4 条需要处理：勾选“需要处理”只看这些记录"));

    auto* filter = control<QCheckBox>("AttentionFilter");
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_TRUE(filter->isChecked());
    EXPECT_EQ(orders(), (QStringList{"3021009", "3021004", "3021003", "3021002"}));
    // With the search box too.
    search("3021003");
    // The checkbox and the search narrow the rows together.
    EXPECT_EQ(orders(), QStringList{"3021003"});
    search("");
    QTest::mouseClick(filter, Qt::LeftButton);
    // Clearing the search and unticking the box brings all six rows back.
    EXPECT_EQ(table()->model()->rowCount(), 6);
}

TEST_F(HistoryWindowTest, ExportNeutralisesEveryValueASpreadsheetTakesForAFormula) {
    // Each pair holds the nick's bytes as the ledger keeps them and the text expected behind the
    // apostrophe in the export.
    const std::vector<std::pair<Text, QString>> nicks = {
        {" =1+1", " =1+1"},
        {"\xA1\xA1=1", "\u3000=1"},  // an ideographic space first
        {"\xA3\xBD"
         "1+1",
         "\uFF1D1+1"},  // a full-width "="
        {"\xA3\xAB"
         "86",
         "\uFF0B86"},                              // a full-width "+"
        {"\xA1\xA1 \xA3\xC0x", "\u3000 \uFF20x"},  // spaces, then a full-width "@"
    };
    // Each nick gets its own order number and card from a distinct time, one second apart.
    std::int64_t at = T0 + 700;
    for (const auto& [nick, shown] : nicks) {
        reserve(qqCard, "30220" + std::to_string(at), nick, {"QQ-" + std::to_string(at), "pw", "t"}, at);
        ++at;
    }
    open();
    const QString path = QString::fromStdString((dir.path() / "formulas.csv").string());
    window->setSaveFileChooser([&](QWidget*, const QString&) { return path; });
    click("ExportButton");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    // The header row plus at least one row per nick.
    ASSERT_GE(rows.size(), nicks.size() + 1);
    // Newest first: the rows of these buyers lead.
    for (std::size_t k = 0; k < nicks.size(); ++k) {
        // Row 0 is the header and the last nick reserved is the newest, so nick k sits at row
        // nicks.size() - k; with five nicks the first one is on row 5.
        const QStringList& row = rows[nicks.size() - k];
        // The CSV fields are indexed by the model's column numbers, so the export keeps the
        // table's column order.
        EXPECT_EQ(row[HistoryModel::BuyerColumn], "'" + nicks[k].second) << row.join(QStringLiteral("|")).toStdString();
    }
}

TEST_F(HistoryWindowTest, ExportCancelledOrFailedWritesNothing) {
    open();
    // An empty path means the seller cancelled: nothing is written and no message is shown.
    window->setSaveFileChooser([](QWidget*, const QString&) { return QString(); });
    click("ExportButton");
    EXPECT_TRUE(dialogs.messages.empty());

    const std::filesystem::path missing = dir.path() / "missing" / "out.csv";
    window->setSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(missing.string()); });
    click("ExportButton");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(toQString(dialogs.messages[0]).startsWith("导出失败：")) << dialogs.messages[0];
    // A failed export does not create the missing directory.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// 补发 through the window's button, with the delivery's own replacer
// sending to a delivery server on 127.0.0.1 over curl.
class Replacing : public Shop {
public:
    Replacing() {
        // Two fresh point cards give the replacement something to take; PK-NEW1 is stocked first.
        EXPECT_EQ(CardStore(db, base, pointCard).addToStock({{"PK-NEW1", "pn1", {}}, {"PK-NEW2", "pn2", {}}}, "ts"),
                  CardStoreOutcome::Done);
        // The fake server's address replaces the one in settings.
        service.setServerAddressText(server.address());
        open();
        // The window must exist before the replacer is set on it.
        window->setCardReplacer(&service.loop());
    }

    QPushButton* button() { return control<QPushButton>("ReplaceButton"); }
    // "补发" or "重新发送" on the row, answered Yes.
    void replaceRow(int row) {
        clickRow(row);
        dialogs.answers = {true};
        click("ReplaceButton");
    }
    // The card numbers the server got, in order.
    std::vector<Text> cardsSent() const {
        std::vector<Text> cards;
        for (const test::RecordedRequest& request : server.requests()) {
            // The card number sits between "&card=" and "&key=" in the request target,
            // percent-encoded, so it is compared with encoded values.
            const std::size_t start = request.target.find("&card=") + 6;
            cards.push_back(request.target.substr(start, request.target.find("&key=") - start));
        }
        return cards;
    }
    static Text encoded(const Text& value) { return percentEncode(value); }
    // Empty when no message has been shown yet.
    QString lastMessage() const { return dialogs.messages.empty() ? QString() : toQString(dialogs.messages.back()); }

    test::FakeDeliveryServer server;
    ManualClock clock;
    CurlHttpClient http{nullptr};
    ProgramSettings settings{base, "127.0.0.1:9", "x", {}};
    // Members are built in declaration order after Shop, so settings, http and clock already exist
    // when the service is constructed over them.
    DeliveryService service{settings, db, http, clock};
};

// Rows, newest first: 0 3021005 reported, 1 3021004 reserved, 2 3021003
// reserved and left the list, 3 3021002 reported, 4 3021001 consigned.
TEST(HistoryReplacement, ABadCardGetsTheOldestCardAndBothShowUnderTheOrder) {
    Replacing shop;
    const std::int64_t bad = shop.entryOf("3021001").id;
    // Reported and confirmed rows 0, 3 and 4 offer 补发; the reserved rows 1 and 2 do not.
    for (const auto& [row, offered] : {std::pair{0, true}, {1, false}, {2, false}, {3, true}, {4, true}}) {
        shop.clickRow(row);
        EXPECT_EQ(shop.button()->isEnabled(), offered) << row;
        EXPECT_EQ(shop.button()->text(), QStringLiteral("补发")) << row;
    }
    shop.clickRow(4);
    // The first question is answered No, so nothing may reach the server.
    shop.dialogs.answers = {false};
    shop.click("ReplaceButton");
    ASSERT_EQ(shop.dialogs.questions.size(), 1u);
    const QString question = toQString(shop.dialogs.questions[0]);
    for (const char* named : {"3021001", "alice", "PK-0001"}) {
        EXPECT_TRUE(question.contains(QString::fromUtf8(named))) << question.toStdString();
    }
    EXPECT_TRUE(shop.server.requests().empty());

    shop.dialogs.answers = {true};
    shop.click("ReplaceButton");
    // The oldest stock card, PK-NEW1, is the one sent.
    ASSERT_EQ(shop.cardsSent(), std::vector<Text>{shop.encoded("PK-NEW1")});
    // The request carries the bad card's order number and its buyer.
    EXPECT_NE(shop.server.requests()[0].target.find("&ddh=" + shop.encoded("3021001") + "&"), std::string::npos);
    EXPECT_NE(shop.server.requests()[0].target.find("?name=" + shop.encoded("alice") + "&"), std::string::npos);
    EXPECT_TRUE(shop.lastMessage().contains(QStringLiteral("补发成功")) && shop.lastMessage().contains("PK-NEW1"))
        << shop.lastMessage().toStdString();

    // The replacement is the newest row and is selected; the bad card stays
    // sold, marked replaced, and offers no second replacement.
    ASSERT_EQ(shop.table()->model()->rowCount(), 6);
    // The new replacement row is selected at the top.
    EXPECT_EQ(shop.table()->selectionModel()->selectedRows().front().row(), 0);
    EXPECT_EQ(shop.cell(0, HistoryModel::OrderColumn), QStringLiteral("3021001"));
    EXPECT_EQ(shop.cell(0, HistoryModel::QuantityColumn), QStringLiteral("补发"));
    EXPECT_EQ(shop.cell(0, HistoryModel::CardColumn), QStringLiteral("PK-NEW1"));
    EXPECT_EQ(shop.cell(0, HistoryModel::StateColumn), QStringLiteral("已补发"));
    const LedgerEntry replaced = *shop.ledger.entry(bad);
    // The bad card's row, now last, shows when it was replaced.
    EXPECT_EQ(shop.cell(5, HistoryModel::StateColumn), QStringLiteral("已更换 ") + Shop::timeAt(replaced.replacedAt));
    shop.clickRow(5);
    EXPECT_FALSE(shop.button()->isEnabled());
    std::vector<Text> sold;
    for (const Card& card : shop.sold(shop.pointCard)) sold.push_back(card.number);
    // Each card is in the sold list once, and PK-NEW2 alone remains in stock.
    EXPECT_EQ(std::count(sold.begin(), sold.end(), "PK-0001"), 1);
    EXPECT_EQ(std::count(sold.begin(), sold.end(), "PK-NEW1"), 1);
    EXPECT_EQ(shop.stock(shop.pointCard).size(), 1u);
    // Searching the order shows both of its cards.
    shop.search("3021001");
    EXPECT_EQ(shop.column(HistoryModel::CardColumn), (QStringList{"PK-NEW1", "PK-0001"}));
}

TEST(HistoryReplacement, AReplacementTheServerRefusedIsSentAgainWithTheSameCard) {
    Replacing shop;
    // The fake server now refuses every request with 503.
    shop.server.setStatus(503);
    shop.replaceRow(4);
    EXPECT_TRUE(shop.lastMessage().contains(QStringLiteral("HTTP 503")) &&
                shop.lastMessage().contains(QStringLiteral("重新发送")))
        << shop.lastMessage().toStdString();
    // It waits for the seller, and the bad card offers no other replacement.
    EXPECT_EQ(shop.cell(0, HistoryModel::StateColumn),
              QStringLiteral("补发已预留（服务器拒绝：HTTP 503）（需要处理）"));
    EXPECT_EQ(shop.button()->text(), QStringLiteral("重新发送"));
    EXPECT_TRUE(shop.button()->isEnabled());
    shop.clickRow(5);
    EXPECT_FALSE(shop.button()->isEnabled());
    // Three entries need the seller: 3021003, 3021002 and the waiting replacement.
    EXPECT_EQ(shop.ledger.attentionCount(), 3u);

    shop.server.setStatus(200);
    // Row 0 is the waiting replacement, and the button now reads "重新发送".
    shop.replaceRow(0);
    const QString question = toQString(shop.dialogs.questions.back());
    EXPECT_TRUE(question.contains("PK-NEW1") && question.contains("3021001")) << question.toStdString();
    EXPECT_TRUE(shop.lastMessage().contains(QStringLiteral("补发成功"))) << shop.lastMessage().toStdString();
    // Both requests carried the same card: the resend took no new card from stock.
    EXPECT_EQ(shop.cardsSent(), (std::vector<Text>{shop.encoded("PK-NEW1"), shop.encoded("PK-NEW1")}));
    EXPECT_EQ(shop.cell(0, HistoryModel::StateColumn), QStringLiteral("已补发"));
    EXPECT_EQ(shop.button()->text(), QStringLiteral("补发"));
    EXPECT_EQ(shop.stock(shop.pointCard).size(), 1u);
    // The replacement no longer waits, so one fewer entry needs the seller.
    EXPECT_EQ(shop.ledger.attentionCount(), 2u);
}

// A replacement that waits may be put back in stock instead: the bad card
// is then not replaced, and may get another replacement.
TEST(HistoryReplacement, AWaitingReplacementPutBackInStockLeavesTheCardUnreplaced) {
    Replacing shop;
    shop.server.setStatus(503);
    shop.replaceRow(4);
    ASSERT_EQ(shop.cell(0, HistoryModel::QuantityColumn), QStringLiteral("补发"));
    // A waiting replacement offers the return decision like any waiting reserved card.
    ASSERT_TRUE(shop.control<QPushButton>("ReturnButton")->isEnabled());
    shop.dialogs.answers = {true};
    shop.click("ReturnButton");
    const QString question = toQString(shop.dialogs.questions.back());
    EXPECT_TRUE(question.contains("PK-NEW1") && question.contains("3021001")) << question.toStdString();
    EXPECT_EQ(shop.cell(0, HistoryModel::StateColumn), QStringLiteral("已退回库存"));
    EXPECT_EQ(shop.stock(shop.pointCard).front().number, "PK-NEW1");
    // PK-NEW1 is back at the front, beside PK-NEW2.
    EXPECT_EQ(shop.stock(shop.pointCard).size(), 2u);
    // The bad card is confirmed again rather than replaced, so it offers 补发 once more.
    EXPECT_EQ(shop.cell(5, HistoryModel::StateColumn), QStringLiteral("已确认"));
    shop.clickRow(5);
    EXPECT_TRUE(shop.button()->isEnabled());
    EXPECT_EQ(shop.button()->text(), QStringLiteral("补发"));
}

TEST(HistoryReplacement, WhenItCannotItSendsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(Replacing&)> hinder;
        QString said;
    };
    const Case cases[] = {
        {"an empty stock",
         [](Replacing& shop) {
             CardStore stores(shop.db, shop.base, shop.pointCard);
             const std::vector<Card> cards = stores.stockCards().value();
             // Every stock card is removed so the replacement has none to take.
             for (const Card& card : cards) ASSERT_EQ(stores.removeStockCard(card), CardStoreOutcome::Done);
         },
         QStringLiteral("“点卡”没有库存卡密，没有补发：请先加卡")},
        {"no server address", [](Replacing& shop) { shop.service.setServerAddressText(""); },
         QStringLiteral("服务器地址无法使用，没有补发：请在主窗口改正服务器地址")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replacing shop;
        c.hinder(shop);
        // The stock size before the attempt, to show nothing was taken.
        const std::size_t stock = shop.stock(shop.pointCard).size();
        shop.replaceRow(4);
        EXPECT_EQ(shop.lastMessage(), c.said);
        EXPECT_TRUE(shop.server.requests().empty());
        EXPECT_EQ(shop.stock(shop.pointCard).size(), stock);
        // No replacement row was added.
        EXPECT_EQ(shop.table()->model()->rowCount(), 5);
    }
}

TEST(HistoryWindowWithoutLedger, SaysSoAndShowsNothing) {
    test::TempDir dir;
    RecordDatabase db;
    // A ledger never opened stands for a ledger file that cannot be opened.
    DeliveryLedger ledger;  // never opened
    test::FakeDialogs dialogs;
    HistoryWindow window(dir.base(), db, ledger, dialogs);
    window.show();
    EXPECT_EQ(window.findChild<QTableView*>("HistoryTable")->model()->rowCount(), 0);
    EXPECT_EQ(window.findChild<QLabel*>("CountLabel")->text(), QStringLiteral("发货记录文件无法打开"));
}

}  // namespace
}  // namespace zenvik
