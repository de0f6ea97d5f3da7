// The item card's state over a real company file: a new item's proposals, the price pairs and taxes, the
// save's refusals and what it keeps, opening stock through the stock engine, and delete or deactivation.
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "inventory/catalogue/item_card_state.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using testing::Rights;

// Drives ItemCardState the way a screen would: text goes into named boxes, an action such as
// saveItemCard() or recordOpeningStock() runs, and the outcome is read back. Results are checked
// at three depths: the card's own texts, the item read again through a new ItemService, and SQL
// counts or a dump of the whole file. An action answers with a message when it refuses and with
// nothing when it succeeds, so EXPECT_FALSE on it means success. Tests share no data, because each
// builds its own company file.
const std::set<std::string> kAllRights = {"items.view", "items.edit", "cost.view", "stock.take.close", "warehouses.view"};

// A company file whose tax rates are reduced to one, VAT at 15 marked as default, with one
// warehouse added unless the test asks for none. Expectations such as tax_ids holding just vat, or
// the opening warehouse being already chosen, rest on this setup.
struct Card {
    CatalogueFile file;
    std::int64_t vat = 0;
    std::int64_t warehouse = 0;
    explicit Card(bool withWarehouse = true) {
        // Rates that came with the file must go first: another default rate would join the
        // proposal for a new item and change the expected 15.0.
        file.db().execute("DELETE FROM tax_rates");
        vat = file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('V', 'ضريبة', 15, 'vat', 1, 1)");
        if (withWarehouse) warehouse = testing::addWarehouse(file, {"1", "الرئيسي"});
    }
    InventoryContext context(std::set<std::string> keys = kAllRights, LedgerSettings settings = {}) {
        Rights rights;
        rights.keys = std::move(keys);
        InventoryContext c = testing::contextWith(file, rights);
        // Every context gets its own settings object, so two cards open over one file can run
        // under different settings.
        c.ledger.settings = std::make_shared<LedgerSettings>(std::move(settings));
        return c;
    }
    // A context without a permission callback counts as not given and is replaced by one with all
    // rights. The card is loaded before it is returned, so tests see the proposals in place; no
    // item means a new one.
    ItemCardState open(std::optional<Item> item = std::nullopt, InventoryContext c = {}) {
        if (!c.ledger.hasPermission) c = context();
        ItemCardState s(file.db(), c, std::move(item), std::nullopt);
        s.loadItemCard();
        return s;
    }
    // Reads through a service of its own, so a check sees what reached the file and not what the
    // card still holds in memory. The id must exist, since the result is dereferenced directly.
    Item stored(std::int64_t id) {
        ItemService service(&file.db(), context());
        return *service.getItemById(id);
    }
};

TEST(ItemCard, ANewItemGetsTheNextCodeTheDefaultVatAndConvertsPricesBothWays) {
    Card card;
    ItemCardState s = card.open();
    EXPECT_EQ(s.title(), "بطاقة مادة — جديدة");
    EXPECT_FALSE(s.box("code").empty());
    EXPECT_EQ(s.item().tax_ids, std::vector<std::int64_t>{card.vat});
    EXPECT_EQ(s.box("tax_rate"), "15.0");
    EXPECT_EQ(s.box("price1"), "0.0");
    // Typed with tax, stored before tax, shown again with tax. At 15%, 10 / 1.15 = 8.69565 is kept
    // as 8.6957, and 8.6957 * 1.15 = 10.000055 shows as 10. Four decimals before tax let 4.75
    // return as 4.75 from 4.1304; with two, 4.13 * 1.15 would give 4.7495.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"115", "100", "115"}, {"10", "8.6957", "10"}, {"4.75", "4.1304", "4.75"}, {"", "", ""}};
    for (const auto& [typed, before, back] : cases) {
        // One card serves all the cases, so the last, blank one also proves that clearing the box
        // wipes the 4.1304 left by the case before it.
        s.setWithTaxText("price1", typed);
        EXPECT_EQ(s.box("price1"), before) << typed;
        EXPECT_EQ(s.withTaxText("price1"), back) << typed;
    }
}

