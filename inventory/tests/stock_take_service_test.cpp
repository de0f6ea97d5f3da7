// Stock takes: opening (one open session per warehouse), counting with the book quantity captured, the
// settlement through the stock engine with its difference journal, the refusals that leave everything as it
// was, and the user's warehouses as the limit of every read and write.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "accounting/common/ledger_context.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include <functional>
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/stock_take_reports.h"
#include "inventory/stocktake/stock_take_service.h"
#include "inventory/tests/warehouse_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

// The rights that context() and service() give when a test names none. Tests of a refusal pass a
// narrower set, such as "stock.take" alone, which counts but cannot close.
const std::set<std::string> kAllRights = {"stock.take", "stock.take.close", "cost.view", "items.view"};

// The data shared by the tests: two warehouses, item P1 without a stock row, and accounts 1232 and
// 511, which the expected journals name. As a plain struct it can be built anew inside a loop,
// which the settlement table does for each of its cases.
struct TakeFile {
    TakeFile() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        w2 = addWarehouse(file, {.code = "W2", .name = "الفرع"});
        item = file.addItem("P1", "أرز");
        // A perpetual close needs these accounts for its difference journal. Two tests delete them
        // again to make the close fail.
        file.db().execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون')");
        file.db().execute("INSERT INTO accounts (code, name) VALUES ('511', 'فروقات الجرد')");
    }
    // Puts a new settings object with just these two keys in place of the one contextWith set, so
    // a test's inventory and cost methods depend on the arguments alone. The inventory method
    // decides whether a close posts a journal, the cost method how a shortage is valued.
    InventoryContext context(const std::string& inventory = "perpetual", Rights rights = {kAllRights},
                             const std::string& method = "weighted") {
        InventoryContext c = contextWith(file, rights);
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = inventory;
        (*settings)["company.cost_method"] = method;
        c.ledger.settings = settings;
        return c;
    }
    // Each call builds another service on the same database, so services with different rights can
    // look at one session. A service points into this object's file and must not outlive it.
    StockTakeService service(const std::string& inventory = "perpetual", Rights rights = {kAllRights}) {
        return StockTakeService(&file.db(), context(inventory, std::move(rights)));
    }
    double number(const std::string& sql, const Args& args = {}) { return queryDouble(file.db(), sql, args); }
    // Gives the stock take journal lines as "code:debit:credit", for example "1232:8:0" for 8
    // debited to 1232. The order is by line_no alone, so the lines of two journals would mix; the
    // tests that call it post at most one.
    std::vector<std::string> journalLines() {
        std::vector<std::string> out;
        for (const Row& r : file.db().query(
                 "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
                 "JOIN accounts a ON a.id = l.account_id WHERE j.source_type = 'stock_take' ORDER BY l.line_no"))
            out.push_back(r.text("code") + ":" + text(r["debit"]) + ":" + text(r["credit"]));
        return out;
    }
    // %g drops trailing zeros, so 8.0 reads "8", and keeps six significant digits. Expected
    // amounts in the tables must fit in those six digits, or the text would show a rounded figure.
    static std::string text(const Value& v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", toDoubleOrZero(v.loose()));
        return buffer;
    }
    CatalogueFile file;
    std::int64_t w1 = 0, w2 = 0, item = 0;
};

// gtest builds a new object for each TEST_F, so every test starts from a newly built TakeFile and
// may delete accounts or close sessions without touching the next.
class StockTakeTest : public ::testing::Test, public TakeFile {};

