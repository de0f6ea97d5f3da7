#pragma once
// The states of the sales analysis ("تحليل الربحية": sales, cost and profit of a period by customer, item,
// cost centre, branch or writer) and of the top items ("أعلى المواد مبيعاً", with their profit for a user who
// may see costs), without a widget: filters, rows, summary, cells and printouts. Loads run on a worker and
// hand their rows, or their error, to setRows / setLoadError; a failed load keeps the last rows and says why.

#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "printing/report/report_frame.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {

inline constexpr int kTopItemsLimit = 50;
// The name of the sales without the grouping's record (no customer, a removed item, …).
inline constexpr const char* kSalesUnnamedGroup = "غير محدّد";

// "—" when sales are not above 0, else profit ÷ sales × 100 with one decimal and "%".
std::string salesMarginText(double profit, double sales);

class SalesAnalysisState {
public:
    // The period starts on the first day of today's year and ends today.
    explicit SalesAnalysisState(const std::string& today);

    SalesDimension dimension() const { return dimension_; }
    void setDimension(SalesDimension dimension) { dimension_ = dimension; }
    // "حسب العميل", "حسب المادة", "حسب مركز الكلفة", "حسب الفرع", "حسب المندوب", in dimension order.
    static const std::vector<std::pair<SalesDimension, std::string>>& dimensionChips();
    std::string from, to;

    // Loading is set by each load and cleared by its answer.
    bool loading() const { return loading_; }
    void startLoading() { loading_ = true; }
    void setRows(Rows rows);
    void setLoadError(const std::string& error);
    const std::optional<std::string>& error() const { return error_; }
    const Rows& rows() const { return rows_; }
    bool canPrint() const { return !rows_.empty(); }

    double totalSales() const;
    double totalProfit() const;
    // "المبيعات " total "  ·  الربح " total, and "  (12.5%)" when the sales are above 0.
    std::string summary() const;
    static const std::vector<std::string>& columns();
    std::vector<std::string> cells(const Row& row) const;
    static bool profitIsNegative(const Row& row);
    PrintableReport printout() const;

private:
    SalesDimension dimension_ = SalesDimension::partner;
    bool loading_ = true;
    std::optional<std::string> error_;
    Rows rows_;
};

class TopItemsState {
public:
    TopItemsState(const std::string& today, bool canSeeCost);

    bool canSeeCost() const { return canSeeCost_; }
    std::string from;
    // "ربحية المواد" for a user who may see costs, else "أعلى المواد مبيعاً".
    std::string cardTitle() const;

    bool loading() const { return loading_; }
    void setRows(Rows rows);
    void setLoadError(const std::string& error);
    const std::optional<std::string>& error() const { return error_; }
    const Rows& rows() const { return rows_; }
    bool canPrint() const { return !rows_.empty(); }

    std::vector<std::string> columns() const;
    std::vector<std::string> cells(const Row& row) const;
    // Always titled "أعلى المواد مبيعاً".
    PrintableReport printout() const;

private:
    bool canSeeCost_;
    bool loading_ = true;
    std::optional<std::string> error_;
    Rows rows_;
};

}  // namespace tesvar
