#pragma once
// The stock balances ("جرد المستودع", also the menu's "تقرير المخزون"), the stock alerts, the sales analysis
// ("تحليل الربحية") and the top items: thin views over their states in reports/stock and reports/sales.
// Every load runs on a worker through the statement load guard, so only the newest answer reaches the screen
// (one balances load per keystroke); a failed load clears the progress indicator, keeps the last rows and
// says "تعذّر تحميل التقرير: …". Each screen re-tests its right when it is built and shows nothing else
// without it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reports/sales/sales_reports_state.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"
#include "reports/stock/stock_reports_state.h"

class QComboBox;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace tesvar {

class ActionBarButton;
class AppTextField;
class CompanySession;
class DataTableView;
class EmptyStateView;
class ReportDateRangeBar;
class ScreenRegistry;
class SectionCard;

// What the stock balances need beyond the statement services: the user's warehouses (read on a worker once,
// when the screen opens) and the adjustment dialog of one row (true when it changed the stock).
struct StockBalancesLinks {
    std::function<std::vector<StockWarehouseChoice>()> warehouses;
    std::function<bool(QWidget*, std::int64_t item, const std::string& itemName, std::int64_t warehouse,
                       const std::string& warehouseName)>
        adjust;
};

// The body every one of these reports shows: the progress indicator, the error alone (a failed first load),
// or the card with its table or empty state and, after a failed reload, the error under the kept rows.
class ReportBodyView : public QWidget {
    Q_OBJECT
public:
    ReportBodyView(const std::string& title, QWidget* content, const std::string& emptyText, QColor accent,
                   QWidget* parent = nullptr);
    // 0 progress, 1 error, 2 the card; the card shows the table (0) or the empty state (1).
    void show(bool loading, const std::optional<std::string>& error, bool hasRows);
    void setTitle(const std::string& title);
    int page() const;
    int cardPage() const;
    QLabel* errorLabel() const { return error_; }
    QLabel* statusLabel() const { return status_; }
    EmptyStateView* emptyState() const { return empty_; }

private:
    QStackedLayout* body_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* status_ = nullptr;
    SectionCard* card_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    EmptyStateView* empty_ = nullptr;
};

class StockBalancesScreen : public QWidget {
    Q_OBJECT
public:
    StockBalancesScreen(StatementScreenServices services, StockBalancesLinks links, QWidget* parent = nullptr);

    bool allowed() const { return allowed_; }
    const StockBalancesState& state() const { return state_; }
    void load();
    void selectWarehouse(std::optional<std::int64_t> id);
    void setSearch(const std::string& text);
    // The adjustment of a shown row; reloads when the dialog changed the stock.
    void adjustStockRow(int row);
    PrintPreviewDialog* print();

    QComboBox* warehouseBox() const { return warehouse_; }
    AppTextField* searchField() const { return search_; }
    ActionBarButton* printButton() const { return print_; }
    QLabel* valueLabel() const { return value_; }
    DataTableView* table() const { return table_; }
    ReportBodyView* body() const { return body_; }
    const StatementLoadGuard& loadGuard() const { return guard_; }

    // The rows read at a time; the table asks for the next page near its end.
    static constexpr std::size_t kPageRows = 200;
    void loadNextPage();

private:
    void refresh();
    void fillWarehouses();

    StatementScreenServices services_;
    StockBalancesLinks links_;
    bool allowed_ = false;
    bool warehousesRead_ = false;
    // A read is under way: the next page waits for it (a page of an older list is never appended).
    bool reading_ = false;
    StockBalancesState state_;
    StatementLoadGuard guard_;
    QComboBox* warehouse_ = nullptr;
    AppTextField* search_ = nullptr;
    ActionBarButton* print_ = nullptr;
    QLabel* value_ = nullptr;
    DataTableView* table_ = nullptr;
    ReportBodyView* body_ = nullptr;
};

class StockAlertsScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockAlertsScreen(StatementScreenServices services, QWidget* parent = nullptr);

    bool allowed() const { return allowed_; }
    const StockAlertsState& state() const { return state_; }
    void setMode(StockAlertMode mode);
    void load();
    PrintPreviewDialog* print();

    const std::vector<QToolButton*>& chips() const { return chips_; }
    ActionBarButton* printButton() const { return print_; }
    // The table of the current mode: the limits (modes 0 and 1) or the stagnant items.
    DataTableView* table() const;
    ReportBodyView* body() const { return body_; }

private:
    void refresh();

    StatementScreenServices services_;
    bool allowed_ = false;
    StockAlertsState state_;
    StatementLoadGuard guard_;
    std::vector<QToolButton*> chips_;
    ActionBarButton* print_ = nullptr;
    QStackedLayout* tables_ = nullptr;
    DataTableView* limitsTable_ = nullptr;
    DataTableView* stagnantTable_ = nullptr;
    ReportBodyView* body_ = nullptr;
};

class SalesAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesAnalysisScreen(StatementScreenServices services, QWidget* parent = nullptr);

    bool allowed() const { return allowed_; }
    const SalesAnalysisState& state() const { return state_; }
    void setDimension(SalesDimension dimension);
    void load();
    PrintPreviewDialog* print();

    ReportDateRangeBar* dateBar() const { return bar_; }
    const std::vector<QToolButton*>& chips() const { return chips_; }
    ActionBarButton* printButton() const { return print_; }
    QLabel* summaryLabel() const { return summary_; }
    DataTableView* table() const { return table_; }
    ReportBodyView* body() const { return body_; }

private:
    void refresh();

    StatementScreenServices services_;
    bool allowed_ = false;
    SalesAnalysisState state_;
    StatementLoadGuard guard_;
    ReportDateRangeBar* bar_ = nullptr;
    std::vector<QToolButton*> chips_;
    ActionBarButton* print_ = nullptr;
    QLabel* summary_ = nullptr;
    DataTableView* table_ = nullptr;
    ReportBodyView* body_ = nullptr;
};

class TopItemsScreen : public QWidget {
    Q_OBJECT
public:
    explicit TopItemsScreen(StatementScreenServices services, QWidget* parent = nullptr);

    bool allowed() const { return allowed_; }
    const TopItemsState& state() const { return state_; }
    void load();
    PrintPreviewDialog* print();

    AppTextField* fromField() const { return from_; }
    ActionBarButton* showButton() const { return show_; }
    ActionBarButton* printButton() const { return print_; }
    DataTableView* table() const { return table_; }
    ReportBodyView* body() const { return body_; }

private:
    void refresh();

    StatementScreenServices services_;
    bool allowed_ = false;
    TopItemsState state_;
    StatementLoadGuard guard_;
    AppTextField* from_ = nullptr;
    ActionBarButton* show_ = nullptr;
    ActionBarButton* print_ = nullptr;
    DataTableView* table_ = nullptr;
    ReportBodyView* body_ = nullptr;
};

// "StockBalanceReportScreen" (rpt.stock or rpt.stock_count), "StockAlertsScreen" (rpt.below_min),
// "TopItemsReportScreen" (rpt.top_items), "ProfitabilityAnalysisScreen" (rpt.profitability).
void registerStockAndSalesReportScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
