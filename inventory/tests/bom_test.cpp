// Bills of materials: the record, the estimate of one run, and the service's save, delete and code proposal.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "inventory/tests/manufacturing_fixture.h"

namespace tesvar {
namespace {

using testing::expenseLine;
using testing::ManufacturingFile;
using testing::materialLine;

// Checks the estimate as arithmetic on an unsaved bill. Materials are quantity times average cost,
// expenses are the expense lines plus the fixed cost, and the unit cost is their total divided by
// output quantity times factor. In the worked example 2 × 15 + 1 × 10 = 40 and 20 + 50 = 70, so
// 110 / (4 × 1) = 27.5.
TEST(BomEstimate, OneRunAtTodaysCosts) {
    ManufacturingFile file;
    const auto m15 = file.addItem("M1", "طحين", {{"avg_cost", 15.0}});
    const auto m10 = file.addItem("M2", "سكر", {{"avg_cost", 10.0}});
    const auto bare = file.addItem("M3", "ملح");  // no average: counts 0
    const auto product = file.addItem("P", "كعك");
    // The four expected figures are positional: materials, expenses, total, unit cost. With output
    // 0 the division is skipped and the unit cost is 0, while the total of 30 still stands. With
    // factor 12 one run yields 1 × 12 units, so 60 / 12 = 5.
    struct Case {
        const char* name;
        double outQty, factor, fixed;
        std::vector<BomLine> lines;
        BomCostEstimate want;
    };
    const std::vector<Case> cases = {
        {"worked example", 4, 1, 50,
         {materialLine(m15, 2), materialLine(m10, 1), expenseLine(kBomDirect, 20, "أجور")},
         {40, 70, 110, 27.5}},
        {"output 0 gives unit cost 0", 0, 1, 0, {materialLine(m10, 3)}, {30, 0, 30, 0}},
        {"factor 0 counts as 1", 2, 0, 0, {materialLine(m10, 1)}, {10, 0, 10, 5}},
        {"negative factor counts as 1", 2, -3, 0, {materialLine(m10, 1)}, {10, 0, 10, 5}},
        {"factor splits the output", 1, 12, 0, {materialLine(m15, 4)}, {60, 0, 60, 5}},
        {"item without average and line without item count nothing", 1, 1, 0,
         {materialLine(bare, 5), BomLine{}, expenseLine(kBomIndirect, 7, "كهرباء")},
         {0, 7, 7, 7}},
        {"two lines of one item both count", 1, 1, 0, {materialLine(m10, 1), materialLine(m10, 2)}, {30, 0, 30, 30}},
    };
    auto service = file.service();
    for (const auto& c : cases) {
        // The bill has no id and is not saved, so the estimate must work from the object alone, as
        // it does for a bill still being typed in.
        BillOfMaterials bom;
        bom.itemId = product;
        bom.outQty = c.outQty;
        bom.divideFactor = c.factor;
        bom.fixedCost = c.fixed;
        bom.lines = c.lines;
        const auto e = service.estimateBomCost(bom);
        EXPECT_DOUBLE_EQ(e.materials, c.want.materials) << c.name;
        EXPECT_DOUBLE_EQ(e.expenses, c.want.expenses) << c.name;
        EXPECT_DOUBLE_EQ(e.total, c.want.total) << c.name;
        EXPECT_DOUBLE_EQ(e.unitCost, c.want.unitCost) << c.name;
    }
}

// The cost is looked up in two steps: the average of the item in the given warehouse if it is
// above zero, otherwise the average on the item itself. Here w1 answers 5 and the other three
// calls end at the item's 8.
TEST(BomEstimate, MaterialCostPrefersTheWarehouseAverage) {
    ManufacturingFile file;
    const auto item = file.addItem("M", "مادة", {{"avg_cost", 8.0}});
    const auto w1 = file.addWarehouse("1", "رئيسي");
    const auto w2 = file.addWarehouse("2", "فرعي");
    // The last argument is the warehouse average. Both warehouses get the same 10 before it, so
    // only the average can explain the different answers for w1 and w2.
    file.setStock(item, w1, 10, 5);
    file.setStock(item, w2, 10, 0);
    auto service = file.service();
    EXPECT_DOUBLE_EQ(service.materialUnitCost(item, w1), 5);
    EXPECT_DOUBLE_EQ(service.materialUnitCost(item, w2), 8) << "a zero average falls back to the item";
    EXPECT_DOUBLE_EQ(service.materialUnitCost(item, 99), 8) << "no stock row";
    // Without a warehouse there is no stock row to look for, so the item's average is used
    // directly.
    EXPECT_DOUBLE_EQ(service.materialUnitCost(item, std::nullopt), 8);
}

// Goes through one full round: save, load, change, save again. The expense, material, expense
// order is deliberate input: a load that grouped lines by kind or sorted them by item would fail
// the indexed checks below.
TEST(BomSave, KeepsEveryFieldAndTheLinesInOrder) {
    ManufacturingFile file;
    const auto flour = file.addItem("M1", "طحين");
    const auto product = file.addItem("P", "خبز");
    auto service = file.service();
    BillOfMaterials bom;
    bom.code = "5";
    bom.name = "خبز عربي";
    bom.itemId = product;
    bom.outQty = 10;
    bom.divideFactor = -2;  // stored as 1
    bom.fixedCost = 12.5;
    bom.notes = "ملاحظة";
    bom.lines = {expenseLine(kBomDirect, 20, "أجور"), materialLine(flour, 2.5), expenseLine(kBomIndirect, 3, "كهرباء")};
    // An account may sit on a material line too, and it has to come back on the same line after
    // the save.
    bom.lines[1].accountId = 77;
    const auto id = service.saveBom(bom);
    // saveBom writes into the caller's object: it sets the new id and replaces the factor -2 by 1.
    // A caller that keeps the object can therefore save it again as the same bill.
    EXPECT_EQ(bom.id, id);
    EXPECT_DOUBLE_EQ(bom.divideFactor, 1);

    const auto loaded = service.loadBom(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->code, "5");
    // The name was not set on the bill before the save. Loading fills it from the item row that
    // itemId points to.
    EXPECT_EQ(loaded->itemName, "خبز");
    EXPECT_DOUBLE_EQ(loaded->divideFactor, 1);
    EXPECT_DOUBLE_EQ(loaded->fixedCost, 12.5);
    EXPECT_EQ(loaded->notes, std::optional<std::string>("ملاحظة"));
    ASSERT_EQ(loaded->lines.size(), 3u);
    EXPECT_EQ(loaded->lines[0].note, std::optional<std::string>("أجور"));
    EXPECT_EQ(loaded->lines[0].kind, "direct");
    // An expense line has no item and must load with an empty itemId, not with 0, since the
    // absence of an item is what separates it from a material.
    EXPECT_FALSE(loaded->lines[0].itemId);
    EXPECT_EQ(loaded->lines[1].itemName, "طحين");
    EXPECT_DOUBLE_EQ(loaded->lines[1].qty, 2.5);
    EXPECT_EQ(loaded->lines[1].accountId, std::optional<std::int64_t>(77));
    // A material line made without a note comes back with no value, which is different from an
    // empty text.
    EXPECT_FALSE(loaded->lines[1].note);
    EXPECT_EQ(loaded->lines[2].kind, "indirect");

    // Saving again rewrites the lines as a whole.
    auto again = *loaded;
    // The copy still carries the id, so the save updates the one bill. Three lines less the first
    // leaves two; had the old lines stayed, the count would be 3 + 2 = 5.
    again.lines.erase(again.lines.begin());
    service.saveBom(again);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM bom_lines"), 2);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM boms"), 1);
    EXPECT_FALSE(service.loadBom(id + 100));
}

