#pragma once
// The cash flow screen: the period bar with its print, the three tiles (receipts, payments, net) and the
// moves per account and source, or the empty state. A thin view over CashFlowState; loads run on a worker
// through the statement load guard.

#include <QWidget>

#include "reports/cashflow/cash_flow.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"

class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace tesvar {

class ActionBarButton;
class DataTableView;
class ReportDateRangeBar;

class CashFlowScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashFlowScreen(StatementScreenServices services, QWidget* parent = nullptr);

    const CashFlowState& state() const { return state_; }
    void load();
    PrintPreviewDialog* print();
    ReportDateRangeBar* bar() const { return bar_; }
    ActionBarButton* printButton() const { return print_; }
    DataTableView* table() const { return table_; }
    // 0 progress, 1 the report.
    int bodyPage() const;
    // 0 the table, 1 the empty state.
    int cardPage() const;
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refresh();

    StatementScreenServices services_;
    CashFlowState state_;
    StatementLoadGuard guard_;
    ReportDateRangeBar* bar_ = nullptr;
    ActionBarButton* print_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QHBoxLayout* tiles_ = nullptr;
    QLabel* error_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
};

}  // namespace tesvar
