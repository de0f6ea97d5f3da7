// The serial register and the cloth a garment consumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/stock/stock_engine.h"
#include "inventory/stock/stock_texts.h"
#include "inventory/tests/stock_fixture.h"

namespace tesvar::testing {
namespace {

// Saves the document and returns the refusal's text, or an empty string when the save went
// through; the document then stays in the book for the steps that follow. The caller has already
// drawn the id when the dump is taken, so drawing it cannot show up as a change. An exception of
// another type passes through and fails the test.
std::string refusal(StockBook& book, const StockDocument& doc, std::int64_t id, bool existing = false) {
    const std::string before = book.file().dump();
    try {
        book.save(doc, id, existing);
    } catch (const DocumentRuleError& e) {
        EXPECT_EQ(book.file().dump(), before) << "a refused save changed the file";
        return e.what();
    }
    return {};
}

// Puts a bar after each of the six columns, so a piece received and not yet issued ends in three
// bars: in "in_stock|1|purchase|1007|||" both out columns are empty. A serial without a row gives
// "none".
std::string serialState(StockBook& book, std::int64_t item, const std::string& serial) {
    const Rows r = book.rows("SELECT status, warehouse_id, in_doc_type, in_doc_id, out_doc_type, out_doc_id FROM item_serials "
                             "WHERE item_id = ? AND serial = ?",
                             {item, serial});
    if (r.empty()) return "none";
    std::string out;
    for (const Value& v : r[0].values()) out += v.toText() + "|";
    return out;
}

struct SerialItems {
    std::int64_t forced;  // one serial per piece both ways
    std::int64_t loose;   // has serials, none forced
};

SerialItems addSerialItems(StockBook& book) {
    return {book.addItem("S", {{"has_serial", 1}, {"force_serial_in", 1}, {"force_serial_out", 1}}),
            book.addItem("L", {{"has_serial", 1}})};
}

// The serial checks are tested with negative stock allowed, so that no balance check comes first.
const Settings kLoose{{"system.negative_stock", "1"}};

TEST(StockSerials, CountAndRepeatRefusals) {
    StockBook book(kLoose);
    const auto items = addSerialItems(book);
    const std::string name = "مادة " + std::to_string(items.forced);
    struct Case {
        const char* kind;
        double qty;
        const char* serials;
        std::string expected;
    };
    // The pieces are the quantity rounded to a whole number: 2.4 asks for 2 serials, 2.5 for 3.
    // For 501 pieces without serials the limit's text is expected, not the count mismatch. The gap
    // in "A1,,A2" is dropped, which leaves two serials for two pieces.
    const std::vector<Case> cases = {
        {"sale", 3, "A1, A2", "المادة «" + name + "» تتطلّب رقماً تسلسلياً لكل قطعة — المطلوب 3 والمُدخل 2"},
        {"quote", 3, "A1, A2", "المادة «" + name + "» تتطلّب رقماً تسلسلياً لكل قطعة — المطلوب 3 والمُدخل 2"},
        {"purchase", 2.4, "A1, A2, A3", "المادة «" + name + "» تتطلّب رقماً تسلسلياً لكل قطعة — المطلوب 2 والمُدخل 3"},
        {"purchase", 2.5, "A1, A2", "المادة «" + name + "» تتطلّب رقماً تسلسلياً لكل قطعة — المطلوب 3 والمُدخل 2"},
        {"purchase", 2, "A1, A1", "يوجد رقم تسلسلي مكرّر في سطر «" + name + "»"},
        {"purchase", 501, "", tooManySerialsText(name)},
        {"purchase", 2, "A1,,A2", ""},
        {"quote", 2, "X1, X2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.serials);
        EXPECT_EQ(refusal(book, document(c.kind, {line(items.forced, c.qty, 10, c.serials)}), book.newDocumentId()), c.expected);
    }
    // The quote looked nothing up and wrote nothing.
    EXPECT_EQ(serialState(book, items.forced, "X1"), "none");
    // The accepted purchase is the seventh case, and the six refused before it used up an id each,
    // hence 1007. A case inserted ahead of it shifts this number.
    EXPECT_EQ(serialState(book, items.forced, "A2"), "in_stock|1|purchase|1007|||");
}

TEST(StockSerials, OnePieceOnTwoLinesIsRefused) {
    StockBook book(kLoose);
    const auto items = addSerialItems(book);
    book.save(document("purchase", {line(items.loose, 2, 10, "B1, B2")}), book.newDocumentId());
    for (const char* kind : {"purchase", "sale"}) {
        SCOPED_TRACE(kind);
        // Each line alone is in order, with one piece and one serial, so it takes a comparison
        // across lines to refuse the document. The sale names B1, which is in stock, and the
        // purchase N1, which is not, so no check against the register gives a refusal of its own.
        auto doc = document(kind, {line(items.loose, 1, 10, std::string(kind) == "sale" ? "B1" : "N1"),
                                   line(items.loose, 1, 10, std::string(kind) == "sale" ? "B1" : "N1")});
        EXPECT_EQ(refusal(book, doc, book.newDocumentId()), repeatedSerialText("مادة " + std::to_string(items.loose)));
    }
}

TEST(StockSerials, LifeOfAPiece) {
    StockBook book(kLoose);
    const auto items = addSerialItems(book);
    const auto item = items.forced;
    const std::string name = "مادة " + std::to_string(item);
    const auto p = book.newDocumentId(), s = book.newDocumentId(), r = book.newDocumentId();
    book.save(document("purchase", {line(item, 1, 10, "A1")}), p);
    EXPECT_EQ(serialState(book, item, "A1"), "in_stock|1|purchase|" + std::to_string(p) + "|||");
    // A second receipt of a piece in stock, an issue from a warehouse that does not hold it, an unknown piece.
    EXPECT_EQ(refusal(book, document("purchase", {line(item, 1, 10, "A1")}), book.newDocumentId()), serialInStockText("A1"));
    EXPECT_EQ(refusal(book, document("sale", {line(item, 1, 10, "A1")}, 2), book.newDocumentId()), serialNotInWarehouseText("A1"));
    EXPECT_EQ(refusal(book, document("sale", {line(item, 1, 10, "Z9")}), book.newDocumentId()), serialNotRegisteredText("Z9", name));

    book.save(document("sale", {line(item, 1, 10, "A1")}), s);
    // A sale fills the out columns and keeps the receipt in the in columns; the warehouse stays
    // the one the piece left.
    EXPECT_EQ(serialState(book, item, "A1"), "sold|1|purchase|" + std::to_string(p) + "|sale|" + std::to_string(s) + "|");
    EXPECT_EQ(refusal(book, document("sale", {line(item, 1, 10, "A1")}), book.newDocumentId()), serialAlreadyIssuedText("A1"));

    book.save(document("sale_return", {line(item, 1, 10, "A1")}), r);
    // The return becomes the piece's new receipt and clears the out columns, so the link to both
    // the purchase and the sale is gone from this row. Deleting the return must still restore
    // both, which the next check proves.
    EXPECT_EQ(serialState(book, item, "A1"), "in_stock|1|sale_return|" + std::to_string(r) + "|||");
    // Deleting the return puts the piece back as the sale left it (not deleted).
    book.remove(r);
    EXPECT_EQ(serialState(book, item, "A1"), "sold|1|purchase|" + std::to_string(p) + "|sale|" + std::to_string(s) + "|");
    // The purchase cannot go while its piece stays sold by a later document.
    EXPECT_EQ(refusal(book, document("purchase", {line(item, 1, 10, "A9")}), p, true), serialIssuedLaterText("A1"));
    try {
        book.remove(p);
        ADD_FAILURE();
    } catch (const DocumentRuleError& e) {
        EXPECT_EQ(std::string(e.what()), serialIssuedLaterText("A1"));
    }
    // Deleting the sale releases it; then the purchase can go and takes the piece with it.
    book.remove(s);
    EXPECT_EQ(serialState(book, item, "A1"), "in_stock|1|purchase|" + std::to_string(p) + "|||");
    book.remove(p);
    EXPECT_EQ(serialState(book, item, "A1"), "none");
}

TEST(StockSerials, TransferMovesThePieceAndItsReversalBringsItBack) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        StockBook book(kLoose, held);
        const auto item = addSerialItems(book).forced;
        const auto p = book.newDocumentId(), t = book.newDocumentId();
        book.save(document("purchase", {line(item, 1, 10, "A1")}), p);
        // The piece is in warehouse 1, so a transfer from 2 to 3 has nothing to take.
        EXPECT_EQ(refusal(book, document("transfer", {line(item, 1, 0, "A1")}, 2, 3), book.newDocumentId()),
                  serialNotInWarehouseText("A1"));
        book.save(document("transfer", {line(item, 1, 0, "A1")}, 1, 2), t);
        EXPECT_EQ(serialState(book, item, "A1"), "in_stock|2|transfer|" + std::to_string(t) + "|||");
        // The earlier version has already moved the piece to warehouse 2. Unless its effect is
        // undone before the checks, this transfer from warehouse 1 would be refused as the one
        // above was.
        book.save(document("transfer", {line(item, 1, 0, "A1")}, 1, 2), t, true);  // re-save: same place
        EXPECT_EQ(serialState(book, item, "A1"), "in_stock|2|transfer|" + std::to_string(t) + "|||");
        book.remove(t);
        EXPECT_EQ(serialState(book, item, "A1"), "in_stock|1|purchase|" + std::to_string(p) + "|||");
    }
}

TEST(StockSerials, ResaveOfASaleFindsItsPieceReleasedInBothGatewayModes) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        // Default settings leave negative stock forbidden, so the balance check runs here along
        // with the serial checks.
        StockBook book(Settings{}, held);
        const auto item = addSerialItems(book).forced;
        const auto s = book.newDocumentId();
        book.save(document("purchase", {line(item, 2, 10, "A1, A2")}), book.newDocumentId());
        book.save(document("sale", {line(item, 1, 10, "A1")}), s);
        // A1 is marked sold by this very document. The register must show it released before the
        // new version is checked, or the sale would be refused as a second issue.
        book.save(document("sale", {line(item, 1, 10, "A1")}), s, true);
        EXPECT_EQ(serialState(book, item, "A1").substr(0, 5), "sold|");
        book.save(document("sale", {line(item, 1, 10, "A2")}), s, true);
        EXPECT_EQ(serialState(book, item, "A1").substr(0, 9), "in_stock|");
        EXPECT_EQ(serialState(book, item, "A2").substr(0, 5), "sold|");
    }
}

