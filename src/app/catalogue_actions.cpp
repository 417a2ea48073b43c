/*
 * Wraps the catalogue's add and remove with the seller's dialogs: each outcome becomes a question,
 * a message or nothing, and the caller learns the result through AddProductOutcome or a bool.
 * Adding offers to create a missing catalogue. Deleting first checks that the name is listed, then
 * asks with the product's card counts before it removes anything.
 */
#include "app/catalogue_actions.h"

#include "store/card_store.h"
#include "store/catalogue.h"

#include <string>

namespace zenvik {

namespace {

Text message(std::string_view utf8) { return text::narrow(utf8); }

const char* const kNotListed = "商品库中没有该商品";

// Why the name was not added; nothing for the outcomes that are no refusal.
std::optional<Text> refusalMessage(const AddResult& result) {
    // Added and NoCatalogue yield nothing because addProduct deals with both before it asks for a
    // refusal; every other outcome maps to exactly one message.
    switch (result.outcome) {
    case AddOutcome::Added:
    case AddOutcome::NoCatalogue: return std::nullopt;
    case AddOutcome::CatalogueNotOpen: return message("商品库无法打开");
    case AddOutcome::EmptyName: return message("商品名称不能为空");
    case AddOutcome::UnstorableName: return unconvertibleNameMessage();
    case AddOutcome::NotAFileName: return message("商品名称不能含有“/”，也不能是“.”或“..”");
    case AddOutcome::NameTooLong: return message("商品名称太长");
    case AddOutcome::CatalogueName: return message("商品名称不能是“sp”");
    case AddOutcome::AlreadyListed: return message("该商品已存在");
    case AddOutcome::SharesStores: return message("商品名称与已有商品“") + result.clash + message("”的卡密库重名");
    case AddOutcome::StoresNotCreated: return message("商品卡密库创建失败");
    case AddOutcome::NotRecorded: return message("商品库写入失败");
    }
    // This is reached only for a value outside the listed enumerators.
    return std::nullopt;
}

AddProductOutcome offerCatalogue(Catalogue& catalogue, Dialogs& dialogs) {
    // Only the catalogue is created; the typed name is not added, so the outcome is
    // CatalogueCreated rather than Added.
    if (!dialogs.askYesNo(message("商品库不存在，是否创建？"))) return AddProductOutcome::Declined;
    if (!catalogue.create()) {
        dialogs.inform(message("商品库创建失败"));
        return AddProductOutcome::Refused;
    }
    return AddProductOutcome::CatalogueCreated;
}

// Names the product's unsold and sold cards. When its stores cannot be
// reached (a file is missing, or another product's name differs only in
// letter case) their counts are unknown, and the question names none rather
// than claim that there are no cards.
Text deleteQuestion(CardStore stores, const Text& name) {
    const std::optional<std::size_t> unsold = stores.stockCount();
    const std::optional<std::size_t> sold = stores.soldCount();
    Text question = message("确定删除商品“") + name + message("”吗？");
    if (unsold && sold) {
        question += message("未售卡密") + std::to_string(*unsold) + message("张，已售卡密") + std::to_string(*sold) +
                    message("张。");
    }
    return question + message("卡密文件将移到sp/deleted目录。");
}

}  // namespace

Text unconvertibleNameMessage() { return message("商品名称含有无法保存的字符"); }

AddProductOutcome addProduct(RecordDatabase& db, const Text& baseDirectory, const Text& name, Dialogs& dialogs) {
    Catalogue catalogue(db, baseDirectory);
    const AddResult result = catalogue.add(name);
    if (result.outcome == AddOutcome::Added) return AddProductOutcome::Added;
    if (result.outcome == AddOutcome::NoCatalogue) return offerCatalogue(catalogue, dialogs);
    if (const std::optional<Text> refusal = refusalMessage(result)) dialogs.inform(*refusal);
    return AddProductOutcome::Refused;
}

bool deleteProduct(RecordDatabase& db, const Text& baseDirectory, const Text& name, Dialogs& dialogs) {
    Catalogue catalogue(db, baseDirectory);
    // This is checked before asking, so the seller is not questioned about an unlisted name;
    // remove still reports NotListed if the name vanished after the question.
    if (!catalogue.holds(name)) {
        dialogs.inform(message(kNotListed));
        return false;
    }
    // On No, nothing is shown and false is returned, the same result as a failure.
    if (!dialogs.askYesNo(deleteQuestion(CardStore(db, baseDirectory, name), name))) return false;

    // Each failing outcome informs the seller and returns false, so true means the product is gone
    // from the catalogue.
    switch (catalogue.remove(name)) {
    case RemoveOutcome::Removed: return true;
    case RemoveOutcome::NotListed: dialogs.inform(message(kNotListed)); return false;
    case RemoveOutcome::FilesNotMoved: dialogs.inform(message("删除商品失败：卡密文件无法移动")); return false;
    case RemoveOutcome::NotRecorded: dialogs.inform(message("删除商品失败：商品库无法写入")); return false;
    }
    return false;
}

}  // namespace zenvik
