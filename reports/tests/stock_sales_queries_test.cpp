// The queries of the stock and sales reports on real company files: stock balances (zero rows left out,
// negative ones kept, the warehouse and search filters, a user's warehouses), the minimum and maximum alerts
// at their edges, stagnant items around the 90-day cut-off, and the sales analysis by each grouping (drafts,
// returns, documents without a total, a bound user's branch, the 200-group limit) and the top items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/line_cost.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/tests/stock_sales_fixture.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::SaleDoc;
using testing::StockSalesFile;

std::vector<std::string> texts(const Rows& rows, const char* column) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(column));
    return out;
}

std::map<std::string, Row> byName(const Rows& rows) {
    std::map<std::string, Row> out;
    for (const Row& r : rows) out[r.text("name")] = r;
    return out;
}

class StockQueries : public ::testing::Test {
protected:
    StockQueries() {
        a = addWarehouse(file, {.code = "A", .name = "المستودع أ"});
        b = addWarehouse(file, {.code = "B", .name = "المستودع ب"});
        sugar = file.addItem("100", "سكر", {{"min_qty", 5.0}, {"max_qty", 50.0}});
        rice = file.addItem("200", "رز 10 كغ", {{"min_qty", 5.0}});
        tea = file.addItem("300", "شاي", {{"min_qty", 5.0}, {"max_qty", 0.0}});
        oil = file.addItem("410", "زيت", {{"max_qty", 20.0}});
        addStock(file, sugar, a, 5, 2);
        addStock(file, sugar, b, 60, 2);
        addStock(file, rice, a, 5.01, 10);
        addStock(file, tea, a, 0, 3);     // zero: never listed
        addStock(file, oil, b, -4, 7.5);  // negative: listed
    }
    StatementQueryService service(std::optional<std::set<std::int64_t>> warehouses = std::nullopt) {
        DataScopes scopes;
        scopes.warehouses = warehouses;
        return StatementQueryService(file.shared(), scopes);
    }
    StockSalesFile file;
    std::int64_t a = 0, b = 0, sugar = 0, rice = 0, tea = 0, oil = 0;
};

TEST_F(StockQueries, BalancesListEveryNonZeroRowWithinTheFilters) {
    const struct {
        const char* search;
        std::optional<std::int64_t> warehouse;
        std::optional<std::set<std::int64_t>> scope;
        std::vector<std::string> expected;  // code and warehouse
    } cases[] = {
        {"", std::nullopt, std::nullopt, {"100 المستودع أ", "100 المستودع ب", "200 المستودع أ", "410 المستودع ب"}},
        {"   ", std::nullopt, std::nullopt, {"100 المستودع أ", "100 المستودع ب", "200 المستودع أ", "410 المستودع ب"}},
        {"10", std::nullopt, std::nullopt, {"100 المستودع أ", "100 المستودع ب", "200 المستودع أ", "410 المستودع ب"}},
        {"زيت", std::nullopt, std::nullopt, {"410 المستودع ب"}},
        {"41", std::nullopt, std::nullopt, {"410 المستودع ب"}},
        {"", 0, std::nullopt, {"100 المستودع أ", "200 المستودع أ"}},
        {"", std::nullopt, std::set<std::int64_t>{0}, {"100 المستودع أ", "200 المستودع أ"}},
        {"", 1, std::set<std::int64_t>{0}, {}},  // another warehouse than the user's: nothing
        {"", std::nullopt, std::set<std::int64_t>{}, {}},
    };
    for (const auto& c : cases) {
        std::optional<std::int64_t> warehouse;
        if (c.warehouse) warehouse = *c.warehouse == 0 ? a : b;
        std::optional<std::set<std::int64_t>> scope;
        if (c.scope) {
            scope.emplace();
            for (auto id : *c.scope) scope->insert(id == 0 ? a : b);
        }
        std::vector<std::string> got;
        for (const Row& r : service(scope).queryStockBalances(c.search, warehouse))
            got.push_back(r.text("code") + " " + r.text("warehouse"));
        EXPECT_EQ(got, c.expected) << "search «" << c.search << "»";
    }
    const Rows rows = service().queryStockBalances("زيت", std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["qty"]), -4);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["value"]), -30);
    EXPECT_EQ(toIntOrZero(rows[0]["item_id"]), oil);
    EXPECT_EQ(toIntOrZero(rows[0]["warehouse_id"]), b);
    EXPECT_EQ(rows[0].text("unit1"), "قطعة");
}