TEST(ItemCard, TheConversionRateFollowsTheTaxSettingsAndTheRateBox) {
    Card card;
    // With tax switched off the rate is zero although the file's default rate is 15, so the
    // with-tax text is the net price at two decimals: 1.2345 gives 1.23.
    ItemCardState off = card.open(std::nullopt, card.context(kAllRights, {{"tax.enabled", "0"}}));
    off.setBox("price1", "1.2345");
    EXPECT_EQ(off.withTaxText("price1"), "1.23");
    EXPECT_EQ(off.taxLine(), "نسبة الضريبة صفر — خانة «شامل الضريبة» تساوي الصافي.");
    ItemCardState fallback = card.open(std::nullopt, card.context(kAllRights, {{"tax.rate", "15"}}));
    // A 0 in the rate box does not make the conversion rate zero: 15 is still used, the number
    // held here by both the tax.rate setting and the default rate.
    fallback.setBox("tax_rate", "0");
    EXPECT_DOUBLE_EQ(fallback.cardTaxRate(), 15);
}

TEST(ItemCard, TaxChipsAreLimitedToThreeAndOnlyVatAddsToTheRate) {
    Card card;
    // None of the three added rates is marked as default, so the card opens with V alone and the
    // toggles below start from 15.
    const auto vat2 = card.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('V2', 'ب', 15, 'vat', 1)");
    const auto excise = card.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('E', 'ج', 50, 'excise', 1)");
    const auto other = card.file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('O', 'د', 2, 'other', 1)");
    ItemCardState s = card.open();
    EXPECT_FALSE(s.toggleTax(vat2));
    EXPECT_EQ(s.box("tax_rate"), "30.0");
    // The excise of 50 takes one of the three places but leaves the rate at 15 + 15 = 30.
    EXPECT_FALSE(s.toggleTax(excise));
    EXPECT_EQ(s.box("tax_rate"), "30.0");
    // V, V2 and E already fill the three places. The refusal comes back as text and the list stays
    // as it was.
    EXPECT_EQ(s.toggleTax(other), "حتى 3 ضرائب للصنف الواحد");
    EXPECT_EQ(s.item().tax_ids.size(), 3u);
    // Going exempt and back does not restore the three chips chosen before; the card returns to
    // the default VAT alone, at 15.
    s.setExempt(true);
    EXPECT_TRUE(s.exempt());
    s.setExempt(false);
    EXPECT_EQ(s.item().tax_ids, std::vector<std::int64_t>{card.vat});
    EXPECT_EQ(s.box("tax_rate"), "15.0");
}

TEST(ItemCard, PhaseTwoRefusesRatesTheAuthorityDoesNotAccept) {
    // Rates a hair away from an accepted one pass, as 15.004 does for 15 and 4.996 for 5, while
    // 10, 20 and 30 are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"15", true}, {"5", true}, {"0", true}, {"15.004", true}, {"4.996", true}, {"10", false}, {"20", false}, {"30", false}};
    for (const auto& [rate, saves] : cases) {
        // A fresh file for each rate keeps an item saved by one case from influencing the next.
        Card card;
        ItemCardState s = card.open(std::nullopt, card.context(kAllRights, {{"zatca.phase", "phase2"}}));
        // The name is filled in so that a refusal can't be the one for a missing name.
        s.setBox("name", "أرز");
        s.setBox("tax_rate", rate);
        const auto refused = s.saveItemCard();
        EXPECT_EQ(!refused.has_value(), saves) << rate;
        // A search pinned to position 0 tests the start of the message, which must quote the rate
        // as typed; the wording after it is left open.
        if (refused) EXPECT_EQ(refused->text.rfind("نسبة الضريبة " + rate + "% لا تقبلها", 0), 0u) << refused->text;
    }
}

