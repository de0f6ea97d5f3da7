#pragma once
// The final accounts: the period bar with print, Excel and the balance status, and the allowed statements
// one under the other (at most 1000 wide), each drawn as the element tree the printout uses in its screen
// style. A thin view over FinalAccountsState; the computation runs on a worker through the statement load
// guard, a failure shows its error and keeps the last statements for print, Excel and the status.

#include <QWidget>

#include <vector>

#include "reports/ledger/final_accounts_state.h"
#include "reports/screens/statement_load_guard.h"
#include "reports/screens/trial_balance_screen.h"

class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class PageView;
class PrintPreviewDialog;

class FinancialStatementsScreen : public QWidget {
    Q_OBJECT
public:
    FinancialStatementsScreen(std::vector<FinalStatementKind> kinds, std::string title, StatementScreenServices services,
                              QWidget* parent = nullptr);

    const FinalAccountsState& state() const { return state_; }
    void load();
    PrintPreviewDialog* print();
    void exportToExcel();

    AppTextField* fromField() const;
    AppTextField* toField() const;
    ActionBarButton* printButton() const { return print_; }
    ActionBarButton* excelButton() const { return excel_; }
    QToolButton* balanceStatus() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* lockLabel() const { return lock_; }
    // 0 lock, 1 progress, 2 error, 3 nothing, 4 the statements.
    int bodyPage() const;
    const std::vector<PageView*>& sectionViews() const { return sections_; }
    const std::string& lastToast() const { return lastToast_; }

private:
    void refresh();
    void toast(const std::string& text, bool error);
    std::string today() const;

    StatementScreenServices services_;
    FinalAccountsState state_;
    StatementLoadGuard guard_;
    ReportDateRangeBar* bar_ = nullptr;
    ActionBarButton* print_ = nullptr;
    ActionBarButton* excel_ = nullptr;
    QToolButton* status_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QLabel* lock_ = nullptr;
    QLabel* error_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<PageView*> sections_;
    bool sectionsStale_ = true;
    std::string lastToast_;
};

}  // namespace tesvar

namespace tesvar {

class CompanySession;
class ScreenRegistry;

// "FinancialStatementsScreen" (arguments "statements", the kinds as "trading,pl,income,balance", and "title";
// the rights always decide which statements show, whatever "flag" says) and "TrialBalanceScreen".
void registerStatementScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
