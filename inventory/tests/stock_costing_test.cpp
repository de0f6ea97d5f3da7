// Receipts, issues, the weighted average, FIFO layers, the cost price fallbacks, transfers and the other
// line rules of the costing engine, on a real company file.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "inventory/stock/stock_engine.h"
#include "inventory/stock/stock_texts.h"
#include "inventory/tests/stock_fixture.h"
#include "inventory/warehouses/cost_adjustment.h"

namespace tesvar::testing {
namespace {

// Writes only the balance, without a move or a cost layer. The tests can therefore count the moves
// and layers of the document under test alone.
void putStock(StockBook& book, std::int64_t item, std::int64_t wh, double qty, double avg) {
    book.file().db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)", {item, wh, qty, avg});
}

// One document line against one balance. No value in "before" means that the item has no stock row
// yet; the last four figures are the balance and the move expected afterwards.
struct WeightedCase {
    const char* name;
    std::optional<std::pair<double, double>> before;  // (Q, A)
    const char* kind;
    double qty;
    double price;
    std::map<std::string, std::string> settings;
    double afterQ, afterA;
    double moveUnit, moveTotal;
};

// The weighted-average examples: one purchase, sale or return against a known balance.
TEST(StockCosting, WeightedAverageExamples) {
    // W2 blends (10 × 5 + 10 × 8) / 20 = 6.5. Sales and sale returns move at that average, not at
    // their price of 9. W6 gives (−5 × 10 + 10 × 12) / 5 = 14, while in W7 the balance stays
    // negative and the average simply becomes the receipt's 7.
    const std::vector<WeightedCase> cases = {
        {"W1 first purchase", std::nullopt, "purchase", 10, 5, {}, 10, 5, 5, 50},
        {"W2 second purchase", std::pair{10.0, 5.0}, "purchase", 10, 8, {}, 20, 6.5, 8, 80},
        {"W3 sale at the average", std::pair{20.0, 6.5}, "sale", 12, 9, {}, 8, 6.5, 6.5, 78},
        {"W4 sale return at the average", std::pair{8.0, 6.5}, "sale_return", 2, 9, {}, 10, 6.5, 6.5, 13},
        {"W5 receipt", std::pair{10.0, 3.0}, "purchase", 10, 5, {}, 20, 4, 5, 50},
        {"W6 receipt into negative stock", std::pair{-5.0, 10.0}, "purchase", 10, 12, {}, 5, 14, 12, 120},
        {"W7 receipt leaving negative stock", std::pair{-5.0, 10.0}, "purchase", 3, 7, {}, -2, 7, 7, 21},
    };
    // A new book for each case keeps the single move row and the item's balance free of the cases
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StockBook book(c.settings);
        const auto item = book.addItem("A");
        if (c.before) putStock(book, item, 1, c.before->first, c.before->second);
        if (!c.before && std::string(c.kind) != "purchase") continue;
        const auto costing = book.save(document(c.kind, {line(item, c.qty, c.price)}), book.newDocumentId());
        const StockRow after = book.stock(item, 1);
        EXPECT_NEAR(after.qty, c.afterQ, 1e-9);
        EXPECT_NEAR(after.avg, c.afterA, 1e-9);
        const Rows moves = book.rows("SELECT * FROM stock_moves");
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_NEAR(toDoubleOrZero(moves[0]["unit_cost"]), c.moveUnit, 1e-9);
        EXPECT_NEAR(toDoubleOrZero(moves[0]["total_cost"]), c.moveTotal, 1e-9);
        EXPECT_NEAR(toDoubleOrZero(moves[0]["balance_after"]), c.afterQ, 1e-9);
        // The document's total is positive for receipts and issues alike; the direction shows only
        // in the move.
        EXPECT_NEAR(costing.costTotal, c.moveTotal, 1e-9);
    }
}

// Layers are written even when the method does not use them, and also under a method name that is
// not known.
TEST(StockCosting, EveryReceiptWritesOneLayerUnderEveryMethod) {
    for (const char* method : {"weighted", "fifo", "last", "max", "real", "nonsense"}) {
        SCOPED_TRACE(method);
        StockBook book(Settings{{"company.cost_method", method}});
        const auto item = book.addItem("A");
        // This balance has no layer behind it, so the one layer found afterwards is the
        // purchase's. The average becomes (10 × 3 + 10 × 5) / 20 = 4.
        putStock(book, item, 1, 10, 3);
        book.save(document("purchase", {line(item, 10, 5)}), book.newDocumentId());
        const Rows layers = book.rows("SELECT * FROM cost_layers");
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(toDoubleOrZero(layers[0]["qty_in"]), 10);
        EXPECT_EQ(toDoubleOrZero(layers[0]["qty_left"]), 10);
        EXPECT_EQ(toDoubleOrZero(layers[0]["unit_cost"]), 5);
        EXPECT_EQ(layers[0].text("doc_type"), "purchase");
        EXPECT_NEAR(book.stock(item, 1).avg, 4, 1e-12);
        EXPECT_NEAR(book.itemCost(item, "avg_cost"), 4, 1e-12);  // the receiving warehouse's new average
    }
}