TEST(StockFabric, GarmentSaleIssuesTheCloth) {
    struct Case {
        const char* name;
        Settings settings;
        double clothStock;
        double garments;
        std::string refusal;
        double clothAfter;
    };
    const std::vector<Case> cases = {
        {"tailoring on", {{"tailor.fabric", "TRUE"}}, 10, 2, "", 5},
        // On the thousandths the stock keeps, 4.9999995 is 5: the cloth runs out exactly.
        {"just enough on the stock scale", {{"tailor.fabric", "1"}}, 4.9999995, 2, "", 0},
        {"not enough cloth", {{"tailor.fabric", "1"}}, 4.99, 2, "القماش «مادة C» لا يكفي لـ«ثوب» — المتاح 4.99 والمطلوب 5", 4.99},
        {"tailoring off moves the garment", {}, 10, 2, "", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StockBook book(c.settings);
        const auto cloth = book.addItem("C");
        const auto garment = book.addItem("G", {{"consume_item_id", cloth}, {"consume_qty", 2.5}});
        // The stock is written directly, so the averages are known: cloth at 3, garments at 7.
        // With tailoring, 2 garments take 2 × 2.5 = 5 of cloth and cost 15; without it, 2 garments
        // leave the stock of 10 and cost 14.
        book.file().db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, ?, 3), (?, 1, 10, 7)",
                                 {cloth, c.clothStock, garment});
        auto l = line(garment, c.garments, 50);
        // The refusal names the garment by the line's own name, not by the item's.
        l.line_name = "ثوب";
        const auto doc = document("sale", {l});
        if (!c.refusal.empty()) {
            EXPECT_EQ(refusal(book, doc, book.newDocumentId()), c.refusal);
            continue;
        }
        const auto costing = book.save(doc, book.newDocumentId());
        // The tolerance is finer than the rounding under test: a remainder of 4.9999995 - 5 =
        // -0.0000005 would fail.
        EXPECT_NEAR(book.stock(cloth, 1).qty, c.clothAfter, 1e-9);
        // Tailoring is inferred from the case having any settings at all, so a case with some
        // other setting would need a flag of its own.
        const bool tailoring = !c.settings.empty();
        EXPECT_EQ(book.stock(garment, 1).qty, tailoring ? 10 : 8);
        EXPECT_NEAR(costing.costTotal, tailoring ? 15 : 14, 1e-9);
        // The line records the cloth for one garment, 2.5, not the 5 issued for both.
        EXPECT_EQ(costing.lines[0].consume_qty, tailoring ? std::optional<double>(2.5) : std::nullopt);
    }
}

