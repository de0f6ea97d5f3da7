// Faults found by checking the save against an outside model, each with the smallest sequence that shows
// it: settlement lines off by a halala, documents that are no documents, fractions that do not add up, re-saves
// that move costs, free goods costed at another warehouse's average, mixed signs of one item, stock vouchers
// whose journals did not balance.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/format/money.h"
#include "inventory/stocktake/stock_take_service.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Σ debit − Σ credit of one account's lines, in halalas.
Halalas accountHalalas(TradeBook& book, const std::string& code) {
    return toHalalas(queryDouble(book.db(),
                                 "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON "
                                 "a.id = jl.account_id WHERE a.code = ?",
                                 {code}));
}

double stockValue(TradeBook& book) { return queryDouble(book.db(), "SELECT COALESCE(SUM(qty * avg_cost), 0) FROM stock"); }

// 1 × 10.30 with a 5 % line discount and 15 % VAT: 9.785 + 1.46775 = 11.25275, shown and paid as 11.25,
// while its lines round to 9.79 + 1.47 = 11.26.
DocumentLine oddLine(std::int64_t item) {
    DocumentLine l = itemLine(item, 1, 10.30, 15);
    l.discount_rate = 5;
    return l;
}

TEST(TradingFaults, TheSettlementLineIsTheDocumentsRoundedTotal) {
    struct Case {
        std::string name;
        std::string kind;
        bool withPartner;
        std::string settlementCode;  // the account that must end at zero (partner) or carry 11.25 (cash)
        Halalas settlement;
    };
    const std::vector<Case> cases{
        {"walk-in cash sale", "sale", false, "1311", 1125},
        {"paid sale to a customer", "sale", true, "121001", 0},
        {"paid purchase from a vendor", "purchase", true, "221001", 0},
        {"paid sales return", "sale_return", true, "121001", 0},
    };
    for (const Case& c : cases) {
        TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
        const auto item = book.addItem("A");
        TradeDocument d = doc(c.kind, {oddLine(item)});
        if (c.withPartner) d.partner_id = c.kind == "purchase" ? book.vendor() : book.customer();
        d.paid_amount = 11.25;
        book.service()->saveTradeDocument(d, std::nullopt);
        EXPECT_EQ(formatAmount(queryDouble(book.db(), "SELECT net_total FROM invoices WHERE id = ?", {*d.id})), "11.25") << c.name;
        EXPECT_EQ(accountHalalas(book, c.settlementCode), c.kind == "sale_return" ? -c.settlement : c.settlement) << c.name;
        EXPECT_EQ(toHalalas(book.trialDifference()), 0) << c.name;
        // The revenue (or inventory) line takes the halala; the VAT line keeps the invoice's 1.47.
        const std::string vat = c.kind == "purchase" ? "124" : "224";
        EXPECT_EQ(std::llabs(accountHalalas(book, vat)), 147) << c.name;
    }
}

