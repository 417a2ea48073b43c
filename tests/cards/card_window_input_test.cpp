// The seller's input that must not hurt: Enter and Escape anywhere in the
// window, a refresh or a delivery between picking a card and acting on it,
// repeated, unstorable and over-long lines in an import, the question before
// "清空", drags that are no clicks, and the header row and column resized.
#include "card_window_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <deque>

namespace zenvik {
namespace {

using text::narrow;

// Adds four helpers: a shown window with 卡A picked and a clean message list, a one-second refresh
// set through the window's own controls, the current stock card's number, and 卡A's stock read
// back.
class CardWindowInputTest : public CardWindowTest {
protected:
    // The window shown with 卡A picked, as the seller sees it.
    void openWithProductA() {
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        choose(0);
        // Messages raised while opening are dropped, so each test sees only its own.
        dialogs.messages.clear();
    }
    // RefreshTimer set to one second through the window's own controls.
    void refreshEverySecond() {
        control<QLineEdit>("编辑框1")->setText(QStringLiteral("1"));
        QTest::mouseClick(control<QCheckBox>("选择框1"), Qt::LeftButton);
        // The period check guards the tests that then advance the clock by 1000 to fire exactly
        // one refresh.
        ASSERT_EQ(window->refreshTimer().period(), 1000);
    }
    // The card number of StockGrid's current cell; empty when none is current.
    QString currentNumber() {
        const QModelIndex current = stockGrid()->currentIndex();
        // The number is read from column 0 of the current row, whichever column is current.
        return current.isValid() ? cell(stockGrid(), current.row(), 0) : QString();
    }
    void pressImport() { QTest::mouseClick(control<QPushButton>("按钮3"), Qt::LeftButton); }
    std::vector<Card> stockOfA() { return records(stockStorePath(base, productA)); }
};

// Return, or Enter on the keypad, pressed and released over the widget.
// (QTest::keyClick knows no text for the keypad's Enter.)
void pressEnter(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The text "\r" is supplied by hand, so Return and keypad Enter reach the widget with the same
    // text.
    QTest::sendKeyEvent(QTest::Click, widget, key, QStringLiteral("\r"), modifiers);
}

// Card lists as (number, password) pairs.
std::vector<std::pair<Text, Text>> pairsOf(const std::vector<Card>& cards) {
    std::vector<std::pair<Text, Text>> pairs;
    for (const Card& card : cards) pairs.emplace_back(card.number, card.password);
    return pairs;
}

// Return and keypad Enter in every visible control, the window included, must write no store,
// raise no dialog, open no file chooser and leave the window shown. No button may be default or
// autoDefault.
TEST_F(CardWindowInputTest, EnterInAnyControlStoresNothing) {
    addNumbered(stockStorePath(base, productA), 3);
    addNumbered(discardStorePath(base, productA), 2);
    openWithProductA();
    int filesChosen = 0;
    window->setImportFileChooser([&] {
        ++filesChosen;
        return QString();
    });
    // A current card and typed cards give Enter something it could act on, so a stray delete or
    // import would show in the snapshot.
    ASSERT_TRUE(stockGrid()->makeCurrent(1, 1));
    importBox()->setPlainText(QStringLiteral("a b\nc d"));
    const auto before = allStores();

    // Typing a product's name and Enter in the product list, as a seller does.
    QLineEdit* comboText = combo()->lineEdit();
    comboText->selectAll();
    // A product name left typed in the editable product list before Enter is pressed there.
    comboText->insert(QStringLiteral("卡A"));  // as an input method commits it

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    // findChildren also returns hidden widgets; the loop skips those.
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    controls.prepend(window.get());
    int pressed = 0;
    for (QWidget* widget : controls) {
        if (!widget->isVisible()) continue;  // the menus and the closed drop-down list
        for (const auto& key : keys) {
            // Focus moves first, so each key goes to the widget that holds the focus.
            widget->setFocus(Qt::TabFocusReason);
            pressEnter(widget, key.key, key.modifiers);
            ++pressed;
        }
    }
    // Two presses per widget, so more than 40 means at least 21 visible widgets were tried.
    EXPECT_GT(pressed, 40);
    EXPECT_EQ(allStores(), before);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(filesChosen, 0);
    EXPECT_TRUE(window->isVisible());
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }

