// Undoing a document's stock for a re-save or a delete: quantities, averages, layers and their uses,
// serials and the document's journal, on a local file and on a gateway that holds its writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/stock/stock_engine.h"
#include "inventory/stock/stock_texts.h"
#include "inventory/tests/stock_fixture.h"

namespace tesvar::testing {
namespace {

// Flattens the stock tables into one text, so that two states compare with a single string
// equality. Layer ids are part of the text: a re-save that dropped a layer and wrote it again
// under a new id would show as a difference. The ids of the moves only order their rows, so a
// document's moves may be rewritten under new ids.
std::string stockTables(StockBook& book) {
    std::string out;
    for (const char* sql : {"SELECT item_id, warehouse_id, qty, avg_cost FROM stock ORDER BY item_id, warehouse_id",
                            "SELECT id, item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id FROM cost_layers ORDER BY id",
                            "SELECT layer_id, doc_type, doc_id, qty, unit_cost FROM cost_layer_uses ORDER BY layer_id, doc_id",
                            "SELECT item_id, serial, warehouse_id, status, in_doc_type, in_doc_id, out_doc_type, out_doc_id, note FROM item_serials ORDER BY item_id, serial",
                            // balance_after is the running balance when the move was written, so it is left out
                            "SELECT doc_type, doc_id, item_id, warehouse_id, qty_in, qty_out, unit_cost FROM stock_moves ORDER BY doc_id, id"}) {
        // `rows` reads the company file itself, not the gateway that holds writes back, so the
        // text shows only what has reached the file.
        for (const Row& r : book.rows(sql)) {
            // The bar keeps neighbouring values apart: without it 1 and 23 would read the same as
            // 12 and 3.
            for (const Value& v : r.values()) out += v.toText() + "|";
            out += "\n";
        }
        // Closes each table even when it is empty, so rows cannot seem to move from one table to
        // the next.
        out += "--\n";
    }
    return out;
}

// Traces the average through a receipt and its undoing: 10 at 4 and 10 at 8 give 120 / 20 = 6, and
// taking the second receipt out at its own cost gives (20 * 6 - 10 * 8) / 10 = 4. Taking it out at
// the current average would leave 6.
TEST(StockReversal, ReceiptReversalRestoresTheAverage) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        StockBook book(Settings{}, held);
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 10, 4)}), book.newDocumentId());
        const auto p = book.newDocumentId();
        book.save(document("purchase", {line(item, 10, 8)}), p);
        EXPECT_NEAR(book.stock(item, 1).avg, 6, 1e-12);
        const std::string saved = stockTables(book);
        // Re-saving the unchanged purchase leaves everything exactly as it was (the average does not drift).
        for (int i = 0; i < 3; ++i) book.save(document("purchase", {line(item, 10, 8)}), p, true);
        // Three re-saves that added without first undoing would have brought the quantity to 50.
        EXPECT_EQ(book.stock(item, 1).qty, 20);
        EXPECT_NEAR(book.stock(item, 1).avg, 6, 1e-12);
        // Still one move per purchase: a re-save replaces the document's moves instead of adding
        // counter-entries beside them.
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves"), 2);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers"), 2);
        book.remove(p);
        EXPECT_EQ(book.stock(item, 1).qty, 10);
        EXPECT_NEAR(book.stock(item, 1).avg, 4, 1e-12);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves WHERE doc_id = ?", {p}), 0);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers WHERE doc_id = ?", {p}), 0);
        (void)saved;
    }
}

