// The best sellers since the first sale read the sales kept per item and branch, and give the rows and figures
// of the sum over every line whoever writes the documents and however: documents and lines written, edited,
// replaced and deleted in every order on a company file, through a device copy that follows the data server on
// loopback, and by two devices saving real sales (one cut off and linked back over a link that loses replies);
// an older file gets them from its lines in the upgrade.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/sales_item_totals.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "inventory/catalogue/line_cost.h"
#include "reports/ledger/statement_query_service.h"
#include "trade/doclist/document_list_actions.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeBook;

constexpr std::int64_t kBoundBranch = 2;

// The best sellers summed over every line, as they were read before the kept totals.
Rows bestSellersOfTheLines(DataGateway& db, const DataScopes& scopes, int limit) {
    const std::string sign = "(CASE WHEN v.kind = 'sale_return' THEN -1 ELSE 1 END)";
    const std::string net = "(l.total - COALESCE(l.tax_value, 0) - COALESCE(l.tax2_value, 0)) * "
                            "(1 - COALESCE(v.discount_value, 0) / NULLIF(COALESCE(v.total_before, 0), 0))";
    const std::string hasNet = "(l.total IS NOT NULL AND COALESCE(v.total_before, 0) <> 0)";
    const std::string lines = "SELECT l.item_id, SUM(" + sign + " * l.base_qty) AS qty, SUM(" + sign + " * (" + net +
                              ")) AS amount, SUM(CASE WHEN " + hasNet + " AND l.cost > 0 THEN " + sign +
                              " * l.cost ELSE 0 END) AS stored_cost, SUM(CASE WHEN " + hasNet + " AND NOT (l.cost > 0) THEN " +
                              sign + " * " + kLineBaseQuantitySql + " ELSE 0 END) AS costed_qty FROM invoice_lines l "
                              "JOIN invoices v ON v.id = l.invoice_id WHERE v.kind IN ('sale', 'sale_return') AND "
                              "COALESCE(v.status, '') <> 'draft'" + currentBranchClause(scopes, "v.branch_id") + " GROUP BY l.item_id";
    return db.query("SELECT it.code, it.name, a.qty, a.amount, a.amount - a.stored_cost - " + std::string(kItemUnitCostSql) +
                    " * a.costed_qty AS profit FROM (" + lines + ") a JOIN items it ON it.id = a.item_id "
                    "ORDER BY a.amount DESC LIMIT " + std::to_string(limit));
}

double decimal(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", x);
    return std::strtod(text, nullptr);
}

std::vector<std::string> codes(const Rows& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text("code"));
    return out;
}

// The best sellers of the service (every branch, and a user bound to one; 8 and all of them) are the rows of
// the lines in their order with their figures. How many rows were compared.
std::size_t expectTheTopItemsOfTheLines(DataGateway& db, const std::string& where) {
    std::size_t compared = 0;
    auto shared = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db);
    DataScopes bound;
    bound.branchId = kBoundBranch;
    for (const DataScopes& scopes : {DataScopes{}, bound})
        for (int limit : {8, 1000}) {
            const Rows expected = bestSellersOfTheLines(db, scopes, limit);
            const Rows got = StatementQueryService(shared, scopes).salesByItemWithProfit(limit);
            const std::string at = where + (scopes.branchId ? " bound " : " all ") + std::to_string(limit);
            EXPECT_EQ(codes(got), codes(expected)) << at;
            if (codes(got) != codes(expected)) return compared;
            for (std::size_t i = 0; i < got.size(); ++i)
                for (const char* column : {"qty", "amount", "profit"}) {
                    const double want = toDoubleOrZero(expected[i][column]);
                    EXPECT_NEAR(toDoubleOrZero(got[i][column]), want, 1e-9 * std::max(1.0, std::abs(want)))
                        << at << " " << got[i].text("code") << " " << column;
                    // Shown as the decimal the sum is: to 12 significant digits, past the binary noise of the
                    // order the lines were added in (a half halala shows rounded away from zero whichever it was).
                    EXPECT_EQ(formatAmount(toDoubleOrZero(got[i][column])), formatAmount(decimal(want))) << at;
                }
            compared += got.size();
        }
    return compared;
}

