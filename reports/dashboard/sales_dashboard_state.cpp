/*
 * Reads the sales dashboard's figures with SQL through the gateway and decides what a user sees of
 * them. loadSalesDashboardData gathers the figures, the top items and the overdue count into one
 * SalesDashboardData, which setData hands to the state as a whole. From then on the state runs no
 * query: tiles, columns, banner and panels are worked out on request from that data, the settings
 * and the permission check. The figure keys written by salesDashboardFigures are the same texts
 * that tiles looks up, so the two must change together.
 */
#include "reports/dashboard/sales_dashboard_state.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/statement_query_service.h"
#include "trade/instalments/instalment_service.h"

namespace tesvar {

std::map<std::string, double> salesDashboardFigures(DataGateway& gateway, const DataScopes& scopes, const std::string& today) {
    // Each period ends with today: the bound is the day after it, so a date with a time of day still counts.
    const std::string tomorrow = addDaysIso(today, 1);
    // Dates are compared as "yyyy-MM-dd" text, so cutting the text is enough: "2024-05-17" gives
    // the month start "2024-05-01" and the year start "2024-01-01".
    const std::string month = today.substr(0, 8) + "01";
    const std::string year = today.substr(0, 4) + "-01-01";
    // The kind is tested inside the date range ("+kind" keeps SQLite off the kind index): the index of the
    // documents by date holds the kind, status and total, so a year's sales are summed without reading them.
    const auto sum = [&](const char* kind, const std::string& from) {
        // The outer COALESCE turns the NULL that SUM gives over no rows into 0. The inner one lets
        // an invoice with a NULL status count, since NULL <> 'draft' is not true in SQL and would
        // drop it.
        return queryDouble(gateway,
                           "SELECT COALESCE(SUM(net_total), 0) FROM invoices WHERE +kind = ? AND doc_date >= ? "
                           "AND doc_date < ? AND COALESCE(status, '') <> 'draft'",
                           {std::string(kind), from, tomorrow});
    };
    std::map<std::string, double> f;
    f["sales_today"] = sum("sale", today);
    f["sales_month"] = sum("sale", month);
    f["sales_year"] = sum("sale", year);
    f["purchase_month"] = sum("purchase", month);
    // A balance over the whole journal, with no date bound: debits less credits, so what customers
    // owe is positive. The payables below swap the two sides so that what is owed to vendors is
    // positive as well.
    f["receivables"] = queryDouble(gateway,
                                   "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM journal_lines l JOIN accounts a "
                                   "ON a.id = l.account_id WHERE a.party_kind = 'customer'");
    f["payables"] = queryDouble(gateway,
                                "SELECT COALESCE(SUM(l.credit - l.debit), 0) FROM journal_lines l JOIN accounts a "
                                "ON a.id = l.account_id WHERE a.party_kind = 'vendor'");
    // The service wants a shared_ptr, but this function only borrows the gateway. Aliasing an
    // empty shared_ptr gives a pointer that owns nothing and so never deletes the gateway; the
    // service is a temporary that ends with this statement, while the reference is still valid.
    f["stock_value"] = StatementQueryService(std::shared_ptr<DataGateway>(std::shared_ptr<DataGateway>{}, &gateway), scopes)
                           .stockValueAllowedWarehouses();
    f["items_count"] = static_cast<double>(queryInt(gateway, "SELECT COUNT(*) FROM items"));
    f["partners_count"] = static_cast<double>(queryInt(gateway, "SELECT COUNT(*) FROM partners"));
    // Counts the invoices of every kind, not sales alone, within the same bounds as the month's
    // sums.
    f["invoices_month"] = static_cast<double>(queryInt(
        gateway, "SELECT COUNT(*) FROM invoices WHERE doc_date >= ? AND doc_date < ? AND COALESCE(status, '') <> 'draft'",
        {month, tomorrow}));
    return f;
}

SalesDashboardData loadSalesDashboardData(std::shared_ptr<DataGateway> gateway, const DataScopes& scopes,
                                          const std::string& today, bool installmentsOn) {
    StatementQueryService service(gateway, scopes);
    SalesDashboardData data;
    data.figures = salesDashboardFigures(*gateway, scopes, today);
    data.topItems = service.salesByItemWithProfit(kDashboardTopItems);
    // With the module off the query is skipped and the count keeps its default of 0, which also
    // keeps the banner hidden.
    if (installmentsOn) data.overdueInstalments = InstalmentPlanService(gateway.get()).countOverdueInstalments(today);
    return data;
}

// ---------------------------------------------------------------- the state

SalesDashboardState::SalesDashboardState(SettingsMap settings, PermissionCheck may)
    : settings_(std::move(settings)), may_(std::move(may)) {}

// Replaces the earlier answer entirely, so figures of two loads never mix.
void SalesDashboardState::setData(SalesDashboardData data) {
    data_ = std::move(data);
    loading_ = false;
}

// The module is tested first, then whether a check was given at all: without one the answer is no,
// rather than a call on an empty function.
bool SalesDashboardState::canUse(AppModule module, std::string_view key) const {
    return isModuleOn(settings_, module) && may_ && may_(key);
}

std::vector<DashboardTile> SalesDashboardState::tiles() const {
    using M = AppModule;
    const auto it = settings_.find("company.currency");
    const std::string currency = shownCurrency(it == settings_.end() ? std::string_view() : std::string_view(it->second));
    // A key that was not loaded reads as 0, so the tiles can be built before the first answer
    // arrives.
    const auto figure = [this](const char* key) {
        const auto f = data_.figures.find(key);
        return f == data_.figures.end() ? 0.0 : f->second;
    };
    const std::string grey = "#4A4A4A";
    const bool salesOn = canUse(M::sales, "dash.sales");
    // Asks for the right alone; unlike salesOn it does not depend on the sales module. The month's
    // invoice count uses it because that count covers all kinds.
    const bool dashSales = may_ && may_("dash.sales");
    struct TileRule {
        const char* key;
        const char* title;
        bool amount;
        bool shown;
        std::string colour;
        const char* icon;
    };
    // The array's order is the order on screen. A key here must match one in the figures map
    // exactly, or its tile shows 0.
    const TileRule rules[] = {
        {"sales_today", "مبيعات اليوم", true, salesOn, moduleColorText(M::sales), "calendar-event"},
        {"sales_month", "مبيعات الشهر", true, salesOn, moduleColorText(M::sales), "calendar-time"},
        {"sales_year", "مبيعات السنة", true, salesOn, moduleColorText(M::sales), "notebook"},
        {"purchase_month", "مشتريات الشهر", true, canUse(M::purchase, "inv.purchase.view"), moduleColorText(M::purchase),
         "shopping-cart"},
        {"receivables", "ذمم الزبائن (مدينة)", true, canUse(M::accounting, "rpt.aging_customers"),
         moduleColorText(M::accounting), "arrow-back-up"},
        {"payables", "ذمم الموردين (دائنة)", true, canUse(M::accounting, "rpt.aging_vendors"), moduleColorText(M::accounting),
         "arrow-forward-up"},
        {"stock_value", "قيمة المخزون", true, canUse(M::inventory, "cost.view"), moduleColorText(M::inventory), "package"},
        {"items_count", "عدد المواد", false, isModuleOn(settings_, M::inventory), moduleColorText(M::inventory), "tag"},
        {"invoices_month", "فواتير الشهر", false, dashSales, grey, "receipt"},
        {"partners_count", "عدد الجهات", false, true, grey, "users"},
    };
    std::vector<DashboardTile> out;
    for (const TileRule& s : rules) {
        if (!s.shown) continue;
        const double v = figure(s.key);
        // Made a string_view so that == below compares the characters and not the addresses of two
        // literals.
        const std::string_view key = s.key;
        const bool sales = key == "sales_today" || key == "sales_month" || key == "sales_year";
        // The values are matched to DashboardTile's fields by position, so reordering that struct
        // means reordering this list.
        out.push_back({s.key, s.title, s.amount ? formatAmount(v) : formatNumberTrimmed(v), s.amount ? currency : "", s.icon,
                       s.colour, sales ? kBeforeReturnsNote : ""});
    }
    return out;
}

bool SalesDashboardState::showTopItems() const { return canUse(AppModule::sales, "dash.sales"); }

bool SalesDashboardState::showProfit() const { return may_ && may_("cost.view"); }

std::vector<std::string> SalesDashboardState::topItemColumns() const {
    std::vector<std::string> c{"الرمز", "المادة", "الكمية", "المبلغ"};
    if (showProfit()) c.emplace_back("الربح");
    return c;
}

// The cells follow the order of topItemColumns, and both ask showProfit for the last one, so a row
// has as many cells as there are headers: four, or five with the profit.
std::vector<std::string> SalesDashboardState::topItemCells(const Row& row) const {
    std::vector<std::string> c{tr(row.text("code")), tr(row.text("name")), formatNumberTrimmed(row.number("qty")),
                               formatAmount(row.number("amount"))};
    if (showProfit()) c.push_back(formatAmount(row.number("profit")));
    return c;
}

bool SalesDashboardState::showOverdueBanner() const {
    return isModuleOn(settings_, AppModule::installments) && data_.overdueInstalments > 0;
}

std::string SalesDashboardState::overdueText() const {
    return std::to_string(data_.overdueInstalments) + " " + tr("قسط متأخر عن موعد استحقاقه");
}

bool SalesDashboardState::showClinicPanel() const {
    // Leaving here without a permission check is what allows may_ to be called directly in the
    // loop, where the first right granted is enough.
    if (!isModuleOn(settings_, AppModule::clinic) || !may_) return false;
    for (const char* key : {"clinic.reception", "clinic.appointments", "clinic.doctor", "clinic.patients.view", "clinic.billing",
                            "clinic.reports", "clinic.lab", "clinic.radiology", "clinic.pharmacy", "clinic.leads", "ins.claims"})
        if (may_(key)) return true;
    return false;
}

std::vector<AppModule> SalesDashboardState::activeModules() const {
    std::vector<AppModule> out;
    for (const ModuleInfo& m : moduleCatalogue())
        if (isModuleOn(settings_, m.module)) out.push_back(m.module);
    return out;
}

// Whole-number division, then the limits: 700 gives 3, 200 gives 0 and is raised to 1, 1400 gives
// 6 and is cut to 5.
int SalesDashboardState::gridColumns(int width) { return std::clamp(width / 230, 1, 5); }

}  // namespace tesvar
