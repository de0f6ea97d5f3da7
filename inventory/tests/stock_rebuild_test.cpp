// The stock repair tools: balances rebuilt from the moves, and costs replayed by the company's method —
// an untouched book comes out exactly as the engine left it (FIFO with the record of the layers each issue
// used, so a document undone afterwards gives back what it took), and wrong costs, lost layers and lost
// records are mended. Without the maintenance right nothing changes.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_rebuild.h"
#include "inventory/tests/stock_fixture.h"

namespace tesvar {
namespace {

using testing::document;
using testing::line;
using testing::StockBook;

InventoryContext maintenance(StockBook& book) {
    InventoryContext c;
    c.ledger = book.context();
    return c;
}

// What the tools must keep or mend: balances, averages, layers (without their ids), the records of
// which layer each document used (by the layer's receipt), and the move costs.
std::string stockPicture(StockBook& book) {
    std::string out;
    for (const Row& r : book.rows("SELECT item_id, warehouse_id, qty, avg_cost FROM stock ORDER BY item_id, warehouse_id"))
        out += "S " + r.text("item_id") + "/" + r.text("warehouse_id") + " " + formatCompactNumber(toDoubleOrZero(r["qty"])) + " @ " +
               formatCompactNumber(toDoubleOrZero(r["avg_cost"])) + "\n";
    for (const Row& r : book.rows("SELECT item_id, warehouse_id, doc_type, doc_id, qty_in, qty_left, unit_cost FROM cost_layers "
                                  "ORDER BY item_id, warehouse_id, doc_date, doc_id"))
        out += "L " + r.text("item_id") + "/" + r.text("warehouse_id") + " " + r.text("doc_type") + r.text("doc_id") + " " +
               formatCompactNumber(toDoubleOrZero(r["qty_in"])) + " left " + formatCompactNumber(toDoubleOrZero(r["qty_left"])) + " @ " +
               formatCompactNumber(toDoubleOrZero(r["unit_cost"])) + "\n";
    for (const Row& r : book.rows("SELECT u.doc_type, u.doc_id, l.doc_type AS lt, l.doc_id AS ld, SUM(u.qty) AS q, u.unit_cost FROM "
                                  "cost_layer_uses u JOIN cost_layers l ON l.id = u.layer_id GROUP BY u.doc_type, u.doc_id, l.id "
                                  "ORDER BY u.doc_id, l.doc_id"))
        out += "U " + r.text("doc_type") + r.text("doc_id") + " from " + r.text("lt") + r.text("ld") + " " +
               formatCompactNumber(toDoubleOrZero(r["q"])) + " @ " + formatCompactNumber(toDoubleOrZero(r["unit_cost"])) + "\n";
    for (const Row& r : book.rows("SELECT doc_type, doc_id, qty_in, qty_out, unit_cost, total_cost FROM stock_moves ORDER BY id"))
        out += "M " + r.text("doc_type") + r.text("doc_id") + " +" + formatCompactNumber(toDoubleOrZero(r["qty_in"])) + " -" +
               formatCompactNumber(toDoubleOrZero(r["qty_out"])) + " @ " + formatCompactNumber(toDoubleOrZero(r["unit_cost"])) + " = " +
               formatCompactNumber(toDoubleOrZero(r["total_cost"])) + "\n";
    return out;
}

// Two purchases at 4 and 8, a sale of 12 and a sale of 3, in one warehouse.
std::int64_t writeBook(StockBook& book, std::int64_t item, std::vector<std::int64_t>& docs) {
    const char* dates[] = {"2026-01-01", "2026-01-02", "2026-01-03", "2026-01-04"};
    const std::vector<std::pair<std::string, std::pair<double, double>>> steps{
        {"purchase", {10, 4}}, {"purchase", {10, 8}}, {"sale", {12, 20}}, {"sale", {3, 20}}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        docs.push_back(book.newDocumentId());
        book.save(document(steps[i].first, {line(item, steps[i].second.first, steps[i].second.second)}, 1, std::nullopt, dates[i]),
                  docs.back());
    }
    return item;
}

TEST(StockRebuild, AnUntouchedBookComesOutAsTheEngineLeftItByEveryMethod) {
    for (const char* method : {"weighted", "fifo", "last", "max"}) {
        StockBook book(testing::Settings{{"company.cost_method", method}});
        std::vector<std::int64_t> docs;
        const std::int64_t item = writeBook(book, book.addItem("A"), docs);
        const std::string before = stockPicture(book);
        const StockCostRebuild r = recomputeStockCostRows(book.gateway(), maintenance(book));
        EXPECT_EQ(stockPicture(book), before) << method;
        // Only FIFO issues take from layers, and they keep the record of which.
        EXPECT_EQ(before.find("U sale") != std::string::npos, std::string(method) == "fifo") << before;
        EXPECT_EQ(r.corrected, 0) << method;
        EXPECT_EQ(r.layers, 2) << method;
        EXPECT_EQ(r.balances, 1) << method;
        EXPECT_DOUBLE_EQ(book.stock(item, 1).qty, 5) << method;
    }
}

TEST(StockRebuild, LostRecordsAndWrongCostsAreMendedAndUndoingStillGivesBack) {
    const struct {
        const char* method;
        double firstSale, secondSale;  // unit costs of the two sales after the replay
        double leftAfterUndo;          // layer quantity left once the second sale is undone
    } cases[] = {
        {"weighted", 6, 6, 20},  // weighted issues leave the layers as they are
        {"fifo", (10 * 4 + 2 * 8) / 12.0, 8, 8},
        {"last", 8, 8, 20},
        {"max", 8, 8, 20},
    };
    for (const auto& c : cases) {
        StockBook book(testing::Settings{{"company.cost_method", c.method}});
        std::vector<std::int64_t> docs;
        const std::int64_t item = writeBook(book, book.addItem("A"), docs);
        const std::string before = stockPicture(book);
        // Damage: the layer records gone, one layer lost, move costs and an average wrong.
        book.file().db().execute("DELETE FROM cost_layer_uses");
        book.file().db().execute("DELETE FROM cost_layers WHERE doc_id = ?", {docs[1]});
        book.file().db().execute("UPDATE stock_moves SET unit_cost = 1, total_cost = 1 WHERE doc_type = 'sale'");
        book.file().db().execute("UPDATE stock SET avg_cost = 99");
        const ToolRunResult result = recomputeStockCosts(book.gateway(), maintenance(book));
        EXPECT_EQ(result.title, "إعادة احتساب التكلفة");
        EXPECT_EQ(result.message, "أُعيد بناء 2 طبقة تكلفة وتحديث 1 رصيد، وصُحّحت 2 حركة إخراج.") << c.method;
        EXPECT_EQ(stockPicture(book), before) << c.method;
        const Rows sales = book.rows("SELECT unit_cost FROM stock_moves WHERE doc_type = 'sale' ORDER BY id");
        EXPECT_NEAR(toDoubleOrZero(sales[0]["unit_cost"]), c.firstSale, 1e-9) << c.method;
        EXPECT_NEAR(toDoubleOrZero(sales[1]["unit_cost"]), c.secondSale, 1e-9) << c.method;
        // The engine undoes the last sale with the rebuilt records.
        book.remove(docs[3]);
        EXPECT_DOUBLE_EQ(book.layersLeft(item, 1), c.leftAfterUndo) << c.method;
        EXPECT_DOUBLE_EQ(book.stock(item, 1).qty, 8) << c.method;
    }
}

TEST(StockRebuild, BalancesFollowTheMovesAndPairsWithoutARowGetOne) {
    StockBook book;
    std::vector<std::int64_t> docs;
    const std::int64_t item = writeBook(book, book.addItem("A"), docs);
    const std::int64_t other = book.addItem("B");
    book.file().db().execute("UPDATE stock SET qty = 42");
    book.file().db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 2, 7, 3)", {other});
    book.file().db().execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out) "
                             "VALUES ('opening', 0, '2026-01-01', ?, 3, 6, 0)",
                             {other});
    const ToolRunResult r = rebuildStockBalances(book.gateway(), maintenance(book));
    EXPECT_EQ(r.title, "إعادة بناء الأرصدة");
    EXPECT_EQ(r.message, "أُعيد احتساب رصيد 2 (مادة × مستودع) من مجموع الحركات.");
    EXPECT_DOUBLE_EQ(book.stock(item, 1).qty, 5);
    EXPECT_DOUBLE_EQ(book.stock(other, 2).qty, 0);  // a balance without moves
    EXPECT_DOUBLE_EQ(book.stock(other, 2).avg, 3);
    EXPECT_DOUBLE_EQ(book.stock(other, 3).qty, 6);
    EXPECT_DOUBLE_EQ(book.stock(other, 3).avg, 0);
}