// The settlement examples: the stock when the line is made, the line, what happens between counting and
// closing, and what the close leaves.
TEST_F(StockTakeTest, TheSettlementExamples) {
    // The quantity and the average cost of one stock row, as given to addStock or written by the
    // UPDATE before the close.
    struct Stock {
        double q, a;
    };
    const struct {
        const char* name;
        std::optional<Stock> atLine;        // the stock row when the line is made; none: no row
        // In T5 nothing is set on the line, and the cost goes on the item card instead, from where
        // the new line picks it up.
        double counted, cost;               // the count, and the cost (set by the user when costSet)
        bool costSet;
        std::optional<Stock> beforeClose;   // the stock row just before the close (a sale, a re-costing), when changed
        // T8 shows that the close applies a difference and does not write the count itself: 9
        // counted against 10 on the books is −1, and with 7 left after the sale the row ends at 6.
        double q, a;                        // the stock row after
        double in, out, moveCost;           // the move (no move: in = out = 0)
        double layer;                       // the quantity of the new cost layer (0: none)
        // Both hold values, and a cost set by the user adds the revaluation of the book quantity.
        // T3: 10 × (5 − 4) = 10 for the stock already there, plus 2 over × 5 = 10, gives a surplus
        // of 20.
        double surplus, shortage;
        // Counts the lines whose quantity was moved. T4 revalues 10 units and posts a journal of
        // 10, yet stays at 0 because the count matches the books.
        int adjusted;
        std::vector<std::string> journal;
    } cases[] = {
        {"T1 surplus", Stock{10, 4}, 12, 0, false, std::nullopt, 12, 4, 2, 0, 4, 2, 8, 0, 1, {"1232:8:0", "511:0:8"}},
        {"T2 shortage", Stock{10, 4}, 7, 0, false, std::nullopt, 7, 4, 0, 3, 4, 0, 0, 12, 1, {"511:12:0", "1232:0:12"}},
        {"T3 set cost with surplus", Stock{10, 4}, 12, 5, true, std::nullopt, 12, 5, 2, 0, 5, 2, 20, 0, 1, {"1232:20:0", "511:0:20"}},
        {"T4 set cost, count matches", Stock{10, 4}, 10, 5, true, std::nullopt, 10, 5, 0, 0, 0, 0, 10, 0, 0, {"1232:10:0", "511:0:10"}},
        {"T5 no stock row", std::nullopt, 5, 3, false, std::nullopt, 5, 3, 5, 0, 3, 5, 15, 0, 1, {"1232:15:0", "511:0:15"}},
        {"T6 below the tolerance", Stock{10, 4}, 10.0000005, 0, false, std::nullopt, 10, 4, 0, 0, 0, 0, 0, 0, 0, {}},
        // The average moved after the line was made: the shortage goes at the current average, so the journal
        // is what the stock valuation lost.
        {"T7 average moved since", Stock{10, 4}, 8, 0, false, Stock{10, 6}, 8, 6, 0, 2, 6, 0, 0, 12, 1, {"511:12:0", "1232:0:12"}},
        // 3 sold after the count: the difference found (−1) is applied, the sale is not undone.
        {"T8 sold after counting", Stock{10, 4}, 9, 0, false, Stock{7, 4}, 6, 4, 0, 1, 4, 0, 0, 4, 1, {"511:4:0", "1232:0:4"}},
    };
    for (const auto& c : cases) {
        // A database of its own for each case: the sums below run over whole tables and front()
        // takes the first row, so what an earlier case left would spoil them.
        TakeFile t;
        // Without a stock row there is no warehouse average, so the line falls back on the item's
        // own. T5 then counts 5 against a book quantity of 0 at cost 3, a surplus of 15.
        if (c.atLine) addStock(t.file, t.item, t.w1, c.atLine->q, c.atLine->a);
        else t.file.db().execute("UPDATE items SET avg_cost = ? WHERE id = ?", {c.cost, t.item});
        StockTakeService service = t.service();
        const std::int64_t take = service.createStockTake(std::nullopt, 1, t.w1);
        // The line captures the book quantity at this call. The stock must therefore be in place
        // before it, and the sale or re-costing of T7 and T8 must come after it.
        const std::int64_t line = service.addCountedQuantity(take, t.item, c.counted);
        if (c.costSet) service.setLineUnitCost(line, c.cost);
        if (c.beforeClose)
            t.file.db().execute("UPDATE stock SET qty = ?, avg_cost = ? WHERE item_id = ? AND warehouse_id = ?",
                                {c.beforeClose->q, c.beforeClose->a, t.item, t.w1});
        const StockTakeCloseResult r = service.closeStockTake(take, 1);
        EXPECT_NEAR(t.number("SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {t.item, t.w1}), c.q, 1e-9) << c.name;
        EXPECT_NEAR(t.number("SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?", {t.item, t.w1}), c.a, 1e-9) << c.name;
        EXPECT_NEAR(t.number("SELECT COALESCE(SUM(qty_in), 0) FROM stock_moves WHERE doc_type = 'stock_count'"), c.in, 1e-9) << c.name;
        EXPECT_NEAR(t.number("SELECT COALESCE(SUM(qty_out), 0) FROM stock_moves WHERE doc_type = 'stock_count'"), c.out, 1e-9) << c.name;
        // T4 and T6 expect no move. T6 is off by 0.0000005, which counts as no difference, so
        // neither a move nor a journal comes of it.
        if (c.in + c.out > 0) {
            const Row move = t.file.db().query("SELECT unit_cost, total_cost, note, doc_id FROM stock_moves WHERE doc_type = 'stock_count'").front();
            EXPECT_NEAR(toDoubleOrZero(move["unit_cost"]), c.moveCost, 1e-9) << c.name;
            // The total is positive in both directions: T2 takes 3 out at 4 and stores 12, not
            // −12.
            EXPECT_NEAR(toDoubleOrZero(move["total_cost"]), c.moveCost * (c.in + c.out), 1e-9) << c.name;
            EXPECT_EQ(move.text("note"), "تسوية جرد " + service.getStockTake(take)->docNo) << c.name;
            EXPECT_EQ(move.text("doc_id"), std::to_string(take)) << c.name;
        } else {
            // Counts moves of every kind, which works because addStock writes the stock row
            // without a move.
            EXPECT_EQ(t.file.count("SELECT COUNT(*) FROM stock_moves"), 0) << c.name;
        }
        // A shortage or a matching count makes no layer, and SUM over no rows is null, hence the
        // COALESCE to 0.
        EXPECT_NEAR(t.number("SELECT COALESCE(SUM(qty_left), 0) FROM cost_layers WHERE doc_type = 'stock_count'"), c.layer, 1e-9) << c.name;
        EXPECT_NEAR(r.surplusValue, c.surplus, 1e-9) << c.name;
        EXPECT_NEAR(r.shortageValue, c.shortage, 1e-9) << c.name;
        EXPECT_EQ(r.adjustedLines, c.adjusted) << c.name;
        // The order of the lines is part of the check: the debit comes first, so a surplus starts
        // with 1232 and a shortage with 511.
        EXPECT_EQ(t.journalLines(), c.journal) << c.name;
        const Row closed = t.file.db().query("SELECT status, end_date, closed_at, journal_id FROM stock_takes").front();
        EXPECT_EQ(closed.text("status"), "closed") << c.name;
        EXPECT_FALSE(closed["end_date"].isNull()) << c.name;
        EXPECT_FALSE(closed["closed_at"].isNull()) << c.name;
        // The session points to a journal exactly when one was posted; T6 closes with the link
        // left null.
        EXPECT_EQ(closed["journal_id"].isNull(), c.journal.empty()) << c.name;
        // The balance and the moves agree after every close that started from moves-free stock plus its move.
    }
}

// The same figures as T1, 10 at 4 counted as 12, under periodic inventory: the line is still
// adjusted, but no journal is written and the session's link stays null.
TEST_F(StockTakeTest, APeriodicInventoryClosesWithoutAJournal) {
    addStock(file, item, w1, 10, 4);
    StockTakeService service = this->service("periodic");
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 12);
    EXPECT_EQ(service.closeStockTake(take, 1).adjustedLines, 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM journals"), 0);
    EXPECT_TRUE(file.db().query("SELECT journal_id FROM stock_takes").front()["journal_id"].isNull());
}

// Takes a dump of the database before each kind of refusal and compares it afterwards, so a
// half-done close would show in whichever dumped table it touched.
TEST_F(StockTakeTest, RefusedClosesChangeNothing) {
    addStock(file, item, w1, 10, 4);
    {
        StockTakeService service = this->service();
        const std::int64_t empty = service.createStockTake(std::nullopt, 1, w1);
        const std::string before = file.dump();
        try {
            service.closeStockTake(empty, 1);
            // Reached when the call did not throw. Without it a close that went through would skip
            // the catch block, and the check of the message with it.
            ADD_FAILURE() << "closed with nothing counted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), kNothingCounted);
        }
        EXPECT_EQ(file.dump(), before);
        try {
            service.closeStockTake(9999, 1);
            ADD_FAILURE();
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), kTakeMissing);
        }
        // deleteStockTake answers with no value on success and with the refusal text otherwise.
        // The empty session has to go, because w1 could not open the next one while it is there.
        EXPECT_FALSE(service.deleteStockTake(empty).has_value());
    }
    // Missing accounts under perpetual inventory: the session stays open and the stock as it was.
    file.db().execute("DELETE FROM accounts");
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 12);
    // Taken after the count is stored, so the comparison covers the close alone.
    const std::string before = file.dump();
    // The surplus of 2 would move stock and then need a journal. With the accounts gone the whole
    // close fails, and the equal dump shows that no stock move remains either.
    EXPECT_THROW(service.closeStockTake(take, 1), ValidationError);
    EXPECT_EQ(file.dump(), before);
    EXPECT_TRUE(service.getStockTake(take)->isOpen());
}