// The kept rows as comparable text, figures to 1e-6.
std::string keptRows(DataGateway& db) {
    std::string out;
    for (const Row& r : db.query("SELECT item_id, branch, lines || '/' || valued AS lines, printf('%.6f', qty) AS q, printf('%.6f', amount) AS a, "
                                 "printf('%.6f', stored_cost) AS s, printf('%.6f', costed_qty) AS c FROM _sales_item_totals "
                                 "WHERE lines <> 0 ORDER BY item_id, branch"))
        out += r.text("item_id") + "|" + r.text("branch") + "|" + r.text("lines") + "|" + r.text("q") + "|" + r.text("a") + "|" +
               r.text("s") + "|" + r.text("c") + "\n";
    return out;
}

// Writes a random mix of what the trade screens, the data server's merge and a device copy's feed do to the
// documents: documents with lines, lines written before their document, edits of every figure the best
// sellers read (line totals, taxes, costs, quantities, units, items; document kinds, states, branches,
// discounts and totals), rows written over with INSERT OR REPLACE, a document's id moved, deletes of lines, of
// documents with their lines and of documents whose lines stay behind, and the items' unit costs changed.
class SalesWriter {
public:
    // Documents whose lines go first take an id of `ownIds` or above; without it there are none, and every new
    // document and line leaves its id to the gateway (as a device's writes must).
    SalesWriter(DataGateway& db, std::vector<std::int64_t> items, unsigned seed, std::optional<std::int64_t> ownIds = std::nullopt)
        : db_(db), items_(std::move(items)), random_(seed), nextOwnId_(ownIds) {}