TEST(StockRebuild, WithoutTheMaintenanceRightNothingChanges) {
    StockBook book;
    std::vector<std::int64_t> docs;
    writeBook(book, book.addItem("A"), docs);
    book.file().db().execute("UPDATE stock SET qty = 42");
    const std::string before = stockPicture(book);
    InventoryContext clerk = maintenance(book);
    clerk.ledger.hasPermission = [](std::string_view key) { return key != "tools.maintenance"; };
    for (int tool = 0; tool < 2; ++tool) {
        try {
            if (tool == 0) rebuildStockBalances(book.gateway(), clerk);
            else recomputeStockCosts(book.gateway(), clerk);
            ADD_FAILURE() << tool;
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), kNoMaintenanceRight);
        }
    }
    EXPECT_EQ(stockPicture(book), before);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(StockRebuild, TheReplayNeedsNoReadOfItsOwnWritesAsOnTheDataServer) {
    // On the server gateway the writes of a transaction wait for its end: the rebuilt layers get their ids
    // from the replay itself, so the records of the layers used point at them all the same.
    StockBook book(testing::Settings{{"company.cost_method", "fifo"}}, true);
    std::vector<std::int64_t> docs;
    writeBook(book, book.addItem("A"), docs);
    const std::string before = stockPicture(book);
    book.file().db().execute("DELETE FROM cost_layer_uses");
    book.file().db().execute("UPDATE cost_layers SET qty_left = qty_in");
    recomputeStockCostRows(book.gateway(), maintenance(book));
    EXPECT_EQ(stockPicture(book), before);
    const std::int64_t ids = book.count("SELECT COUNT(*) FROM cost_layers WHERE id > 2");
    EXPECT_EQ(ids, 2);  // new ids after every id the table had
}

}  // namespace
}  // namespace tesvar