TEST_F(StockQueries, BalancePagesReadTheWholeListInItsOrderAndTheSummaryItsTotals) {
    // A third warehouse under the name of the first: rows of one item tie on code and warehouse name, and a
    // page boundary between them must still take each row once.
    const auto twin = addWarehouse(file, {.code = "C", .name = "المستودع أ"});
    addStock(file, sugar, twin, 7, 2);
    addStock(file, rice, twin, 1.5, 10);
    const struct {
        const char* search;
        std::optional<std::int64_t> warehouse;
        std::optional<std::set<std::int64_t>> scope;
    } cases[] = {
        {"", std::nullopt, std::nullopt}, {"1", std::nullopt, std::nullopt}, {"زيت", std::nullopt, std::nullopt},
        {"", a, std::nullopt},            {"", std::nullopt, std::set<std::int64_t>{a, twin}},
        {"%", std::nullopt, std::nullopt}, {"لا شيء", std::nullopt, std::nullopt}, {"", std::nullopt, std::set<std::int64_t>{}},
    };
    auto keys = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.text("item_id") + "/" + r.text("warehouse_id") + " " + r.text("code") + " " +
                          r.optionalText("warehouse").value_or("") + " " + r.text("qty") + " " + r.text("value"));
        return out;
    };
    for (const auto& c : cases) {
        StatementQueryService s = service(c.scope);
        const Rows whole = s.queryStockBalances(c.search, c.warehouse);
        double quantity = 0, value = 0;
        for (const Row& r : whole) {
            quantity += toDoubleOrZero(r["qty"]);
            value += toDoubleOrZero(r["value"]);
        }
        const StockBalancesSummary summary = s.queryStockBalancesSummary(c.search, c.warehouse);
        EXPECT_EQ(summary.rows, static_cast<std::int64_t>(whole.size())) << "search «" << c.search << "»";
        EXPECT_DOUBLE_EQ(summary.quantity, quantity) << "search «" << c.search << "»";
        EXPECT_DOUBLE_EQ(summary.value, value) << "search «" << c.search << "»";
        for (std::size_t size : {1u, 2u, 3u, 100u}) {
            Rows paged;
            for (std::size_t offset = 0;; offset += size) {
                const Rows page = s.queryStockBalancesPage(c.search, c.warehouse, offset, size);
                ASSERT_LE(page.size(), size);
                paged.insert(paged.end(), page.begin(), page.end());
                if (page.size() < size) break;
            }
            EXPECT_EQ(keys(paged), keys(whole)) << "search «" << c.search << "», pages of " << size;
        }
    }
    // The tie: both sugar rows in a warehouse named "المستودع أ", the lower warehouse key first.
    const Rows sugarRows = service().queryStockBalances("سكر", std::nullopt);
    ASSERT_EQ(sugarRows.size(), 3u);
    EXPECT_EQ(toIntOrZero(sugarRows[0]["warehouse_id"]), std::min(a, twin));
    EXPECT_EQ(toIntOrZero(sugarRows[1]["warehouse_id"]), std::max(a, twin));
}

TEST_F(StockQueries, SearchTextIsBoundNotSql) {
    // A quote or a LIKE pattern in the search is only text to look for.
    EXPECT_TRUE(service().queryStockBalances("' OR 1 = 1 --", std::nullopt).empty());
    EXPECT_EQ(service().queryStockBalances("%", std::nullopt).size(), 4u);
}

