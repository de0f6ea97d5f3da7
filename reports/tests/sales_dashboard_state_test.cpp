// The home dashboard's figures on a real company file and what the dashboard shows of them: the day's, the
// month's and the year's sales count from the period's start up to today (a sale dated tomorrow not yet),
// drafts never, returns are not subtracted, the month's documents of every kind, the stock value of the
// user's warehouses; every tile under its module and right; the grid's columns by width; the overdue banner
// only with the instalments module on.

#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/dashboard/sales_dashboard_state.h"
#include "reports/tests/stock_sales_fixture.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::SaleDoc;
using testing::StockSalesFile;

void netInvoice(StockSalesFile& file, const char* kind, const char* date, double net, const char* status = "posted") {
    const auto id = file.invoice({.kind = kind, .date = date, .status = status});
    file.db().execute("UPDATE invoices SET net_total = ? WHERE id = ?", {net, id});
}

TEST(SalesDashboardFigures, PeriodsEndTodayDraftsNeverCountAndReturnsStay) {
    StockSalesFile file;
    netInvoice(file, "sale", "2025-05-17", 100);
    netInvoice(file, "sale", "2025-05-18", 1000);  // tomorrow: not yet
    netInvoice(file, "sale", "2025-05-02", 20);
    netInvoice(file, "sale", "2025-02-10", 3);
    netInvoice(file, "sale", "2024-12-31", 7000);
    netInvoice(file, "sale", "2025-05-17", 500, "draft");
    netInvoice(file, "sale_return", "2025-05-17", 40);
    netInvoice(file, "purchase", "2025-05-03", 60);
    netInvoice(file, "quote", "2025-05-04", 9);
    const auto a = addWarehouse(file, {.code = "A", .name = "أ"}), b = addWarehouse(file, {.code = "B", .name = "ب"});
    const auto item = file.addItem("X", "قلم");
    addStock(file, item, a, 6, 60);
    addStock(file, item, b, 2, 10);
    DataScopes scopes;
    scopes.warehouses = std::set<std::int64_t>{b};
    const auto f = salesDashboardFigures(file.db(), scopes, "2025-05-17");
    const std::map<std::string, double> expected = {
        {"sales_today", 100}, {"sales_month", 120}, {"sales_year", 123}, {"purchase_month", 60},  {"receivables", 0},
        {"payables", 0},      {"stock_value", 20},  {"items_count", 1},  {"partners_count", 0}, {"invoices_month", 5}};
    EXPECT_EQ(f.size(), expected.size());
    for (const auto& [key, value] : expected) EXPECT_DOUBLE_EQ(f.at(key), value) << key;
    // Tomorrow the sale dated tomorrow counts.
    EXPECT_DOUBLE_EQ(salesDashboardFigures(file.db(), {}, "2025-05-18").at("sales_today"), 1000);
}

TEST(SalesDashboardFigures, AWholeLoadReadsTheOverdueInstalmentsOnlyWithTheirModule) {
    StockSalesFile file;
    file.db().execute("INSERT INTO installments (plan_id, no, due_date, amount, paid) VALUES (1, 1, '2025-05-16', 100, 0)");
    file.db().execute("INSERT INTO installments (plan_id, no, due_date, amount, paid) VALUES (1, 2, '2025-05-17', 100, 0)");
    EXPECT_EQ(loadSalesDashboardData(file.shared(), {}, "2025-05-17", true).overdueInstalments, 1);
    EXPECT_EQ(loadSalesDashboardData(file.shared(), {}, "2025-05-17", false).overdueInstalments, 0);
}

std::vector<std::string> tileKeys(const SalesDashboardState& s) {
    std::vector<std::string> out;
    for (const auto& t : s.tiles()) out.push_back(t.key);
    return out;
}

