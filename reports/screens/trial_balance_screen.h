#pragma once
// The trial balance: the period bar with the level, the branch, print, Excel and the balance badge; the
// summary cards; the grouped or flat view and hide zero; the table with its totals footer and the status
// line. A thin view over TrialBalanceState. Loads run on a worker through the statement load guard: only the
// newest load changes the screen, and a failed one ends the progress indicator and shows its error while the
// rows of the last load stay.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "access/permissions/data_scopes.h"
#include "accounting/common/ledger_context.h"
#include "printing/screens/print_preview_dialog.h"
#include "reports/ledger/trial_balance_state.h"
#include "reports/screens/statement_load_guard.h"
#include "ui/widgets/xlsx_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedLayout;
class QToolButton;
class QHBoxLayout;

namespace tesvar {

class ActionBarButton;
class AppTextField;
class DataTableView;
class EmptyStateView;
class ReportDateRangeBar;
class SectionCard;

// What the statement screens use from the session they run in.
struct StatementScreenServices {
    std::function<std::shared_ptr<DataGateway>()> gateway;  // none when no company is open
    std::function<bool(std::string_view key)> hasPermission;
    std::function<DataScopes()> scopes;                     // none: unrestricted
    std::function<ReportPrintEnv()> printEnv;               // none: nothing is printed
    std::function<std::optional<DisplayCurrency>()> displayCurrency;
    std::function<std::string()> currency;                  // company.currency ("" when missing)
    std::function<LedgerContext()> ledgerContext;           // the statements builder's context
    AskSavePath askSavePath;                                // none: the platform's save dialog
    std::function<std::string()> today;                     // none: todayIsoDate
};

class TrialBalanceScreen : public QWidget {
    Q_OBJECT
public:
    TrialBalanceScreen(StatementScreenServices services, QWidget* parent = nullptr);

    const TrialBalanceState& state() const { return state_; }
    void load();
    // The preview of the printout; none when nothing is loaded or nothing prints.
    PrintPreviewDialog* print();
    void exportToExcel();
    void setLevel(int level);
    void setBranch(std::optional<std::int64_t> branch);
    void setGrouped(bool grouped);
    void setHideZero(bool hide);
    // Moves the period's end to the last journal dated after it and loads again.
    void includeLaterJournals();

    AppTextField* fromField() const;
    AppTextField* toField() const;
    QComboBox* levelBox() const { return level_; }
    QComboBox* branchBox() const { return branch_; }
    ActionBarButton* printButton() const { return print_; }
    ActionBarButton* excelButton() const { return excel_; }
    QToolButton* badge() const { return badge_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* laterJournalsNote() const { return laterNote_; }
    QWidget* laterJournalsRow() const { return laterRow_; }
    SectionCard* tableCard() const { return card_; }
    DataTableView* table() const { return table_; }
    // 0 progress, 1 error, 2 the table card.
    int bodyPage() const;
    const std::string& lastToast() const { return lastToast_; }
    const StatementLoadGuard& loadGuard() const { return guard_; }

private:
    void refresh();
    void loadBranches();
    void toast(const std::string& text, bool error);
    std::string today() const;

    StatementScreenServices services_;
    TrialBalanceState state_;
    StatementLoadGuard guard_;
    std::vector<TrialBalanceDisplayRow> shown_;
    ReportDateRangeBar* bar_ = nullptr;
    QComboBox* level_ = nullptr;
    QComboBox* branch_ = nullptr;
    ActionBarButton* print_ = nullptr;
    ActionBarButton* excel_ = nullptr;
    QToolButton* badge_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QHBoxLayout* cards_ = nullptr;
    QToolButton* groupedChip_ = nullptr;
    QToolButton* flatChip_ = nullptr;
    QCheckBox* hideZero_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QLabel* error_ = nullptr;
    SectionCard* card_ = nullptr;
    QStackedLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* laterRow_ = nullptr;
    QLabel* laterNote_ = nullptr;
    QToolButton* laterButton_ = nullptr;
    std::string lastToast_;
    bool refreshingBranches_ = false;
};

}  // namespace tesvar