// With no stock row, the cost comes from the item's own average, 6, and not from the sale price,
// 9. The new row keeps that cost, so 4 pieces leave −4 at 6 and a move worth 24.
TEST(StockCosting, IssueWithoutRowCreatesItAtTheIssueCost) {
    StockBook book(Settings{{"system.negative_stock", "1"}});
    const auto item = book.addItem("A", {{"avg_cost", 6.0}});
    book.save(document("sale", {line(item, 4, 9)}), book.newDocumentId());
    const StockRow s = book.stock(item, 1);
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.qty, -4);
    EXPECT_EQ(s.avg, 6);
    EXPECT_NEAR(queryDouble(book.file().db(), "SELECT total_cost FROM stock_moves"), 24, 1e-12);
}

// Each line is checked against what the earlier lines of the same document left. Six in stock
// cover the first line's 4, but then 2 remain for a second line of 3.
TEST(StockCosting, AvailabilityIsCheckedAgainstTheRunningBalance) {
    struct Case {
        std::map<std::string, std::string> settings;
        bool refused;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{{"system.negative_stock", "true"}}, true},  // only "1" counts
        {{{"sales.allow_oversell", "1"}}, false},
        {{{"system.negative_stock", "1"}}, false},
    };
    for (const auto& c : cases) {
        StockBook book(c.settings);
        const auto item = book.addItem("A");
        putStock(book, item, 1, 6, 5);
        const std::string before = book.file().dump();
        // Two lines of one item: the second sees what the first left (2), not what is stored (6).
        auto doc = document("sale", {line(item, 4, 9), line(item, 3, 9)});
        if (c.refused) {
            try {
                book.save(doc, book.newDocumentId());
                ADD_FAILURE() << "not refused";
            } catch (const DocumentRuleError& e) {
                // The message names the remaining 2, which proves that the check did not look at
                // the stored 6.
                EXPECT_EQ(std::string(e.what()), "الرصيد لا يكفي للمادة «مادة " + std::to_string(item) + "» — المتاح 2");
            }
            // The first line was acceptable by itself, yet none of it may stay in the file once
            // the second is refused.
            EXPECT_EQ(book.file().dump(), before);
        } else {
            book.save(doc, book.newDocumentId());
            EXPECT_EQ(book.stock(item, 1).qty, -1);
            // Each move records the balance after its own line, 2 and then −1, not the document's
            // final one twice.
            const Rows moves = book.rows("SELECT balance_after FROM stock_moves ORDER BY id");
            EXPECT_EQ(toDoubleOrZero(moves[0]["balance_after"]), 2);
            EXPECT_EQ(toDoubleOrZero(moves[1]["balance_after"]), -1);
        }
    }
}

// The FIFO examples on layers 10 @ 5 (older) and 10 @ 8.
TEST(StockCosting, FifoTakesTheOldestLayersFirst) {
    // The costs match the issues one by one. X1 takes 10 × 5 + 2 × 8 = 66. The sale after it finds
    // 8 left at 8 and values the 2 pieces beyond the layers at the average, so 64 + 13 = 77.
    struct Case {
        const char* name;
        std::vector<double> issues;  // one document each
        std::vector<double> costs;
        std::vector<double> layersAfter;
        std::size_t uses;
    };
    const std::vector<Case> cases = {
        {"X1 sale 12", {12}, {66}, {0, 8}, 2},
        {"X2 then sale 10 beyond the layers", {12, 10}, {66, 8 * 8 + 2 * 6.5}, {0, 0}, 3},
        {"sale inside the first layer", {4}, {20}, {6, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Negative stock has to be allowed because the second example sells 22 of 20 pieces.
        StockBook book(Settings{{"company.cost_method", "fifo"}, {"system.negative_stock", "1"}});
        const auto item = book.addItem("A");
        // The dates settle which layer is older, and they agree with the order in which the layers
        // are written.
        book.save(document("purchase", {line(item, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
        book.save(document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
        for (std::size_t i = 0; i < c.issues.size(); ++i) {
            const auto costing = book.save(document("sale", {line(item, c.issues[i], 20)}), book.newDocumentId());
            EXPECT_NEAR(costing.costTotal, c.costs[i], 1e-9);
            const double unit = queryDouble(book.file().db(), "SELECT unit_cost FROM stock_moves ORDER BY id DESC LIMIT 1");
            // The move carries one blended unit cost, 66 / 12 = 5.5 in the first example, even
            // though two layers were used.
            EXPECT_NEAR(unit, c.costs[i] / c.issues[i], 1e-9);
        }
        const Rows layers = book.rows("SELECT qty_left FROM cost_layers ORDER BY doc_date, id");
        ASSERT_EQ(layers.size(), c.layersAfter.size());
        for (std::size_t i = 0; i < layers.size(); ++i) EXPECT_NEAR(toDoubleOrZero(layers[i]["qty_left"]), c.layersAfter[i], 1e-9);
        // A use row belongs to a layer, so the 2 pieces sold beyond the layers have none: 2 rows
        // from the first sale and 1 from the second.
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), static_cast<std::int64_t>(c.uses));
        EXPECT_NEAR(book.stock(item, 1).avg, 6.5, 1e-12);  // FIFO issues leave the average alone
    }
}

// The first line takes 4 at 5. The second must carry on with the 6 left in that layer and then 2
// at 8, so 46, whether the gateway holds writes back or works on the local file.
TEST(StockCosting, FifoSecondLineStartsWhereTheFirstLeftInBothGatewayModes) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held writes" : "local file");
        StockBook book(Settings{{"company.cost_method", "fifo"}}, held);
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
        book.save(document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
        const auto costing = book.save(document("sale", {line(item, 4, 20), line(item, 8, 20)}), book.newDocumentId());
        EXPECT_NEAR(costing.lines[0].cost, 20, 1e-9);
        EXPECT_NEAR(costing.lines[1].cost, 6 * 5 + 2 * 8, 1e-9);
        // The running balance goes from 20 to 16 and then 8, which shows that quantities carry
        // over between lines just as the layers do.
        const Rows moves = book.rows("SELECT balance_after FROM stock_moves WHERE doc_type = 'sale' ORDER BY id");
        EXPECT_EQ(toDoubleOrZero(moves[0]["balance_after"]), 16);
        EXPECT_EQ(toDoubleOrZero(moves[1]["balance_after"]), 8);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), 3);
        EXPECT_NEAR(book.layersLeft(item, 1), 8, 1e-9);
    }
}

// After selling 4 of 10, the layer still holds 10. Outside FIFO, what the layers hold is therefore
// no measure of the stock.
TEST(StockCosting, OtherMethodsNeverTouchLayers) {
    for (const char* method : {"weighted", "last", "max", "real"}) {
        SCOPED_TRACE(method);
        StockBook book(Settings{{"company.cost_method", method}});
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 10, 5)}), book.newDocumentId());
        book.save(document("sale", {line(item, 4, 20)}), book.newDocumentId());
        EXPECT_EQ(book.layersLeft(item, 1), 10);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), 0);
    }
}

// The fallbacks of the cost price: item with last_cost 0, avg_cost 3, unit-1 cost 4, no stock row.
TEST(StockCosting, CostPriceFallbacks) {
    // Each case sets all the places a cost can come from. No warehouse average means that there is
    // no stock row.
    struct Case {
        const char* method;
        double last, max, itemAvg, unitCost;
        std::optional<double> warehouseAvg;
        double expected;
    };
    // A last or highest cost of 0 counts as unknown. The search then goes to the warehouse's
    // average, the item's average and the cost of unit 1, and ends at 0. Weighted, FIFO and real
    // begin at the warehouse's average, so their 7 and 9 are ignored.
    const std::vector<Case> cases = {
        {"last", 0, 0, 3, 4, std::nullopt, 3},
        {"last", 0, 0, 0, 4, std::nullopt, 4},
        {"last", 0, 0, 0, 0, std::nullopt, 0},
        {"last", 7, 9, 3, 4, 2.0, 7},
        {"max", 7, 9, 3, 4, 2.0, 9},
        {"last", 0, 0, 3, 4, 2.0, 2},
        {"weighted", 7, 9, 3, 4, 2.0, 2},
        {"fifo", 7, 9, 3, 4, std::nullopt, 3},
        {"real", 7, 9, 3, 4, 2.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.expected));
        // The prefetch only saves reads. A cost must be the same whether it comes from the
        // prefetched values or is read when asked for.
        for (bool prefetched : {false, true}) {
            StockBook book(Settings{{"company.cost_method", c.method}});
            const auto item = book.addItem("A", {{"last_cost", c.last}, {"max_cost", c.max}, {"avg_cost", c.itemAvg}});
            book.file().db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 1, ?)", {item, c.unitCost});
            if (c.warehouseAvg) putStock(book, item, 1, 5, *c.warehouseAvg);
            StockEngine engine(book.gateway(), book.context());
            if (prefetched) engine.prefetchStockState(document("sale", {line(item, 1)}));
            EXPECT_NEAR(engine.costPriceForMethod(item, 1), c.expected, 1e-12);
        }
    }
}

// A transfer is costed on the issue side and received at exactly that cost, so value is conserved.
TEST(StockCosting, TransferKeepsStockValue) {
    // Warehouse 1 holds 10 at 5 and warehouse 2 holds 10 at 8, 130 together. Moving 5 carries 25
    // across, so the second average becomes (80 + 25) / 15 = 7 and the total stays 130.
    for (const char* method : {"weighted", "fifo"}) {
        SCOPED_TRACE(method);
        StockBook book(Settings{{"company.cost_method", method}});
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 10, 5)}, 1), book.newDocumentId());
        book.save(document("purchase", {line(item, 10, 8)}, 2), book.newDocumentId());
        // The line's price of 0 plays no part; the sending warehouse's cost decides.
        const auto costing = book.save(document("transfer", {line(item, 5, 0)}, 1, 2), book.newDocumentId());
        EXPECT_NEAR(costing.costTotal, 25, 1e-9);
        const StockRow w1 = book.stock(item, 1), w2 = book.stock(item, 2);
        EXPECT_NEAR(w1.qty * w1.avg + w2.qty * w2.avg, 130, 1e-9);
        EXPECT_NEAR(w2.avg, 7, 1e-9);
        // Under FIFO the layers must add up to the same value, so the receipt has to open a layer
        // at the cost the issue took out. Under weighted the sending layers are not drawn down and
        // the sum would not hold.
        if (std::string(method) == "fifo") EXPECT_NEAR(book.layersValue(item, 1) + book.layersValue(item, 2), 130, 1e-9);
        const Rows moves = book.rows("SELECT warehouse_id, qty_in, qty_out, unit_cost FROM stock_moves WHERE doc_type = 'transfer' ORDER BY id");
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(toIntOrZero(moves[0]["warehouse_id"]), 2);  // the receipt first
        EXPECT_EQ(toDoubleOrZero(moves[0]["qty_in"]), 5);
        EXPECT_EQ(toIntOrZero(moves[1]["warehouse_id"]), 1);
        EXPECT_EQ(toDoubleOrZero(moves[1]["qty_out"]), 5);
        // The issue records the same unit cost of 5 at which the other side was received.
        EXPECT_NEAR(toDoubleOrZero(moves[1]["unit_cost"]), 5, 1e-12);
    }
}