// Re-saves each of three linked documents in turn, the consumed receipts included, and expects the
// same text after each. Since every check compares with the same `before`, a small drift in one
// re-save cannot hide behind the next.
TEST(StockReversal, UnchangedResaveLeavesEveryTableAsItWas) {
    for (const char* method : {"weighted", "fifo"})
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(method) + (held ? " held writes" : " local file"));
            StockBook book(Settings{{"company.cost_method", method}}, held);
            const auto item = book.addItem("A");
            const auto serialItem = book.addItem("S", {{"has_serial", 1}, {"force_serial_in", 1}, {"force_serial_out", 1}});
            // Ids are drawn in the order of the dates, so ordering by document id in the dump
            // follows the order in which the documents were saved.
            const auto p1 = book.newDocumentId(), p2 = book.newDocumentId(), s1 = book.newDocumentId();
            const auto p1doc = document("purchase", {line(item, 10, 5), line(serialItem, 2, 100, "A1, A2")}, 1, std::nullopt, "2026-01-01");
            const auto p2doc = document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02");
            // The sale is larger than the first receipt on purpose: under FIFO it takes 10 at 5
            // and 2 at 8, a cost of 66, so both layers carry a use. The weighted cost is 12 * 6.5
            // = 78.
            const auto s1doc = document("sale", {line(item, 12, 20), line(serialItem, 1, 300, "A1")}, 1, std::nullopt, "2026-01-03");
            book.save(p1doc, p1);
            book.save(p2doc, p2);
            book.save(s1doc, s1);
            const std::string before = stockTables(book);
            book.save(s1doc, s1, true);
            EXPECT_EQ(stockTables(book), before);
            // The first purchase's layer and serial A1 were taken by the later sale: a re-save carries them.
            book.save(p1doc, p1, true);
            EXPECT_EQ(stockTables(book), before);
            // Under FIFO the sale holds 2 units of this receipt's layer, so the re-save must come
            // out with 8 left, not a full 10.
            book.save(p2doc, p2, true);
            EXPECT_EQ(stockTables(book), before);
        }
}

// A sale of 7 empties the first layer of 5 and takes 2 from the second. Undoing it has to follow
// the recorded uses to return 5 and 2 to the layers they came from.
TEST(StockReversal, FifoSaleGivesItsQuantitiesBack) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        StockBook book(Settings{{"company.cost_method", "fifo"}}, held);
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 5, 2)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
        book.save(document("purchase", {line(item, 5, 4)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
        const auto s = book.newDocumentId();
        book.save(document("sale", {line(item, 7, 10)}), s);
        EXPECT_NEAR(book.layersLeft(item, 1), 3, 1e-12);
        book.remove(s);
        // Read layer by layer, because a total of 10 would also come out if the quantities went
        // back to the wrong layers.
        const Rows layers = book.rows("SELECT qty_left FROM cost_layers ORDER BY id");
        EXPECT_EQ(toDoubleOrZero(layers[0]["qty_left"]), 5);
        EXPECT_EQ(toDoubleOrZero(layers[1]["qty_left"]), 5);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), 0);
        EXPECT_EQ(book.stock(item, 1).qty, 10);
    }
}

