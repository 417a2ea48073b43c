// The CSV rules on their own: quoting, the formula guard, the file.
#include "history/history_csv.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <filesystem>

namespace zenvik::history {
namespace {

TEST(HistoryCsv, QuotesOnlyWhatNeedsIt) {
    struct Case {
        QString value;
        QByteArray field;
    };
    // Each case pairs a value with the exact bytes expected: a leading "=", "+", "-", "@", tab, CR
    // or LF, even after spaces or an ideographic space or in full-width form, gets an apostrophe
    // in front, and a value holding a comma, quote, CR or LF is wrapped in quotes with inner
    // quotes doubled. When both rules apply, the apostrophe goes inside the quotes, as "=a,b"
    // becomes "'=a,b" in quotes.
    const Case cases[] = {
        {"", ""},
        {"plain 1", "plain 1"},
        {"点卡", "点卡"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=1+1", "'=1+1"},
        {"+86", "'+86"},
        {"-3", "'-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        // What a spreadsheet still takes for a formula.
        {" =1+1", "' =1+1"},
        {"  @x", "'  @x"},
        {"\u3000=1", "'\u3000=1"},
        {"\uFF1D1+1", "'\uFF1D1+1"},
        {"\uFF0B86", "'\uFF0B86"},
        {"\uFF0D3", "'\uFF0D3"},
        {"\uFF20SUM(A1)", "'\uFF20SUM(A1)"},
        {" \u3000\uFF1Dx", "' \u3000\uFF1Dx"},
        {"\nline", "\"'\nline\""},
        {"\rline", "\"'\rline\""},
        // Not a formula: the sign is not first, or only spaces.
        {" a=b", " a=b"},
        {"   ", "   "},
        {"\u3000", "\u3000"},
        {"1-2", "1-2"},
    };
    // The value is streamed into the failure message so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(csvField(c.value), c.field) << c.value.toStdString();
}

TEST(HistoryCsv, ADocumentIsUtf8WithABomAndCrLfLines) {
    // Fields are joined by commas and every row ends in CRLF, including the last; an empty first
    // field still yields the leading comma.
    EXPECT_EQ(csvDocument({{"时间", "买家"}, {"", "a,b"}}), QByteArray("\xEF\xBB\xBF") + "时间,买家\r\n,\"a,b\"\r\n");
    // No rows still gives the three BOM bytes and nothing else.
    EXPECT_EQ(csvDocument({}), QByteArray("\xEF\xBB\xBF"));
}

TEST(HistoryCsv, TheFileIsTheOwnersOnlyAndReplacesAnOlderOne) {
    test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "out.csv").string());
    {
        // The older file is longer than the new contents and readable by others, so the checks
        // below show that the write truncates it rather than overlaying it, and that its
        // permissions are replaced rather than kept.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older and longer contents");
        older.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    QString error;
    ASSERT_TRUE(writeWholeFile(path, "new", &error)) << error.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &status), 0);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(HistoryCsv, AFileThatCannotBeWrittenSaysWhy) {
    test::TempDir dir;
    // The parent directory does not exist, so the write has to fail and fill in the error text.
    const QString path = QString::fromStdString((dir.path() / "missing" / "out.csv").string());
    QString error;
    EXPECT_FALSE(writeWholeFile(path, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed write must not create the missing directory on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace zenvik::history