TEST_F(StockQueries, LimitAlertsAtTheirEdgesAndOnlyTheUsersWarehouses) {
    // Everyone: sugar 65 (not below 5, above 50), rice 5.01 (not below 5), tea 0 (below 5), oil -4 (no minimum).
    EXPECT_EQ(texts(service().queryStockLimitAlerts(true), "code"), (std::vector<std::string>{"300"}));
    EXPECT_EQ(texts(service().queryStockLimitAlerts(false), "code"), (std::vector<std::string>{"100"}));
    // Limited to A: sugar has 5 there, at its minimum; its 60 in B do not count.
    const Rows belowInA = service(std::set<std::int64_t>{a}).queryStockLimitAlerts(true);
    EXPECT_EQ(texts(belowInA, "code"), (std::vector<std::string>{"100", "300"}));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(belowInA[0]["qty"]), 5);
    EXPECT_TRUE(service(std::set<std::int64_t>{a}).queryStockLimitAlerts(false).empty());
    // Limited to B: rice and tea have nothing there and count as 0, below their minimum.
    EXPECT_EQ(texts(service(std::set<std::int64_t>{b}).queryStockLimitAlerts(true), "code"),
              (std::vector<std::string>{"200", "300"}));
    // A service item or an inactive one is never an alert.
    file.addItem("500", "خدمة", {{"item_type", "service"}, {"min_qty", 5.0}});
    file.addItem("600", "موقوف", {{"is_active", std::int64_t{0}}, {"min_qty", 5.0}});
    EXPECT_EQ(texts(service().queryStockLimitAlerts(true), "code"), (std::vector<std::string>{"300"}));
}

TEST_F(StockQueries, StagnantItemsAroundTheNinetyDayCutOff) {
    EXPECT_EQ(StatementQueryService::stagnantCutOff("2024-04-30"), "2024-01-31");
    EXPECT_EQ(StatementQueryService::stagnantCutOff("2024-03-01"), "2023-12-02");  // across a leap February
    // Sugar last issued on 2024-01-30 (listed), rice on 2024-01-31 (not), oil (negative stock) never listed,
    // and a new item in stock never issued comes first.
    addMove(file, {.date = "2023-06-01", .item = sugar, .warehouse = a, .out = 1, .type = "sale"});
    addMove(file, {.date = "2024-01-30", .item = sugar, .warehouse = b, .out = 1, .type = "sale"});
    addMove(file, {.date = "2024-01-31", .item = rice, .warehouse = a, .out = 1, .type = "sale"});
    addMove(file, {.date = "2024-04-01", .item = rice, .warehouse = a, .in = 3});
    const auto fresh = file.addItem("050", "جديد");
    addStock(file, fresh, b, 2, 1);
    const Rows rows = service().queryStagnantItems("2024-04-30");
    EXPECT_EQ(texts(rows, "code"), (std::vector<std::string>{"050", "100"}));
    EXPECT_TRUE(rows[0]["last_out"].isNull());
    EXPECT_EQ(rows[1].text("last_out"), "2024-01-30");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["qty"]), 65);
    // A user of A only: the new item has no stock there.
    EXPECT_EQ(texts(service(std::set<std::int64_t>{a}).queryStagnantItems("2024-04-30"), "code"),
              (std::vector<std::string>{"100"}));
}

class SalesQueries : public ::testing::Test {
protected:
    StockSalesFile file;
};

TEST_F(SalesQueries, EachDimensionGroupsNetSalesCostAndProfit) {
    const auto x = file.addItem("X", "قلم"), y = file.addItem("Y", "دفتر");
    const auto ali = file.partner("علي");
    const auto north = file.branch("الشمال");
    const auto centre = file.costCenter("المعرض");
    const auto rep = file.user("rep1", "سالم");
    // 230 with 30 tax and a 20 discount on 200: net 180, cost 50.
    file.line(file.invoice({.totalBefore = 200, .discount = 20, .partner = ali, .branch = north, .costCenter = centre, .user = rep}),
              x, 230, 30, 2, 50);
    // A cash sale without anyone: 100 net, cost 60.
    file.line(file.invoice({}), y, 100, 0, 1, 60);
    // A draft counts nowhere.
    file.line(file.invoice({.status = "draft", .partner = ali}), x, 1000, 0, 1, 1);
    const struct {
        SalesDimension dimension;
        std::map<std::string, std::tuple<int, double, double, double>> expected;  // invoices, sales, cost, profit
    } cases[] = {
        {SalesDimension::partner, {{"علي", {1, 180, 50, 130}}, {"غير محدّد", {1, 100, 60, 40}}}},
        {SalesDimension::item, {{"قلم", {1, 180, 50, 130}}, {"دفتر", {1, 100, 60, 40}}}},
        {SalesDimension::costCenter, {{"المعرض", {1, 180, 50, 130}}, {"غير محدّد", {1, 100, 60, 40}}}},
        {SalesDimension::branch, {{"الشمال", {1, 180, 50, 130}}, {"غير محدّد", {1, 100, 60, 40}}}},
        {SalesDimension::user, {{"سالم", {1, 180, 50, 130}}, {"غير محدّد", {1, 100, 60, 40}}}},
    };
    StatementQueryService service(file.shared());
    for (const auto& c : cases) {
        const Rows rows = service.querySalesProfitBy(c.dimension, "", "");
        ASSERT_EQ(rows.size(), c.expected.size()) << salesDimensionName(c.dimension);
        EXPECT_GE(toDoubleOrZero(rows[0]["profit"]), toDoubleOrZero(rows[1]["profit"]));
        for (const auto& [name, figures] : c.expected) {
            const auto got = byName(rows);
            ASSERT_TRUE(got.count(name)) << name;
            const Row& r = got.at(name);
            EXPECT_EQ(toIntOrZero(r["invoices"]), std::get<0>(figures)) << name;
            EXPECT_NEAR(toDoubleOrZero(r["sales"]), std::get<1>(figures), 1e-9) << name;
            EXPECT_NEAR(toDoubleOrZero(r["cost"]), std::get<2>(figures), 1e-9) << name;
            EXPECT_NEAR(toDoubleOrZero(r["profit"]), std::get<3>(figures), 1e-9) << name;
        }
    }
}

