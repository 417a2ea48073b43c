// What the seller is asked and told around the catalogue's outcomes when
// adding and deleting products: every question and message as the README's
// table of product names gives it.
#include "app/catalogue_actions.h"

#include "fake_dialogs.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Converts a UTF-8 literal with narrow, so expected texts compare in the same encoding the code
// under test produces.
Text N(std::string_view utf8) { return text::narrow(utf8); }

class CatalogueActionsTest : public ::testing::Test {
protected:
    // The sp directory holds the products' store files; it exists before every test.
    void SetUp() override { fs::create_directories(dir.path() / "sp"); }

    // A catalogue open as at start-up.
    void makeCatalogue() {
        // Creating alone leaves the catalogue unopened, as ACatalogueFileThatIsNotOpenIsReported
        // relies on, so open follows.
        ASSERT_TRUE(Catalogue(db, base).create());
        ASSERT_TRUE(Catalogue(db, base).open());
    }
    void add(const Text& name) {
        ASSERT_EQ(addProduct(db, base, name, dialogs), AddProductOutcome::Added);
        ASSERT_THAT(dialogs.messages, IsEmpty());
    }
    std::vector<Text> listed() { return Catalogue(db, base).names(); }

    TempDir dir;
    // This is initialised from dir, which works only because dir is declared above it.
    Text base = dir.base();
    RecordDatabase db;
    FakeDialogs dialogs;
};

TEST_F(CatalogueActionsTest, WithoutACatalogueTheSellerIsAskedToCreateIt) {
    const Text question = N("商品库不存在，是否创建？");
    // Each question takes the next answer from this list.
    dialogs.answers = {false};
    EXPECT_EQ(addProduct(db, base, "A", dialogs), AddProductOutcome::Declined);
    EXPECT_THAT(dialogs.questions, ElementsAre(question));
    EXPECT_FALSE(fs::exists(dir.path() / "sp.edb"));

    dialogs.answers = {true};
    EXPECT_EQ(addProduct(db, base, "A", dialogs), AddProductOutcome::CatalogueCreated);
    EXPECT_THAT(dialogs.questions, ElementsAre(question, question));
    EXPECT_THAT(dialogs.messages, IsEmpty());
    EXPECT_TRUE(fs::exists(dir.path() / "sp.edb"));
    // Creating the catalogue does not add the product that triggered the question.
    EXPECT_FALSE(fs::exists(dir.path() / "sp" / "A.edb"));  // the typed name is not added
}

TEST_F(CatalogueActionsTest, ACatalogueThatCannotBeCreatedIsReported) {
    // The base is a directory that does not exist, so the catalogue file cannot be created there.
    base = dir.base() + "missing/";
    dialogs.answers = {true};
    EXPECT_EQ(addProduct(db, base, "A", dialogs), AddProductOutcome::Refused);
    EXPECT_THAT(dialogs.messages, ElementsAre(N("商品库创建失败")));
}

TEST_F(CatalogueActionsTest, EveryRefusalIsToldInItsOwnWords) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& dir)> prepare;
        Text name;
        Text message;
    };
    const auto nothing = [](const fs::path&) {};
    // Every case runs against a catalogue already holding "Card". "CARD" differs from it only in
    // case and is refused for sharing its store name. The last case puts a directory where X.edb
    // would go.
    const Case cases[] = {
        {"empty", nothing, "", N("商品名称不能为空")},
        {"not code page 936", nothing, "\x81", N("商品名称含有无法保存的字符")},
        {"no file name", nothing, "a/b", N("商品名称不能含有“/”，也不能是“.”或“..”")},
        {"too long", nothing, Text(232, 'x'), N("商品名称太长")},
        {"catalogue's name", nothing, "Sp", N("商品名称不能是“sp”")},
        {"listed", nothing, "Card", N("该商品已存在")},
        {"shares a store", nothing, "CARD", N("商品名称与已有商品“Card”的卡密库重名")},
        {"stores not created", [](const fs::path& d) { fs::create_directory(d / "sp" / "X.edb"); }, "X",
         N("商品卡密库创建失败")},
    };
    makeCatalogue();
    add("Card");
    for (const Case& c : cases) {
        // Preparation runs before the call, and earlier cases' preparations stay in place.
        c.prepare(dir.path());
        // Cleared per case so each case expects exactly one message.
        dialogs.messages.clear();
        EXPECT_EQ(addProduct(db, base, c.name, dialogs), AddProductOutcome::Refused) << c.label;
        EXPECT_THAT(dialogs.messages, ElementsAre(c.message)) << c.label;
        EXPECT_THAT(dialogs.questions, IsEmpty()) << c.label;
    }
    // None of the refused names reached the list.
    EXPECT_THAT(listed(), ElementsAre("Card"));
}

