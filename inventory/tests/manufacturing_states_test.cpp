// The screen states of the bills of materials card and of the production orders panel.

#include <gtest/gtest.h>

#include "inventory/manufacturing/bom_screen_state.h"
#include "inventory/manufacturing/production_screen_state.h"
#include "inventory/tests/manufacturing_fixture.h"

namespace tesvar {
namespace {

using testing::ManufacturingFile;
using testing::ManufacturingRights;

// The file is declared first because the items are added to it while the members are initialised.
// Each state made here works on that same file, so a test can save through the service and read
// through the card.
struct BomCard {
    ManufacturingFile file;
    std::int64_t product = file.addItem("P", "كعك");
    std::int64_t flour = file.addItem("M1", "طحين", {{"avg_cost", 15.0}});
    std::int64_t sugar = file.addItem("M2", "سكر", {{"avg_cost", 10.0}});
    BillsOfMaterialsState state(const ManufacturingRights& rights = {}) {
        return BillsOfMaterialsState(file.shared(), file.context(rights));
    }
};

TEST(BomCardState, ANewBillIsFilledSavedAndShownAgain) {
    BomCard card;
    auto s = card.state();
    // Without an id the load brings the list but opens no bill, so there is nothing to save yet.
    s.load();
    EXPECT_FALSE(s.loading());
    EXPECT_FALSE(s.canSave());
    s.startNewBom();
    // The code is proposed, here 1 as the file has no bills, while the name is left for the user.
    EXPECT_EQ(s.code, "1");
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.outQtyText, "1");
    EXPECT_EQ(s.divideFactorText, "1");
    EXPECT_EQ(s.fixedCostText, "0");
    EXPECT_FALSE(s.estimate());
    EXPECT_TRUE(s.canSave());
    EXPECT_FALSE(s.canDelete());

    // The two refusals of the card, each leaving the card and the file as they were.
    s.name = "   ";
    EXPECT_FALSE(s.saveFromCard());
    EXPECT_EQ(s.toast()->text, "اسم النموذج مطلوب");
    // With a usable name the save gets as far as the missing product: the name is checked first,
    // and one message is given at a time.
    s.name = " كعك بالسكر ";
    EXPECT_FALSE(s.saveFromCard());
    EXPECT_EQ(s.toast()->text, "حدّد المادة المصنّعة الناتجة");
    EXPECT_EQ(card.file.count("SELECT COUNT(*) FROM boms"), 0);

