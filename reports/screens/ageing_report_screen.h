#pragma once
// The ageing of receivables or payables: refresh, print and the total due; a card with the partners'
// buckets, their totals row and credit limits, or the empty state. A thin view over AgeingReportState. Loads
// run on a worker through the statement load guard: only the newest load changes the screen, and a failed
// one ends the progress indicator and shows its error while the rows of the last load stay.

#include <QWidget>

#include <string>
#include <vector>

#include "reports/ledger/ageing_report_state.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"

class QLabel;
class QStackedLayout;

namespace tesvar {

class ActionBarButton;
class DataTableView;
class EmptyStateView;
class SectionCard;

class AgeingReportScreen : public QWidget {
    Q_OBJECT
public:
    AgeingReportScreen(const std::string& kind, StatementScreenServices services, QWidget* parent = nullptr);

    const AgeingReportState& state() const { return state_; }
    void load();
    // The preview of the printout; none when there is nothing to print.
    PrintPreviewDialog* print();

    ActionBarButton* refreshButton() const { return refresh_; }
    ActionBarButton* printButton() const { return print_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* errorLabel() const { return error_; }
    SectionCard* card() const { return card_; }
    DataTableView* table() const { return table_; }
    EmptyStateView* emptyState() const { return empty_; }
    // 0 progress, 1 error, 2 the card.
    int bodyPage() const;
    // 0 the table, 1 the empty state.
    int cardPage() const;
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refresh();
    std::string today() const;

    StatementScreenServices services_;
    AgeingReportState state_;
    StatementLoadGuard guard_;
    ActionBarButton* refresh_ = nullptr;
    ActionBarButton* print_ = nullptr;
    QLabel* total_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* status_ = nullptr;
    SectionCard* card_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
};

}  // namespace tesvar