// Every way to change a session is tried on a closed one, and a single dump at the end shows that
// none left a trace. The calls in the table refuse by throwing, while deleteStockTake returns its
// refusal as text.
TEST_F(StockTakeTest, AClosedSessionIsNeitherClosedCountedChangedNorDeleted) {
    addStock(file, item, w1, 10, 4);
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    const std::int64_t line = service.addCountedQuantity(take, item, 12);
    service.closeStockTake(take, 1);
    const std::string before = file.dump();
    const struct {
        const char* name;
        // The actions capture service, take and line by reference, so they must run while this
        // test's locals are alive.
        std::function<void()> act;
        // A view holds no copy of its text, so the refusals listed here must be constants that
        // outlive the table.
        std::string_view refusal;
    } cases[] = {
        {"close again", [&] { service.closeStockTake(take, 1); }, kTakeAlreadyClosed},
        {"count", [&] { service.addCountedQuantity(take, item, 1); }, kTakeNotOpen},
        {"set a count", [&] { service.setCountedQuantity(line, 3.0); }, kTakeNotOpen},
        {"clear a count", [&] { service.saveCountedQuantities({{line, std::nullopt}}); }, kTakeNotOpen},
        {"set a cost", [&] { service.setLineUnitCost(line, 9); }, kTakeNotOpen},
        {"delete a line", [&] { service.deleteStockTakeLine(line); }, kTakeNotOpen},
    };
    for (const auto& c : cases) {
        try {
            c.act();
            ADD_FAILURE() << c.name;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal) << c.name;
        }
    }
    EXPECT_EQ(service.deleteStockTake(take), std::string(kClosedNotDeleted));
    EXPECT_EQ(service.deleteStockTake(9999), std::string(kSessionMissing));
    EXPECT_EQ(file.dump(), before);
}