    s.pickProduct(card.product, "كعك");
    s.addMaterial(card.flour, "طحين");
    s.addMaterial(card.sugar, "سكر");
    s.setLineNumber(0, "2");
    // Adding this line also recounts the estimate, which is how the flour quantity of 2 set just
    // before gets into it; an edit alone would leave it at 15 + 10. The cost is read with its
    // thousands separator, and the note loses its outer spaces on the way to the file.
    s.addExpense(kBomDirect, "  أجور  ", "1,020");
    ASSERT_TRUE(s.estimate());
    EXPECT_DOUBLE_EQ(s.estimate()->materials, 40);  // 2 × 15 + 1 × 10
    EXPECT_DOUBLE_EQ(s.estimate()->expenses, 1020);
    s.outQtyText = "4";
    s.fixedCostText = "50";
    s.code = " 7 ";
    ASSERT_TRUE(s.saveFromCard());
    EXPECT_EQ(s.toast()->text, "تم حفظ نموذج التصنيع");
    EXPECT_FALSE(s.toast()->error);
    // The save has reloaded the list and shown the bill again, so the fields checked below come
    // from the file: the code and the name return trimmed.
    ASSERT_EQ(s.boms().size(), 1u);
    ASSERT_TRUE(s.shown());
    EXPECT_TRUE(s.isShown(s.boms().front()));
    EXPECT_EQ(s.code, "7");
    EXPECT_EQ(s.name, "كعك بالسكر");
    EXPECT_EQ(s.outQtyText, "4");
    EXPECT_EQ(s.fixedCostText, "50");
    EXPECT_EQ(s.shown()->lines[2].note, std::optional<std::string>("أجور"));
    // After the save the estimate reads the saved numbers: (40 + 1020 + 50) ÷ 4.
    EXPECT_DOUBLE_EQ(s.estimate()->unitCost, 277.5);
    EXPECT_EQ(BillsOfMaterialsState::listSubtitle(s.boms().front()), "7 · ينتج: كعك");
    EXPECT_TRUE(s.canDelete());
}

// The estimate is recounted when a line is added, not when one is edited or removed, and it
// divides by the output quantity last loaded. The steps below hold each of these apart, so their
// order matters.
TEST(BomCardState, TheEstimateFollowsAdditionsOnly) {
    BomCard card;
    BillOfMaterials bom;
    bom.name = "كعك";
    bom.itemId = card.product;
    bom.outQty = 2;
    bom.lines = {testing::materialLine(card.flour, 1)};
    card.file.service().saveBom(bom);
    auto s = card.state();
    s.load(bom.id);
    // One flour at 15 over an output of 2 gives 7.5.
    EXPECT_DOUBLE_EQ(s.estimate()->unitCost, 7.5);
    // Four of flour would cost 60, yet the materials stay at 15 until something is added.
    s.setLineNumber(0, "4");
    s.outQtyText = "1";  // a typed field counts once saved
    EXPECT_DOUBLE_EQ(s.estimate()->materials, 15) << "editing a line leaves the estimate";
    s.removeLine(0);
    EXPECT_DOUBLE_EQ(s.estimate()->materials, 15) << "deleting a line leaves the estimate";
    // The flour is gone by now, so the recount finds only one sugar at 10. Divided by the loaded
    // output of 2 it gives 5; the typed output of 1 would have given 10.
    s.addMaterial(card.sugar, "سكر");
    EXPECT_DOUBLE_EQ(s.estimate()->materials, 10);
    EXPECT_DOUBLE_EQ(s.estimate()->unitCost, 5) << "the output quantity as last loaded";
    EXPECT_EQ(BillsOfMaterialsState::lineNumberText(s.shown()->lines[0]), "1");
    // The number shown for a line depends on its kind: the quantity for a material, the cost with
    // separators and two decimals for an expense.
    EXPECT_EQ(BillsOfMaterialsState::lineNumberText(testing::expenseLine(kBomDirect, 1234.5, "x")), "1,234.50");
}

TEST(BomCardState, UnsavedChangesAreKnownUntilSaved) {
    BomCard card;
    auto s = card.state();
    s.load();
    EXPECT_FALSE(s.hasUnsavedChanges()) << "nothing shown";
    s.startNewBom();
    EXPECT_FALSE(s.hasUnsavedChanges()) << "an untouched new bill loses nothing";
    s.name = "كعك";
    EXPECT_TRUE(s.hasUnsavedChanges());
    s.pickProduct(card.product, "كعك");
    ASSERT_TRUE(s.saveFromCard());
    EXPECT_FALSE(s.hasUnsavedChanges());
    // Each change is tried alone: showing the bill again drops the one before, so a change that
    // went unnoticed could not hide behind an earlier one.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { s.fixedCostText = "5"; }, [&] { s.addMaterial(card.flour, "طحين"); },
             [&] { s.addExpense(kBomIndirect, "كهرباء", "3"); }}) {
        s.showBom(*s.shown()->id);
        EXPECT_FALSE(s.hasUnsavedChanges());
        change();
        EXPECT_TRUE(s.hasUnsavedChanges());
    }
    s.showBom(*s.shown()->id);
    s.addMaterial(card.flour, "طحين");
    // Editing a line leaves the estimate alone but does count as an unsaved change, both before
    // the first save of the line and, further down, after it.
    s.setLineNumber(0, "3");
    ASSERT_TRUE(s.saveFromCard());
    EXPECT_FALSE(s.hasUnsavedChanges());
    s.setLineNumber(0, "4");
    EXPECT_TRUE(s.hasUnsavedChanges());
}

TEST(BomCardState, WithoutTheRightLinesChangeButNothingIsWritten) {
    BomCard card;
    BillOfMaterials bom;
    bom.name = "كعك";
    bom.itemId = card.product;
    // The bill is saved through a service that has the right; only the card opened below lacks it.
    card.file.service().saveBom(bom);
    auto s = card.state({.itemsEdit = false});
    s.load(bom.id);
    EXPECT_FALSE(s.canSave());
    EXPECT_FALSE(s.canDelete());
    s.addMaterial(card.flour, "طحين");
    EXPECT_EQ(s.shown()->lines.size(), 1u);
    // The whole file is compared, not just the bill, so a partial write by the refused save or
    // delete would show up too.
    const std::string before = card.file.dump();
    EXPECT_FALSE(s.saveFromCard());
    EXPECT_EQ(s.toast()->text, std::string(kNoItemsEditRight));
    EXPECT_FALSE(s.deleteShown());
    EXPECT_EQ(card.file.dump(), before);
}

