// Two listed products whose names differ only in ASCII letter case, as a
// catalogue made by another program may hold them ("abc" and "ABC"; adding a
// product refuses such a name). Their store paths match each other without
// regard to case, so within one run only the product whose stores were
// opened first can be reached. The seller drives the real CardWindow: every
// action must touch the chosen product's own files and never the other's,
// and where the chosen product's stores cannot be reached the window says so
// and touches nothing.
#include "cards/card_grid.h"
#include "cards/card_window.h"

#include "fake_dialogs.h"
#include "manual_clock.h"
#include "named_child.h"
#include "qt/qt_text.h"
#include "store_records.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace zenvik {
namespace {

namespace fs = std::filesystem;
using test::Records;
using text::narrow;

struct Product {
    Text name;
    Records stock;
    Records sold;
};

// Which product the seller picks first; the other one is picked second.
struct Order {
    const char* label;
    bool lowerFirst;
};
void PrintTo(const Order& order, std::ostream* out) { *out << order.label; }

// A file's bytes as a short fingerprint, so that a failure names the file
// without printing it.
std::size_t bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::hash<std::string>{}({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

class LetterCaseTest : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        base = dir.base();
        fs::create_directory(dir.path() / "sp");
        {
            // The catalogue as another program made it.
            RecordDatabase maker;
            ASSERT_TRUE(maker.createStore(base + "sp.edb", catalogueFields()));
            ASSERT_TRUE(maker.openStore(base + "sp.edb"));
            ASSERT_TRUE(maker.addRecord({lower.name}));
            ASSERT_TRUE(maker.addRecord({upper.name}));
        }
        for (const Product* product : {&lower, &upper}) {
            // One engine sees the two products' paths as the same store, so
            // each product's stores are made by an engine of their own.
            RecordDatabase maker;
            makeStore(maker, stockFile(*product), product->stock);
            makeStore(maker, soldFile(*product), product->sold);
        }
        settings.baseDirectory = base;
        // Opened as the program's start opens it.
        ASSERT_TRUE(db.openStore(base + "sp.edb"));
        window = std::make_unique<CardWindow>(settings, db, dialogs, clock);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static void makeStore(RecordDatabase& maker, const fs::path& file, const Records& records) {
        const Text path = file.string();
        ASSERT_TRUE(maker.createStore(path, cardFields()));
        ASSERT_TRUE(maker.openStore(path));
        for (const auto& record : records) ASSERT_TRUE(maker.addRecord(record));
    }

    fs::path stockFile(const Product& product) const { return dir.path() / "sp" / (product.name + ".edb"); }
    fs::path soldFile(const Product& product) const { return dir.path() / "sp" / (product.name + "2.edb"); }

    // A store read back from its file by an engine of its own.
    static Records onDisk(const fs::path& file) {
        RecordDatabase reader;
        if (!reader.openStore(file.string())) return {{"<cannot open>"}};
        return test::readAll(reader);
    }

    // Every file of the program directory with its bytes.
    std::map<std::string, std::size_t> files() const {
        std::map<std::string, std::size_t> all;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) all[fs::relative(entry.path(), dir.path()).string()] = bytesOf(entry.path());
        }
        return all;
    }
    std::map<std::string, std::size_t> filesOf(const Product& product) const {
        return {{"stock", bytesOf(stockFile(product))}, {"sold", bytesOf(soldFile(product))}};
    }

    template <typename W>
    W* control(const char* name) {
        return test::namedChild<W>(*window, name);
    }
    CardGrid* stockGrid() { return control<CardGrid>("高级表格1"); }
    CardGrid* discardGrid() { return control<CardGrid>("高级表格2"); }

    // The seller opens ProductCombo's list and clicks the product.
    void pick(const Product& product) {
        QComboBox* combo = control<QComboBox>("组合框1");
        const int index =
            combo->findText(QString::fromUtf8(product.name.c_str()), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0);
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // The cards a grid shows, row by row.
    static Records shown(CardGrid* grid) {
        Records rows;
        for (int row = 1; row < grid->model()->rowCount(); ++row) {
            std::vector<Text> cells;
            for (int column = 0; column < 3; ++column)
                cells.push_back(toNarrow(grid->model()->index(row, column).data().toString()).value_or("?"));
            rows.push_back(cells);
        }
        return rows;
    }

    void import(const char* line) {
        auto* edit = control<QPlainTextEdit>("编辑框4");
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(line));
        QTest::mouseClick(control<QPushButton>("按钮3"), Qt::LeftButton);
    }

