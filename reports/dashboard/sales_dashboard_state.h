#pragma once
// The sales dashboard's figures and what it shows of them, without a widget. salesDashboardFigures reads the
// ten figures: today's, the month's and the year's sales and the month's purchases count documents dated from
// the start of their period up to today (a document dated tomorrow counts tomorrow), drafts never count, and
// returns are not subtracted; the stock value counts the user's warehouses only. The state decides which tile,
// column, banner and module chip shows under the modules that are on and the user's rights.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/modules/module_catalogue.h"
#include "access/permissions/data_scopes.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

inline constexpr int kDashboardTopItems = 8;

// The ten figures by key: sales_today, sales_month, sales_year, purchase_month, receivables, payables,
// stock_value, items_count, partners_count, invoices_month. `today` is the local date "yyyy-MM-dd".
std::map<std::string, double> salesDashboardFigures(DataGateway& gateway, const DataScopes& scopes, const std::string& today);

// One whole load: the figures, the best-selling items and the overdue instalments (0 with the instalments
// module off), read one after the other.
struct SalesDashboardData {
    std::map<std::string, double> figures;
    Rows topItems;
    std::int64_t overdueInstalments = 0;
};
SalesDashboardData loadSalesDashboardData(std::shared_ptr<DataGateway> gateway, const DataScopes& scopes,
                                          const std::string& today, bool installmentsOn);

// A figure tile as the grid shows it.
struct DashboardTile {
    std::string key;     // the figure's key
    std::string title;   // Arabic, translated by the tile
    std::string value;   // the figure, formatted
    std::string suffix;  // the currency for amounts, "" for counts
    std::string icon;
    std::string colour;  // "#RRGGBB"
    // What the figure leaves out, shown beside its unit: the sales figures sum the invoices alone, so a
    // return of the day is not taken off ("قبل المرتجعات"), as the invoices report does.
    std::string note;
};

inline constexpr const char* kBeforeReturnsNote = "قبل المرتجعات";

class SalesDashboardState {
public:
    SalesDashboardState(SettingsMap settings, PermissionCheck may);

    bool loading() const { return loading_; }
    // A load's answer: every figure, the items and the count at once.
    void setData(SalesDashboardData data);
    // A failed load only ends the loading; what was shown stays.
    void loadFailed() { loading_ = false; }
    const SalesDashboardData& data() const { return data_; }

    // The tiles in their order, each under its module and right.
    std::vector<DashboardTile> tiles() const;
    // The top items under the sales module and dash.sales; the profit column under cost.view.
    bool showTopItems() const;
    bool showProfit() const;
    std::vector<std::string> topItemColumns() const;
    std::vector<std::string> topItemCells(const Row& row) const;
    bool showOverdueBanner() const;
    // "<n> قسط متأخر عن موعد استحقاقه" in the interface language.
    std::string overdueText() const;
    // The clinic's day panel: the clinic module and any of its rights.
    bool showClinicPanel() const;
    // The modules that are on, in catalogue order.
    std::vector<AppModule> activeModules() const;
    // Columns of the figure grid for a width: one per 230 pixels, from 1 to 5.
    static int gridColumns(int width);

private:
    bool canUse(AppModule module, std::string_view key) const;

    SettingsMap settings_;
    PermissionCheck may_;
    bool loading_ = true;
    SalesDashboardData data_;
};

}  // namespace tesvar