TEST(BomCardState, ADeleteRefusalKeepsTheCard) {
    BomCard card;
    BillOfMaterials bom;
    bom.name = "كعك";
    bom.itemId = card.product;
    card.file.service().saveBom(bom);
    // An order that uses the bill is what blocks its deletion. The refusal leaves the bill shown,
    // so once the order is gone the same call succeeds without opening it again.
    card.file.addOrder(*bom.id, "1", "2026-01-01");
    auto s = card.state();
    s.load(bom.id);
    EXPECT_EQ(s.deleteQuestion(), "حذف النموذج «كعك»؟");
    EXPECT_FALSE(s.deleteShown());
    EXPECT_EQ(s.toast()->text, "لا يمكن الحذف: للنموذج أوامر تشغيل");
    EXPECT_TRUE(s.shown());
    card.file.db().execute("DELETE FROM prod_orders");
    EXPECT_TRUE(s.deleteShown());
    EXPECT_FALSE(s.shown());
    EXPECT_TRUE(s.boms().empty());
}

TEST(ProductionPanelState, WarehouseDefaults) {
    struct Case {
        int warehouses;
        std::optional<int> material, production;  // index among the added warehouses
    };
    // With no warehouse nothing is proposed, with one it serves for both sides, and from two on
    // the first gives the materials and the second takes the product.
    for (const Case& c : std::vector<Case>{{0, {}, {}}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}}) {
        ManufacturingFile file;
        std::vector<std::int64_t> ids;
        for (int i = 0; i < c.warehouses; ++i) ids.push_back(file.addWarehouse(std::to_string(i + 1), "م" + std::to_string(i)));
        // An inactive warehouse is added every time and must be neither listed nor proposed. In
        // the first case it is the only one there, and both choices still stay empty.
        file.addWarehouse("9", "موقوف", false);
        ProductionOrdersState s(file.shared(), file.context(), 4);
        EXPECT_TRUE(s.loading());
        s.load();
        EXPECT_FALSE(s.loading());
        EXPECT_EQ(s.warehouses().size(), static_cast<std::size_t>(c.warehouses));
        // Turns the position in the case table into the id the file gave that warehouse, or into
        // no choice at all.
        auto want = [&](std::optional<int> i) { return i ? std::optional(ids[*i]) : std::nullopt; };
        EXPECT_EQ(s.materialWarehouseId, want(c.material)) << c.warehouses;
        EXPECT_EQ(s.productionWarehouseId, want(c.production)) << c.warehouses;
        if (c.warehouses == 0) {
            // A bill is set so that the missing warehouses are the reason for the refusal.
            s.bomId = 1;
            EXPECT_FALSE(s.run());
            EXPECT_EQ(s.toast()->text, "حدّد النموذج والمستودعين");
        }
    }
}

TEST(ProductionPanelState, ChoicesAreKeptAcrossLoads) {
    ManufacturingFile file;
    const auto w1 = file.addWarehouse("1", "أ");
    file.addWarehouse("2", "ب");
    const auto w3 = file.addWarehouse("3", "ج");
    ProductionOrdersState s(file.shared(), file.context(), std::nullopt);
    // Set before the load, which fills in only what has not been chosen; otherwise the first
    // warehouse would replace this one.
    s.materialWarehouseId = w3;
    s.load();
    EXPECT_EQ(s.materialWarehouseId, w3);
    EXPECT_NE(s.productionWarehouseId, w1);
}

TEST(ProductionPanelState, RunsThatAreNotAboveZeroAreRefused) {
    ManufacturingFile file;
    const auto w = file.addWarehouse("1", "رئيسي");
    const auto product = file.addItem("P", "منتج");
    BillOfMaterials bom;
    bom.name = "وصفة";
    bom.itemId = product;
    file.service().saveBom(bom);
    // An empty text and one that is no number are refused with the same message as zero and a
    // negative count, so unreadable input never starts a run. Each text gets a fresh state, so no
    // message is left over from the one before.
    for (const char* runs : {"0", "", "abc", "-2"}) {
        ProductionOrdersState s(file.shared(), file.context(), 1);
        s.load();
        s.bomId = bom.id;
        s.runsText = runs;
        const std::string before = file.dump();
        EXPECT_FALSE(s.run());
        EXPECT_EQ(s.toast()->text, "كمية التنفيذ يجب أن تكون أكبر من صفر") << runs;
        // A refusal must also end the running mark, or the panel would seem busy after it.
        EXPECT_FALSE(s.running());
        EXPECT_EQ(s.materialWarehouseId, w);
        EXPECT_EQ(file.dump(), before);
    }
}

