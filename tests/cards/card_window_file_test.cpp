// "从文件导入…": a text file of cards read into the import box, in the
// encodings a seller's files come in, and the files it refuses.
#include "card_window_fixture.h"

#include <filesystem>
#include <fstream>

namespace zenvik {
namespace {

namespace fs = std::filesystem;
using text::narrow;

// Each test starts with the window exposed and the first product picked. The file chooser is
// replaced by a lambda that counts its calls and returns whatever `chosen` holds, so pressing the
// button reads a file without any dialog.
class CardFileTest : public CardWindowTest {
protected:
    void SetUp() override {
        CardWindowTest::SetUp();
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        choose(0);
        window->setImportFileChooser([this] {
            ++chooserShown;
            return chosen;
        });
    }
    // A file of these bytes in the test's directory, chosen in the file
    // chooser.
    void chooseFile(const std::string& bytes) {
        // Every call rewrites the same cards.txt with trunc, so a loop of cases never reads bytes
        // left over from an earlier case.
        const fs::path path = dir.path() / "cards.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        chosen = QString::fromStdString(path.string());
    }
    void pressReadFile() { QTest::mouseClick(control<QPushButton>("从文件导入"), Qt::LeftButton); }

    // Left empty, the chooser returns as if cancelled; the refusal test clears it for exactly that
    // case.
    QString chosen;
    int chooserShown = 0;
};

TEST_F(CardFileTest, ButtonSitsOnFreeGroundInTheWindowsStyle) {
    auto* button = control<QPushButton>("从文件导入");
    EXPECT_EQ(button->text(), QStringLiteral("从文件导入…"));
    EXPECT_TRUE(window->rect().contains(button->geometry()));
    // No visible direct child of the window may overlap the button. Hidden ones are skipped
    // because their geometry is not on screen.
    for (QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == button || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
    }
    // Its caption fits, in the window's font, as the other buttons' do.
    EXPECT_EQ(button->font(), control<QPushButton>("按钮3")->font());
    // The caption's advance plus 8 must fit the width: a caption 80 pixels wide needs a button at
    // least 88 wide.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
}

TEST_F(CardFileTest, ReadsUtf8AndGbkFilesIntoTheImportBox) {
    const std::string card = "卡号一 密码一";  // UTF-8, as this source file is
    const struct {
        const char* name;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"UTF-8", card + "\nab cd\n", QStringLiteral("卡号一 密码一\nab cd\n")},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + card + "\r\n", QStringLiteral("卡号一 密码一\n")},
        {"GBK with Windows line ends", narrow(card) + "\r\nab cd\r\n", QStringLiteral("卡号一 密码一\nab cd\n")},
        {"GB18030 beyond GBK", "a \x95\x32\x82\x36", QStringLiteral("a ") + QString::fromUcs4(U"\U00020000")},
        {"ASCII", "ab cd", QStringLiteral("ab cd")},
    };
    // The box is cleared before each case, so the expected text is that file alone. A byte order
    // mark is dropped, \r\n is shown as \n, and no case may raise a message.
    for (const auto& c : cases) {
        importBox()->clear();
        chooseFile(c.bytes);
        pressReadFile();
        EXPECT_EQ(importBox()->toPlainText(), c.shown) << c.name;
        EXPECT_TRUE(dialogs.messages.empty()) << c.name;
    }

    // Read, then stored with "入库" as typed cards are.
    importBox()->clear();
    // narrow(card) is the GBK form the case name gives. After reading it, 按钮3 stores two cards
    // split at the space, with number and password expected in their narrow form.
    chooseFile(narrow(card) + "\r\nab cd\r\n");
    pressReadFile();
    QTest::mouseClick(control<QPushButton>("按钮3"), Qt::LeftButton);
    const std::vector<Card> stock = records(stockStorePath(base, productA));
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].number, narrow("卡号一"));
    EXPECT_EQ(stock[0].password, narrow("密码一"));
    EXPECT_EQ(stock[1].password, "cd");
}

// Reading appends to the box. A line break goes in first only when the box does not already end
// with one, so both starting texts end as the same two lines.
TEST_F(CardFileTest, FileLinesFollowWhatTheBoxHolds) {
    const struct {
        const char* name;
        QString before;
    } cases[] = {{"a last line without a break", QStringLiteral("x y")},
                 {"a last line break", QStringLiteral("x y\n")}};
    for (const auto& c : cases) {
        importBox()->setPlainText(c.before);
        chooseFile("a b\n");
        pressReadFile();
        EXPECT_EQ(importBox()->toPlainText(), QStringLiteral("x y\na b\n")) << c.name;
    }
}

// Every refused case must leave the typed text untouched and store nothing. Only the cancelled
// chooser expects no message at all.
TEST_F(CardFileTest, RefusesFilesItCannotReadAsText) {
    const QString typed = QStringLiteral("x y");
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<Text> messages;
    } cases[] = {
        {"over 50 MiB",
         [&] {
             chooseFile("a b\n");
             // resize_file pads with zero bytes. One byte over 50 × 1024 × 1024 = 52428800 is
             // refused on size alone, with the size message only.
             fs::resize_file(chosen.toStdString(), 50 * 1024 * 1024 + 1);
         },
         {narrow("文件超过 50 MB，没有读入")}},
        {"exactly 50 MiB of zero bytes is no text",
         [&] {
             chooseFile("");
             // Exactly 52428800 bytes passes the size check, so this refusal comes from the
             // content: a file of zero bytes is not taken as text.
             fs::resize_file(chosen.toStdString(), 50 * 1024 * 1024);
         },
         {narrow("文件不是 UTF-8 或 GBK 编码的文本，没有读入")}},
        {"UTF-16",
         [&] {
             // The explicit length 8 keeps the embedded nul bytes: 2 bytes of mark plus 6 of "a",
             // " ", "b", each followed by a nul. Built from a C string, the data would stop at the
             // first nul.
             chooseFile(
                 std::string("\xFF\xFE"
                             "a\0 \0b\0",
                             8));
         },
         {narrow("文件不是 UTF-8 或 GBK 编码的文本，没有读入")}},
        {"bytes neither UTF-8 nor GB18030",
         [&] { chooseFile("a \xFF\xFF"); },
         {narrow("文件不是 UTF-8 或 GBK 编码的文本，没有读入")}},
        {"a file that is gone",
         [&] { chosen = QString::fromStdString((dir.path() / "gone.txt").string()); },
         {narrow("文件无法读取")}},
        {"the chooser cancelled", [&] { chosen.clear(); }, {}},
    };
    for (const auto& c : cases) {
        importBox()->setPlainText(typed);
        dialogs.messages.clear();
        c.arrange();
        pressReadFile();
        EXPECT_EQ(dialogs.messages, c.messages) << c.name;
        EXPECT_EQ(importBox()->toPlainText(), typed) << c.name;
    }
    // The chooser ran once per case, six in all, counting the cancel. None of the refusals wrote a
    // card to 卡A's stock.
    EXPECT_EQ(chooserShown, 6);
    EXPECT_TRUE(records(stockStorePath(base, productA)).empty());
}

}  // namespace
}  // namespace zenvik