TEST(ItemCard, SaveRefusesAMissingNameAndCodesOtherItemsCarry) {
    Card card;
    card.file.addItem("A1", "سكر", {{"barcode1", "999"}});
    ItemCardState s = card.open();
    // Taken after the card has opened, so the comparison below covers exactly the three refused
    // saves.
    const std::string before = card.file.dump();
    EXPECT_EQ(s.saveItemCard()->text, "اسم المادة مطلوب");
    s.setBox("name", "أرز");
    // Codes and barcodes are checked as one set: here a barcode meets another item's code, and
    // further down a code meets that item's barcode 999.
    s.setBox("barcode1", "A1");
    EXPECT_EQ(s.saveItemCard()->text, "رمز مكرّر: «A1» مستعمَل في «سكر» (A1)");
    // The first clash has to be cleared, or it could be reported again in place of the one on the
    // code.
    s.setBox("barcode1", "");
    s.setBox("code", "999");
    EXPECT_EQ(s.saveItemCard()->text, "رمز مكرّر: «999» مستعمَل في «سكر» (A1)");
    EXPECT_EQ(card.file.dump(), before);
    s.setBox("code", "B7");
    s.setBox("barcode1", " B7 ");  // its own code as its own barcode is allowed
    // Notes keep their outer spaces, the barcode loses them, and a brand of spaces alone is stored
    // as no value.
    s.setBox("notes", "  ملاحظة  ");
    s.setBox("brand", "   ");
    EXPECT_FALSE(s.saveItemCard());
    ASSERT_TRUE(s.item().id);
    const Item saved = card.stored(*s.item().id);
    EXPECT_EQ(saved.notes, "  ملاحظة  ");
    EXPECT_FALSE(saved.brand);
    EXPECT_EQ(saved.barcode1, "B7");
    EXPECT_EQ(s.title(), "بطاقة مادة — أرز");
}

TEST(ItemCard, UnitPricesNeverShownAreKeptAndAnEmptiedOneIsRemoved) {
    Card card;
    const auto id = card.file.addItem("A1", "أرز", {{"unit2", "كرتونة"}, {"factor2", 12}});
    card.file.db().execute("INSERT INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, 2, 1, 100), (?, 2, 2, 90)", {id, id});
    card.file.db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 2, 80)", {id});
    {
        // This card is saved without its unit price boxes ever being asked for. Missing boxes must
        // not be taken for emptied ones, or a plain save would erase the carton's prices and cost.
        ItemCardState s = card.open(card.stored(id));
        EXPECT_FALSE(s.saveItemCard());
        const Item kept = card.stored(id);
        EXPECT_DOUBLE_EQ(kept.unitPrices.at(2).at(1), 100);
        EXPECT_DOUBLE_EQ(kept.unitCosts.at(2), 80);
    }
    ItemCardState s = card.open(card.stored(id));
    // Brings the box for unit 2, level 1 onto the card with its stored 100. From here an empty
    // text means removal, while level 2, never brought up, keeps its 90.
    s.ensurePriceBox("uprice2_1");
    EXPECT_EQ(s.box("uprice2_1"), "100");
    EXPECT_EQ(s.unitColumnHeading(2), "كرتونة ×12");
    s.setBox("uprice2_1", "");
    EXPECT_FALSE(s.saveItemCard());
    const Item after = card.stored(id);
    EXPECT_EQ(after.unitPrices.at(2).count(1), 0u);
    EXPECT_DOUBLE_EQ(after.unitPrices.at(2).at(2), 90);
}

TEST(ItemCard, OpeningStockMovesStockThroughTheEngineWithItsAuditRow) {
    Card card;
    const auto id = card.file.addItem("A1", "أرز");
    ItemCardState s = card.open(card.stored(id));
    // The warehouse is already chosen when the card opens, so the test sets no other.
    EXPECT_EQ(s.openingWarehouse, card.warehouse);
    s.openingDate = "2026-01-01";
    s.openingQty = "10";
    s.openingCost = "5";
    EXPECT_FALSE(s.recordOpeningStock());
    // Success puts the quantity back to 0, so pressing again would not record the same stock
    // twice.
    EXPECT_EQ(s.openingQty, "0");
    EXPECT_EQ(s.openingMessage(), "سُجّلت 10 بتكلفة 5.00 — الرصيد الآن 10");
    auto& db = card.file.db();
    // The move carries the total 10 * 5 = 50 and the balance after it. An opening belongs to no
    // document, hence doc_id 0.
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM stock_moves WHERE doc_type = 'opening' AND doc_id = 0 AND qty_in = 10 "
                              "AND total_cost = 50 AND balance_after = 10 AND note = 'بضاعة أول المدة'"), 1);
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM cost_layers WHERE doc_type = 'opening' AND qty_left = 10 AND unit_cost = 5"), 1);
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'opening_stock' AND entity_id = ?", {id}), 1);
    // A second opening adds to the first and averages by weight: (10 * 5 + 10 * 7) / 20 = 6.
    s.openingQty = "10";
    s.openingCost = "7";
    EXPECT_FALSE(s.recordOpeningStock());
    ASSERT_EQ(s.stockRows().size(), 1u);
    EXPECT_DOUBLE_EQ(s.stockRows()[0].qty, 20);
    EXPECT_DOUBLE_EQ(s.stockRows()[0].avgCost, 6);
    EXPECT_DOUBLE_EQ(queryDouble(db, "SELECT balance_after FROM stock_moves ORDER BY id DESC LIMIT 1"), 20);
}