TEST_F(SalesQueries, AFullReturnCancelsButTheSaleStillCountsOnce) {
    const auto x = file.addItem("X", "قلم");
    const auto ali = file.partner("علي");
    file.line(file.invoice({.partner = ali}), x, 100, 0, 1, 60);
    file.line(file.invoice({.kind = "sale_return", .partner = ali}), x, 100, 0, 1, 60);
    const Rows rows = StatementQueryService(file.shared()).querySalesProfitBy(SalesDimension::partner, "", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(toIntOrZero(rows[0]["invoices"]), 1);
    EXPECT_NEAR(toDoubleOrZero(rows[0]["sales"]), 0, 1e-9);
    EXPECT_NEAR(toDoubleOrZero(rows[0]["cost"]), 0, 1e-9);
    EXPECT_NEAR(toDoubleOrZero(rows[0]["profit"]), 0, 1e-9);
}

TEST_F(SalesQueries, DatesAreBoundTextBoundsAndAZeroTotalGivesOnlyCost) {
    const auto x = file.addItem("X", "قلم");
    file.line(file.invoice({.date = "2025-01-31"}), x, 100, 0, 1, 10);
    file.line(file.invoice({.date = "2025-02-28"}), x, 50, 0, 1, 10);
    file.line(file.invoice({.date = "2025-03-01", .totalBefore = 0}), x, 70, 0, 1, 25);
    StatementQueryService service(file.shared());
    const struct {
        const char* from;
        const char* to;
        double sales, cost;
    } cases[] = {{"", "", 150, 45},           {"2025-02-01", "", 50, 35},         {"", "2025-02-28", 150, 20},
                 {"2025-02-28", "2025-02-28", 50, 10}, {"2025-03-01", "2025-03-01", 0, 25}, {"", "' OR 1=1 --", 0, 0}};
    for (const auto& c : cases) {
        const Rows rows = service.querySalesProfitBy(SalesDimension::item, c.from, c.to);
        const double sales = rows.empty() ? 0 : toDoubleOrZero(rows[0]["sales"]);
        const double cost = rows.empty() ? 0 : toDoubleOrZero(rows[0]["cost"]);
        EXPECT_NEAR(sales, c.sales, 1e-9) << c.from << ".." << c.to;
        EXPECT_NEAR(cost, c.cost, 1e-9) << c.from << ".." << c.to;
    }
    // The line without a net amount adds its cost but takes nothing from the profit.
    const Rows day = service.querySalesProfitBy(SalesDimension::item, "2025-03-01", "");
    ASSERT_EQ(day.size(), 1u);
    EXPECT_NEAR(toDoubleOrZero(day[0]["profit"]), 0, 1e-9);
}

TEST_F(SalesQueries, ABoundUserSeesOnlyHisBranchInTheAnalysisAndTheTopItems) {
    const auto x = file.addItem("X", "قلم"), y = file.addItem("Y", "دفتر");
    const auto north = file.branch("الشمال"), south = file.branch("الجنوب");
    file.line(file.invoice({.branch = north}), x, 100, 0, 1, 10);
    file.line(file.invoice({.branch = south}), y, 300, 0, 1, 10);
    DataScopes bound;
    bound.branchId = north;
    StatementQueryService service(file.shared(), bound);
    EXPECT_EQ(texts(service.querySalesProfitBy(SalesDimension::branch, "", ""), "name"), (std::vector<std::string>{"الشمال"}));
    EXPECT_EQ(texts(service.salesByItemWithProfit(50), "code"), (std::vector<std::string>{"X"}));
    // Unbound: both, largest first.
    EXPECT_EQ(texts(StatementQueryService(file.shared()).salesByItemWithProfit(50), "code"), (std::vector<std::string>{"Y", "X"}));
}

TEST_F(SalesQueries, AtMostTwoHundredGroupsAndFiftyTopItems) {
    file.db().execute("BEGIN");
    for (int i = 1; i <= 201; ++i) {
        const auto item = file.addItem("I" + std::to_string(1000 + i), "مادة " + std::to_string(i));
        file.line(file.invoice({.totalBefore = 1000}), item, 10.0 * i, 0, 1, 0);
    }
    file.db().execute("COMMIT");
    const Rows groups = StatementQueryService(file.shared()).querySalesProfitBy(SalesDimension::item, "", "");
    ASSERT_EQ(groups.size(), static_cast<std::size_t>(kSalesAnalysisGroupLimit));
    EXPECT_EQ(groups.front().text("name"), "مادة 201");
    EXPECT_EQ(groups.back().text("name"), "مادة 2");  // the smallest profit is the one left out
    const Rows top = StatementQueryService(file.shared()).salesByItemWithProfit(50);
    ASSERT_EQ(top.size(), 50u);
    EXPECT_EQ(top.front().text("code"), "I1201");
    EXPECT_EQ(top.back().text("code"), "I1152");
}

// The top items as they were read before each line's figures were worked out ahead of the grouping: the
// comparison the faster query must equal.
Rows topItemsAsBefore(DataGateway& db, const DataScopes& scopes, int limit, const std::string& from) {
    const std::string sign = "(CASE WHEN v.kind = 'sale_return' THEN -1 ELSE 1 END)";
    const std::string net = "(l.total - COALESCE(l.tax_value, 0) - COALESCE(l.tax2_value, 0)) * "
                            "(1 - COALESCE(v.discount_value, 0) / NULLIF(COALESCE(v.total_before, 0), 0))";
    const std::string hasNet = "(l.total IS NOT NULL AND COALESCE(v.total_before, 0) <> 0)";
    std::string lines = "SELECT l.item_id, SUM(" + sign + " * l.base_qty) AS qty, SUM(" + sign + " * (" + net +
                        ")) AS amount, SUM(CASE WHEN " + hasNet + " AND l.cost > 0 THEN " + sign +
                        " * l.cost ELSE 0 END) AS stored_cost, SUM(CASE WHEN " + hasNet + " AND NOT (l.cost > 0) THEN " +
                        sign + " * " + kLineBaseQuantitySql + " ELSE 0 END) AS costed_qty FROM invoice_lines l" +
                        std::string(from.empty() ? " NOT INDEXED" : "") +
                        " JOIN invoices v ON v.id = l.invoice_id "
                        "WHERE v.kind IN ('sale', 'sale_return') AND COALESCE(v.status, '') <> 'draft'" +
                        currentBranchClause(scopes, "v.branch_id");
    Args args;
    if (!from.empty()) {
        lines += " AND v.doc_date >= ?";
        args.emplace_back(from);
    }
    lines += " GROUP BY +l.item_id";
    return db.query("SELECT it.code, it.name, a.qty, a.amount, a.amount - a.stored_cost - " + std::string(kItemUnitCostSql) +
                        " * a.costed_qty AS profit FROM (" + lines + ") a JOIN items it ON it.id = a.item_id "
                        "ORDER BY a.amount DESC LIMIT " + std::to_string(limit),
                    args);
}

// A generated company of two months: sales, returns and purchases over three branches and no branch, drafts,
// closed and cancelled documents, discounts, documents without a total, lines with a second tax, with and
// without a stored cost, with a base quantity or only a quantity and a unit factor. The top items (the
// dashboard's eight, fifty, all of them; from a start date or not; a bound user's branch or every branch;
// under each cost method) are the rows of the query as it was, in its order, with its figures.
TEST_F(SalesQueries, TopItemsAreTheRowsOfTheQueryAsItWasOnAGeneratedCompany) {
    std::vector<std::int64_t> items;
    for (int i = 1; i <= 40; ++i)
        items.push_back(file.addItem("T" + std::to_string(100 + i), "مادة " + std::to_string(i),
                                     {{"avg_cost", i % 4 == 0 ? 0.0 : 1.5 * i}, {"last_cost", 2.25 * i}, {"max_cost", i % 3 == 0 ? 0.0 : 3.1 * i}}));
    const std::int64_t branches[] = {file.branch("الشمال"), file.branch("الجنوب"), file.branch("الشرق")};
    const char* kinds[] = {"sale", "sale", "sale", "sale_return", "purchase", "sale"};
    const char* statuses[] = {"posted", "posted", "draft", "closed", "cancelled", "posted", "open"};
    file.db().execute("BEGIN");
    for (int d = 0; d < 300; ++d) {
        SaleDoc doc;
        doc.kind = kinds[d % 6];
        doc.date = "2025-0" + std::to_string(3 + d % 2) + "-" + (d % 28 < 9 ? "0" : "") + std::to_string(1 + d % 28);
        doc.totalBefore = d % 23 == 0 ? 0 : 100 + (d * 37) % 900;
        doc.discount = d % 3 == 0 ? (d * 7) % 50 + 0.35 : 0;
        doc.status = statuses[d % 7];
        if (d % 4 != 3) doc.branch = branches[d % 3];
        const std::int64_t invoice = file.invoice(doc);
        for (int n = 0; n < 1 + d % 6; ++n) {
            const std::int64_t item = items[(d * 13 + n * 7) % items.size()];
            const double qty = 0.5 + (d + n) % 9;
            const double factor = n % 3 == 0 ? 12 : 1;
            file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, unit_factor, base_qty, total, tax_value, "
                              "tax2_value, cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {invoice, item, qty, factor, (d + n) % 5 == 0 ? 0.0 : qty * factor, 10.07 * qty + d % 11 + n,
                               1.5 * qty, n % 4 == 0 ? 0.33 * qty : 0.0, (d + n) % 3 == 0 ? 0.0 : 4.4 * qty + n});
        }
    }
    file.db().execute("COMMIT");
    DataScopes bound;
    bound.branchId = branches[1];
    std::size_t compared = 0;
    for (const char* method : {"", "last", "max"}) {
        file.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('company.cost_method', ?)", {std::string(method)});
        for (const DataScopes& scopes : {DataScopes{}, bound})
            for (int limit : {8, 50, 1000})
                for (const std::string from : {"", "2025-04-01", "2025-03-15"}) {
                    const Rows expected = topItemsAsBefore(file.db(), scopes, limit, from);
                    const Rows got = StatementQueryService(file.shared(), scopes)
                                         .salesByItemWithProfit(limit, from.empty() ? std::nullopt : std::optional(from));
                    const std::string where = std::string(method) + " " + (scopes.branchId ? "bound" : "all") + " " +
                                              std::to_string(limit) + " " + from;
                    ASSERT_EQ(texts(got, "code"), texts(expected, "code")) << where;
                    for (std::size_t i = 0; i < got.size(); ++i)
                        for (const char* column : {"qty", "amount", "profit"}) {
                            const double want = toDoubleOrZero(expected[i][column]);
                            EXPECT_NEAR(toDoubleOrZero(got[i][column]), want, 1e-9 * std::max(1.0, std::abs(want)))
                                << where << " " << got[i].text("code") << " " << column;
                            EXPECT_EQ(formatAmount(toDoubleOrZero(got[i][column])), formatAmount(want)) << where;
                        }
                    compared += got.size();
                }
    }
    EXPECT_GT(compared, 500u);  // the generated company sells most of its items in every case
}

TEST(SalesDimensions, NamesRoundTripAndAnythingElseIsThePartner) {
    for (auto d : {SalesDimension::partner, SalesDimension::item, SalesDimension::costCenter, SalesDimension::branch,
                   SalesDimension::user})
        EXPECT_EQ(salesDimensionFromName(salesDimensionName(d)), d);
    EXPECT_EQ(salesDimensionFromName("x.name; DROP TABLE invoices"), SalesDimension::partner);
}

}  // namespace
}  // namespace tesvar