TEST(StockFabric, ReturnPutsTheClothBackAndZeroConsumptionMovesNothing) {
    StockBook book(Settings{{"tailor.fabric", "1"}});
    const auto cloth = book.addItem("C");
    const auto garment = book.addItem("G", {{"consume_item_id", cloth}, {"consume_qty", 2.5}});
    book.file().db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, 10, 3)", {cloth});
    const auto back = book.save(document("sale_return", {line(garment, 2, 50)}), book.newDocumentId());
    // The cloth comes back at its average: 2 × 2.5 = 5 at 3 gives 15, and the stock grows from 10
    // to 15.
    EXPECT_NEAR(back.costTotal, 15, 1e-9);
    EXPECT_EQ(book.stock(cloth, 1).qty, 15);
    EXPECT_FALSE(book.stock(garment, 1).exists);
    auto none = line(garment, 2, 50);
    // A zero on the line overrides the item's 2.5. The garment itself has no stock, yet the sale
    // is accepted because nothing is issued.
    none.consume_qty = 0;
    const auto zero = book.save(document("sale", {none}), book.newDocumentId());
    EXPECT_EQ(zero.costTotal, 0);
    // The one move is the cloth coming back with the return; the sale added none.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves"), 1);
}

}  // namespace
}  // namespace tesvar::testing