TEST_F(StockTakeTest, OneOpenSessionPerWarehouse) {
    StockTakeService service = this->service();
    const std::int64_t first = service.createStockTake(std::string("أول"), 1, w1);
    const std::string number = service.getStockTake(first)->docNo;
    try {
        service.createStockTake(std::nullopt, 1, w1);
        ADD_FAILURE() << "a second open session";
    } catch (const ValidationError& e) {
        // The refusal ends with the number of the session that is already open, which leads the
        // user to it.
        EXPECT_EQ(std::string(e.what()), std::string(kOpenTakeExistsPrefix) + number);
    }
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes"), 1);
    // Opening for every warehouse skips the one that has a session.
    const OpenForAllResult all = service.openStockTakesForAllWarehouses({{w1, "الرئيسي"}, {w2, "الفرع"}}, std::nullopt, 1);
    // Only w2 is free, so one session opens, and w1 is reported by the name passed in rather than
    // by its id.
    EXPECT_EQ(all.openedIds.size(), 1u);
    EXPECT_EQ(all.skippedWarehouses, (std::vector<std::string>{"الرئيسي"}));
    // With both warehouses taken the call opens nothing and reports two skips; it does not throw
    // as createStockTake does for a single warehouse.
    const OpenForAllResult none = service.openStockTakesForAllWarehouses({{w1, "الرئيسي"}, {w2, "الفرع"}}, std::nullopt, 1);
    EXPECT_TRUE(none.openedIds.empty());
    EXPECT_EQ(none.skippedWarehouses.size(), 2u);
}