// Loading must not depend on the item rows. If the names were fetched with an inner join, the bill
// or its line would vanish once the items are deleted; instead the names are empty and the stored
// item id is kept.
TEST(BomSave, ABillWhoseItemsAreGoneStillLoads) {
    ManufacturingFile file;
    const auto product = file.addItem("P", "منتج");
    const auto flour = file.addItem("M", "طحين");
    auto service = file.service();
    BillOfMaterials bom;
    bom.name = "وصفة";
    bom.itemId = product;
    bom.lines = {materialLine(flour, 1)};
    const auto id = service.saveBom(bom);
    // The trigger is dropped first so that it cannot interfere with deleting the item rows that
    // the bill refers to.
    file.db().execute("DROP TRIGGER IF EXISTS tg_items_keep_traced");
    file.db().execute("DELETE FROM items");
    const auto loaded = service.loadBom(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->itemName, "");
    ASSERT_EQ(loaded->lines.size(), 1u);
    EXPECT_EQ(loaded->lines[0].itemName, "");
    EXPECT_EQ(loaded->lines[0].itemId, std::optional<std::int64_t>(flour));
}

// Runs each bad bill twice, as a new one and as a change to a stored one, and compares the whole
// file at the end. A refusal must come before any write, because even an audit row would change
// the dump.
TEST(BomSave, RefusedBillsLeaveTheFileAsItWas) {
    ManufacturingFile file;
    const auto flour = file.addItem("M", "طحين");
    const auto product = file.addItem("P", "خبز");
    // Builds a fresh valid bill on each call, so one case's change cannot leak into the next and
    // each refusal has a single cause.
    auto base = [&] {
        BillOfMaterials bom;
        bom.code = "1";
        bom.name = "خبز";
        bom.itemId = product;
        bom.lines = {materialLine(flour, 2, "طحين"), expenseLine(kBomDirect, 5, "أجور")};
        return bom;
    };
    struct Case {
        const char* name;
        std::function<void(BillOfMaterials&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"consumes its own product", [&](BillOfMaterials& b) { b.lines.push_back(materialLine(product, 1, "خبز")); },
         "النموذج يستهلك مادته المصنّعة «خبز» — احذفها من المواد الأولية"},
        {"zero material quantity", [](BillOfMaterials& b) { b.lines[0].qty = 0; },
         "كمية المادة «طحين» يجب أن تكون أكبر من صفر"},
        {"negative material quantity", [](BillOfMaterials& b) { b.lines[0].qty = -1; },
         "كمية المادة «طحين» يجب أن تكون أكبر من صفر"},
        {"zero output", [](BillOfMaterials& b) { b.outQty = 0; }, "الكمية المنتجة يجب أن تكون أكبر من صفر"},
        {"negative output", [](BillOfMaterials& b) { b.outQty = -4; }, "الكمية المنتجة يجب أن تكون أكبر من صفر"},
        {"negative expense", [](BillOfMaterials& b) { b.lines[1].cost = -5; }, "قيمة النفقة «أجور» لا تكون سالبة"},
        {"negative fixed expenses", [](BillOfMaterials& b) { b.fixedCost = -1; }, "النفقات الثابتة لا تكون سالبة"},
    };
    auto service = file.service();
    // The stored bill has to be saved before the dump is taken. Its id is what turns the second
    // pass of each case into an update.
    BillOfMaterials stored = base();
    service.saveBom(stored);
    const std::string before = file.dump();
    for (const auto& c : cases) {
        for (bool isNew : {true, false}) {
            BillOfMaterials bom = base();
            if (!isNew) bom.id = stored.id;
            c.change(bom);
            try {
                service.saveBom(bom);
                ADD_FAILURE() << c.name << " was saved";
            } catch (const ValidationError& e) {
                // The exact text is compared because each rule throws the same exception type; the
                // message shows that the intended rule refused, and that it names the line by its
                // note or item.
                EXPECT_EQ(e.message(), c.message) << c.name;
            }
        }
    }
    // The bill itself is valid, so only the withheld right can cause the two refusals.
    BillOfMaterials noRight = base();
    EXPECT_THROW(file.service({.itemsEdit = false}).saveBom(noRight), ValidationError);
    EXPECT_THROW(file.service({.itemsEdit = false}).deleteBom(*stored.id), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

// Passes everything on, but fails every batch: the line rewrite of a save.
class FailingBatches : public testing::RecordingGateway {
public:
    using RecordingGateway::RecordingGateway;
    // Throws before forwarding, so no statement of the batch reaches the file. Queries and single
    // statements still go through, which lets a save get as far as its batch.
    void batch(const std::vector<SqlStatement>&) override { throw DbException("فشل التنفيذ"); }
};

// A header and its lines must be saved together or not at all. The failure is tried on an update
// and on an insert, and after both the file must equal the dump taken before them.
TEST(BomSave, AFailedLineRewriteKeepsTheOldHeader) {
    ManufacturingFile file;
    const auto flour = file.addItem("M", "طحين");
    const auto product = file.addItem("P", "خبز");
    BillOfMaterials bom;
    bom.code = "1";
    bom.name = "قديم";
    bom.itemId = product;
    bom.lines = {materialLine(flour, 2)};
    // Saved through a working service first. The call sets bom.id, so the failing save further
    // down is an update of this bill.
    file.service().saveBom(bom);
    const std::string before = file.dump();
    // The service keeps a pointer to this gateway, so the gateway is declared first and outlives
    // it.
    FailingBatches failing(file.db());
    ManufacturingService service(&failing, file.context());
    bom.name = "جديد";
    EXPECT_THROW(service.saveBom(bom), DbException);
    // The new bill has no lines, yet DbException is still expected: the save runs its batch even
    // when there is nothing to insert.
    BillOfMaterials fresh;
    fresh.name = "آخر";
    fresh.itemId = product;
    EXPECT_THROW(service.saveBom(fresh), DbException);
    EXPECT_EQ(file.dump(), before);
}

// A refusal because of orders is returned as text, not thrown, and std::nullopt means the bill was
// deleted. Callers have to look at the result to know which happened.
TEST(BomDelete, RefusedWhileAnOrderUsesTheBill) {
    ManufacturingFile file;
    const auto product = file.addItem("P", "خبز");
    const auto flour = file.addItem("M", "طحين");
    auto service = file.service();
    BillOfMaterials used, unused;
    used.name = "مستعمل";
    unused.name = "حر";
    used.itemId = unused.itemId = product;
    used.lines = unused.lines = {materialLine(flour, 1)};
    service.saveBom(used);
    service.saveBom(unused);
    // The order is added before the dump, so the comparison sees only what the refused delete
    // might have changed.
    file.addOrder(*used.id, "1", "2026-01-01");
    const std::string before = file.dump();
    EXPECT_EQ(service.deleteBom(*used.id), std::optional<std::string>("لا يمكن الحذف: للنموذج أوامر تشغيل"));
    EXPECT_EQ(file.dump(), before);
    EXPECT_EQ(service.deleteBom(*unused.id), std::nullopt);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM boms"), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM bom_lines WHERE bom_id = ?", {*unused.id}), 0);
    // Exactly one row: the refused delete must leave no audit entry.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'boms'"), 1);
}