TEST(ProductionPanelState, CostCentresOnlyWhenEnabledAndTheHintByMethod) {
    ManufacturingFile file;
    // The centre is in the file in both rounds, so the setting alone decides whether it is listed.
    file.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإنتاج')");
    for (bool enabled : {false, true}) {
        ProductionOrdersState s(file.shared(), file.context({}, {{"costcenter.enabled", enabled ? "1" : "0"}}), 1);
        s.load();
        EXPECT_EQ(s.costCenters().size(), enabled ? 1u : 0u);
    }
    // The hint follows from the settings, so it can be read without loading.
    ProductionOrdersState perpetual(file.shared(), file.context({}, {{"system.inventory_method", "perpetual"}}), 1);
    ProductionOrdersState periodic(file.shared(), file.context({}, {{"system.inventory_method", "periodic"}}), 1);
    EXPECT_NE(perpetual.hint().find("ويُقيّد محاسبياً"), std::string::npos);
    EXPECT_NE(periodic.hint().find("ولا قيدَ له في الجرد الدوري"), std::string::npos);
    EXPECT_EQ(periodic.hint().find("والحذف"), std::string::npos) << "no delete is offered, none is promised";
}

TEST(ProductionPanelState, OrdersAreListedNewestFirstWithTodaysNames) {
    ManufacturingFile file;
    const auto product = file.addItem("P", "منتج");
    BillOfMaterials bom;
    bom.name = "قديم";
    bom.itemId = product;
    auto service = file.service();
    service.saveBom(bom);
    file.addOrder(*bom.id, "A", "2026-01-02");
    file.addOrder(*bom.id, "B", "2026-01-03");
    file.addOrder(*bom.id, "C", "2026-01-02");
    // The bill already has its id from the first save, so this renames it and adds no second one.
    // The orders placed before must then show the new name, as the list reads it from the bill and
    // not from the order.
    bom.name = "جديد";
    service.saveBom(bom);
    auto rows = service.listProductionOrders();
    ASSERT_EQ(rows.size(), 3u);
    // The later date comes first. A and C share a date, and of those two the one added later
    // leads.
    EXPECT_EQ(rows[0].text("doc_no"), "B");
    EXPECT_EQ(rows[1].text("doc_no"), "C");
    EXPECT_EQ(rows[2].text("doc_no"), "A");
    EXPECT_EQ(rows[0].text("bom_name"), "جديد");
    EXPECT_EQ(rows[0].text("item_name"), "منتج");
    // With these the file holds 303 orders, but the list stops at 300. The new ones are later in
    // date and push out A, B and C, and as they share one date the first added, N0, comes last.
    for (int i = 0; i < 300; ++i) file.addOrder(*bom.id, "N" + std::to_string(i), "2026-02-01");
    rows = service.listProductionOrders();
    EXPECT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows.back().text("doc_no"), "N0");
}

TEST(ProductionPanelState, ASuccessfulRunIsAuditedListedAndKeepsTheChoices) {
    ManufacturingFile file;
    const auto raw = file.addWarehouse("1", "خام");
    const auto done = file.addWarehouse("2", "تام");
    const auto product = file.addItem("P", "كعك");
    const auto flour = file.addItem("M", "طحين");
    // Three runs at 2 each use 6 of the 10, which leaves 4 for the second attempt.
    file.setStock(flour, raw, 10, 4);
    BillOfMaterials bom;
    bom.name = "كعك";
    bom.itemId = product;
    bom.lines = {testing::materialLine(flour, 2)};
    file.service().saveBom(bom);
    ProductionOrdersState s(file.shared(), file.context(), 7);
    s.load();
    s.bomId = bom.id;
    s.runsText = "3";
    // The toast is printed on failure so that the reason for a refusal can be read in the test
    // output.
    ASSERT_TRUE(s.run()) << (s.toast() ? s.toast()->text : "");
    EXPECT_EQ(s.toast()->text, "نُفّذ أمر التشغيل: صُرفت المواد وأُدخل الإنتاج التام بتكلفته");
    EXPECT_FALSE(s.toast()->error);
    ASSERT_EQ(s.orders().size(), 1u);
    EXPECT_DOUBLE_EQ(s.orders().front()["qty"].realValue(), 3);
    // The user given to the state is recorded on the order.
    EXPECT_EQ(s.orders().front()["user_id"].intValue(), 7);
    EXPECT_EQ(s.runsText, "3");
    EXPECT_EQ(s.materialWarehouseId, raw);
    EXPECT_EQ(s.productionWarehouseId, done);
    // The audit entry is looked up by the id of the new order, so one written for another row
    // would not count.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'production' AND entity = 'prod_orders' AND entity_id = ?",
                         {s.orders().front()["id"].intValue()}),
              1);
    // The second run is short of flour (4 left, 6 needed): the choices stay and nothing more is listed.
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.toast()->text, "الرصيد لا يكفي للمادة «طحين» — المطلوب 6 والمتاح 4");
    EXPECT_EQ(s.orders().size(), 1u);
    // The bill stays chosen after the refusal, so the user can put in more stock and try again.
    EXPECT_EQ(s.bomId, bom.id);
}

}  // namespace
}  // namespace tesvar