TEST(SalesDashboardState, EveryTileUnderItsModuleAndRight) {
    const std::vector<std::string> all = {"sales_today", "sales_month",  "sales_year",    "purchase_month", "receivables",
                                          "payables",    "stock_value",  "items_count",   "invoices_month", "partners_count"};
    const struct {
        const char* name;
        std::set<std::string> rights;
        std::vector<std::string> off;
        std::vector<std::string> tiles;
        bool topItems, profit;
    } cases[] = {
        {"everything", {"*"}, {}, all, true, true},
        {"no dash.sales", {"inv.purchase.view", "rpt.aging_customers", "rpt.aging_vendors", "cost.view"}, {},
         {"purchase_month", "receivables", "payables", "stock_value", "items_count", "partners_count"}, false, true},
        {"no cost.view", {"dash.sales"}, {},
         {"sales_today", "sales_month", "sales_year", "items_count", "invoices_month", "partners_count"}, true, false},
        {"sales module off", {"*"}, {"sales"},
         {"purchase_month", "receivables", "payables", "stock_value", "items_count", "invoices_month", "partners_count"}, false, true},
        {"nothing", {}, {"inventory"}, {"partners_count"}, false, false},
    };
    for (const auto& c : cases) {
        SettingsMap settings;
        for (const auto& m : c.off) settings["module." + m + ".enabled"] = "0";
        const auto rights = c.rights;
        SalesDashboardState s(settings, [rights](std::string_view key) {
            return rights.count("*") > 0 || rights.count(std::string(key)) > 0;
        });
        EXPECT_EQ(tileKeys(s), c.tiles) << c.name;
        EXPECT_EQ(s.showTopItems(), c.topItems) << c.name;
        EXPECT_EQ(s.showProfit(), c.profit) << c.name;
        EXPECT_EQ(s.topItemColumns().size(), c.profit ? 5u : 4u) << c.name;
    }
}

// The sales figures sum the sale invoices alone (a return of the day is not taken off): their tiles say so,
// so that home's «مبيعات اليوم» is not read as the invoices report's net figure. No other tile carries it.
TEST(SalesDashboardState, TheSalesTilesSayTheyAreBeforeReturns) {
    SalesDashboardState s(SettingsMap{}, [](std::string_view) { return true; });
    SalesDashboardData data;
    data.figures = {{"sales_today", 924}, {"purchase_month", 10}};
    s.setData(data);
    std::string noted;
    for (const DashboardTile& t : s.tiles())
        if (!t.note.empty()) noted += t.key + ":" + t.note + " ";
    EXPECT_EQ(noted, "sales_today:قبل المرتجعات sales_month:قبل المرتجعات sales_year:قبل المرتجعات ");
}

TEST(SalesDashboardState, FormatsGridAndTheOverdueBanner) {
    SettingsMap settings{{"company.currency", "ريال"}};
    SalesDashboardState s(settings, [](std::string_view) { return true; });
    SalesDashboardData data;
    data.figures = {{"sales_today", 1234.5}, {"items_count", 12}};
    data.overdueInstalments = 3;
    s.setData(data);
    EXPECT_FALSE(s.loading());
    const auto tiles = s.tiles();
    EXPECT_EQ(tiles[0].value, "1,234.50");
    EXPECT_EQ(tiles[0].suffix, "ريال");
    EXPECT_EQ(tiles[1].value, "0.00");  // a missing figure shows 0
    EXPECT_EQ(tiles[7].key, "items_count");
    EXPECT_EQ(tiles[7].value, "12");
    EXPECT_EQ(tiles[7].suffix, "");
    EXPECT_TRUE(s.showOverdueBanner());
    EXPECT_EQ(s.overdueText(), "3 قسط متأخر عن موعد استحقاقه");
    settings["module.installments.enabled"] = "0";
    SalesDashboardState off(settings, [](std::string_view) { return true; });
    off.setData(data);
    EXPECT_FALSE(off.showOverdueBanner());
    EXPECT_EQ(SalesDashboardState(SettingsMap{}, {}).tiles()[0].suffix, "");  // without rights: counts only
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{229, 1}, {230, 1}, {460, 2}, {1150, 5}, {2000, 5}, {0, 1}})
        EXPECT_EQ(SalesDashboardState::gridColumns(width), columns) << width;
}

}  // namespace
}  // namespace tesvar