    void step() {
        switch (pick(13)) {
        case 0:
        case 1:
        case 2:
            newDocument();
            break;
        case 3:
            db_.execute("UPDATE invoice_lines SET total = ?, tax_value = ?, tax2_value = ? WHERE id = ?",
                        {amount(), amount() / 10, pick(3) == 0 ? amount() / 20 : 0.0, anyLine()});
            break;
        case 4:
            db_.execute("UPDATE invoice_lines SET cost = ? WHERE id = ?", {pick(2) ? 0.0 : amount() / 2, anyLine()});
            break;
        case 5:
            switch (pick(3)) {
            case 0:
                db_.execute("UPDATE invoice_lines SET item_id = ? WHERE id = ?", {item(), anyLine()});
                break;
            case 1:
                db_.execute("UPDATE invoice_lines SET base_qty = ? WHERE id = ?", {pick(3) == 0 ? 0.0 : 0.5 + pick(7), anyLine()});
                break;
            default:
                db_.execute("UPDATE invoice_lines SET qty = ?, unit_factor = ? WHERE id = ?", {1.0 + pick(5), pick(3) * 6.0, anyLine()});
            }
            break;
        case 6:
            switch (pick(4)) {
            case 0:
                db_.execute("UPDATE invoices SET kind = ? WHERE id = ?", {kind(), anyDocument()});
                break;
            case 1:
                db_.execute("UPDATE invoices SET status = ? WHERE id = ?", {status(), anyDocument()});
                break;
            case 2:
                db_.execute("UPDATE invoices SET branch_id = ? WHERE id = ?", {branch(), anyDocument()});
                break;
            default:
                db_.execute("UPDATE invoices SET discount_value = ?, total_before = ? WHERE id = ?",
                            {pick(2) ? 0.0 : amount() / 10, totalBefore(), anyDocument()});
            }
            break;
        case 7:
            db_.execute("INSERT OR REPLACE INTO invoice_lines (id, invoice_id, line_no, item_id, qty, base_qty, total, tax_value, cost) "
                        "VALUES (?, ?, 1, ?, 2, ?, ?, ?, ?)",
                        {anyLine(), anyDocument(), item(), pick(2) * 2.0, amount(), amount() / 10, pick(2) ? 0.0 : amount() / 3});
            break;
        case 8:
            db_.execute("INSERT OR REPLACE INTO invoices (id, doc_no, kind, doc_date, status, branch_id, total_before, discount_value) "
                        "VALUES (?, 'R', ?, '2025-05-01', ?, ?, ?, ?)",
                        {anyDocument(), kind(), status(), branch(), totalBefore(), pick(2) ? 0.0 : amount() / 10});
            break;
        case 9:
            db_.execute("DELETE FROM invoice_lines WHERE id = ?", {anyLine()});
            break;
        case 10:
            if (nextOwnId_ && pick(3) == 0) {
                // A document moved to a free id leaves its lines behind, and one moved back finds them again.
                const std::int64_t from = anyDocument();
                const std::int64_t to = std::max(*nextOwnId_, queryInt(db_, "SELECT COALESCE(MAX(id), 0) FROM invoices") + 1);
                db_.execute("UPDATE invoices SET id = ? WHERE id = ?", {to, from});
                if (pick(2)) db_.execute("UPDATE invoices SET id = ? WHERE id = ?", {from, to});
                break;
            }
            [[fallthrough]];
        case 11: {
            const auto document = anyDocument();
            if (pick(2) == 0) db_.execute("DELETE FROM invoice_lines WHERE invoice_id = ?", {document});
            db_.execute("DELETE FROM invoices WHERE id = ?", {document});
            break;
        }
        default:
            db_.execute("UPDATE items SET avg_cost = ?, last_cost = ? WHERE id = ?", {pick(3) * 2.5, pick(2) * 3.0, item()});
        }
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    double amount() { return (1 + pick(100000)) / 100.0; }
    double totalBefore() { return pick(6) == 0 ? 0.0 : 100.0 + pick(900); }
    std::int64_t item() { return items_[static_cast<std::size_t>(pick(static_cast<int>(items_.size())))]; }
    std::string kind() {
        static const char* kinds[] = {"sale", "sale", "sale_return", "purchase", "quotation"};
        return kinds[pick(5)];
    }
    Value status() {
        static const char* states[] = {"posted", "draft", "cancelled", "open"};
        return Value(std::string(pick(6) == 0 ? "" : states[pick(4)]));
    }
    Value branch() { return pick(3) == 0 ? Value() : Value(std::int64_t{1 + pick(2)}); }
    // An existing row's id, now and then one that does not exist.
    std::int64_t anyId(const char* table) {
        const auto count = queryInt(db_, std::string("SELECT COUNT(*) FROM ") + table);
        const auto row = queryScalar(db_, std::string("SELECT id FROM ") + table + " ORDER BY id LIMIT 1 OFFSET ?",
                                     {std::int64_t{pick(static_cast<int>(count) + 1)}});
        return row ? row->intValue() : 987654321;
    }
    std::int64_t anyDocument() { return anyId("invoices"); }
    std::int64_t anyLine() { return anyId("invoice_lines"); }

    void newDocument() {
        const bool linesFirst = nextOwnId_ && pick(4) == 0;
        std::optional<std::int64_t> id;
        if (linesFirst) id = std::max(*nextOwnId_, queryInt(db_, "SELECT COALESCE(MAX(id), 0) FROM invoices") + 1);
        const std::string k = kind();
        const Value s = status(), b = branch();
        const double before = totalBefore(), discount = pick(2) ? 0.0 : amount() / 10;
        auto header = [&] {
            const std::int64_t written = db_.execute(
                linesFirst ? "INSERT INTO invoices (id, doc_no, kind, doc_date, status, branch_id, total_before, discount_value) "
                             "VALUES (?, 'D', ?, '2025-04-01', ?, ?, ?, ?)"
                           : "INSERT INTO invoices (doc_no, kind, doc_date, status, branch_id, total_before, discount_value) "
                             "VALUES ('D', ?, '2025-04-01', ?, ?, ?, ?)",
                linesFirst ? Args{*id, k, s, b, before, discount} : Args{k, s, b, before, discount});
            if (!id) id = written;
        };
        db_.transaction([&] {
            if (!linesFirst) header();
            const int lines = 1 + pick(4);
            for (int i = 0; i < lines; ++i) {
                const double qty = 0.5 + pick(9);
                const double factor = pick(3) == 0 ? 12 : 1;
                db_.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_factor, base_qty, total, tax_value, "
                            "tax2_value, cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            {*id, i + 1, item(), qty, factor, pick(5) == 0 ? 0.0 : qty * factor, 10.07 * qty + pick(11),
                             1.5 * qty, pick(4) == 0 ? 0.33 * qty : 0.0, pick(3) == 0 ? 0.0 : 4.4 * qty + pick(3)});
            }
            if (linesFirst) header();
        });
    }

    DataGateway& db_;
    std::vector<std::int64_t> items_;
    std::mt19937 random_;
    std::optional<std::int64_t> nextOwnId_;
};

std::vector<std::int64_t> someItems(TradeBook& book, int n) {
    std::vector<std::int64_t> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(book.addItem("S" + std::to_string(100 + i), {{"avg_cost", i % 4 == 0 ? 0.0 : 1.5 * i},
                                                                      {"last_cost", 2.25 * i},
                                                                      {"max_cost", i % 3 == 0 ? 0.0 : 3.1 * i}}));
    return items;
}