TEST(TradingFaults, WhatIsNoValidDocumentIsRefusedWithTheFileUnchanged) {
    TradeBook book;
    const auto item = book.addItem("A");
    const auto gone = book.addItem("B");
    book.receive(item, 10, 10);
    TradeDocument sale = doc("sale", {itemLine(item, 2, 20)});
    book.service()->saveTradeDocument(sale, std::nullopt);
    TradeDocument purchase = doc("purchase", {itemLine(item, 1, 10)});
    book.service()->saveTradeDocument(purchase, std::nullopt);
    book.db().execute("DELETE FROM items WHERE id = ?", {gone});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::function<TradeDocument()> make;
        std::string message;
    };
    const std::vector<Case> cases{
        {"purchase return against a sale",
         [&] {
             TradeDocument d = doc("purchase_return", {itemLine(item, 1, 20)});
             d.source_doc_id = sale.id;
             return d;
         },
         "مرتجع المشتريات يُسجَّل على فاتورة مشتريات — المستند الأصلي فاتورة مبيعات"},
        {"sales return against a purchase",
         [&] {
             TradeDocument d = doc("sale_return", {itemLine(item, 1, 10)});
             d.source_doc_id = purchase.id;
             return d;
         },
         "مرتجع المبيعات يُسجَّل على فاتورة مبيعات — المستند الأصلي فاتورة مشتريات"},
        {"deleted item", [&] { return doc("sale", {itemLine(gone, 1, 10, 0, "محذوف")}); },
         "الصنف «محذوف» غير موجود في دليل الأصناف (ربما حُذف) — احذف السطر أو اختر صنفاً آخر"},
        {"item that never existed", [&] { return doc("purchase", {itemLine(item, 1, 10), itemLine(9999, 1, 10, 0, "وهمي")}); },
         "الصنف «وهمي» غير موجود في دليل الأصناف (ربما حُذف) — احذف السطر أو اختر صنفاً آخر"},
        {"warehouse that does not exist", [&] { return doc("purchase", {itemLine(item, 1, 10)}, 77); },
         "المستودع المختار غير موجود — اختر مستودعاً من القائمة"},
        {"transfer to itself",
         [&] {
             TradeDocument d = doc("transfer", {itemLine(item, 1, 10)});
             d.warehouse_to_id = 1;
             return d;
         },
         "لا تصح المناقلة من المستودع إلى نفسه — اختر مستودعاً مستلماً آخر"},
        {"NaN quantity", [&] { return doc("sale", {itemLine(item, nan, 10, 0, "مادة")}); },
         "رقم غير صالح في السطر «مادة» — صحّح الكمية والسعر والحسم والضريبة"},
        {"infinite price", [&] { return doc("purchase", {itemLine(item, 1, inf, 0, "مادة")}); },
         "رقم غير صالح في السطر «مادة» — صحّح الكمية والسعر والحسم والضريبة"},
        {"credit sale to a partner that does not exist",
         [&] {
             TradeDocument d = doc("sale", {itemLine(item, 1, 10)});
             d.payment_method = "credit";
             d.partner_id = 4242;
             return d;
         },
         "الجهة المختارة (الزبون أو المورّد) غير موجودة — اختر جهة من القائمة"},
    };
    for (const Case& c : cases) {
        const std::string before = book.file().dump();
        TradeDocument d = c.make();
        const std::string message = refusalMessage([&] { book.service()->saveTradeDocument(d, std::nullopt); });
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(book.file().dump(), before) << c.name;
        EXPECT_FALSE(d.id) << c.name;
    }
}

// A database failure the checks do not foresee reaches the user with its own message, never the statement.
TEST(TradingFaults, AFailingStatementShowsNoSql) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 5, 10);
    book.db().execute("CREATE TRIGGER refuse_lines BEFORE INSERT ON invoice_lines BEGIN "
                      "SELECT RAISE(ABORT, 'constraint failed'); END");
    TradeDocument d = doc("sale", {itemLine(item, 1, 10)});
    const std::string message = refusalMessage([&] { book.service()->saveTradeDocument(d, std::nullopt); });
    EXPECT_FALSE(message.empty());
    for (const char* sql : {"INSERT", "invoice_lines", "constraint", "VALUES"})
        EXPECT_EQ(message.find(sql), std::string::npos) << message;
}

TEST(StockFaults, TenthsAndThousandthsAddUpExactly) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 0.3, 10);
    for (double q : {0.1, 0.2}) {
        TradeDocument s = doc("sale", {itemLine(item, q, 20)});
        EXPECT_NO_THROW(book.service()->saveTradeDocument(s, std::nullopt)) << q;
    }
    EXPECT_EQ(book.stockQty(item), 0.0);
    // A balance an older file holds with binary noise still covers what it shows.
    book.receive(item, 1, 10);
    book.db().execute("UPDATE stock SET qty = 0.19999999999999998 WHERE item_id = ?", {item});
    TradeDocument s = doc("sale", {itemLine(item, 0.2, 20)});
    EXPECT_NO_THROW(book.service()->saveTradeDocument(s, std::nullopt));
    EXPECT_EQ(book.stockQty(item), 0.0);
    // Thousandths under FIFO: layers empty to exactly zero as well.
    TradeBook fifo(TradeSettings{{"company.cost_method", "fifo"}});
    const auto f = fifo.addItem("F");
    fifo.receive(f, 0.7, 10);
    for (double q : {0.1, 0.2, 0.4}) {
        TradeDocument sf = doc("sale", {itemLine(f, q, 20)});
        fifo.service()->saveTradeDocument(sf, std::nullopt);
    }
    EXPECT_EQ(fifo.stockQty(f), 0.0);
    EXPECT_EQ(queryDouble(fifo.db(), "SELECT qty_left FROM cost_layers WHERE item_id = ?", {f}), 0.0);
}

TEST(StockFaults, ReSavingASaleUnderTheWeightedAverageKeepsItsCost) {
    TradeBook book(TradeSettings{{"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 10);
    TradeDocument sale = doc("sale", {itemLine(item, 5, 30)});
    auto service = book.service();
    service->saveTradeDocument(sale, std::nullopt);
    book.receive(item, 10, 20);
    const std::string before = book.file().dump();
    service->saveTradeDocument(sale, std::nullopt);
    EXPECT_DOUBLE_EQ(sale.lines[0].cost, 50);
    EXPECT_NEAR(queryDouble(book.db(), "SELECT avg_cost FROM stock WHERE item_id = ?", {item}), 250.0 / 15, 1e-9);
    EXPECT_NEAR(queryDouble(book.db(), "SELECT cost_total FROM invoices WHERE id = ?", {*sale.id}), 50, 1e-9);
}

// Every table as a list of texts, reals to six places, without the row ids and times a re-save renews.
std::vector<std::string> pictureOf(TradeBook& book) {
    std::vector<std::string> out;
    const std::vector<std::pair<std::string, std::string>> tables{
        {"stock", "SELECT item_id, warehouse_id, qty, avg_cost FROM stock ORDER BY item_id, warehouse_id"},
        {"moves", "SELECT doc_type, doc_id, line_no, item_id, warehouse_id, qty_in, qty_out, unit_cost, balance_after "
                  "FROM stock_moves ORDER BY doc_id, line_no, item_id, warehouse_id, qty_in"},
        {"layers", "SELECT id, item_id, warehouse_id, qty_in, qty_left, unit_cost FROM cost_layers ORDER BY id"},
        {"uses", "SELECT layer_id, doc_id, qty, unit_cost FROM cost_layer_uses ORDER BY doc_id, layer_id, qty"},
        {"items", "SELECT id, avg_cost, last_cost, max_cost FROM items ORDER BY id"},
        {"lines", "SELECT invoice_id, line_no, qty, base_qty, cost, total FROM invoice_lines ORDER BY invoice_id, line_no"},
        {"invoices", "SELECT id, doc_no, net_total, paid_amount, cost_total, status FROM invoices ORDER BY id"},
        {"journals", "SELECT doc_no, source_type, source_id, total_debit FROM journals ORDER BY source_id, source_type"},
        {"ledger", "SELECT j.source_id, jl.account_id, SUM(jl.debit), SUM(jl.credit) FROM journal_lines jl JOIN journals j "
                   "ON j.id = jl.journal_id GROUP BY j.source_id, jl.account_id ORDER BY 1, 2"},
    };
    for (const auto& [name, sql] : tables)
        for (const Row& r : book.rows(sql)) {
            std::string line = name + ":";
            for (const Value& v : r.values()) {
                if (v.isReal()) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.6f", std::round(v.realValue() * 1e6) / 1e6 + 0.0);
                    line += text;
                } else {
                    line += v.toText();
                }
                line += "|";
            }
            out.push_back(line);
        }
    return out;
}

// A seeded random run of purchases, sales, transfers and returns under one cost method. Every value is
// drawn into its own name in a fixed order, never inside one argument list, so every compiler makes the
// same run. Returns the ids of the documents saved.
std::vector<std::int64_t> saveRandomRun(TradeBook& book, DocumentService& service, unsigned seed, int documents) {
    std::vector<std::int64_t> items;
    for (int i = 0; i < 4; ++i) items.push_back(book.addItem("I" + std::to_string(i)));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::int64_t> saved, sales;
    for (int n = 0; n < documents; ++n) {
        const int what = pick(10);
        std::string kind = what < 4 ? "purchase" : what < 8 ? "sale" : what < 9 ? "transfer" : "sale_return";
        if (kind == "sale_return" && sales.empty()) kind = "sale";
        const std::int64_t warehouse = 1 + pick(2);
        TradeDocument d = doc(kind, {}, warehouse);
        if (kind == "sale_return") {
            const std::int64_t source = sales[static_cast<std::size_t>(pick(static_cast<int>(sales.size())))];
            const TradeDocument src = *service.loadTradeDocument(source);
            d = doc(kind, {src.lines[0]}, *src.warehouse_id);
            d.lines[0].qty = 0.5;
            d.source_doc_id = src.id;
        } else {
            for (int l = 0, lines = 1 + pick(3); l < lines; ++l) {
                const std::int64_t item = items[static_cast<std::size_t>(pick(4))];
                const double qty = (1 + pick(40)) / 10.0;
                const double price = 1 + pick(3000) / 100.0;
                const double vat = pick(2) ? 15 : 0;
                d.lines.push_back(itemLine(item, qty, price, vat));
            }
        }
        if (kind == "transfer") d.warehouse_to_id = d.warehouse_id == 1 ? 2 : 1;
        try {
            service.saveTradeDocument(d, std::nullopt);
            saved.push_back(*d.id);
            if (kind == "sale") sales.push_back(*d.id);
        } catch (const BusinessRuleError&) {
        } catch (const PostingError&) {
        }
    }
    return saved;
}

// A purchase with two lines of one item, then a sale that leaves less than its last line: re-saving the
// purchase undoes both lines first, which takes the balance below zero, and the first line saved again
// leaves it there. That line must keep the value the undoing took out, or the last line brings the
// balance back at another average.
TEST(StockFaults, ReSavingAPurchaseWhoseUndoingTakesTheBalanceBelowZeroKeepsTheAverage) {
    struct Case {
        std::string method;
        double sold;  // of the 2 bought
    };
    const std::vector<Case> cases{{"weighted", 1.7}, {"weighted", 1}, {"fifo", 1.7}, {"fifo", 1}};
    for (const Case& c : cases) {
        const std::string name = c.method + " sold " + std::to_string(c.sold);
        TradeBook book(TradeSettings{{"company.cost_method", c.method},
                                     {"sales.allow_edit_posted", "1"},
                                     {"system.inventory_method", "perpetual"}});
        const auto item = book.addItem("A");
        auto service = book.service();
        TradeDocument purchase = doc("purchase", {itemLine(item, 1, 10), itemLine(item, 1, 30)});
        service->saveTradeDocument(purchase, std::nullopt);
        TradeDocument sale = doc("sale", {itemLine(item, c.sold, 50)});
        service->saveTradeDocument(sale, std::nullopt);
        const std::vector<std::string> before = pictureOf(book);
        TradeDocument again = *service->loadTradeDocument(*purchase.id);
        service->saveTradeDocument(again, std::nullopt);
        EXPECT_EQ(pictureOf(book), before) << name;
        if (c.method == "weighted")
            EXPECT_NEAR(queryDouble(book.db(), "SELECT avg_cost FROM stock WHERE item_id = ?", {item}), 20, 1e-9) << name;
    }
}

TEST(StockFaults, ReSavingEveryDocumentOfARandomRunChangesNothing) {
    struct Run {
        std::string method;
        unsigned seed;
        int documents;
    };
    // A long run per method (the weighted one is where the fault above showed) and two shorter ones, so one
    // lucky run does not hide a fault.
    const std::vector<Run> runs{{"weighted", 67, 160}, {"weighted", 69, 60}, {"weighted", 70, 60},
                                {"fifo", 68, 160},     {"fifo", 69, 60},     {"fifo", 70, 60}};
    for (const Run& run : runs) {
        const std::string& method = run.method;
        const std::string name = method + " seed " + std::to_string(run.seed);
        TradeBook book(TradeSettings{{"company.cost_method", method},
                                     {"sales.allow_edit_posted", "1"},
                                     {"system.inventory_method", "perpetual"}});
        auto service = book.service();
        const std::vector<std::int64_t> saved = saveRandomRun(book, *service, run.seed, run.documents);
        ASSERT_GT(saved.size(), static_cast<std::size_t>(run.documents / 2)) << name;
        const std::vector<std::string> before = pictureOf(book);
        for (std::int64_t id : saved) {
            TradeDocument d = *service->loadTradeDocument(id);
            service->saveTradeDocument(d, std::nullopt);
        }
        const std::vector<std::string> after = pictureOf(book);
        ASSERT_EQ(after.size(), before.size()) << name;
        int differences = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i] && ++differences <= 5) ADD_FAILURE() << name << "\n " << before[i] << "\n " << after[i];
        EXPECT_EQ(differences, 0) << name;
        // The inventory account is the stock's value (under FIFO what the open layers hold), to the halalas
        // each journal rounded.
        const double value = method == "fifo" ? queryDouble(book.db(), "SELECT SUM(qty_left * unit_cost) FROM cost_layers")
                                              : stockValue(book);
        EXPECT_NEAR(toHalalas(value) - accountHalalas(book, "1232"), 0, 200) << name;
    }
}