// A new line looks for its cost in the warehouse average, then the item's average, then the cost
// of unit 1, and an average of 0 counts as none. P1 has 0 in the warehouse and 3 on the item; P2
// has no average and 2.5 for unit 1.
TEST_F(StockTakeTest, CountingAddsUpAndANewLineTakesTheBookQuantityAndACost) {
    addStock(file, item, w1, 10, 0);
    const std::int64_t costly = file.addItem("P2", "سكر", {{"avg_cost", 0.0}});
    file.db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 1, 2.5)", {costly});
    file.db().execute("UPDATE items SET avg_cost = 3 WHERE id = ?", {item});
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    const std::int64_t line = service.addCountedQuantity(take, item, 1);
    // A second count of the same item goes to the line it already has: the id comes back unchanged
    // and the quantities add up, 1 + 1 + 1 = 3. This is what lets repeated scans count pieces.
    EXPECT_EQ(service.addCountedQuantity(take, item, 1), line);
    service.addCountedQuantity(take, item, 1);
    service.addCountedQuantity(take, costly, 4);
    const auto lines = service.listStockTakeLines(take);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(*lines[0].countedQty, 3);
    EXPECT_DOUBLE_EQ(lines[0].bookQty, 10);
    EXPECT_DOUBLE_EQ(lines[0].unitCost, 3);  // the warehouse average is 0: the item's
    // P2 has no stock row in this warehouse, which reads as a book quantity of 0 and not as an
    // error.
    EXPECT_DOUBLE_EQ(lines[1].bookQty, 0);
    EXPECT_DOUBLE_EQ(lines[1].unitCost, 2.5);  // no average anywhere: the unit-1 cost
    EXPECT_THROW(service.addCountedQuantity(9999, item, 1), ValidationError);
    try {
        service.setLineUnitCost(line, -1);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "التكلفةُ لا تكون سالبة");
    }
    // Zero is a valid cost, unlike −1 above. The costSet flag is what tells a cost of 0 set by the
    // user from one that was not set.
    service.setLineUnitCost(line, 0);
    EXPECT_TRUE(service.listStockTakeLines(take)[0].costSet);
    // Clearing a count stores no value, which differs from a count of 0: the line stays in the
    // session but is uncounted again.
    service.setCountedQuantity(line, std::nullopt);
    EXPECT_FALSE(service.listStockTakeLines(take)[0].countedQty.has_value());
}

// One item of each kind: counted (10 on the books, 12 found, at 4), with a line but no count (5 at
// 2), and with stock but no line (3 at 1). Each value below can be traced to these three.
TEST_F(StockTakeTest, ValuesAndVarianceLinesFollowTheLines) {
    const std::int64_t other = file.addItem("P2", "سكر");
    const std::int64_t outside = file.addItem("P3", "ملح");
    addStock(file, item, w1, 10, 4);
    addStock(file, other, w1, 5, 2);
    addStock(file, outside, w1, 3, 1);
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 12);
    // Counting and then clearing leaves a line without a count, the middle of the three kinds.
    const std::int64_t otherLine = service.addCountedQuantity(take, other, 1);
    service.setCountedQuantity(otherLine, std::nullopt);
    const StockTakeValues v = service.stockTakeValues(take);
    // The book value of the lines: 10 × 4 + 5 × 2 = 50. The item without a line is left out here
    // and appears in outsideValue as 3 × 1.
    EXPECT_DOUBLE_EQ(v.systemValue, 50);
    // Only the counted line adds to this, 12 × 4 = 48; the cleared line goes to uncountedValue as
    // 5 × 2 = 10.
    EXPECT_DOUBLE_EQ(v.countedValue, 48);
    EXPECT_DOUBLE_EQ(v.uncountedValue, 10);
    EXPECT_DOUBLE_EQ(v.outsideValue, 3);
    EXPECT_EQ(service.listVarianceLines(take, 1).size(), 1u);
    // The cleared line is not a shortage of 5: without a count there is no variance. Direction 0
    // lists both lines all the same.
    EXPECT_EQ(service.listVarianceLines(take, -1).size(), 0u);
    EXPECT_EQ(service.listVarianceLines(take, 0).size(), 2u);
    // The cleared line and the item without a line both count as uncounted.
    EXPECT_EQ(service.countUncountedStockItems(take), 2);
}