TEST(SalesItemTotals, RandomWritesEditsAndDeletesKeepTheTopItemsOfTheLines) {
    TradeBook book;
    SalesWriter writer(book.db(), someItems(book, 25), 20261219, 5'000'000);
    std::size_t compared = 0;
    for (int step = 0; step < 900; ++step) {
        writer.step();
        if (step % 150 == 149)
            for (const char* method : {"", "last", "max"}) {
                book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('company.cost_method', ?)", {std::string(method)});
                compared += expectTheTopItemsOfTheLines(book.db(), "after step " + std::to_string(step) + " " + method);
                if (::testing::Test::HasFailure()) return;
            }
    }
    EXPECT_GT(compared, 300u);
    // What the upgrade writes from the lines is what the triggers kept.
    const std::string kept = keptRows(book.db());
    rebuildSalesItemTotals(book.db());
    EXPECT_EQ(keptRows(book.db()), kept);
}

// The best sellers of every kept row in one read: each item's figures summed, in the order of their decimals,
// equal amounts in item order.
Rows bestSellersOfEveryKeptRow(DataGateway& db, const DataScopes& scopes, int limit) {
    const auto decimalOf = [](const std::string& x) {
        return "(CASE WHEN (" + x + ") IS NULL THEN NULL ELSE CAST(printf('%.12g', " + x + ") AS REAL) END)";
    };
    std::string kept = "SELECT item_id, SUM(qty) AS qty, CASE WHEN SUM(valued) > 0 THEN SUM(amount) END AS amount, "
                       "SUM(stored_cost) AS stored_cost, SUM(costed_qty) AS costed_qty FROM _sales_item_totals WHERE lines <> 0";
    if (scopes.branchId) kept += " AND (branch = '' OR branch = " + std::to_string(*scopes.branchId) + ")";
    kept += " GROUP BY item_id HAVING SUM(lines) > 0";
    return db.query("SELECT it.code, it.name, " + decimalOf("a.qty") + " AS qty, " + decimalOf("a.amount") + " AS amount, " +
                    decimalOf("a.amount - a.stored_cost - " + std::string(kItemUnitCostSql) + " * a.costed_qty") +
                    " AS profit FROM (" + kept + ") a JOIN items it ON it.id = a.item_id ORDER BY " + decimalOf("a.amount") +
                    " DESC, a.item_id LIMIT " + std::to_string(limit));
}

// Many more items than are shown: the best sellers are the rows of every kept row also where the binary noise
// of the sums puts items of one decimal amount in another order than their own (the items of the lowest ids
// hold the exact amount, those above it the same amount a little over), where items with no amount tie at the
// end, and where the highest amounts belong to items no longer on file.
TEST(SalesItemTotals, ManyItemsTiedAtTheLastRowOrGoneFromTheFileKeepTheRowsOfEveryKeptRow) {
    TradeBook book;
    LocalDatabase& db = book.db();
    constexpr int kItems = 700;
    db.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
               "INSERT INTO items (code, name, avg_cost) SELECT 'T' || printf('%04d', x), 'مادة ' || x, x % 5 FROM n",
               {kItems});
    const std::int64_t firstItem = queryInt(db, "SELECT MIN(id) FROM items WHERE code LIKE 'T%'");
    const auto sell = [&](std::int64_t branch, double totalBefore, const std::vector<std::pair<std::int64_t, double>>& lines) {
        const std::int64_t doc = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, status, branch_id, total_before) "
                                            "VALUES ('X', 'sale', '2025-05-01', 'posted', ?, ?)",
                                            {branch, totalBefore});
        for (const auto& [item, total] : lines)
            db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, 1, 1, ?, 0, 0)",
                       {doc, item, total});
    };
    // Items 0 to 39: 0.3 in one line; items 40 to 399: 0.1 and 0.2, a sum a little over 0.3; both in either branch.
    for (int i = 0; i < 400; ++i) {
        const std::int64_t item = firstItem + i, branch = 1 + i % 2;
        if (i < 40) sell(branch, 10, {{item, 0.3}});
        else sell(branch, 10, {{item, 0.1}, {item, 0.2}});
    }
    const auto expectTheRowsOfEveryKeptRow = [&](const std::string& where) {
        auto shared = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db);
        DataScopes bound;
        bound.branchId = kBoundBranch;
        for (const DataScopes& scopes : {DataScopes{}, bound})
            for (int limit : {1, 8, 300, 1000}) {
                const Rows expected = bestSellersOfEveryKeptRow(db, scopes, limit);
                const Rows got = StatementQueryService(shared, scopes).salesByItemWithProfit(limit);
                const std::string at = where + (scopes.branchId ? " bound " : " all ") + std::to_string(limit);
                ASSERT_EQ(codes(got), codes(expected)) << at;
                for (std::size_t i = 0; i < got.size(); ++i)
                    for (const char* column : {"qty", "amount", "profit"})
                        EXPECT_EQ(got[i][column].isNull(), expected[i][column].isNull()) << at << " " << column;
                for (std::size_t i = 0; i < got.size(); ++i)
                    for (const char* column : {"qty", "amount", "profit"})
                        EXPECT_DOUBLE_EQ(toDoubleOrZero(got[i][column]), toDoubleOrZero(expected[i][column])) << at << " " << column;
            }
    };
    expectTheRowsOfEveryKeptRow("one decimal amount");
    {
        const Rows top = StatementQueryService(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db)).salesByItemWithProfit(8);
        ASSERT_EQ(top.size(), 8u);
        EXPECT_EQ(top.front().text("code"), "T0001") << "the exact amount and the one a little over are one amount";
    }
    // Items 400 to 699 sold on a document whose total before discount is 0: a quantity, no amount.
    for (int i = 400; i < kItems; ++i) sell(1 + i % 2, 0, {{firstItem + i, 5}});
    db.execute("DELETE FROM invoice_lines WHERE item_id < ? + 400", {firstItem});
    expectTheRowsOfEveryKeptRow("no amount");
    // The highest amounts, of items no longer on file.
    for (int i = 0; i < 300; ++i) sell(1 + i % 2, 10, {{firstItem + 5000 + i, 90.0 + i}});
    for (int i = 0; i < 60; ++i) sell(1 + i % 2, 10, {{firstItem + 400 + i, 7.0 + (i % 3)}});
    expectTheRowsOfEveryKeptRow("items gone");
}

// A line whose document is a draft, a purchase or gone counts nowhere; made a sale (or brought back) it counts
// with its document's discount; returns count against the sales; a row whose lines all went holds nothing.
TEST(SalesItemTotals, EachDocumentChangeMovesItsLinesInOrOutOfTheTopItems) {
    TradeBook book;
    const auto items = someItems(book, 3);
    LocalDatabase& db = book.db();
    const auto amountOf = [&](std::int64_t item) {
        for (const Row& r : StatementQueryService(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db)).salesByItemWithProfit(8))
            if (r.text("code") == queryScalar(db, "SELECT code FROM items WHERE id = ?", {item})->textValue()) return r.number("amount");
        return -1.0;  // not listed
    };
    const std::int64_t sale = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, status, total_before, discount_value) "
                                         "VALUES ('A', 'sale', '2025-04-01', 'draft', 200, 20)");
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, 1, 1, 115, 15, 40)",
               {sale, items[0]});
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, 1, 1, 115, 15, 40)",
               {sale, items[1]});
    EXPECT_EQ(amountOf(items[0]), -1.0) << "a draft";
    db.execute("UPDATE invoices SET status = 'posted' WHERE id = ?", {sale});
    EXPECT_DOUBLE_EQ(amountOf(items[0]), 90.0) << "posted: 100 less its tenth of the discount";
    db.execute("UPDATE invoices SET discount_value = 0 WHERE id = ?", {sale});
    EXPECT_DOUBLE_EQ(amountOf(items[0]), 100.0);
    const std::int64_t back = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, status, total_before) "
                                         "VALUES ('B', 'sale_return', '2025-04-02', 'posted', 100)");
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, 1, 1, 46, 6, 16)",
               {back, items[0]});
    EXPECT_DOUBLE_EQ(amountOf(items[0]), 60.0) << "the return takes its 40 off";
    db.execute("UPDATE invoices SET kind = 'purchase' WHERE id = ?", {sale});
    EXPECT_DOUBLE_EQ(amountOf(items[0]), -40.0);
    EXPECT_EQ(amountOf(items[1]), -1.0) << "a purchase sells nothing";
    db.execute("UPDATE invoices SET kind = 'sale' WHERE id = ?", {sale});
    db.execute("DELETE FROM invoices WHERE id = ?", {back});
    EXPECT_DOUBLE_EQ(amountOf(items[0]), 100.0) << "the return's document is gone, its line stays behind";
    db.execute("DELETE FROM invoice_lines WHERE invoice_id = ?", {back});
    db.execute("DELETE FROM invoices WHERE id = ?", {sale});
    EXPECT_EQ(amountOf(items[0]), -1.0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM _sales_item_totals WHERE lines <> 0"), 0);
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, status, total_before) VALUES (?, 'A', 'sale', '2025-04-01', 'open', 100)",
               {sale});
    EXPECT_DOUBLE_EQ(amountOf(items[1]), 100.0) << "the document back over its lines";
    db.execute("UPDATE items SET code = 'NEW', name = 'اسم جديد' WHERE id = ?", {items[1]});
    const Rows renamed = StatementQueryService(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db)).salesByItemWithProfit(8);
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[1].text("code") + " " + renamed[1].text("name"), "NEW اسم جديد") << "an item shows as it is named now";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM _sales_item_totals WHERE lines = 0 AND (qty <> 0 OR amount <> 0 OR stored_cost <> 0 "
                           "OR costed_qty <> 0)"),
              0);
}