TEST(StockFaults, FreeGoodsLeaveAtTheirOwnWarehousesZeroCost) {
    TradeBook book(TradeSettings{{"system.inventory_method", "perpetual"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 30, 2);  // the item's average becomes 30 elsewhere
    book.receive(item, 5, 0, 1);    // five free units here
    TradeDocument transfer = doc("transfer", {itemLine(item, 2, 0)});
    transfer.warehouse_to_id = 3;
    book.service()->saveTradeDocument(transfer, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 3, 50)});
    book.service()->saveTradeDocument(sale, std::nullopt);
    EXPECT_DOUBLE_EQ(sale.lines[0].cost, 0);
    EXPECT_DOUBLE_EQ(queryDouble(book.db(), "SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 3", {item}), 0);
    EXPECT_EQ(toHalalas(stockValue(book)), accountHalalas(book, "1232"));
}

TEST(StockFaults, MixedSignsOfOneItemPostWhatTheStockMoved) {
    TradeBook book(TradeSettings{{"system.inventory_method", "perpetual"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 10);
    TradeDocument sale = doc("sale", {itemLine(item, 3, 20), itemLine(item, -1, 20)});
    book.service()->saveTradeDocument(sale, std::nullopt);
    EXPECT_DOUBLE_EQ(book.stockQty(item), 8);
    EXPECT_EQ(accountHalalas(book, "73"), 2000);
    EXPECT_EQ(toHalalas(stockValue(book)), accountHalalas(book, "1232"));
}

// Stock takes and mixed-sign purchases value what leaves the stock as the stock engine takes it out, so the
// inventory account stays what the stock is worth, under the weighted average and FIFO alike. Goods a purchase
// takes back of what it receives itself leave at what it paid for them: stock of 10 at 10 with +3 and -1 at 20
// is 12 units worth 140.00 and nothing lands on the purchase returns account; a line taken back at a price
// of its own leaves at that price (+3 at 20 and -1 at 25 is 135.00) while some of the receipt stays; saved
// again unchanged, it leaves all of that as it was.
TEST(StockFaults, StockTakesAndMixedSignPurchasesKeepTheAccountEqualToTheStock) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void(TradeBook&, std::int64_t)> run;
        double average;       // the warehouse average after (-1: not checked)
        Halalas stockWorth;   // what the stock is worth after (-1: not checked)
        Halalas returnsAccount;  // Σ debit − credit of the purchase returns account 62
    };
    const auto freeGoodsCounted = [](TradeBook& book, std::int64_t item) {
        book.receive(item, 10, 5, 2);  // the item's average is 5 elsewhere
        book.receive(item, 5, 0, 1);   // five units received free here
        StockTakeService takes(&book.db(), book.context());
        const auto take = takes.createStockTake(std::nullopt, 1, 1);
        takes.addCountedQuantity(take, item, 3);
        const StockTakeCloseResult r = takes.closeStockTake(take, 1);
        EXPECT_EQ(toHalalas(r.shortageValue), 0);
    };
    const auto mixedPurchase = [](std::vector<std::pair<double, double>> lines, Halalas owed) {
        return [lines, owed](TradeBook& book, std::int64_t item) {
            book.receive(item, 10, 10);
            std::vector<DocumentLine> documentLines;
            for (const auto& [qty, price] : lines) documentLines.push_back(itemLine(item, qty, price));
            TradeDocument d = doc("purchase", documentLines);
            d.partner_id = book.vendor();
            d.payment_method = "credit";
            book.service()->saveTradeDocument(d, std::nullopt);
            double net = 10;
            for (const auto& l : lines) net += l.first;
            EXPECT_DOUBLE_EQ(book.stockQty(item), net);
            EXPECT_EQ(accountHalalas(book, "221001"), -owed);  // the vendor is owed what the lines say
            // Saved again unchanged, the purchase leaves stock, layers and ledger where they were.
            const double value = stockValue(book);
            const double layers = queryDouble(book.db(), "SELECT COALESCE(SUM(qty_left * unit_cost), 0) FROM cost_layers");
            const Halalas inventory = accountHalalas(book, "1232");
            book.service()->saveTradeDocument(d, d.id);
            EXPECT_DOUBLE_EQ(book.stockQty(item), net);
            EXPECT_EQ(toHalalas(stockValue(book)), toHalalas(value));
            EXPECT_EQ(toHalalas(queryDouble(book.db(), "SELECT COALESCE(SUM(qty_left * unit_cost), 0) FROM cost_layers")),
                      toHalalas(layers));
            EXPECT_EQ(accountHalalas(book, "1232"), inventory);
        };
    };
    const Case cases[] = {
        {"a count of 3 where 5 came free", "weighted", freeGoodsCounted, 0, -1, 0},
        {"a count of 3 where 5 came free, FIFO", "fifo", freeGoodsCounted, 0, -1, 0},
        {"a purchase of +3 and -1 at 20", "weighted", mixedPurchase({{3, 20}, {-1, 20}}, 4000), 140.0 / 12, 14000, 0},
        {"a purchase of +3 and -1 at 20, FIFO", "fifo", mixedPurchase({{3, 20}, {-1, 20}}, 4000), -1, 14000, 0},
        {"the -1 before the +3", "weighted", mixedPurchase({{-1, 20}, {3, 20}}, 4000), 140.0 / 12, 14000, 0},
        {"the -1 before the +3, FIFO", "fifo", mixedPurchase({{-1, 20}, {3, 20}}, 4000), -1, 14000, 0},
        // Taken back from the earliest receiving line first (3 at 20 and 1 at 30), leaving at its own 20:
        // what stays is what the purchase paid, 60 + 60 - 80.
        {"two receipts at 20 and 30 less 4", "weighted", mixedPurchase({{3, 20}, {2, 30}, {-4, 20}}, 4000), 140.0 / 11, 14000, 0},
        {"two receipts at 20 and 30 less 4, FIFO", "fifo", mixedPurchase({{3, 20}, {2, 30}, {-4, 20}}, 4000), -1, 14000, 0},
        // A line taken back at a price of its own leaves at that price: 100 + 60 - 25 and 100 + 60 - 5.
        {"+3 at 20 and -1 at 25", "weighted", mixedPurchase({{3, 20}, {-1, 25}}, 3500), 135.0 / 12, 13500, 0},
        {"+3 at 20 and -1 at 25, FIFO", "fifo", mixedPurchase({{3, 20}, {-1, 25}}, 3500), -1, 13500, 0},
        {"+3 at 20 and -1 at 5", "weighted", mixedPurchase({{3, 20}, {-1, 5}}, 5500), 155.0 / 12, 15500, 0},
        {"+3 at 20 and -1 at 5, FIFO", "fifo", mixedPurchase({{3, 20}, {-1, 5}}, 5500), -1, 15500, 0},
        {"-1 at 25 before +3 at 20, FIFO", "fifo", mixedPurchase({{-1, 25}, {3, 20}}, 3500), -1, 13500, 0},
        // Everything the purchase received given back: nothing of it stays to carry a difference, so the
        // line leaves at what was paid and the 5.00 is the price difference.
        {"+1 at 20 and -1 at 25", "weighted", mixedPurchase({{1, 20}, {-1, 25}}, -500), 10, 10000, -500},
        {"+1 at 20 and -1 at 25, FIFO", "fifo", mixedPurchase({{1, 20}, {-1, 25}}, -500), -1, 10000, -500},
        // More taken back than the purchase receives: the whole line leaves the stock at its current cost.
        {"+1 and -2 at 20", "weighted", mixedPurchase({{1, 20}, {-2, 20}}, -2000), 120.0 / 11, 9818, -1818},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeBook book(TradeSettings{{"system.inventory_method", "perpetual"}, {"company.cost_method", c.method}});
        book.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('511', 'فروقات الجرد', 1, 'expense')");
        const auto item = book.addItem("A");
        c.run(book, item);
        const double average = queryDouble(book.db(), "SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
        if (c.average >= 0) EXPECT_EQ(toHalalas(average), toHalalas(c.average));
        EXPECT_GE(average, 0);
        const double layers = queryDouble(book.db(), "SELECT COALESCE(SUM(qty_left * unit_cost), 0) FROM cost_layers");
        const Halalas stock = toHalalas(std::string(c.method) == "fifo" ? layers : stockValue(book));
        if (c.stockWorth >= 0) EXPECT_EQ(stock, c.stockWorth);
        EXPECT_EQ(stock, accountHalalas(book, "1232"));
        EXPECT_EQ(accountHalalas(book, "62"), c.returnsAccount);
        EXPECT_EQ(toHalalas(book.trialDifference()), 0);
    }
}

TEST(StockFaults, StockVouchersPostTheirDiscountExciseAndCost) {
    struct Case {
        std::string name;
        std::string kind;
        bool partner;
        double documentDiscount;
        double excise;
    };
    const std::vector<Case> cases{
        {"receipt with a partner and a discount", "stock_in", true, 10, 0},
        {"receipt with a partner and excise", "stock_in", true, 0, 50},
        {"issue with a partner and excise", "stock_out", true, 0, 50},
        {"issue with a partner and a discount", "stock_out", true, 10, 0},
        {"receipt without a partner", "stock_in", false, 0, 0},
        {"issue without a partner", "stock_out", false, 0, 0},
    };
    for (const Case& c : cases) {
        TradeBook book(TradeSettings{{"system.inventory_method", "perpetual"}});
        const auto item = book.addItem("A");
        book.receive(item, 10, 10);
        DocumentLine line = itemLine(item, 2, 25, 15);
        line.tax2_rate = c.excise;
        TradeDocument d = doc(c.kind, {line});
        if (c.partner) d.partner_id = c.kind == "stock_in" ? book.vendor() : book.customer();
        d.discount_rate = c.documentDiscount;
        EXPECT_EQ(refusalMessage([&] { book.service()->saveTradeDocument(d, std::nullopt); }), "") << c.name;
        EXPECT_EQ(toHalalas(book.trialDifference()), 0) << c.name;
        EXPECT_EQ(toHalalas(stockValue(book)), accountHalalas(book, "1232")) << c.name;
        if (c.excise > 0 && c.kind == "stock_out") {
            EXPECT_NE(accountHalalas(book, "226"), 0) << c.name;
        }
        if (c.partner) {
            const Halalas total = toHalalas(queryDouble(book.db(), "SELECT net_total FROM invoices WHERE id = ?", {*d.id}));
            EXPECT_EQ(std::llabs(accountHalalas(book, c.kind == "stock_in" ? "221001" : "121001")), 0) << c.name;
            EXPECT_GT(total, 0) << c.name;
        } else {
            // At cost against the vouchers' counter-account: two units at 25 in, two at the average of 10 out.
            EXPECT_EQ(std::llabs(accountHalalas(book, "44")), c.kind == "stock_in" ? 5000 : 2000) << c.name;
        }
    }
}

}  // namespace
}  // namespace tesvar::testing