TEST_F(StockTakeTest, TakesAreReachedOnlyWithinTheUsersWarehousesAndWithTheRights) {
    addStock(file, item, w2, 10, 4);
    const std::int64_t other = this->service().createStockTake(std::nullopt, 1, w2);
    this->service().createStockTake(std::nullopt, 1, w1);
    // The second part of Rights limits the user to the warehouses named; services built without it
    // reach both.
    StockTakeService onlyW1 = this->service("perpetual", Rights{kAllRights, std::set<std::int64_t>{w1}});
    EXPECT_EQ(onlyW1.listStockTakes().size(), 1u);
    // A session outside the user's warehouses looks the same as one that does not exist, and the
    // delete below answers with the text an unknown id gets.
    EXPECT_FALSE(onlyW1.getStockTake(other).has_value());
    EXPECT_THROW(onlyW1.addCountedQuantity(other, item, 1), ValidationError);
    EXPECT_THROW(onlyW1.createStockTake(std::nullopt, 1, w2), ValidationError);
    // Counted by the unlimited user, so that an empty session cannot be the reason why the closes
    // below are refused.
    this->service().addCountedQuantity(other, item, 12);
    EXPECT_THROW(onlyW1.closeStockTake(other, 1), ValidationError);
    EXPECT_EQ(onlyW1.deleteStockTake(other), std::string(kSessionMissing));

    StockTakeService counter = this->service("perpetual", Rights{{"stock.take"}});
    try {
        counter.closeStockTake(other, 1);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kNoStockTakeCloseRight);
    }
    StockTakeService viewer = this->service("perpetual", Rights{{"cost.view"}});
    EXPECT_THROW(viewer.addCountedQuantity(other, item, 1), ValidationError);
    // A count of 12 was stored, but no close went through, so the stock still stands at 10.
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE warehouse_id = ?", {w2}), 10);
}

TEST_F(StockTakeTest, AdjustingOneItemLeavesOneClosedTakeOrNothing) {
    addStock(file, item, w1, 10, 4);
    StockTakeService service = this->service();
    // Opens, counts and closes a take in one call. The 8 is the new quantity and not a difference,
    // and 5.0 becomes the unit cost: 10 at 4 ends as 8 at 5.
    const StockTakeCloseResult r = service.adjustItemStock(5.0, item, std::string("تعديل أرز"), 1, w1, 8);
    EXPECT_EQ(r.adjustedLines, 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_takes WHERE status = 'closed'"), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_take_lines"), 1);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE warehouse_id = ?", {w1}), 8);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT avg_cost FROM stock WHERE warehouse_id = ?", {w1}), 5);

    file.db().execute("DELETE FROM accounts");
    const std::string before = file.dump();
    // With the accounts gone the closing step fails, and the session and line made for it must go
    // too. One left open would block the next take in this warehouse.
    EXPECT_THROW(service.adjustItemStock(std::nullopt, item, std::nullopt, 1, w1, 3), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

TEST_F(StockTakeTest, UnderFifoAShortageLeavesTheOldestLayersFirst) {
    // The average agrees with the two layers added below: (5 × 4 + 5 × 5) / 10 = 4.5.
    addStock(file, item, w1, 10, 4.5);
    file.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost) VALUES (?, ?, '2025-01-01', 5, 5, 4)",
                      {item, w1});
    file.db().execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost) VALUES (?, ?, '2025-02-01', 5, 5, 5)",
                      {item, w1});
    StockTakeService service(&file.db(), context("perpetual", Rights{kAllRights}, "fifo"));
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 3);  // 7 short: 5 at 4 and 2 at 5
    const StockTakeCloseResult r = service.closeStockTake(take, 1);
    // The layers give the value: 5 × 4 + 2 × 5 = 30. The average would have given 7 × 4.5 = 31.5,
    // so this figure tells the two methods apart.
    EXPECT_NEAR(r.shortageValue, 30, 1e-9);
    EXPECT_NEAR(number("SELECT SUM(qty_left) FROM cost_layers"), 3, 1e-9);
    // One use is recorded for each layer drawn on: the older one in full and 2 from the newer.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM cost_layer_uses WHERE doc_type = 'stock_count'"), 2);
    EXPECT_EQ(journalLines(), (std::vector<std::string>{"511:30:0", "1232:0:30"}));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(StockTakeTest, AVarianceIsValuedExactlyAndTheTotalsAddUpItsRows) {
    // 1.5 over at 12.45 is 18.675: 18.68 on each line and 37.36 for the two. In doubles each line showed 18.67
    // and the total 37.35, which no row added up to.
    const std::int64_t other = file.addItem("P2", "سكر");
    addStock(file, item, w1, 10, 12.45);
    addStock(file, other, w1, 10, 12.45);
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 11.5);
    service.addCountedQuantity(take, other, 11.5);
    const StockTakeReportResult r = stockTakeReport(service, *service.getStockTake(take), 0, true);
    ASSERT_TRUE(r.report);
    ASSERT_EQ(r.report->rows.size(), 2u);
    for (const auto& row : r.report->rows) EXPECT_EQ(row.back(), "18.68");
    // The total adds the rounded rows, 18.68 + 18.68. Rounding at the end would give 3 × 12.45 =
    // 37.35, which does not match the rows as printed.
    EXPECT_EQ(r.report->totals->back(), "37.36");
}