    // A left click where the first card's password is drawn; true when the
    // grid's menu came up.
    bool clickFirstCard(CardGrid* grid, QMenu* menu) {
        const int x = grid->columnViewportPosition(1) + 10;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(x > 10 ? x : 10, 10));
        return menu->isVisible();
    }
    // The seller clicks the menu item with this caption.
    void choose(QMenu* menu, const char* caption) {
        for (QAction* action : menu->actions()) {
            if (action->text() != QString::fromUtf8(caption)) continue;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        ADD_FAILURE() << "no menu item " << caption;
    }
    // The first unsold card, deleted through StockMenu with Yes to the
    // question; false when no menu came up.
    bool deleteFirstCard() {
        QMenu* menu = control<QMenu>("cd");
        if (!clickFirstCard(stockGrid(), menu)) return false;
        dialogs.answers = {true};
        choose(menu, "删除");
        return true;
    }
    // The first unsold card changed in the card dialog to number and
    // password; false when no menu came up.
    bool editFirstCard(const char* number, const char* password) {
        QMenu* menu = control<QMenu>("cd");
        if (!clickFirstCard(stockGrid(), menu)) return false;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            for (const auto& [name, typed] : {std::pair{"卡号", number}, std::pair{"密码", password}}) {
                auto* edit = dialog->findChild<QLineEdit*>(QString::fromUtf8(name));
                if (edit == nullptr) return;
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromUtf8(typed));
            }
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("确定"));
            if (ok == nullptr) return;
            QTest::mouseClick(ok, Qt::LeftButton);
            answered = true;
        });
        choose(menu, "修改");
        EXPECT_TRUE(answered) << "the card dialog was not answered";
        return true;
    }
    // "清空" from DiscardMenu, which comes up on any click over DiscardGrid,
    // with Yes to the question.
    void clearSold() {
        QMenu* menu = control<QMenu>("ab");
        ASSERT_TRUE(clickFirstCard(discardGrid(), menu));
        dialogs.answers = {true};
        choose(menu, "清空");
    }
    std::vector<Text> told() {
        std::vector<Text> messages = dialogs.messages;
        dialogs.messages.clear();
        return messages;
    }

    test::TempDir dir;
    Text base;
    Product lower{"abc", {{"a1", "ap1", "t1"}, {"a2", "ap2", "t2"}}, {{"as", "asp", "t3"}}};
    Product upper{"ABC", {{"B1", "Bp1", "u1"}, {"B2", "Bp2", "u2"}}, {{"BS", "BSp", "u3"}}};
    RecordDatabase db;
    ProgramSettings settings;
    test::FakeDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<CardWindow> window;
};

TEST_P(LetterCaseTest, EachActionTouchesOnlyTheChosenProductsFiles) {
    const Product& first = GetParam().lowerFirst ? lower : upper;
    const Product& second = GetParam().lowerFirst ? upper : lower;
    const auto secondsFiles = filesOf(second);

    // The first product picked is reached: its own cards are shown and every
    // action changes its own files only.
    pick(first);
    EXPECT_TRUE(told().empty());
    EXPECT_EQ(shown(stockGrid()), first.stock);
    EXPECT_EQ(shown(discardGrid()), first.sold);

    import("n1 p1");
    EXPECT_EQ(told(), std::vector<Text>{narrow("已入库 1 张卡密")});
    Records stock = onDisk(stockFile(first));
    ASSERT_EQ(stock.size(), 3u);
    EXPECT_EQ(stock[2][0], "n1");
    EXPECT_EQ(stock[2][1], "p1");

    ASSERT_TRUE(deleteFirstCard());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find(first.stock[0][0]), Text::npos);
    stock = onDisk(stockFile(first));
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0], first.stock[1]);

    ASSERT_TRUE(editFirstCard("e1", "ep1"));
    stock = onDisk(stockFile(first));
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0], (std::vector<Text>{"e1", "ep1", first.stock[1][2]}));
    EXPECT_EQ(stock[1][0], "n1");

    clearSold();
    EXPECT_EQ(told(), std::vector<Text>{narrow("清空成功")});
    EXPECT_TRUE(onDisk(soldFile(first)).empty());
    EXPECT_EQ(shown(stockGrid()), stock);
    EXPECT_EQ(filesOf(second), secondsFiles);

    // The second product's stores cannot be reached in this run: the window
    // says so, shows none of the first product's cards under its name, and
    // no action writes anything anywhere.
    const auto before = files();
    pick(second);
    EXPECT_EQ(told(), std::vector<Text>{narrow("该商品的卡密库无法打开")});
    EXPECT_TRUE(shown(stockGrid()).empty());
    EXPECT_TRUE(shown(discardGrid()).empty());

    import("n2 p2");
    EXPECT_EQ(told(), std::vector<Text>{narrow("入库失败，没有入库任何卡密")});

    clearSold();
    EXPECT_EQ(told(), std::vector<Text>{narrow("清空失败")});

    // No card is shown, so StockMenu does not come up; had a card been
    // shown, deleting and changing it must not have reached any file.
    EXPECT_FALSE(deleteFirstCard());
    EXPECT_FALSE(editFirstCard("x", "y"));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(onDisk(stockFile(second)), second.stock);
    EXPECT_EQ(onDisk(soldFile(second)), second.sold);
    EXPECT_EQ(onDisk(stockFile(first)), stock);
}

INSTANTIATE_TEST_SUITE_P(CardWindow, LetterCaseTest,
                         ::testing::Values(Order{"LowerCaseFirst", true}, Order{"UpperCaseFirst", false}),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace zenvik