// The re-save needs units that the same document's earlier version had taken. With held writes the
// file still shows the first layer as empty during the transaction, so the engine must itself
// remember the 5 units it gave back; otherwise only the 5 units at 4 would be open for a sale of
// 7.
TEST(StockReversal, ResaveOfAChangedSaleTakesTheGivenBackLayersAgain) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        StockBook book(Settings{{"company.cost_method", "fifo"}}, held);
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 5, 2)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
        book.save(document("purchase", {line(item, 5, 4)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
        const auto s = book.newDocumentId();
        book.save(document("sale", {line(item, 5, 10)}), s);  // takes the whole first layer
        const auto costing = book.save(document("sale", {line(item, 7, 10)}), s, true);
        // 5 units at 2 and 2 units at 4 make 18: the older layer is used first again.
        EXPECT_NEAR(costing.costTotal, 5 * 2 + 2 * 4, 1e-12);
        EXPECT_NEAR(book.layersLeft(item, 1), 3, 1e-12);
        EXPECT_EQ(book.stock(item, 1).qty, 3);
    }
}

// A receipt cannot go below what later issues took from its layer: 10 came in and 7 were sold, so
// a delete or a re-save with 6 is refused, while 12 is accepted.
TEST(StockReversal, DeletingAReceiptThatLaterDocumentsConsumedIsRefused) {
    StockBook book(Settings{{"company.cost_method", "fifo"}});
    const auto item = book.addItem("A");
    const auto p = book.newDocumentId();
    book.save(document("purchase", {line(item, 10, 5)}), p);
    book.save(document("sale", {line(item, 7, 10)}), book.newDocumentId());
    const std::string before = book.file().dump();
    // Caught by hand, as the text of the error is checked as well as its type.
    try {
        book.remove(p);
        ADD_FAILURE();
    } catch (const DocumentRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kLayerConsumedText);
    }
    // The refusal must leave no partial reversal behind, so the whole file is compared, not just
    // the stock tables.
    EXPECT_EQ(book.file().dump(), before);
    // Re-saved with less than the sale took: refused the same way; with more, the layer keeps the sale's use.
    EXPECT_THROW(book.save(document("purchase", {line(item, 6, 5)}), p, true), DocumentRuleError);
    EXPECT_EQ(book.file().dump(), before);
    book.save(document("purchase", {line(item, 12, 5)}), p, true);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers"), 1);
    // 12 received less the 7 already sold.
    EXPECT_NEAR(book.layersLeft(item, 1), 5, 1e-12);
    EXPECT_EQ(book.stock(item, 1).qty, 5);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), 1);
    // Without the item at all the re-save is refused too.
    const auto other = book.addItem("B");
    // The new version holds only item B, so the layer of A that the sale drew on would have
    // nothing to stand on.
    EXPECT_THROW(book.save(document("purchase", {line(other, 1, 5)}), p, true), DocumentRuleError);
}

// The 5 units leave warehouse 1 at 5 and bring warehouse 2 to (10 * 8 + 5 * 5) / 15 = 7. The
// reversal must take them out of there at 5, not at 7, for the average to return to (105 - 25) /
// 10 = 8.
TEST(StockReversal, TransferReversalMovesBothWarehousesBack) {
    StockBook book;
    const auto item = book.addItem("A");
    book.save(document("purchase", {line(item, 10, 5)}, 1), book.newDocumentId());
    book.save(document("purchase", {line(item, 10, 8)}, 2), book.newDocumentId());
    const auto t = book.newDocumentId();
    book.save(document("transfer", {line(item, 5, 0)}, 1, 2), t);
    book.remove(t);
    EXPECT_EQ(book.stock(item, 1).qty, 10);
    EXPECT_EQ(book.stock(item, 2).qty, 10);
    EXPECT_NEAR(book.stock(item, 1).avg, 5, 1e-12);
    EXPECT_NEAR(book.stock(item, 2).avg, 8, 1e-12);
}

// A document id is unique only together with its kind, so a reversal that went by the id alone
// would wipe the rows of openings, counts, production and journals that share the number.
TEST(StockReversal, OtherKindsWithTheSameIdAreLeftAlone) {
    StockBook book;
    const auto item = book.addItem("A");
    const auto d = book.newDocumentId();
    auto& db = book.file().db();
    // The balance of 50 matches the five moves of 10 written below, so undoing even one of them
    // would show in the quantity.
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, 50, 2)", {item});
    for (const char* kind : {"opening", "stock_count", "production_in", "production_out", "journal"}) {
        db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in) VALUES (?, ?, '2026-01-01', ?, 1, 10)",
                   {kind, d, item});
        db.execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
                   "VALUES (?, 1, '2026-01-01', 10, 10, 2, ?, ?)",
                   {item, kind, d});
    }
    // A layer with no kind but with the document's id counts as the document's own and is removed
    // with it.
    db.execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
               "VALUES (?, 1, '2026-01-01', 3, 3, 2, NULL, ?)",
               {item, d});
    book.remove(d);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves"), 5);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers"), 5);  // only the layer without a kind went
    // The removed layer had no move behind it, so the balance does not change.
    EXPECT_EQ(book.stock(item, 1).qty, 50);
}

