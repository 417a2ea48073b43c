// A ledger that this version cannot use is named at start, and kept as it is.
#include "app_fixture.h"

#include "qt/qt_text.h"
#include "sqlite_file.h"
#include "store/delivery_ledger.h"
#include "store/store_paths.h"

#include <filesystem>

namespace zenvik::test {
namespace {

class LedgerAtStart : public AppFixture {};

TEST_F(LedgerAtStart, ALedgerOfANewerVersionIsNamedAndLeftAsItIs) {
    makeCatalogue({});
    const std::string file = (dir.path() / "ledger.db").string();
    {
        DeliveryLedger made;
        ASSERT_TRUE(made.open(ledgerPath(dir.base()), {}));
    }
    firstColumn(file, "PRAGMA user_version = 99");
    start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString message = toQString(dialogs.messages[0]);
    EXPECT_TRUE(message.contains(QString::fromStdString(file))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("更新版本"))) << message.toStdString();
    stop();
    EXPECT_EQ(firstColumn(file, "PRAGMA user_version"), std::vector<std::string>{"99"});

    // A ledger this version can use says nothing.
    std::filesystem::remove(file);
    dialogs.messages.clear();
    start();
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace zenvik::test
