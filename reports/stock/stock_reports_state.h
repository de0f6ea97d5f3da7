#pragma once
// The states of the two stock reports, without a widget: the stock balances ("جرد المستودع": warehouse and
// search filters, costs and the row adjustment by right, totals and printout) and the stock alerts (below
// minimum, above maximum, stagnant). The views draw them; loads run on a worker and hand their rows, or their
// error, to setRows / setLoadError. A failed load keeps the rows of the last one and says why.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "printing/report/report_frame.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {

// The rights a stock report reads once, when it opens.
struct StockReportRights {
    bool canSeeCost = false;  // cost.view
    bool canAdjust = false;   // stock.take.close
};

// A warehouse of the filter: its id and its name.
struct StockWarehouseChoice {
    std::int64_t id = 0;
    std::string name;
};

// "تعذّر تحميل التقرير: " and the error's text.
std::string reportLoadErrorText(const std::string& error);

class StockBalancesState {
public:
    explicit StockBalancesState(StockReportRights rights);

    bool canSeeCost() const { return rights_.canSeeCost; }
    bool canAdjust() const { return rights_.canAdjust; }

    void setWarehouses(std::vector<StockWarehouseChoice> warehouses) { warehouses_ = std::move(warehouses); }
    const std::vector<StockWarehouseChoice>& warehouses() const { return warehouses_; }
    std::optional<std::int64_t> selectedWarehouse() const { return selected_; }
    void selectWarehouse(std::optional<std::int64_t> id) { selected_ = id; }
    const std::string& search() const { return search_; }
    void setSearch(std::string text) { search_ = std::move(text); }

    // Loading is on until the first answer; a reload keeps the rows on screen.
    bool loading() const { return loading_; }
    void setRows(Rows rows);
    // The first page of a list of summary.rows rows; the totals are the whole list's.
    void setFirstPage(StockBalancesSummary summary, Rows rows);
    // The next page of the list shown, read from row rows().size().
    void appendPage(Rows rows);
    // Whether the list has rows after those read.
    bool hasMore() const { return summary_ && rows_.size() < static_cast<std::size_t>(summary_->rows); }
    void setLoadError(const std::string& error);
    const std::optional<std::string>& error() const { return error_; }
    const Rows& rows() const { return rows_; }
    bool canPrint() const { return !rows_.empty(); }

    double totalQuantity() const;
    double totalValue() const;
    // "قيمة المخزون: " and the total value; "" for a user who may not see costs.
    std::string valueLine() const;
    // The table's titles, with the cost columns and "تعديل" only under their rights.
    std::vector<std::string> columns() const;
    // The texts of a row under columns() ("تعديل" is the view's button: "").
    std::vector<std::string> cells(const Row& row) const;
    std::vector<std::string> totals() const;
    // "جرد المستودع وتقييمه" with costs, else "جرد المستودع"; dated `today`.
    PrintableReport printout(const std::string& today) const;

private:
    StockReportRights rights_;
    std::vector<StockWarehouseChoice> warehouses_;
    std::optional<std::int64_t> selected_;
    std::string search_;
    bool loading_ = true;
    std::optional<std::string> error_;
    Rows rows_;
    std::optional<StockBalancesSummary> summary_;
};

enum class StockAlertMode { belowMinimum = 0, aboveMaximum = 1, stagnant = 2 };

class StockAlertsState {
public:
    StockAlertMode mode() const { return mode_; }
    void setMode(StockAlertMode mode) { mode_ = mode; }
    // "تحت الحد الأدنى", "فوق الحد الأعلى", "مواد راكدة": the chips, in mode order.
    static const std::vector<std::string>& modeTitles();

    bool loading() const { return loading_; }
    void setRows(Rows rows);
    void setLoadError(const std::string& error);
    const std::optional<std::string>& error() const { return error_; }
    const Rows& rows() const { return rows_; }
    bool canPrint() const { return !rows_.empty(); }

    std::vector<std::string> columns() const;
    std::vector<std::string> cells(const Row& row) const;
    // "تنبيهات المخزون" in every mode; dated `today`.
    PrintableReport printout(const std::string& today) const;

private:
    StockAlertMode mode_ = StockAlertMode::belowMinimum;
    bool loading_ = true;
    std::optional<std::string> error_;
    Rows rows_;
};

}  // namespace tesvar
