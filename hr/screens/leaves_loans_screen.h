#pragma once
// «الإجازات والسلف» (LeavesLoansScreen): the leave requests, the annual balances, the loans, the month's pay
// adjustments and the leave types, in five tabs over one LeavesLoansScreenState. A thin view: the reads run on
// a worker, a load overtaken by a later one is dropped, and every action reloads the whole screen once it
// succeeded. The tables, tabs and buttons are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <functional>

#include "hr/loans/leaves_loans_screen_state.h"

class QVBoxLayout;

namespace tesvar {

class EditFormDialog;

class LeavesLoansScreen : public QWidget {
    Q_OBJECT
public:
    // `tab`: 0 requests, 1 balances, 2 loans, 3 adjustments, 4 leave types.
    explicit LeavesLoansScreen(HrContext context, int tab = 0, QWidget* parent = nullptr);
    LeavesLoansScreenState& state() { return state_; }
    void reload(std::function<void()> done = {});
    void showTab(int tab);
    int currentTab() const { return tab_; }

    // The dialogs of the loans and adjustments tabs; each returns the dialog it opened (none when there is
    // nothing to open), for the tests.
    EditFormDialog* openNewLoanDialog();
    QWidget* openLoanInstalmentsDialog(const Loan& loan);
    EditFormDialog* openAdjustmentDialog(const std::optional<MonthlyAdjustment>& adjustment);

private:
    void rebuild();
    QWidget* requestsTab();
    QWidget* balancesTab();
    QWidget* loansTab();
    QWidget* adjustmentsTab();
    QWidget* typesTab();
    // Runs the action on a worker with the success text, then reloads; a failure shows its message.
    void runAndReload(std::function<void()> action, const std::string& successText = {});

    LeavesLoansScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    int tab_ = 0;
};

}  // namespace tesvar