TEST_F(CatalogueActionsTest, ACatalogueFileThatIsNotOpenIsReported) {
    ASSERT_TRUE(Catalogue(db, base).create());  // e.g. by another program after the start
    EXPECT_EQ(addProduct(db, base, "A", dialogs), AddProductOutcome::Refused);
    EXPECT_THAT(dialogs.messages, ElementsAre(N("商品库无法打开")));
}

class DeleteProductTest : public CatalogueActionsTest {
protected:
    void SetUp() override {
        CatalogueActionsTest::SetUp();
        makeCatalogue();
        add("A");
        add("B");
        CardStore a(db, base, "A");
        // Product A gets two unsold cards and B gets none; the question in the next test counts
        // them.
        ASSERT_EQ(a.addToStock({{"c1", "p1", {}}, {"c2", "p2", {}}}, "t"), CardStoreOutcome::Done);
    }
};

TEST_F(DeleteProductTest, AsksWithTheCardCountsAndRemovesOnYes) {
    dialogs.answers = {false};
    EXPECT_FALSE(deleteProduct(db, base, "A", dialogs));
    EXPECT_THAT(listed(), ElementsAre("A", "B"));

    dialogs.answers = {true};
    EXPECT_TRUE(deleteProduct(db, base, "A", dialogs));
    // The numbers come from A's stock: 2 unsold cards and 0 sold.
    const Text question = N("确定删除商品“A”吗？未售卡密2张，已售卡密0张。卡密文件将移到sp/deleted目录。");
    EXPECT_THAT(dialogs.questions, ElementsAre(question, question));
    EXPECT_THAT(dialogs.messages, IsEmpty());
    EXPECT_THAT(listed(), ElementsAre("B"));
    EXPECT_FALSE(fs::exists(dir.path() / "sp" / "A.edb"));
}

TEST_F(DeleteProductTest, FailuresAreTold) {
    EXPECT_FALSE(deleteProduct(db, base, "C", dialogs));
    EXPECT_THAT(dialogs.questions, IsEmpty());
    EXPECT_THAT(dialogs.messages, ElementsAre(N("商品库中没有该商品")));

    dialogs.messages.clear();
    // A plain file named deleted stands where the directory must go, so moving A's card files
    // fails and A stays listed.
    std::ofstream(dir.path() / "sp" / "deleted") << "a file where the directory belongs";
    dialogs.answers = {true};
    EXPECT_FALSE(deleteProduct(db, base, "A", dialogs));
    EXPECT_THAT(dialogs.messages, ElementsAre(N("删除商品失败：卡密文件无法移动")));
    EXPECT_THAT(listed(), ElementsAre("A", "B"));
}

// With its stores out of reach the counts are unknown: the question names
// none rather than say that there are no cards.
TEST_F(DeleteProductTest, StoresOutOfReachAreNotCountedAsEmpty) {
    // Removing one of B's store files makes its counts unreadable.
    fs::remove(dir.path() / "sp" / "B2.edb");
    dialogs.answers = {false};
    EXPECT_FALSE(deleteProduct(db, base, "B", dialogs));
    EXPECT_THAT(dialogs.questions, ElementsAre(N("确定删除商品“B”吗？卡密文件将移到sp/deleted目录。")));
}

}  // namespace
}  // namespace zenvik::test