TEST(SalesItemTotals, AnOlderFileGetsThemFromItsLinesInTheUpgrade) {
    TradeBook book;
    SalesWriter writer(book.db(), someItems(book, 12), 7, 5'000'000);
    for (int step = 0; step < 200; ++step) writer.step();
    const std::string expected = keptRows(book.db());
    ASSERT_FALSE(expected.empty());
    // The file as the version before the totals left it: an empty table and no triggers.
    for (const Row& r : book.db().query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_sit\\_%' ESCAPE '\\'"))
        book.db().execute("DROP TRIGGER " + r.text("name"));
    book.db().batch({{"DROP TABLE _sales_item_totals"}, {"UPDATE app_meta SET v = '116' WHERE k = 'schema_version'"}});
    int upgrades = 0;
    ensureSchema(book.db(), [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(keptRows(book.db()), expected);
    ensureSchema(book.db(), [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1) << "once";
    for (int step = 0; step < 30; ++step) writer.step();
    expectTheTopItemsOfTheLines(book.db(), "and the triggers keep them from then on");
}

// The same older file as the company database of the data server: the program's upgrade sent to it fills the
// table and makes the triggers there, and a device's copy carries them and keeps its own from then on.
TEST(SalesItemTotals, AnOlderFileOnTheDataServerIsUpgradedThere) {
    TradeBook book;
    const auto items = someItems(book, 12);
    SalesWriter writer(book.db(), items, 11, 5'000'000);
    for (int step = 0; step < 200; ++step) writer.step();
    const std::string expected = keptRows(book.db());
    for (const Row& r : book.db().query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_sit\\_%' ESCAPE '\\'"))
        book.db().execute("DROP TRIGGER " + r.text("name"));
    book.db().batch({{"DROP TABLE _sales_item_totals"}, {"UPDATE app_meta SET v = '116' WHERE k = 'schema_version'"}});
    book.db().close();

    testing::SyncedDevices devices(book.file().path());
    ServerDatabase& server = *devices.direct;
    ensureSchema(server);
    EXPECT_EQ(readSchemaVersion(server), kCoreSchemaVersion);
    EXPECT_EQ(queryInt(server, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_sit\\_%' ESCAPE '\\'"),
              static_cast<std::int64_t>(schema::salesItemTotalsTriggerStatements().size()));
    EXPECT_EQ(keptRows(server), expected);
    const std::shared_ptr<SyncedDatabase> device = devices.device(1);
    SalesWriter onDevice(*device, items, 12);
    for (int step = 0; step < 40; ++step) onDevice.step();
    ASSERT_TRUE(testing::catchUp(*device));
    expectTheTopItemsOfTheLines(server, "on the server");
    expectTheTopItemsOfTheLines(*device->deviceCopy(), "in the copy");
    EXPECT_EQ(keptRows(*device->deviceCopy()), keptRows(server));
}

// The server's file and a device copy each keep their own totals: the copy from the server's rows that its feed
// brings (written over with INSERT OR REPLACE, deleted by key) and from its own writes.
TEST(SalesItemTotals, ADeviceCopyThatFollowsTheServerKeepsItsOwn) {
    TradeBook book;
    const auto items = someItems(book, 15);
    book.db().close();
    testing::SyncedDevices devices(book.file().path());
    const std::shared_ptr<SyncedDatabase> mine = devices.device(1), other = devices.device(2);
    ASSERT_TRUE(mine->deviceCopy());
    SalesWriter otherWrites(*other, items, 99);
    SalesWriter myWrites(*mine, items, 100);
    for (int round = 0; round < 4; ++round) {
        for (int step = 0; step < 40; ++step) otherWrites.step();
        for (int step = 0; step < 20; ++step) myWrites.step();
        ASSERT_TRUE(testing::catchUp(*mine));
        expectTheTopItemsOfTheLines(*devices.direct, "on the server, round " + std::to_string(round));
        expectTheTopItemsOfTheLines(*mine->deviceCopy(), "in the copy, round " + std::to_string(round));
        ASSERT_EQ(keptRows(*mine->deviceCopy()), keptRows(*devices.direct)) << "round " << round;
    }
}

// Two devices sell, edit, approve and delete real documents through the document service, the second one cut
// off and linked back over a link that loses replies: the server and both copies end with the totals of the
// server's lines.
TEST(SalesItemTotals, TwoDevicesOneOfThemOfflineEndWithTheTotalsOfTheServersLines) {
    TradeBook book(testing::TradeSettings{{"sales.allow_edit_posted", "1"}});
    std::vector<std::int64_t> items;
    for (int i = 1; i <= 4; ++i) {
        items.push_back(book.addItem("P" + std::to_string(i)));
        book.receive(items.back(), 1000, 4 + i);
    }
    book.setSetting("sequences.per_terminal", "1");
    book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
    const std::int64_t customer = book.customer();
    book.db().close();
    testing::SyncedDevices devices(book.file().path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto sell = [&](std::size_t device, int n, bool draft) {
        std::vector<DocumentLine> lines;
        for (int i = 0; i < 1 + n % 3; ++i) lines.push_back(testing::itemLine(items[(n + i) % items.size()], 1 + (n + i) % 4, 20 + n, 15));
        TradeDocument d = testing::doc("sale", lines);
        d.partner_id = customer;
        if (n % 2) d.discount_value = 5;
        return book.service(gateways[device].get())->saveTradeDocument(d, 1, draft);
    };
    // Both online: sales, a draft each.
    std::vector<std::int64_t> saved[2];
    for (int n = 0; n < 6; ++n)
        for (std::size_t device = 0; device < 2; ++device) saved[device].push_back(sell(device, n + 3 * static_cast<int>(device), n == 5));
    for (const auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    expectTheTopItemsOfTheLines(*devices.direct, "online");

    devices.loseReplies(17, 5);
    ASSERT_TRUE(gateways[1]->switchToDeviceCopy());
    for (std::size_t device = 0; device < 2; ++device) {
        auto service = book.service(gateways[device].get());
        // A new sale, an edited one (another quantity and price), a deleted one and the draft approved.
        saved[device].push_back(sell(device, 20 + static_cast<int>(device), false));
        auto edited = service->loadTradeDocument(saved[device][0]);
        ASSERT_TRUE(edited);
        edited->lines.front().qty += 2;
        edited->lines.front().price += 7;
        service->saveTradeDocument(*edited, 1);
        DocumentListActions actions(gateways[device].get(), book.context());
        EXPECT_TRUE(actions.deleteTradeDocument(saved[device][1])) << device;
        EXPECT_NE(actions.approveDraftFromList(saved[device][5], 1), std::nullopt) << device;
    }
    expectTheTopItemsOfTheLines(*gateways[1]->deviceCopy(), "in the offline copy");
    ASSERT_TRUE(testing::linkBack(*gateways[1]));
    devices.mend();
    ServerDatabase& server = *devices.direct;
    EXPECT_EQ(queryInt(server, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 12) << devices.conflicts();
    EXPECT_GT(expectTheTopItemsOfTheLines(server, "on the server"), 0u);
    for (const auto& g : gateways) {
        ASSERT_TRUE(testing::catchUp(*g));
        expectTheTopItemsOfTheLines(*g->deviceCopy(), "in a copy");
        EXPECT_EQ(keptRows(*g->deviceCopy()), keptRows(server));
    }
}

}  // namespace
}  // namespace tesvar