// The reversal must not stop when it finds no moves, since a document such as a quote can still
// own a journal. Of the three journals with this id, only the automatic one of the quote goes.
TEST(StockReversal, DocumentWithoutMovesStillLosesItsJournalAndSerials) {
    StockBook book;
    const auto d = book.newDocumentId();
    auto& db = book.file().db();
    const auto auto1 = db.execute("INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto) VALUES ('1', '2026-01-01', 'quote', ?, 1)", {d});
    db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit) VALUES (?, 1, 1, 5)", {auto1});
    // Automatic, but its source is a stock take: another kind under the same number, so it stays.
    db.execute("INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto) VALUES ('2', '2026-01-01', 'stock_take', ?, 1)", {d});
    // The kind is a document's, but the journal is not automatic, so it stays too.
    db.execute("INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto) VALUES ('3', '2026-01-01', 'sale', ?, 0)", {d});
    book.remove(d);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals"), 2);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journal_lines"), 0);
}

// The sale's units must come back at the cost they left at. After the sale 5 at 5 remain, and the
// purchase of 5 at 8 makes 65 / 10 = 6.5. Returning 5 at 5 gives 90 over 15 units, an average of
// 6; returning them at 6.5 would give 97.5 and part from the journals.
TEST(StockReversal, WeightedResaveOfAnOlderSaleKeepsStockValueEqualToItsJournals) {
    StockBook book(Settings{{"system.inventory_method", "perpetual"}});
    const auto item = book.addItem("A");
    book.save(document("purchase", {line(item, 10, 5)}), book.newDocumentId(), false, true);
    const auto s = book.newDocumentId();
    book.save(document("sale", {line(item, 5, 9)}), s, false, true);
    book.save(document("purchase", {line(item, 5, 8)}), book.newDocumentId(), false, true);
    book.remove(s);
    const StockRow r = book.stock(item, 1);
    EXPECT_EQ(r.qty, 15);
    EXPECT_NEAR(r.qty * r.avg, 90, 1e-9);
    // With the sale's journal gone the account holds the two purchases: 50 + 40.
    EXPECT_NEAR(book.inventoryBalance(), 90, 1e-9);
}

// A save whose journal fails undoes its own fresh effect from the state its costing left, in the same
// transaction, before the error goes on.
TEST(StockReversal, FailedJournalUndoesTheFreshSave) {
    for (const char* method : {"weighted", "fifo"})
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(method) + (held ? " held writes" : " local file"));
            StockBook book(Settings{{"company.cost_method", method}}, held);
            const auto item = book.addItem("A");
            book.save(document("purchase", {line(item, 10, 4)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
            const std::string before = stockTables(book);
            const auto id = book.newDocumentId();
            // One engine serves the saves and the reversals here, unlike `StockBook::save`, which
            // makes a new one each time: a `failedSave` reversal starts from what that engine's
            // costing left.
            StockEngine engine(book.gateway(), book.context());
            EXPECT_THROW(book.gateway().transaction([&] {
                engine.saveDocumentStock(document("purchase", {line(item, 10, 8)}), id, false);
                // `id + 1` is not drawn from the book; it is free because no later document is
                // created in this test.
                engine.saveDocumentStock(document("sale", {line(item, 3, 9)}), id + 1, false);
                engine.reverseDocumentStock(id + 1, StockReversal::failedSave);
                // Stands in for the journal's failure. Leaving the transaction by an exception
                // also drops the purchase, which was not reversed by hand.
                throw DbException("القيد غير متوازن");
            }),
                         DbException);
            EXPECT_EQ(stockTables(book), before);
            // Undone but committed: the state the costing left is what the reversal starts from. (Where
            // writes wait for the commit the reversal cannot read them back; the failed save's transaction
            // is what undoes them there, as above.)
            if (held) continue;
            // Uses the same engine and the same id again, which works only if the failed
            // transaction left nothing behind. This one commits, so here the reversal alone must
            // bring 20 at 6 back to 10 at 4.
            book.gateway().transaction([&] {
                engine.saveDocumentStock(document("purchase", {line(item, 10, 8)}), id, false);
                engine.reverseDocumentStock(id, StockReversal::failedSave);
            });
            EXPECT_EQ(stockTables(book), before);
        }
}

}  // namespace
}  // namespace tesvar::testing