TEST(ItemCard, OpeningStockOverANegativeBalanceAndAtThePurchasePrice) {
    Card card;
    const auto id = card.file.addItem("A1", "أرز");
    // Ten units short at cost 3, then ten received at 4, leave a quantity of 0. A weighted average
    // would divide by that zero, so the incoming cost of 4 is expected as the new average.
    testing::addStock(card.file, id, card.warehouse, -10, 3);
    card.file.db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 1, 4)", {id});
    ItemCardState s = card.open(card.stored(id));
    s.openingDate = "2026-01-01";
    s.openingQty = "10";
    EXPECT_FALSE(s.recordOpeningStock());  // an empty cost takes the first unit's purchase price
    EXPECT_DOUBLE_EQ(s.stockRows()[0].qty, 0);
    EXPECT_DOUBLE_EQ(s.stockRows()[0].avgCost, 4);
}

TEST(ItemCard, OpeningStockRefusalsWriteNothing) {
    struct Case {
        std::string name;
        std::set<std::string> rights;
        std::string qty, date;
        bool warehouse;
        std::string itemName;
        std::string refusal;
    };
    // Each row spoils one condition and keeps the others valid, so the text names that condition.
    // The lock date of 2025-12-31 applies to all rows; 2026-01-01 is the first open day and
    // 2025-06-30 falls inside the lock. Text that is no number is treated like 0.
    const std::vector<Case> cases = {
        {"no right", {"items.view", "items.edit"}, "5", "2026-01-01", true, "أرز", "لا تملك صلاحية تسجيل مخزون أول المدة"},
        {"no quantity", kAllRights, "0", "2026-01-01", true, "أرز", "أدخل كمية أكبر من صفر"},
        {"not a number", kAllRights, "abc", "2026-01-01", true, "أرز", "أدخل كمية أكبر من صفر"},
        {"no warehouse", kAllRights, "5", "2026-01-01", false, "أرز", "اختر المستودع"},
        {"locked", kAllRights, "5", "2025-06-30", true, "أرز", "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
        {"new item without a name", kAllRights, "5", "2026-01-01", true, "", "اسم المادة مطلوب"},
    };
    for (const Case& c : cases) {
        Card card(c.warehouse);
        // Taken before the card opens, so proposing a code must leave no trace either. The item is
        // new, and a refusal must not leave it saved without its stock.
        const std::string before = card.file.dump();
        ItemCardState s = card.open(std::nullopt, card.context(c.rights, {{"system.lock_date", "2025-12-31"}}));
        s.setBox("name", c.itemName);
        s.openingQty = c.qty;
        s.openingCost = "5";
        s.openingDate = c.date;
        const auto refused = s.recordOpeningStock();
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->text, c.refusal) << c.name;
        EXPECT_EQ(card.file.dump(), before) << c.name;
    }
    Card card;
    ItemCardState s = card.open();
    s.setBox("name", "أرز");
    s.openingQty = "5";
    // A day that is not in the calendar is refused even with no lock date set, and the item must
    // still be unsaved afterwards.
    s.openingDate = "2026-02-30";
    const auto refused = s.recordOpeningStock();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(s.item().isNew());
}

TEST(ItemCard, OpeningStockForANewItemSavesItFirst) {
    Card card;
    ItemCardState s = card.open();
    s.setBox("name", "عدس");
    s.openingQty = "3";
    s.openingCost = "2";
    s.openingDate = "2026-01-01";
    EXPECT_FALSE(s.recordOpeningStock());
    // Stops the test here if no item was saved, because its id is dereferenced below.
    ASSERT_FALSE(s.item().isNew());
    EXPECT_EQ(s.title(), "بطاقة مادة — عدس");
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM stock WHERE item_id = ? AND qty = 3", {*s.item().id}), 1);
}

TEST(ItemCard, AnItemWithMovesIsKeptAndCanBeDeactivated) {
    Card card;
    const auto id = card.file.addItem("A1", "أرز");
    testing::addMove(card.file, {"2026-01-01", id, card.warehouse, 1, 0, "purchase", 5});
    ItemCardState s = card.open(card.stored(id));
    // A true result means the item was kept: its one purchase move blocks the deletion, and the
    // card then offers deactivation, which leaves the row in place.
    EXPECT_TRUE(s.deleteItem());
    EXPECT_EQ(s.keepDialogTitle(), "لا يمكن حذف «أرز»");
    s.deactivateItem();
    EXPECT_FALSE(card.stored(id).is_active);
    const auto clean = card.file.addItem("A2", "ملح");
    ItemCardState c = card.open(card.stored(clean));
    EXPECT_FALSE(c.deleteItem());
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM items WHERE id = ?", {clean}), 0);
}

TEST(ItemCard, EveryTextShownHasAnEnglishForm) {
    Card card;
    ItemCardState s = card.open();
    // Messages with values are listed already filled in, so the translation has to recognise them
    // around names and numbers. A text that comes back unchanged counts as having no English form.
    std::vector<std::string> texts = {
        s.title(), s.taxLine(), s.gridNote(), std::string(ItemCardState::kNameRequired), std::string(ItemCardState::kNoBalances),
        std::string(ItemCardState::kQtyRequired), std::string(ItemCardState::kWarehouseRequired),
        std::string(ItemCardState::kTaxLimit), std::string(ItemCardState::kNoOpeningRight), "سُجّلت 10 بتكلفة 5.00 — الرصيد الآن 10",
        "حذف المادة «أرز»؟", "لا يمكن حذف «أرز»", "عُطّلت المادة «أرز» — تبقى في مستنداتها وتقاريرها", "رمز مكرّر: «1» مستعمَل في «أرز» (1)",
        "تعذّر الحفظ: خطأ"};
    for (const auto& l : ItemCardState::tabLabels()) texts.push_back(l);
    for (const auto& l : ItemCardState::levelLabels()) texts.push_back(l);
    for (const std::string& text : texts) EXPECT_NE(translateToEnglish(text), text) << text;
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(ItemCardFabric, OnlyOtherStockItemsAreOfferedAndAChoiceFillsFourMetres) {
    testing::CatalogueFile file;
    // All three names contain the searched word. The item itself and the service must drop out for
    // other reasons than the text, which leaves F1.
    const auto own = file.addItem("T1", "ثوب قطن");
    file.addItem("F1", "قماش قطن");
    file.addItem("S1", "خياطة قطن", {{"item_type", "service"}});
    InventoryContext context = testing::contextWith(file);
    ItemService service(&file.db(), context);
    ItemCardState s(file.db(), context, service.getItemById(own), std::nullopt);
    s.loadItemCard();
    const std::vector<Item> offered = s.searchFabricItems("قطن");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].code, "F1");
    s.chooseFabric(offered[0]);
    EXPECT_EQ(s.box("consume_qty"), "4");
    EXPECT_EQ(s.fabricName(), "قماش قطن");
    s.clearFabric();
    EXPECT_FALSE(s.item().consume_item_id);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(ItemCardOpeningStock, AFailingWriteLeavesNoPartOfTheRecording) {
    testing::CatalogueFile file;
    const auto wh = testing::addWarehouse(file, {"1", "الرئيسي"});
    const auto id = file.addItem("A1", "أرز");
    testing::Rights rights;
    rights.keys = {"items.view", "items.edit", "stock.take.close"};
    InventoryContext context = testing::contextWith(file, rights);
    ItemService service(&file.db(), context);
    ItemCardState s(file.db(), context, service.getItemById(id), std::nullopt);
    s.loadItemCard();
    // The cost layer is written after the balance and the move: its refusal must take them back too.
    file.db().execute("CREATE TRIGGER refuse_layer BEFORE INSERT ON cost_layers BEGIN SELECT RAISE(ABORT, 'no layers'); END");
    // Taken once the trigger exists, so the later comparison shows just what the recording left
    // behind.
    const std::string before = file.dump();
    s.openingWarehouse = wh;
    s.openingQty = "10";
    s.openingCost = "5";
    s.openingDate = "2026-01-01";
    const auto refused = s.recordOpeningStock();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->error);
    EXPECT_EQ(refused->text.rfind("تعذّر الحفظ: ", 0), 0u);
    EXPECT_EQ(file.dump(), before);
    // The typed quantity survives a failure, unlike after a success, so the user can try again
    // without entering it anew.
    EXPECT_EQ(s.openingQty, "10");
}

}  // namespace
}  // namespace tesvar