TEST_F(StockTakeTest, ReportsListTheirLinesWithValuesOnlyForThoseWhoSeeCosts) {
    const std::int64_t other = file.addItem("P2", "سكر");
    const std::int64_t third = file.addItem("P3", "ملح");
    addStock(file, item, w1, 10, 4);
    addStock(file, other, w1, 5, 2);
    addStock(file, third, w1, 3, 1);
    StockTakeService service = this->service();
    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 12);  // +2 at 4
    service.addCountedQuantity(take, other, 4);  // −1 at 2
    // Counted and then cleared, so the full report has a third row without a variance.
    const std::int64_t open = service.addCountedQuantity(take, third, 1);
    service.setCountedQuantity(open, std::nullopt);
    const StockTake t = *service.getStockTake(take);
    const struct {
        int direction;
        bool costView;
        std::string title;
        std::size_t rows;
        // The net is signed: 2 × 4 = 8.00 over and 1 × 2 = 2.00 short give 6.00 in the full
        // report, and the shortage report shows -2.00. Without the right to see costs the cell is
        // empty and not "0.00".
        std::string net;  // the totals row's last cell
        std::size_t summaryLines;
    } cases[] = {
        {0, true, "تقرير الجرد", 3, "6.00", 5},
        {1, true, "تقرير زيادة الجرد", 1, "8.00", 2},
        {-1, true, "تقرير عجز الجرد", 1, "-2.00", 2},
        {0, false, "تقرير الجرد", 3, "", 1},
    };
    for (const auto& c : cases) {
        const StockTakeReportResult r = stockTakeReport(service, t, c.direction, c.costView);
        ASSERT_TRUE(r.report) << c.title;
        EXPECT_EQ(r.report->title, c.title);
        EXPECT_EQ(r.report->rows.size(), c.rows) << c.title;
        EXPECT_EQ(r.report->totals->back(), c.net) << c.title;
        EXPECT_EQ(r.report->summary.size(), c.summaryLines) << c.title;
        EXPECT_EQ(r.report->subtitle, t.docNo + " · الرئيسي · " + t.startDate);
    }
    // The uncounted line shows dashes and adds nothing.
    EXPECT_EQ(stockTakeReport(service, t, 0, true).report->rows[2][4], "—");
    const StockTakeReportResult counted = countedQuantitiesReport(service, t);
    ASSERT_TRUE(counted.report);
    EXPECT_EQ(counted.report->rows.size(), 2u);
    // Sums of the two counted items: 10 + 5 = 15 on the books, 12 + 4 = 16 counted, a difference
    // of 1. The cleared line adds neither its 3 on the books nor a row.
    EXPECT_EQ(counted.report->totals, (std::vector<std::string>{"المجموع", "", "صنفان", "", "15", "16", "1"}));

    // A session without lines. Its reports come back as a refusal text and no report, and the text
    // names the report that was asked for.
    const std::int64_t empty = this->service().createStockTake(std::nullopt, 1, w2);
    const StockTake e = *service.getStockTake(empty);
    EXPECT_EQ(stockTakeReport(service, e, 1, true).refusal, "لا أسطر في تقرير زيادة الجرد");
    EXPECT_EQ(countedQuantitiesReport(service, e).refusal, "لم يُجرد صنفٌ بعد");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(StockTakeTest, UncountedItemsAreListedInsertedAndZeroedWithoutOverwritingACount) {
    const std::int64_t b = file.addItem("B", "سكر", {{"item_type", "stock"}});
    const std::int64_t c = file.addItem("C", "ملح", {{"item_type", "stock"}});
    const std::int64_t d = file.addItem("D", "زيت", {{"item_type", "stock"}});
    // P1 was added without a type; this puts it on the same footing as the other three.
    file.db().execute("UPDATE items SET item_type = 'stock' WHERE id = ?", {item});
    for (std::int64_t i : {item, b, c, d}) addStock(file, i, w1, 5, 2);
    StockTakeService service = this->service("periodic");
    // An earlier closed take counted C.
    const std::int64_t earlier = service.createStockTake(std::nullopt, 1, w1);
    // The count equals the stock, so closing leaves C at 5 and the values below are not disturbed.
    service.addCountedQuantity(earlier, c, 5);
    service.closeStockTake(earlier, 1);
    const std::string closedOn = *service.getStockTake(earlier)->endDate;

    const std::int64_t take = service.createStockTake(std::nullopt, 1, w1);
    service.addCountedQuantity(take, item, 5);
    const std::int64_t bLine = service.addCountedQuantity(take, b, 1);
    service.setCountedQuantity(bLine, std::nullopt);
    // B has a line whose count was cleared, C and D have no line yet. The missing id is how a
    // caller tells the two apart.
    const auto uncounted = service.listUncountedItems(take);
    ASSERT_EQ(uncounted.size(), 3u);  // B's stored line first, then C and D by code
    EXPECT_EQ(uncounted[0].id, bLine);
    EXPECT_EQ(uncounted[1].itemId, c);
    EXPECT_FALSE(uncounted[1].id.has_value());
    EXPECT_EQ(service.lastClosedStockTakeDate(take), closedOn);

    // An empty or unreadable date excludes nothing. The closing date itself leaves C out, so the
    // limit is inclusive, and a date after that close excludes nothing again.
    const struct {
        std::string since;
        int excluded;
        std::size_t lines;
    } plans[] = {{"", 0, 3}, {"not a date", 0, 3}, {closedOn, 1, 2}, {"2999-01-01", 0, 3}};
    for (const auto& p : plans) {
        // Planning writes nothing: every round still finds the same three uncounted items.
        const ZeroUncountedPlan plan = service.planZeroUncounted(take, p.since);
        EXPECT_EQ(plan.excludedCount, p.excluded) << p.since;
        EXPECT_EQ(plan.lines.size(), p.lines) << p.since;
    }
    const std::vector<WarehouseCountValue> values = service.stockValueAfterCountByWarehouse({{w1, "الرئيسي"}, {w2, "الفرع"}});
    // Four items of 5 at 2 each make 40. The second warehouse has no open session and therefore an
    // empty number.
    EXPECT_DOUBLE_EQ(values[0].bookValue, 40);
    EXPECT_EQ(values[0].openTakeDocNo, service.getStockTake(take)->docNo);
    EXPECT_EQ(values[1].openTakeDocNo, "");

    // B's existing line is filled with 0 and D gets a new one, while the 5 counted for P1 is not
    // overwritten.
    EXPECT_EQ(service.zeroUncountedItems(take, closedOn), 2);  // B and D; C stays as counted before
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM stock_take_lines WHERE take_id = ? AND counted_qty = 0", {take}), 2);
    EXPECT_EQ(service.listUncountedItems(take).size(), 1u);
    // Only C is still without a line. Running the insert again adds nothing, so repeating it makes
    // no duplicates.
    EXPECT_EQ(service.insertUncountedItems(take), 1);
    EXPECT_EQ(service.insertUncountedItems(take), 0);
    EXPECT_EQ(service.insertAllStockItems(take), 0);
    // A closed session gives 0 here, where counting into it throws.
    EXPECT_EQ(service.zeroUncountedItems(earlier, ""), 0);  // closed
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(StockTakeTest, TheQuickCountSettlesLikeATakeAndPostsItsValue) {
    const std::int64_t other = file.addItem("P2", "سكر");
    addStock(file, item, w1, 10, 4);
    addStock(file, other, w1, 3, 10);
    StockTakeService service = this->service();
    const std::vector<std::pair<std::int64_t, double>> counts{{item, 12}, {other, 0}};
    // The preview leaves the stock alone, so applyQuickCount below still finds both differences.
    const auto preview = service.previewQuickCount(counts, w1);
    EXPECT_EQ(preview.changed, 2);
    EXPECT_EQ(preview.toZero, 1);
    // P1 gains 2 × 4 = 8 and P2 loses 3 × 10 = 30, a net change of −22.
    EXPECT_DOUBLE_EQ(preview.valueChange, 8 - 30);
    const StockTakeCloseResult r = service.applyQuickCount(counts, w1, 1);
    EXPECT_EQ(r.adjustedLines, 2);
    EXPECT_DOUBLE_EQ(queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ?", {other}), 0);
    // Surplus and shortage are netted into one pair of lines, 30 − 8 = 22, with the loss debited
    // to 511.
    EXPECT_EQ(journalLines(), (std::vector<std::string>{"511:22:0", "1232:0:22"}));
    // A count that is no count changes nothing.
    const std::string before = file.dump();
    EXPECT_THROW(service.applyQuickCount({{item, -1}}, w1, 1), ValidationError);
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar
