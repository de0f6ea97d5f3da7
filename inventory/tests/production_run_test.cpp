// A production run: materials out at their cost, the product in at the summed cost, the journal, and the
// refusals that leave the file as it was.

#include <gtest/gtest.h>

#include <cmath>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "inventory/tests/manufacturing_fixture.h"

namespace tesvar {
namespace {

using testing::expenseLine;
using testing::ManufacturingFile;
using testing::materialLine;

// Averages such as 730 / 70 have no exact binary form, so they are compared within this margin,
// while whole results are compared directly.
constexpr double kTolerance = 1e-9;
// Only a perpetual inventory posts the run's journal; the periodic case below expects none.
const std::map<std::string, std::string> kPerpetual{{"system.inventory_method", "perpetual"}};

// The bakery of the worked example: flour (100 at 15) and sugar (50 at 10) in the materials warehouse, 20
// cakes at 9 in the production warehouse; one run makes 10 cakes from 2 flour and 1 sugar, with 50 fixed
// and 20 direct expenses.
struct Bakery {
    // Members are initialised in the order they are declared. The file must come first, and the
    // bill last, because its initialiser already uses the warehouses, the items and the file's
    // service.
    ManufacturingFile file;
    std::int64_t materials = file.addWarehouse("1", "المواد الخام");
    std::int64_t finished = file.addWarehouse("2", "الإنتاج التام");
    std::int64_t cake = file.addItem("P", "كعك");
    std::int64_t flour = file.addItem("M1", "طحين", {{"avg_cost", 15.0}});
    // This average on the item itself is the cost an issue falls back to once the warehouse has no
    // stock row, which the negative stock test relies on.
    std::int64_t sugar = file.addItem("M2", "سكر", {{"avg_cost", 10.0}});
    // Found by its code when the item and its group name no account of their own; a refusal case
    // deletes it by that code.
    std::int64_t inventory = file.addAccount("1232", "المخزون");
    std::int64_t expenses = file.addAccount("63", "نفقات التصنيع");
    // Stocks the warehouses and saves the bill in one step. One run costs 2 × 15 + 1 × 10 = 40 in
    // materials and 50 + 20 = 70 in expenses, so 110 for 10 cakes, or 11 each. The other tests
    // derive their figures from these.
    BillOfMaterials bom = [this] {
        file.setStock(flour, materials, 100, 15);
        file.setStock(sugar, materials, 50, 10);
        file.setStock(cake, finished, 20, 9);
        BillOfMaterials b;
        b.code = "1";
        b.name = "كعك العيد";
        b.itemId = cake;
        b.outQty = 10;
        b.fixedCost = 50;
        b.lines = {materialLine(flour, 2), materialLine(sugar, 1), expenseLine(kBomDirect, 20, "أجور")};
        // Saving fills in the bill's id, and the copy returned afterwards carries it; run()
        // dereferences that id.
        file.service().saveBom(b);
        return b;
    }();

    // Runs the saved bill as user 3 and returns the order's id. The settings replace the perpetual
    // default completely, so a test that passes only one setting no longer asks for a perpetual
    // inventory.
    std::int64_t run(double runs, std::map<std::string, std::string> settings = kPerpetual,
                     std::optional<std::int64_t> costCenter = std::nullopt) {
        // The product's warehouse comes before the materials' warehouse. Both are plain integers,
        // so the compiler would accept them swapped.
        return file.service({}, std::move(settings)).runProductionOrder(*bom.id, costCenter, finished, materials, 3, runs);
    }
    // Expects the row to exist: at(0) throws if the item has no stock row in that warehouse.
    Row stock(std::int64_t item, std::int64_t warehouse) {
        return file.db().query("SELECT qty, avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, warehouse}).at(0);
    }
    // Values all stock at its averages, over every item and warehouse, which lets a test check
    // that value only moves between them.
    double stockValue() { return queryDouble(file.db(), "SELECT COALESCE(SUM(qty * avg_cost), 0) FROM stock"); }
};

// Five runs draw 10 flour at 15 and 5 sugar at 10, so 200 in materials. With 5 × 70 = 350 in
// expenses the 50 cakes cost 550, or 11 each. Every row the order writes is checked against these
// figures.
TEST(ProductionRun, WorkedExampleMovesStockAtCostAndPostsABalancedJournal) {
    Bakery b;
    // The materials were bought onto their own inventory accounts: flour onto its item's, sugar onto its group's.
    const auto flourAccount = b.file.addAccount("12311", "مخزون الطحين");
    // The product gets no account of its own, so the journal shows all three ways an account is
    // found: on the item, on its group, and the default.
    const auto sugarAccount = b.file.addAccount("12312", "مخزون السكر");
    const auto group = b.file.addGroup("9", "سكريات");
    b.file.db().execute("UPDATE item_groups SET inventory_account_id = ? WHERE id = ?", {sugarAccount, group});
    b.file.db().execute("UPDATE items SET group_id = ? WHERE id = ?", {group, b.sugar});
    b.file.db().execute("UPDATE items SET inventory_account_id = ? WHERE id = ?", {flourAccount, b.flour});
    // 100 × 15 + 50 × 10 + 20 × 9 = 2180, taken before the run. Afterwards the stock is worth 1350
    // + 450 + 730 = 2530.
    const double valueBefore = b.stockValue();

    const auto id = b.run(5);

    const Row order = b.file.db().query("SELECT * FROM prod_orders WHERE id = ?", {id}).at(0);
    const std::string no = order.text("doc_no");
    // The first order of a new file draws number 1, and that number is repeated in the notes and
    // descriptions checked below.
    EXPECT_EQ(no, "1");
    EXPECT_EQ(order.text("doc_date"), todayIsoDate());
    EXPECT_EQ(order.text("status"), "done");
    // The order stores the number of runs, 5, and not the 50 cakes they make.
    EXPECT_DOUBLE_EQ(order["qty"].realValue(), 5);
    EXPECT_DOUBLE_EQ(order["material_cost"].realValue(), 200);
    EXPECT_DOUBLE_EQ(order["expense_cost"].realValue(), 350);
    EXPECT_DOUBLE_EQ(order["total_cost"].realValue(), 550);
    EXPECT_DOUBLE_EQ(order["unit_cost"].realValue(), 11);
    EXPECT_EQ(order["user_id"].intValue(), 3);
    // No cost centre is stored as null, not as 0.
    EXPECT_TRUE(order["cost_center_id"].isNull());

    EXPECT_DOUBLE_EQ(b.stock(b.flour, b.materials)["qty"].realValue(), 90);
    // An issue at the average leaves the average as it was; only the quantity falls.
    EXPECT_DOUBLE_EQ(b.stock(b.flour, b.materials)["avg_cost"].realValue(), 15);
    EXPECT_DOUBLE_EQ(b.stock(b.sugar, b.materials)["qty"].realValue(), 45);
    EXPECT_DOUBLE_EQ(b.stock(b.cake, b.finished)["qty"].realValue(), 70);
    // The 20 cakes at 9 are worth 180. With 550 coming in, 730 is spread over 70 cakes.
    EXPECT_NEAR(b.stock(b.cake, b.finished)["avg_cost"].realValue(), 730.0 / 70, kTolerance);

    struct Move {
        std::string type;
        std::int64_t item;
        double in, out, unit, total, balance;
        std::string note;
    };
    // Materials go out in the order of the bill's lines, then the product comes in. The balance is
    // that of the item in its own warehouse after the move, so 90, 45 and 70.
    const std::vector<Move> want = {
        {"production_out", b.flour, 0, 10, 15, 150, 90, "صرف مواد أمر التشغيل " + no},
        {"production_out", b.sugar, 0, 5, 10, 50, 45, "صرف مواد أمر التشغيل " + no},
        {"production_in", b.cake, 50, 0, 11, 550, 70, "إنتاج تام من أمر التشغيل " + no},
    };
    // Ordered by id, that is in the order written, since the comparison goes position by position.
    const Rows moves = b.file.db().query("SELECT * FROM stock_moves WHERE doc_id = ? ORDER BY id", {id});
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(moves.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Row& m = moves[i];
        EXPECT_EQ(m.text("doc_type"), want[i].type) << i;
        EXPECT_EQ(m["item_id"].intValue(), want[i].item) << i;
        EXPECT_NEAR(toDoubleOrZero(m["qty_in"].loose()), want[i].in, kTolerance) << i;
        EXPECT_NEAR(toDoubleOrZero(m["qty_out"].loose()), want[i].out, kTolerance) << i;
        EXPECT_NEAR(toDoubleOrZero(m["unit_cost"].loose()), want[i].unit, kTolerance) << i;
        EXPECT_NEAR(toDoubleOrZero(m["total_cost"].loose()), want[i].total, kTolerance) << i;
        EXPECT_NEAR(toDoubleOrZero(m["balance_after"].loose()), want[i].balance, kTolerance) << i;
        EXPECT_EQ(m.text("note"), want[i].note) << i;
    }
    // The production receipt leaves one cost layer of its own, still full, at the run's unit cost,
    // so that a later FIFO issue can draw from it.
    const Rows layers = b.file.db().query("SELECT * FROM cost_layers WHERE doc_type = 'production_in' AND doc_id = ?", {id});
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(layers[0]["qty_left"].loose()), 50);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(layers[0]["unit_cost"].loose()), 11);
    // The item keeps two different costs: the average blends in the 20 older cakes, while the last
    // cost is this run's 11 alone.
    const Row cake = b.file.db().query("SELECT avg_cost, last_cost FROM items WHERE id = ?", {b.cake}).at(0);
    EXPECT_NEAR(toDoubleOrZero(cake["avg_cost"].loose()), 730.0 / 70, kTolerance);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(cake["last_cost"].loose()), 11);

    // Stock value is conserved: the materials left at their cost, the product came in at their sum plus
    // the expenses, which are all the run added.
    EXPECT_NEAR(b.stockValue(), valueBefore + 350, 1e-6);

    const Row journal = b.file.db().query("SELECT * FROM journals").at(0);
    // Order and journal point at each other, through journal_id on one side and source_type with
    // source_id on the other.
    EXPECT_EQ(order["journal_id"].intValue(), journal["id"].intValue());
    EXPECT_EQ(journal.text("description"), "تكلفة أمر التشغيل " + no);
    EXPECT_EQ(journal.text("source_type"), "production");
    EXPECT_EQ(journal["source_id"].intValue(), id);
    EXPECT_EQ(journal["is_auto"].intValue(), 1);
    EXPECT_DOUBLE_EQ(journal["total_debit"].realValue(), 550);
    EXPECT_DOUBLE_EQ(journal["total_credit"].realValue(), 550);
    struct Line {
        std::int64_t account;
        double debit, credit;
        std::string description;
    };
    // The product is debited first, then each material account is credited, then the expenses.
    // Fixed and direct expenses share one line: 5 × 50 + 5 × 20 = 350.
    const std::vector<Line> lines = {
        {b.inventory, 550, 0, "إنتاج تام — أمر " + no},
        {flourAccount, 0, 150, "صرف مواد أولية — أمر " + no},
        {sugarAccount, 0, 50, "صرف مواد أولية — أمر " + no},
        {b.expenses, 0, 350, "نفقات تصنيع — أمر " + no},
    };
    // Here the materials stand on two accounts and so make two credit lines. The tests that leave
    // them on the default account get a single one.
    const Rows stored = b.file.db().query("SELECT * FROM journal_lines ORDER BY line_no");
    ASSERT_EQ(stored.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Stored line numbers start at 1, the index at 0.
        EXPECT_EQ(stored[i]["line_no"].intValue(), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(stored[i]["account_id"].intValue(), lines[i].account) << i;
        EXPECT_DOUBLE_EQ(stored[i]["debit"].realValue(), lines[i].debit) << i;
        EXPECT_DOUBLE_EQ(stored[i]["credit"].realValue(), lines[i].credit) << i;
        EXPECT_EQ(stored[i].text("description"), lines[i].description) << i;
    }
}

// Flour lies in two layers, 5 at 2 and 5 at 4. A run that needs 7 empties the older one and takes
// 2 from the newer.
TEST(ProductionRun, FifoDrawsTheMaterialFromTheOldestLayers) {
    Bakery b;
    b.file.db().execute("DELETE FROM stock WHERE item_id = ?", {b.flour});
    // Replaces the 100 at 15 with a balance that agrees with the two layers below: 10 pieces worth
    // 5 × 2 + 5 × 4 = 30, so 3 on average.
    b.file.setStock(b.flour, b.materials, 10, 3);
    b.file.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
                        "VALUES (?, ?, '2026-01-01', 5, 5, 2, 'purchase', 1), (?, ?, '2026-01-02', 5, 5, 4, 'purchase', 2)",
                        {b.flour, b.materials, b.flour, b.materials});
    BillOfMaterials bom;
    bom.name = "خبز";
    bom.itemId = b.cake;
    // The output quantity is left at its default and one run is made, so the unit cost equals the
    // whole material cost.
    bom.lines = {materialLine(b.flour, 7)};
    auto service = b.file.service({}, {{"company.cost_method", "fifo"}});
    service.saveBom(bom);
    const auto id = service.runProductionOrder(*bom.id, std::nullopt, b.finished, b.materials, std::nullopt, 1);
    const Row order = b.file.db().query("SELECT material_cost, unit_cost FROM prod_orders WHERE id = ?", {id}).at(0);
    // At the average the same 7 would cost 21, so 18 shows that the layers set the price.
    EXPECT_DOUBLE_EQ(order["material_cost"].realValue(), 18);  // 5 × 2 + 2 × 4
    EXPECT_DOUBLE_EQ(order["unit_cost"].realValue(), 18);
    // One use row for each layer drawn from, which ties the issue to the exact pieces it consumed.
    EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM cost_layer_uses WHERE doc_type = 'production_out' AND doc_id = ?", {id}), 2);
    // What the layers still hold is what is in stock.
    EXPECT_DOUBLE_EQ(queryDouble(b.file.db(), "SELECT SUM(qty_left) FROM cost_layers WHERE item_id = ? AND warehouse_id = ?",
                                 {b.flour, b.materials}),
                     3);
    // The stock row and the layers fall by the same 7, so both end at 3.
    EXPECT_DOUBLE_EQ(b.stock(b.flour, b.materials)["qty"].realValue(), 3);
}

// The product received is runs × output quantity × factor: 5 × 10 × 1 = 50 in the first case and 1
// × 1 × 12 = 12 for the carton. The money depends on the runs alone, 40 in materials and 70 in
// expenses for each.
TEST(ProductionRun, OutputQuantityFactorAndJournalShape) {
    struct Case {
        const char* name;
        double outQty, factor, runs;
        bool materials, expenses;
        std::map<std::string, std::string> settings;
        double produced;
        std::vector<double> debits, credits;  // none: no journal
    };
    // Flour and sugar both fall to the default inventory account here, so their 30 and 10 are
    // credited together as 40. Without materials, two runs still cost 2 × 70 = 140.
    const std::vector<Case> cases = {
        {"ten a run, five runs", 10, 1, 5, true, true, kPerpetual, 50, {550}, {200, 350}},
        {"a carton of twelve", 1, 12, 1, true, false, kPerpetual, 12, {40}, {40}},
        {"factor 0 counts as 1", 2, 0, 1, true, false, kPerpetual, 2, {40}, {40}},
        {"no materials", 1, 1, 2, false, true, kPerpetual, 2, {140}, {140}},
        {"periodic posts nothing", 10, 1, 1, true, true, {{"system.inventory_method", "periodic"}}, 10, {}, {}},
    };
    // Each case gets a new bakery, so the counts of journals and orders below concern one run
    // only.
    for (const auto& c : cases) {
        Bakery b;
        BillOfMaterials bom;
        bom.name = c.name;
        bom.itemId = b.cake;
        bom.outQty = c.outQty;
        bom.divideFactor = c.factor;
        if (c.materials) bom.lines = {materialLine(b.flour, 2), materialLine(b.sugar, 1)};
        if (c.expenses) {
            bom.fixedCost = 50;
            // An indirect expense is costed like the direct one of the worked example: 20 for each
            // run, on top of the fixed 50.
            bom.lines.push_back(expenseLine(kBomIndirect, 20, "كهرباء"));
        }
        auto service = b.file.service({}, c.settings);
        service.saveBom(bom);
        // Written straight to the saved row, so the run meets exactly the factor of the case, 0
        // included, whatever saving did with it.
        b.file.db().execute("UPDATE boms SET divide_factor = ? WHERE id = ?", {c.factor, *bom.id});
        const auto id = service.runProductionOrder(*bom.id, std::nullopt, b.finished, b.materials, std::nullopt, c.runs);
        EXPECT_DOUBLE_EQ(queryDouble(b.file.db(), "SELECT qty_in FROM stock_moves WHERE doc_type = 'production_in' AND doc_id = ?", {id}),
                         c.produced)
            << c.name;
        // Zero sides are skipped, so a line counts only on the side it posts to; the two lists
        // then compare both amounts and order.
        std::vector<double> debits, credits;
        for (const Row& l : b.file.db().query("SELECT debit, credit FROM journal_lines ORDER BY line_no")) {
            if (l["debit"].realValue() > 0) debits.push_back(l["debit"].realValue());
            if (l["credit"].realValue() > 0) credits.push_back(l["credit"].realValue());
        }
        EXPECT_EQ(debits, c.debits) << c.name;
        EXPECT_EQ(credits, c.credits) << c.name;
        EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM journals"), c.debits.empty() ? 0 : 1) << c.name;
        // The order is still recorded when nothing is posted; it just has no journal to point at.
        EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM prod_orders WHERE journal_id IS NULL"), c.debits.empty() ? 1 : 0) << c.name;
    }
}

// Water is in stock at cost 0 and the bill has no expenses, so even under a perpetual inventory
// there is no amount to post. The stock still moves, once out and once in.
TEST(ProductionRun, AZeroCostRunPostsNoJournal) {
    Bakery b;
    const auto free = b.file.addItem("M3", "ماء");
    b.file.setStock(free, b.materials, 100, 0);
    BillOfMaterials bom;
    bom.name = "ثلج";
    bom.itemId = b.cake;
    bom.lines = {materialLine(free, 1)};
    // The perpetual setting matters: under a periodic one the missing journal would prove nothing
    // about the zero cost.
    auto service = b.file.service({}, kPerpetual);
    service.saveBom(bom);
    service.runProductionOrder(*bom.id, std::nullopt, b.finished, b.materials, std::nullopt, 1);
    EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM stock_moves"), 2);
}

// The centre is stored on the order and on all three journal lines: the product's debit, the
// materials' single credit and the expenses' credit.
TEST(ProductionRun, TheCostCentreGoesOnEveryLine) {
    Bakery b;
    // The insert returns the new row's id, which the run then receives as its centre.
    const auto centre = b.file.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الفرن')");
    const auto id = b.run(1, kPerpetual, centre);
    // The count helper returns the first value of the query, so here it reads a column and counts
    // nothing.
    EXPECT_EQ(b.file.count("SELECT cost_center_id FROM prod_orders WHERE id = ?", {id}), centre);
    EXPECT_EQ(b.file.count("SELECT COUNT(*) FROM journal_lines WHERE cost_center_id = ?", {centre}), 3);
}

// Sugar has no row at all in the warehouse. Two runs need 2, so a row is made at −2, carrying the
// item's own average of 10.
TEST(ProductionRun, NegativeStockAllowedGivesAMaterialWithoutARowANegativeOne) {
    Bakery b;
    b.file.db().execute("DELETE FROM stock WHERE item_id = ?", {b.sugar});
    b.run(2, {{"system.negative_stock", "1"}});
    EXPECT_DOUBLE_EQ(b.stock(b.sugar, b.materials)["qty"].realValue(), -2);
    EXPECT_DOUBLE_EQ(b.stock(b.sugar, b.materials)["avg_cost"].realValue(), 10);
}

// Each case makes one condition fail and expects its exact message and an unchanged file, so
// nothing of an order may remain: no stock, no journal and no drawn number.
TEST(ProductionRun, RefusalsLeaveTheFileAsItWas) {
    using Step = std::function<void(Bakery&)>;
    // The text is captured by copy because the returned step runs long after this call has ended.
    auto sql = [](std::string text) { return [text](Bakery& b) { b.file.db().execute(text); }; };
    // Builds the step under test from a number of runs. The settings are perpetual unless the case
    // needs others, so the account checks are reached.
    auto runs = [](double n, std::map<std::string, std::string> settings = kPerpetual) {
        return [n, settings](Bakery& b) { b.run(n, settings); };
    };
    struct Case {
        const char* name;
        Step prepare;
        Step run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no right", {},
         [](Bakery& b) {
             // Calls the service directly, since run() has no parameter for the rights.
             b.file.service({.production = false}, kPerpetual)
                 .runProductionOrder(*b.bom.id, std::nullopt, b.finished, b.materials, std::nullopt, 1);
         },
         "لا تملك صلاحية تنفيذ أوامر التشغيل"},
        {"runs 0", {}, runs(0), "كمية التنفيذ يجب أن تكون أكبر من صفر"},
        {"runs negative", {}, runs(-1), "كمية التنفيذ يجب أن تكون أكبر من صفر"},
        {"no such bill", {},
         [](Bakery& b) { b.file.service({}, kPerpetual).runProductionOrder(999, std::nullopt, b.finished, b.materials, std::nullopt, 1); },
         "نموذج التصنيع غير موجود"},
        {"no product", sql("UPDATE boms SET item_id = NULL"), runs(1), "النموذج بلا مادة مصنّعة — حدّدها في البطاقة"},
        {"consumes its own product",
         [](Bakery& b) {
             // Inserted by SQL straight into the saved bill, so it is the run that has to notice
             // that the product is among its own materials.
             b.file.db().execute("INSERT INTO bom_lines (bom_id, item_id, qty, line_kind) VALUES (?, ?, 1, 'material')", {*b.bom.id, b.cake});
         },
         runs(1), "النموذج يستهلك مادته المصنّعة «كعك» — احذفها من المواد الأولية"},
        {"negative material quantity", [](Bakery& b) { b.file.db().execute("UPDATE bom_lines SET qty = -3 WHERE item_id = ?", {b.sugar}); },
         runs(1), "كمية المادة «سكر» يجب أن تكون أكبر من صفر"},
        {"short material", {}, runs(60), "الرصيد لا يكفي للمادة «طحين» — المطلوب 120 والمتاح 98"},
        {"two lines of one material are checked together",
         [](Bakery& b) {
             // Sugar now stands on two lines, 1 and 30 for each run. Two runs need 2 × 31 = 62
             // against the 49 left by the earlier order, and the message gives the total, not one
             // line's share.
             b.file.db().execute("INSERT INTO bom_lines (bom_id, item_id, qty, line_kind) VALUES (?, ?, 30, 'material')", {*b.bom.id, b.sugar});
         },
         runs(2), "الرصيد لا يكفي للمادة «سكر» — المطلوب 62 والمتاح 49"},
        {"overselling does not allow production", {}, runs(60, {{"sales.allow_oversell", "1"}}),
         "الرصيد لا يكفي للمادة «طحين» — المطلوب 120 والمتاح 98"},
        {"missing inventory account", sql("DELETE FROM accounts WHERE code = '1232'"), runs(1),
         "حساب المخزون أو «نفقات التصنيع» غير موجود في الشجرة — اضبطهما في «الحسابات الافتراضية»"},
        {"missing expense account", sql("DELETE FROM accounts WHERE code = '63'"), runs(1),
         "حساب المخزون أو «نفقات التصنيع» غير موجود في الشجرة — اضبطهما في «الحسابات الافتراضية»"},
        {"warehouse not allowed", {},
         [](Bakery& b) {
             // Only the product's warehouse is allowed to this user, so the run is refused for the
             // materials' warehouse.
             ManufacturingService(&b.file.db(), b.file.context({}, kPerpetual, std::set<std::int64_t>{b.finished}))
                 .runProductionOrder(*b.bom.id, std::nullopt, b.finished, b.materials, std::nullopt, 1);
         },
         "هذا المستودع غير مسموح لك — راجع مدير النظام"},
        {"locked period", {}, runs(1, {{"system.lock_date", "2999-12-31"}}), "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
    };
    // The shortage messages count the earlier order in: 60 runs need 120 flour, and 100 − 2 = 98
    // are available.
    for (const auto& c : cases) {
        Bakery b;
        // An earlier order drew a number (and took 2 flour and 1 sugar): a refused run must leave the
        // counter where it was.
        b.run(1);
        // An empty step would throw if called, so cases without preparation are skipped here.
        if (c.prepare) c.prepare(b);
        // Taken after the preparation, so the case's own changes belong to the expected state and
        // only the refused run is measured.
        const std::string before = b.file.dump();
        try {
            c.run(b);
            // Reached only when the run did not throw. A different type of exception is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.name << " ran";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        // Stands outside the try block so that the file is compared whether or not the run was
        // refused.
        EXPECT_EQ(b.file.dump(), before) << c.name;
    }
}

}  // namespace
}  // namespace tesvar