    // In the import box Enter starts a new line where the cursor stands.
    importBox()->setPlainText(QStringLiteral("a b"));
    importBox()->moveCursor(QTextCursor::End);
    importBox()->setFocus();
    // Return after "a b" and keypad Enter after "c d" each add a line break. The result is two
    // lines with a trailing break, and still nothing is stored.
    pressEnter(importBox(), Qt::Key_Return, Qt::NoModifier);
    QTest::keyClicks(importBox(), QStringLiteral("c d"));
    pressEnter(importBox(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(importBox()->toPlainText(), QStringLiteral("a b\nc d\n"));
    EXPECT_EQ(allStores(), before);
}

// Escape closes the window. Only when the import box holds text is the seller asked first, and No
// keeps it open. The typed text survives every case.
TEST_F(CardWindowInputTest, EscapeAsksBeforeClosingOverCardsNotStored) {
    openWithProductA();
    const struct {
        const char* name;
        QString typed;
        std::deque<bool> answers;
        std::size_t questions;
        bool staysOpen;
    } cases[] = {
        {"empty import box: closes at once", QString(), {}, 0, false},
        {"cards typed, the seller keeps the window", QStringLiteral("a b"), {false}, 1, true},
        {"cards typed, the seller closes it", QStringLiteral("a b"), {true}, 1, false},
    };
    for (const auto& c : cases) {
        // Shown again each round, because the previous case may have closed it.
        window->show();
        importBox()->setPlainText(c.typed);
        importBox()->setFocus();
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        QTest::keyClick(importBox(), Qt::Key_Escape);
        EXPECT_EQ(dialogs.questions.size(), c.questions) << c.name;
        EXPECT_EQ(window->isVisible(), c.staysOpen) << c.name;
        EXPECT_EQ(importBox()->toPlainText(), c.typed) << c.name;
    }
}

// Both cases run on the same stock, one after the other. With five cards, row 3 holds n3 the first
// time. After the first delivery removes n1, row 3 holds n4, and each refresh moves the picked
// card to row 2.
TEST_F(CardWindowInputTest, RefreshKeepsTheSellersCardWhenADeliveryTookCards) {
    const struct {
        const char* name;
        std::function<void()> refresh;
        QString picked;  // the card in row 3, the first card being taken each time
    } cases[] = {
        {"RefreshTimer", [this] { clock.advance(1000); }, QStringLiteral("n3")},
        {"刷新", [this] { QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton); }, QStringLiteral("n4")},
    };
    addNumbered(stockStorePath(base, productA), 5);
    openWithProductA();
    refreshEverySecond();
    for (const auto& c : cases) {
        clickCell(stockGrid(), 3, 1);
        ASSERT_EQ(currentNumber(), c.picked) << c.name;
        // The click on the card leaves a menu open; it is hidden before the delivery and refresh.
        control<QMenu>("cd")->hide();
        deliverFirstCard(productA);
        c.refresh();
        // The card moved up a row; it is still the current one.
        EXPECT_EQ(currentNumber(), c.picked) << c.name;
        EXPECT_EQ(stockGrid()->currentIndex().row(), 2) << c.name;
    }
}

// The menu opened on n3 in row 3. The delivery removes n1 and the timer refresh moves n3 to row 2.
// Delete must still ask about n3 and remove it, leaving n2, n4, n5.
TEST_F(CardWindowInputTest, DeleteDuringADeliveryTakesTheCardThatWasPicked) {
    addNumbered(stockStorePath(base, productA), 5);
    openWithProductA();
    refreshEverySecond();
    clickCell(stockGrid(), 3, 1);
    QMenu* menu = control<QMenu>("cd");
    ASSERT_TRUE(menu->isVisible());

    // While the menu is open a delivery takes the first card, and the timer
    // fills the grids again.
    deliverFirstCard(productA);
    clock.advance(1000);
    // One Yes, for the single question the delete asks.
    dialogs.answers = {true};
    chooseFromMenu(menu, "删除");

    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("n3"), Text::npos);
    std::vector<Text> numbers;
    for (const Card& card : stockOfA()) numbers.push_back(card.number);
    EXPECT_EQ(numbers, (std::vector<Text>{"n2", "n4", "n5"}));
}

// When the picked card is the one delivered, the refresh leaves no current cell. Both menu items
// then report the card gone, ask nothing and never call the editor. The stock loses only the
// delivered card.
TEST_F(CardWindowInputTest, ACardDeliveredWhileItsMenuIsOpenCannotBeDeletedOrChanged) {
    addNumbered(stockStorePath(base, productA), 5);
    openWithProductA();
    refreshEverySecond();
    int edits = 0;
    window->setCardEditor([&](const CardEdit&) {
        ++edits;
        return CardEdit{QStringLiteral("x"), QStringLiteral("y")};
    });
    for (const char* item : {"删除", "修改"}) {
        const auto before = stockOfA();
        // Row 1 holds n1 on the first pass and n2 on the second, since the first pass delivered
        // n1.
        clickCell(stockGrid(), 1, 1);  // the card a delivery takes next
        QMenu* menu = control<QMenu>("cd");
        ASSERT_TRUE(menu->isVisible()) << item;
        deliverFirstCard(productA);
        clock.advance(1000);
        EXPECT_FALSE(stockGrid()->hasCurrentCell()) << item;

        dialogs.messages.clear();
        dialogs.answers = {true};
        chooseFromMenu(menu, item);
        EXPECT_EQ(dialogs.messages, std::vector<Text>{narrow("所选的卡密已不在卡密库中")}) << item;
        EXPECT_TRUE(dialogs.questions.empty()) << item;
        EXPECT_EQ(stockOfA(), std::vector<Card>(before.begin() + 1, before.end())) << item;
    }
    EXPECT_EQ(edits, 0);
}

// Repeats are checked against this product's stock, its sold cards and earlier lines of the same
// import; another product's cards do not count. Of the six typed lines, four repeat and only a b
// and c d are new.
TEST_F(CardWindowInputTest, RepeatedCardsAreNamedAndSkippedOnlyWhenTheSellerSaysSo) {
    addCards(stockStorePath(base, productA), {{"s1", "p1", "t1"}});
    addCards(discardStorePath(base, productA), {{"x1", "y1", "t2"}});
    addCards(stockStorePath(base, productB), {{"c", "d", "t3"}});  // another product's card is no repeat
    const QString typed = QStringLiteral("a b\ns1 p1\nc d\na b\nx1 y1\ns1 p1\n");
    const Text question = narrow(
        "有 4 张卡密重复：\n第 2、6 行已在卡密库中\n第 5 行已售出\n第 4 行与前面的行重复\n"
        "是否跳过重复的 4 张，入库其余 2 张？选“否”则不入库任何卡密");
    const struct {
        const char* name;
        QString typed;
        std::deque<bool> answers;
        std::vector<Text> questions;
        std::vector<std::pair<Text, Text>> stock;
        std::vector<Text> messages;
        QString boxAfter;
    } cases[] = {
        {"the seller cancels", typed, {false}, {question}, {{"s1", "p1"}}, {}, typed},
        {"the seller skips them",
         typed,
         {true},
         {question},
         {{"s1", "p1"}, {"a", "b"}, {"c", "d"}},
         {narrow("已入库 2 张卡密\n跳过重复的 4 张（第 2、4、5、6 行）")},
         QString()},
        {"only repeats: nothing to ask",
         QStringLiteral("x1 y1\ns1 p1"),
         {},
         {},
         {{"s1", "p1"}, {"a", "b"}, {"c", "d"}},
         {narrow("已入库 0 张卡密\n跳过重复的 2 张（第 1、2 行）")},
         QStringLiteral("x1 y1\ns1 p1")},
    };
    openWithProductA();
    // The cases share one store. The third finds only repeats: it asks nothing, stores nothing and
    // keeps the box text. Cancelling keeps the typed text, while skipping stores the two new cards
    // and empties the box.
    for (const auto& c : cases) {
        importBox()->setPlainText(c.typed);
        dialogs.messages.clear();
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        pressImport();
        EXPECT_EQ(dialogs.questions, c.questions) << c.name;
        EXPECT_EQ(pairsOf(stockOfA()), c.stock) << c.name;
        EXPECT_EQ(dialogs.messages, c.messages) << c.name;
        EXPECT_EQ(importBox()->toPlainText(), c.boxAfter) << c.name;
    }

    // The same lines pasted again are all repeats now.
    importBox()->setPlainText(QStringLiteral("a b\nc d"));
    dialogs.messages.clear();
    pressImport();
    EXPECT_EQ(stockOfA().size(), 3u);
    EXPECT_EQ(dialogs.messages, std::vector<Text>{narrow("已入库 0 张卡密\n跳过重复的 2 张（第 1、2 行）")});
    EXPECT_EQ(records(stockStorePath(base, productB)).size(), 1u);
}

// Lines holding a character the store cannot save (U+1F600, U+200B, U+FFFD) are named by line and
// code point and stay in the box in their order. The other two lines are stored.
TEST_F(CardWindowInputTest, LinesWithUnstorableCharactersAreNamedAndTheRestStored) {
    openWithProductA();
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString zeroWidthSpace = QString(QChar(0x200B));
    const QString replacement = QString(QChar(0xFFFD));  // a GBK file read as UTF-8
    const QString typed = QStringLiteral("a b\nc d") + emoji + "\n" + zeroWidthSpace + "e f\n" +
                          QStringLiteral("g h\ni ") + replacement + replacement + "j\n";
    importBox()->setPlainText(typed);
    pressImport();
    EXPECT_EQ(pairsOf(stockOfA()), (std::vector<std::pair<Text, Text>>{{"a", "b"}, {"g", "h"}}));
    EXPECT_EQ(dialogs.messages,
              std::vector<Text>{narrow("已入库 2 张卡密\n有 3 行未入库（第 2 行 U+1F600，第 3 行 U+200B，第 5 行 "
                                       "U+FFFD）：含有无法保存的字符\n未入库的行留在输入框中")});
    // The kept lines are joined by line breaks, without a trailing one.
    EXPECT_EQ(importBox()->toPlainText(),
              QStringLiteral("c d") + emoji + "\n" + zeroWidthSpace + "e f\ni " + replacement + replacement + "j");
}

// The limit is 512 bytes per field, counted after narrowing, not in characters. 512 n's are stored
// and 513 are refused, and 257 characters of 卡 are refused too, though fewer than 512.
TEST_F(CardWindowInputTest, OverLongCardNumbersAndPasswordsAreNeverCut) {
    openWithProductA();
    const QString longest(512, QChar(u'n'));
    const QString tooLong(513, QChar(u'n'));
    const QString tooLongChinese(257, QChar(u'卡'));  // 514 bytes in code page 936
    importBox()->setPlainText(longest + " p\n" + tooLong + " p\nc " + tooLongChinese + "\nd e\n");
    pressImport();
    EXPECT_EQ(pairsOf(stockOfA()), (std::vector<std::pair<Text, Text>>{{Text(512, 'n'), "p"}, {"d", "e"}}));
    EXPECT_EQ(dialogs.messages,
              std::vector<Text>{narrow("已入库 2 张卡密\n有 2 行未入库（第 2、3 行）：卡号或密码超过 512 字节\n"
                                       "未入库的行留在输入框中")});
    EXPECT_EQ(importBox()->toPlainText(), tooLong + " p\nc " + tooLongChinese);
}

TEST_F(CardWindowInputTest, ClearAsksFirstNamingTheProductAndItsSoldCards) {
    addCards(discardStorePath(base, productA), {{"s1", "x1", "v1"}, {"s2", "x2", "v2"}});
    openWithProductA();
    const struct {
        const char* name;
        bool answer;
        std::size_t soldAfter;
        std::vector<Text> messages;
    } cases[] = {{"No", false, 2, {}}, {"Yes", true, 0, {narrow("清空成功")}}};
    for (const auto& c : cases) {
        // A click at (200, 100) in the sold-card grid's viewport opens the menu that 清空 is chosen
        // from.
        QTest::mouseClick(discardGrid()->viewport(), Qt::LeftButton, {}, QPoint(200, 100));
        dialogs.questions.clear();
        dialogs.messages.clear();
        dialogs.answers = {c.answer};
        chooseFromMenu(control<QMenu>("ab"), "清空");
        EXPECT_EQ(dialogs.questions, std::vector<Text>{narrow("确定要清空商品“卡A”的 2 张已售卡密吗？")}) << c.name;
        EXPECT_EQ(records(discardStorePath(base, productA)).size(), c.soldAfter) << c.name;
        EXPECT_EQ(dialogs.messages, c.messages) << c.name;
    }
}

// Press, move and release. The menu opens only when the release lands on the press point or one
// pixel from it. Drags across cells and header resizes open nothing.
TEST_F(CardWindowInputTest, SoldCardMenuComesOnAClickNotAtTheEndOfADrag) {
    addNumbered(discardStorePath(base, productA), 3);
    openWithProductA();
    CardGrid* grid = discardGrid();
    QHeaderView* top = grid->horizontalHeader();
    QHeaderView* left = grid->verticalHeader();
    const auto cellCentre = [grid](int row, int column) {
        return grid->visualRect(grid->model()->index(row, column)).center();
    };
    const struct {
        const char* name;
        QWidget* widget;
        QPoint from, to;
        bool menu;
    } cases[] = {
        {"a click on a card", grid->viewport(), cellCentre(1, 1), cellCentre(1, 1), true},
        {"a click that wobbles a pixel", grid->viewport(), cellCentre(1, 1), cellCentre(1, 1) + QPoint(1, 0), true},
        {"a drag across cells", grid->viewport(), cellCentre(1, 1), cellCentre(3, 2), false},
        {"a column resized on the header row", top->viewport(),
         QPoint(top->sectionViewportPosition(1) + top->sectionSize(1) - 1, top->height() / 2),
         QPoint(top->sectionViewportPosition(1) + top->sectionSize(1) + 39, top->height() / 2), false},
        {"a row resized on the header column", left->viewport(),
         QPoint(left->width() / 2, left->sectionViewportPosition(1) + left->sectionSize(1) - 1),
         QPoint(left->width() / 2, left->sectionViewportPosition(1) + left->sectionSize(1) + 14), false},
    };
    QMenu* menu = control<QMenu>("ab");
    for (const auto& c : cases) {
        QTest::mousePress(c.widget, Qt::LeftButton, {}, c.from);
        QTest::mouseMove(c.widget, c.to);
        QTest::mouseRelease(c.widget, Qt::LeftButton, {}, c.to);
        EXPECT_EQ(menu->isVisible(), c.menu) << c.name;
        menu->hide();
    }
    // The column drag moved section 1's edge 40 pixels, from size − 1 to size + 39, and the row
    // drag moved it 15. These are the sizes the drags leave.
    EXPECT_EQ(top->sectionSize(1), 200);
    EXPECT_EQ(left->sectionSize(1), 35);
    EXPECT_TRUE(dialogs.questions.empty());
}

// Dragging the outer edge of the header column or header row, on the header or on the corner
// label, resizes by exactly the drag. Corner, headers and viewport stay flush, with no current
// cell and no open menu.
TEST_F(CardWindowInputTest, HeaderRowAndColumnResizeByTheirOuterEdges) {
    addCards(stockStorePath(base, productA), {{"WZ2014031500001234567890-ABCDEFG", "p1", "t1"}});
    openWithProductA();
    CardGrid* grid = stockGrid();
    QHeaderView* column = grid->verticalHeader();  // the header column: card numbers
    QHeaderView* row = grid->horizontalHeader();   // the header row: "卡号", "密码", "时间"
    auto* corner = grid->findChild<QLabel*>(QStringLiteral("corner"));
    // The cases change the starting sizes in turn: the column goes 160, 220, 190, and the row goes
    // 20, 32, 26.
    ASSERT_EQ(column->width(), 160);
    ASSERT_EQ(row->height(), 20);
    const struct {
        const char* name;
        QWidget* widget;
        bool width;  // the header column's width, else the header row's height
        int by;
    } cases[] = {
        {"header column, its right edge", column->viewport(), true, 60},
        {"header column, the corner's right edge", corner, true, -30},
        {"header row, its bottom edge", row->viewport(), false, 12},
        {"header row, the corner's bottom edge", corner, false, -6},
    };
    for (const auto& c : cases) {
        const int before = c.width ? column->width() : row->height();
        // The press lands on the last pixel inside the outer edge: x = width − 1 for the column,
        // and y = height − 1, a third of the way across, for the row.
        const QPoint edge = c.width ? QPoint(c.widget->width() - 1, c.widget->height() / 2)
                                    : QPoint(c.widget->width() / 3, c.widget->height() - 1);
        const QPoint moved = edge + (c.width ? QPoint(c.by, 0) : QPoint(0, c.by));
        QTest::mousePress(c.widget, Qt::LeftButton, {}, edge);
        QTest::mouseMove(c.widget, moved);
        QTest::mouseRelease(c.widget, Qt::LeftButton, {}, moved);
        EXPECT_EQ(c.width ? column->width() : row->height(), before + c.by) << c.name;
        // The corner and the cards follow the headers.
        EXPECT_EQ(corner->width(), column->width()) << c.name;
        EXPECT_EQ(corner->height(), row->height()) << c.name;
        // The cards' viewport starts on the pixel just after each header ends.
        EXPECT_EQ(grid->viewport()->geometry().left(), column->geometry().right() + 1) << c.name;
        EXPECT_EQ(grid->viewport()->geometry().top(), row->geometry().bottom() + 1) << c.name;
        EXPECT_FALSE(grid->hasCurrentCell()) << c.name;
        EXPECT_FALSE(control<QMenu>("cd")->isVisible()) << c.name;
    }

    // However far it is dragged, the edge stays where it can be grabbed
    // again: left of the scroll bar that stands over the grid's right end.
    const QPoint edge(column->viewport()->width() - 1, 10);
    QTest::mousePress(column->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(column->viewport(), edge + QPoint(1000, 0));
    QTest::mouseRelease(column->viewport(), Qt::LeftButton, {}, edge + QPoint(1000, 0));
    EXPECT_GT(column->width(), 300);
    EXPECT_LT(column->mapTo(window.get(), QPoint(column->width(), 0)).x(), control<QScrollBar>("纵向滚动条1")->x());
    // ... and the long card number now shows whole.
    EXPECT_LE(column->fontMetrics().horizontalAdvance(QStringLiteral("WZ2014031500001234567890-ABCDEFG")) + 8,
              column->width());
}

// Edits the store could not hold whole are refused with a message, and n1 p1 t1 stays as it was.
// 257 characters of 卡 fail as a password, 513 n's as a number.
TEST_F(CardWindowInputTest, ChangingACardRefusesWhatTheStoreCannotHoldWhole) {
    addNumbered(stockStorePath(base, productA), 2);
    openWithProductA();
    const struct {
        const char* name;
        CardEdit edit;
        const char* message;
    } cases[] = {
        {"zero-width space",
         {QStringLiteral("n1") + QChar(0x200B), QStringLiteral("p")},
         "卡号或密码中有无法保存的字符（U+200B），没有修改"},
        {"password over 512 bytes",
         {QStringLiteral("n1"), QString(257, QChar(u'卡'))},
         "卡号或密码超过 512 字节，没有修改"},
        {"card number over 512 bytes",
         {QString(513, QChar(u'n')), QStringLiteral("p")},
         "卡号或密码超过 512 字节，没有修改"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(stockGrid()->makeCurrent(1, 1));
        // Capturing c by reference holds because the editor runs within this iteration.
        window->setCardEditor([&](const CardEdit&) { return c.edit; });
        dialogs.messages.clear();
        // The second action is triggered directly, on the card made current by makeCurrent, rather
        // than opened with a click.
        control<QMenu>("cd")->actions()[1]->trigger();
        EXPECT_EQ(dialogs.messages, std::vector<Text>{narrow(c.message)}) << c.name;
        EXPECT_EQ(stockOfA()[0], (Card{"n1", "p1", "t1"})) << c.name;
    }
}

}  // namespace
}  // namespace zenvik