// Every case is the item's first receipt, so the new average is the line's unit cost itself and
// can be checked directly.
TEST(StockCosting, PurchaseCostIsInBaseCurrencyAfterDiscountsWithExcise) {
    struct Case {
        const char* name;
        double qty, price, discountRate, discountValue, F, tax2, rate;
        double unitCost;
    };
    // A discount value is for the whole line: (4 × 10 − 8) / 4 = 8. A rate of 10 and a document
    // factor of 0.5 give 10 × 0.9 × 0.5 = 4.5, excise of 50 turns 10 into 15, and a currency rate
    // of 3.75 turns 100 into 375.
    const std::vector<Case> cases = {
        {"plain", 4, 10, 0, 0, 1, 0, 1, 10},
        {"document rate", 1, 100, 0, 0, 1, 0, 3.75, 375},
        {"rate 0 counts as 1", 1, 100, 0, 0, 1, 0, 0, 100},
        {"line discount value", 4, 10, 0, 8, 1, 0, 1, 8},
        {"line discount rate and document share", 4, 10, 10, 0, 0.5, 0, 1, 4.5},
        {"excise", 2, 10, 0, 0, 1, 50, 1, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StockBook book;
        const auto item = book.addItem("A");
        auto l = line(item, c.qty, c.price);
        l.discount_rate = c.discountRate;
        l.discount_value = c.discountValue;
        l.tax2_rate = c.tax2;
        auto doc = document("purchase", {l});
        // The factor is the share of the price left after the document's discount, so 1 means no
        // discount.
        doc.discount_factor = c.F;
        doc.rate = c.rate;
        book.save(doc, book.newDocumentId());
        EXPECT_NEAR(book.stock(item, 1).avg, c.unitCost, 1e-9);
        EXPECT_NEAR(book.itemCost(item, "last_cost"), c.unitCost, 1e-9);
    }
}

// The receipts between the two purchases come in at other prices and still change neither cost.
TEST(StockCosting, LastAndHighestCostsFollowPurchasesOnly) {
    StockBook book;
    const auto item = book.addItem("A");
    book.save(document("purchase", {line(item, 10, 5)}), book.newDocumentId());
    book.save(document("stock_in", {line(item, 10, 20)}), book.newDocumentId());
    book.save(document("sale_return", {line(item, 1, 30)}), book.newDocumentId());
    book.save(document("transfer", {line(item, 3, 0)}, 1, 2), book.newDocumentId());
    EXPECT_EQ(book.itemCost(item, "last_cost"), 5);
    EXPECT_EQ(book.itemCost(item, "max_cost"), 5);
    // A cheaper purchase lowers the last cost to 4, while the highest stays at 5.
    book.save(document("purchase", {line(item, 1, 4)}), book.newDocumentId());
    EXPECT_EQ(book.itemCost(item, "last_cost"), 4);
    EXPECT_EQ(book.itemCost(item, "max_cost"), 5);
}

// A negative line on a receipt kind is an issue at the current cost (no negative layer), and the reverse.
TEST(StockCosting, NegativeLinesMoveTheOtherWay) {
    for (const char* method : {"weighted", "fifo"}) {
        SCOPED_TRACE(method);
        StockBook book(Settings{{"company.cost_method", method}});
        const auto item = book.addItem("A");
        book.save(document("purchase", {line(item, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
        book.save(document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
        // The price of 99 is ignored: returning goods takes them out at their cost, 4 × 5 = 20
        // under FIFO or 4 × 6.5 = 26 at the average. The total keeps the line's sign and is
        // therefore negative.
        const auto back = book.save(document("purchase", {line(item, -4, 99)}), book.newDocumentId());
        const double expected = std::string(method) == "fifo" ? -20 : -26;
        EXPECT_NEAR(back.costTotal, expected, 1e-9);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers WHERE qty_in < 0 OR qty_left < 0"), 0);
        EXPECT_EQ(book.stock(item, 1).qty, 16);
        // Only FIFO draws the 4 pieces from the layers; the weighted method leaves all 20 in them.
        EXPECT_NEAR(book.layersLeft(item, 1), std::string(method) == "fifo" ? 16 : 20, 1e-9);
        EXPECT_EQ(book.itemCost(item, "last_cost"), 8);  // a negative purchase line is no purchase price

        // The reverse case: a negative sale line brings goods back in, so stock rises from 16 to
        // 18 while the document's cost is negative.
        const auto returned = book.save(document("sale", {line(item, -2, 20)}), book.newDocumentId());
        EXPECT_LT(returned.costTotal, 0);
        EXPECT_EQ(book.stock(item, 1).qty, 18);
        // The direction shows in which column is filled, never in a negative quantity.
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves WHERE qty_in < 0 OR qty_out < 0"), 0);
    }
}

// A line belongs to a unit only if both name and factor match. A carton of 10 is not the item's
// carton of 12, so it updates no unit cost, while blanks around the name do not matter.
TEST(StockCosting, PurchaseUpdatesTheCostOfItsOwnUnit) {
    struct Case {
        const char* unit;
        double factor;
        std::optional<int> unitNo;
    };
    const std::vector<Case> cases = {{"كرتونة", 12, 2}, {"كرتونة", 10, std::nullopt}, {"قطعة", 1, 1}, {" كرتونة ", 12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + std::to_string(c.factor));
        StockBook book;
        const auto item = book.addItem("A", {{"unit2", "كرتونة"}, {"factor2", 12.0}});
        // Unit 1 has no cost row here. A purchase updates an existing row only, so the line in
        // pieces must not add one.
        book.file().db().execute("INSERT INTO item_unit_costs (item_id, unit_no, cost) VALUES (?, 2, 1)", {item});
        auto l = line(item, 2, 60);
        l.unit_name = c.unit;
        // The factor turns the line into base pieces: 2 cartons of 12 put 24 in stock, while the
        // unit's cost stays the price of one carton, 60.
        l.unit_factor = c.factor;
        book.save(document("purchase", {l}), book.newDocumentId());
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM item_unit_costs WHERE item_id = ? AND unit_no = 1", {item}), 0);  // never created
        EXPECT_EQ(queryDouble(book.file().db(), "SELECT cost FROM item_unit_costs WHERE item_id = ? AND unit_no = 2", {item}),
                  c.unitNo == 2 ? 60 : 1);
        EXPECT_NEAR(book.stock(item, 1).qty, 2 * c.factor, 1e-9);
        // Asks the engine directly for the unit it recognises, so a wrong unit can be told apart
        // from a wrong cost update.
        StockEngine engine(book.gateway(), book.context());
        EXPECT_EQ(engine.unitNumberOfLine(item, c.unit, c.factor), c.unitNo);
    }
}

// All of these documents are saved without any stock effect. Not even an empty stock row may
// appear for the items.
TEST(StockCosting, DraftsOrdersAndServicesMoveNothing) {
    StockBook book;
    const auto item = book.addItem("A");
    // The service goes through a purchase, a kind that does move goods, so it is the item's type
    // that stops it here.
    const auto service = book.addItem("S", {{"item_type", "service"}});
    auto draft = document("purchase", {line(item, 5, 5)});
    draft.draft = true;
    EXPECT_EQ(book.save(draft, book.newDocumentId()).costTotal, 0);
    for (const char* kind : {"quote", "sale_order", "purchase_order"}) book.save(document(kind, {line(item, 5, 5)}), book.newDocumentId());
    const auto s = book.save(document("purchase", {line(service, 5, 5)}), book.newDocumentId());
    EXPECT_EQ(s.costTotal, 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves"), 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock"), 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layers"), 0);
}

// A transfer needs two warehouses. With the sending one present and the receiving one absent, it
// has its own message.
TEST(StockCosting, WarehouseIsRequired) {
    StockBook book;
    const auto item = book.addItem("A");
    auto doc = document("sale", {line(item, 1, 5)});
    // The helper fills in a warehouse by default, so it has to be taken away here.
    doc.warehouse_id.reset();
    EXPECT_THROW(book.save(doc, book.newDocumentId()), DocumentRuleError);
    auto transfer = document("transfer", {line(item, 1, 5)});
    try {
        book.save(transfer, book.newDocumentId());
        ADD_FAILURE();
    } catch (const DocumentRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kNoReceivingWarehouseText);
    }
}

// Three lines must cost one read of each table, and the reads by single item must not happen at
// all.
TEST(StockCosting, PrefetchReadsOncePerChunkAndNotPerLine) {
    StockBook book(Settings{{"company.cost_method", "fifo"}});
    std::vector<StockLine> lines;
    std::vector<std::int64_t> items;
    for (int i = 0; i < 3; ++i) items.push_back(book.addItem("I" + std::to_string(i)));
    for (auto id : items) lines.push_back(line(id, 2, 5));
    // Records the statements sent to the same file. The counts below go by how a statement begins,
    // so they have to follow the engine's wording exactly, including those expected 0 times.
    RecordingGateway recording(book.file().db());
    StockEngine engine(recording, book.context());
    recording.transaction([&] {
        // Without this, values kept from earlier work could stand in for the reads that are being
        // counted.
        engine.clearPostingCaches();
        engine.costDocument(document("purchase", lines), 1);
    });
    EXPECT_EQ(recording.countStarting("SELECT qty, avg_cost FROM stock"), 0u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, warehouse_id, qty, avg_cost FROM stock"), 1u);
    EXPECT_EQ(recording.countStarting("SELECT * FROM (SELECT id, item_id, warehouse_id, doc_date, qty_left, unit_cost FROM cost_layers"), 1u);
    EXPECT_EQ(recording.countStarting("SELECT id, qty_left, unit_cost FROM cost_layers"), 0u);
    EXPECT_EQ(recording.countStarting("SELECT item_id, COALESCE(MAX(cost), 0) AS c FROM item_unit_costs"), 1u);
    // Ids are split into groups of at most 400, so 801 ids make 400, 400 and 1.
    std::set<std::int64_t> many;
    for (int i = 1; i <= 801; ++i) many.insert(i);
    const auto chunks = StockEngine::idChunks(many);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 400u);
    EXPECT_EQ(chunks[2].size(), 1u);
}

// The prefetch reads only the oldest layers that cover the document's own lines; cloth a garment consumes
// beyond that is still taken from the layers, oldest first.
TEST(StockCosting, FifoReadsFurtherLayersWhenTheDocumentNeedsThem) {
    // The fabric setting makes selling a garment consume cloth as well.
    StockBook book(Settings{{"company.cost_method", "fifo"}, {"tailor.fabric", "1"}});
    const auto cloth = book.addItem("C");
    // Each garment takes 2.5 of the cloth, so the line of 2 garments below needs 5.
    const auto garment = book.addItem("G", {{"consume_item_id", cloth}, {"consume_qty", 2.5}});
    // Three layers of 2 at costs 1, 2 and 3, dated one day apart to fix their order.
    for (int i = 1; i <= 3; ++i)
        book.save(document("purchase", {line(cloth, 2, i)}, 1, std::nullopt, "2026-01-0" + std::to_string(i)), book.newDocumentId());
    // The cloth line takes 1 at 1. The garments take the remaining 1 at 1, then 2 at 2 and 2 at 3,
    // so 11. The document's own cloth line asks for 1 only, so the later layers have to be read
    // during costing.
    const auto costing = book.save(document("sale", {line(cloth, 1, 10), line(garment, 2, 50)}), book.newDocumentId());
    EXPECT_NEAR(costing.lines[0].cost, 1, 1e-12);
    EXPECT_NEAR(costing.lines[1].cost, 1 + 2 * 2 + 2 * 3, 1e-12);
    EXPECT_NEAR(book.layersLeft(cloth, 1), 0, 1e-12);
    // One use for the cloth line and three for the garments. The first layer appears twice, once
    // for each line that drew from it.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM cost_layer_uses"), 4);
}

// The receipts and issues a caller builds itself (a production run): the note goes on the move row, and of
// the receipts only a purchase and a production receipt move the last cost; the highest stays a purchase's.
TEST(StockCosting, CallersMovesCarryTheirNoteAndProductionSetsTheLatestCost) {
    // The item starts with a last cost of 5 and a highest of 6. A case that leaves these alone
    // returns them unchanged, and one at 3 shows that the last cost may fall while the highest
    // does not.
    struct Case {
        const char* kind;
        double cost;
        double last, max;
    };
    const std::vector<Case> cases = {
        {"purchase", 8, 8, 8},      {"purchase", 3, 3, 6},   {"production_in", 8, 8, 6},
        {"production_in", 3, 3, 6}, {"stock_in", 8, 5, 6},  {"sale_return", 8, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.cost));
        StockBook book;
        const auto item = book.addItem("A", {{"last_cost", 5.0}, {"max_cost", 6.0}});
        DataGateway& g = book.gateway();
        StockEngine engine(g, book.context());
        // The engine only builds the steps and the caller runs them. The receipt's steps are run
        // before the issue's are built, so the issue finds the 10 pieces and ends at 6.
        g.transaction([&] {
            StockMove in{"2026-01-10", 7, c.kind, item, 1, 10, c.cost, std::nullopt, 1, std::nullopt, std::nullopt, "وارد"};
            g.batch(engine.stockInSteps(in));
            StockMove out{"2026-01-10", 7, "production_out", item, 2, 4, c.cost, std::nullopt, 1, std::nullopt, std::nullopt, "صادر"};
            g.batch(engine.stockOutSteps(out));
        });
        EXPECT_EQ(book.itemCost(item, "last_cost"), c.last);
        EXPECT_EQ(book.itemCost(item, "max_cost"), c.max);
        // The receipt is the item's first stock, so the average is its cost, and the issue leaves
        // it there.
        EXPECT_EQ(book.itemCost(item, "avg_cost"), c.cost);
        const Rows moves = book.rows("SELECT note, balance_after FROM stock_moves ORDER BY id");
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].text("note"), "وارد");
        EXPECT_EQ(moves[1].text("note"), "صادر");
        EXPECT_EQ(toDoubleOrZero(moves[1]["balance_after"]), 6);
    }
    // A trading document's moves carry none.
    StockBook book;
    // A new book, so that the single move counted is the purchase's and none of those from the
    // loop.
    const auto item = book.addItem("A");
    book.save(document("purchase", {line(item, 10, 5)}), book.newDocumentId());
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM stock_moves WHERE note IS NULL"), 1);
}

// A caller's save that revalues an item and then costs a document with the same engine, everything run as
// one batch at the end (the stock take's settlement): the document already sees the new cost.
TEST(StockRevaluation, ADocumentCostedLaterInTheSaveSeesTheNewCost) {
    // A case runs in three steps: an optional document, the revaluation, then a document that must
    // use the new cost. "change" is the difference in stock value; the averages are read after the
    // batch has run.
    struct Case {
        const char* name;
        std::string method, policy;
        std::optional<StockDocument> before;  // costed in the same save before the revaluation
        double cost;
        std::optional<std::int64_t> onlyWarehouse;
        StockDocument after;
        double change, afterCost, itemAverage, lastCost;
        std::vector<std::pair<std::int64_t, double>> averages;  // warehouse → average once the batch ran
    };
    // The item (id 1 in a fresh book): warehouse 1 holds 10 at 5 then 10 at 8 (average 6.5), warehouse 2 10 at 4.
    const std::int64_t item = 1;
    // The change counts only what is in stock at that moment. Revaluing 20 at 6.5 to 10 is worth
    // 70. After a FIFO sale of 12 only 8 at 8 remain, so 16. With one warehouse revalued, the
    // item's average weighs both warehouses: (20 × 10 + 10 × 4) / 30 = 8.
    const std::vector<Case> cases = {
        {"every warehouse, weighted", "weighted", "weighted", std::nullopt, 10, std::nullopt, document("sale", {line(item, 4, 20)}),
         3.5 * 20 + 6 * 10, 40, 10, 4, {{1, 10}, {2, 10}}},
        {"one warehouse, FIFO", "fifo", "weighted", std::nullopt, 10, 1, document("sale", {line(item, 12, 20)}), 70, 120,
         (20 * 10 + 10 * 4) / 30.0, 4, {{1, 10}, {2, 4}}},
        {"after an issue of the same save, FIFO", "fifo", "weighted", document("sale", {line(item, 12, 20)}), 10, 1,
         document("sale", {line(item, 5, 20)}), 8 * (10 - 8), 50, (8 * 10 + 10 * 4) / 18.0, 4, {{1, 10}, {2, 4}}},
        {"a balance the save created", "weighted", "weighted", document("purchase", {line(item, 10, 2)}, 3), 9, std::nullopt,
         document("sale", {line(item, 5, 20)}, 3), 7 * 10 + 2.5 * 20 + 5 * 10, 45, 9, 2, {{1, 9}, {2, 9}, {3, 9}}},
        {"last cost under its policy", "last", "last", std::nullopt, 10, 1, document("sale", {line(item, 4, 20)}), 70, 40,
         (20 * 10 + 10 * 4) / 30.0, 10, {{1, 10}, {2, 4}}},
        {"last cost under another policy", "last", "weighted", std::nullopt, 10, 1, document("sale", {line(item, 4, 20)}), 70, 16,
         (20 * 10 + 10 * 4) / 30.0, 4, {{1, 10}, {2, 4}}},
    };
    for (const auto& c : cases) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", held writes" : ", local file"));
            StockBook book(Settings{{"company.cost_method", c.method}}, held);
            // The cases were built before any book existed and already use id 1, so the test stops
            // if the item gets another id.
            ASSERT_EQ(book.addItem("A", {{"cost_policy", c.policy}}), item);
            book.save(document("purchase", {line(item, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId());
            book.save(document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId());
            // The latest purchase is the one at 4, which is why the last cost stays 4 in cases
            // that do not set it.
            book.save(document("purchase", {line(item, 10, 4)}, 2, std::nullopt, "2026-01-03"), book.newDocumentId());
            DataGateway& g = book.gateway();
            StockEngine engine(g, book.context());
            StockRevaluation revaluation;
            DocumentCosting later;
            g.transaction([&] {
                engine.clearPostingCaches();
                std::vector<SqlStatement> batch;
                // These statements are collected and not yet run. The revaluation therefore has to
                // take the document's effect from the engine itself, since the file still shows
                // the old stock.
                if (c.before) batch = engine.costDocument(*c.before, book.newDocumentId()).statements;
                revaluation = engine.revalueItemCost(item, c.cost, c.onlyWarehouse);
                // Appended behind the document before it. The order in the batch must be the order
                // of costing, because each part was worked out on top of the last.
                batch.insert(batch.end(), revaluation.statements.begin(), revaluation.statements.end());
                engine.clearStockCaches();  // a document writer's habit between documents: the picture stays
                later = engine.costDocument(c.after, book.newDocumentId());
                batch.insert(batch.end(), later.statements.begin(), later.statements.end());
                g.batch(batch);
            });
            // Checks the value change first, then that the later document was costed at the new
            // price, although nothing had been written when it was costed.
            EXPECT_NEAR(revaluation.change, c.change, 1e-9);
            EXPECT_NEAR(later.costTotal, c.afterCost, 1e-9);
            EXPECT_NEAR(book.itemCost(item, "avg_cost"), c.itemAverage, 1e-9);
            EXPECT_NEAR(book.itemCost(item, "last_cost"), c.lastCost, 1e-9);
            for (const auto& [wh, avg] : c.averages) {
                EXPECT_NEAR(book.stock(item, wh).avg, avg, 1e-9) << "warehouse " << wh;
                // Revaluing changes costs and no quantities, so each balance must still equal the
                // sum of its moves.
                EXPECT_NEAR(book.stock(item, wh).qty, book.movesSum(item, wh), 1e-9) << "warehouse " << wh;
            }
            // Layers still open in a revalued warehouse hold the new cost; used-up ones keep theirs.
            for (const Row& r : book.rows("SELECT warehouse_id, qty_left, unit_cost FROM cost_layers WHERE qty_left > 0")) {
                const std::int64_t wh = toIntOrZero(r["warehouse_id"]);
                // Only the chosen warehouse is held to the new cost; with no choice, every
                // warehouse is.
                if (!c.onlyWarehouse || *c.onlyWarehouse == wh) EXPECT_EQ(toDoubleOrZero(r["unit_cost"]), c.cost) << "warehouse " << wh;
            }
        }
    }
}

// A cost must be a finite number that is not negative. NaN needs a case of its own because it
// fails every comparison, so a plain test for less than zero would let it through.
TEST(StockRevaluation, RefusesACostThatIsNoCostAndAnItemThatIsGone) {
    StockBook book;
    const auto item = book.addItem("A");
    StockEngine engine(book.gateway(), book.context());
    const struct {
        std::int64_t item;
        double cost;
        std::string_view refusal;
    } cases[] = {{item, -0.01, kNegativeCostText},
                 {item, std::nan(""), kNegativeCostText},
                 {item, INFINITY, kNegativeCostText},
                 {item + 1, 5, kItemMissingText}};
    for (const auto& c : cases) {
        try {
            // Asked for one item id past the only one in the book, the engine must refuse too,
            // instead of returning steps that would change no row.
            engine.revalueItemCost(c.item, c.cost);
            ADD_FAILURE() << c.cost;
        } catch (const DocumentRuleError& e) {
            EXPECT_EQ(e.message(), c.refusal) << c.cost;
        }
    }
    // No stock at all: only the item's cost, and no change in value.
    const StockRevaluation r = engine.revalueItemCost(item, 5, 2);
    EXPECT_EQ(r.change, 0);
    // The revaluation returns its statements and leaves running them to the caller; the item's
    // cost changes only with the batch below.
    ASSERT_EQ(r.statements.size(), 1u);
    book.gateway().batch(r.statements);
    EXPECT_EQ(book.itemCost(item, "avg_cost"), 5);
}

// Under FIFO the issues leave the average behind (10 at 5 and 10 at 8, then 10 sold at 5: the average stays
// 6.5 while the stock and the inventory account hold 10 at 8): revaluing to 10 is worth 20, not 35, and the
// ledger keeps matching the layers.
TEST(StockRevaluation, UnderFifoTheChangeIsTheOpenLayersChange) {
    // Both settings matter: FIFO lets the average drift from the layers, and the perpetual
    // inventory gives an account balance to compare them with.
    StockBook book(Settings{{"company.cost_method", "fifo"}, {"system.inventory_method", "perpetual"}});
    const auto item = book.addItem("A");
    book.save(document("purchase", {line(item, 10, 5)}, 1, std::nullopt, "2026-01-01"), book.newDocumentId(), false, true);
    book.save(document("purchase", {line(item, 10, 8)}, 1, std::nullopt, "2026-01-02"), book.newDocumentId(), false, true);
    book.save(document("sale", {line(item, 10, 20)}), book.newDocumentId(), false, true);
    ASSERT_NEAR(book.stock(item, 1).avg, 6.5, 1e-12);
    // The ledger holds 50 + 80 − 50 = 80, while 10 pieces at the average of 6.5 would be 65. A
    // change worked out from the average would miss the account by 15.
    ASSERT_NEAR(book.inventoryBalance(), 80, 1e-9);
    // The other side of the adjustment's journal; the value difference needs an account to go to.
    book.file().db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('511', 'فروقات الجرد', 1, 'expense')");
    InventoryContext context;
    context.ledger = book.context();
    CostAdjustmentService service(&book.gateway(), context);
    // The preview must not change anything. The adjustment below still finds the full 20 to post,
    // which it could not if the new cost were already in place.
    EXPECT_NEAR(service.previewCostChange(item, 10), 20, 1e-9);
    CostAdjustOptions options;
    options.date = "2026-01-11";
    // Returns the posted change: the open layer of 10 goes from 8 to 10, so 20.
    EXPECT_NEAR(service.adjustItemCost(item, "", std::nullopt, 10, options), 20, 1e-9);
    EXPECT_NEAR(book.layersValue(item, 1), 100, 1e-9);
    EXPECT_NEAR(book.inventoryBalance(), 100, 1e-9);
    // Layers, account and average agree again: 10 pieces at 10 are worth 100 by each measure.
    EXPECT_NEAR(book.stock(item, 1).avg, 10, 1e-12);
}

}  // namespace
}  // namespace tesvar::testing