// The list sorts codes as text, while the proposal takes the highest whole number plus one and
// ignores codes such as A1. With 7 and 10 the list ends its numbers on 7, but the proposal is 11;
// taking the last listed number would give 8.
TEST(BomCodes, ListInTextOrderAndProposeTheNextWholeNumber) {
    struct Case {
        std::vector<std::string> codes;
        std::string next;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {{}, "1", {}},
        {{"7", "12", "A1"}, "13", {"12", "7", "A1"}},
        {{"7", "10", "A1"}, "11", {"10", "7", "A1"}},
        {{"", "5", "5"}, "6", {"", "5", "5"}},  // empty and repeated codes are accepted
    };
    for (const auto& c : cases) {
        // Each case gets its own file, otherwise codes from earlier cases would raise the
        // proposal.
        ManufacturingFile file;
        const auto product = file.addItem("P", "منتج");
        auto service = file.service();
        for (const auto& code : c.codes) {
            BillOfMaterials bom;
            bom.code = code;
            bom.name = "ب" + code;
            bom.itemId = product;
            service.saveBom(bom);
        }
        EXPECT_EQ(service.nextBomCode(), c.next);
        std::vector<std::string> listed;
        for (const auto& b : service.listBoms()) {
            listed.push_back(b.code);
            EXPECT_TRUE(b.lines.empty());
            EXPECT_EQ(b.itemName, "منتج");
        }
        EXPECT_EQ(listed, c.listed);
    }
}

// The null gateway is refused in the constructor, so no service object exists that could fail
// later on its first query.
TEST(BomService, NoDatabaseNoService) {
    EXPECT_THROW(ManufacturingService(nullptr, InventoryContext{}), DbException);
}

}  // namespace
}  // namespace tesvar
