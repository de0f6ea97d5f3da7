#pragma once
// The two cost-centre screens: the summary per centre (with the only-with-movement chip, the totals row and a
// tap that opens the centre's moves) and the detailed lines of one centre with its sub-centres or of every
// centre the user may see. Thin views over the states of cost_centre_reports.h; loads run on a worker
// through the statement load guard, and a cut list says so under its table.

#include <QWidget>

#include "reports/costcentres/cost_centre_reports.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"

class QComboBox;
class QDialog;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace tesvar {

class ActionBarButton;
class DataTableView;
class ReportDateRangeBar;

class CostCentreSummaryScreen : public QWidget {
    Q_OBJECT
public:
    explicit CostCentreSummaryScreen(StatementScreenServices services, QWidget* parent = nullptr);

    const CostCentreSummaryState& state() const { return state_; }
    void load();
    PrintPreviewDialog* print();
    void setOnlyWithMovement(bool on);
    // The moves of the visible row at `index`, in a dialog (not modal; deleted when closed).
    QDialog* showMoves(int index);
    ReportDateRangeBar* bar() const { return bar_; }
    ActionBarButton* printButton() const { return print_; }
    DataTableView* table() const { return table_; }
    // 0 loading, 1 the table, 2 the empty state.
    int cardPage() const;
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refresh();

    StatementScreenServices services_;
    CostCentreSummaryState state_;
    StatementLoadGuard guard_;
    ReportDateRangeBar* bar_ = nullptr;
    QToolButton* chip_ = nullptr;
    ActionBarButton* print_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    QLabel* error_ = nullptr;
};

class CostCentreDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CostCentreDetailScreen(StatementScreenServices services, QWidget* parent = nullptr);

    const CostCentreDetailState& state() const { return state_; }
    void load();
    void choose(std::optional<std::int64_t> centreId);
    PrintPreviewDialog* print();
    ReportDateRangeBar* bar() const { return bar_; }
    QComboBox* centreBox() const { return centres_; }
    ActionBarButton* printButton() const { return print_; }
    DataTableView* table() const { return table_; }
    QLabel* noticeLabel() const { return notice_; }
    int cardPage() const;
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void loadCentres();
    void refresh();

    StatementScreenServices services_;
    CostCentreDetailState state_;
    StatementLoadGuard guard_;
    ReportDateRangeBar* bar_ = nullptr;
    QComboBox* centres_ = nullptr;
    ActionBarButton* print_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace tesvar
