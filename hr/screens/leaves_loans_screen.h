#pragma once
// «الإجازات والسلف» (LeavesLoansScreen): the leave requests, the annual balances, the loans, the month's pay
// adjustments and the leave types, in five tabs. The three leave tabs are LeaveTabs with their own state,
// actions and dialogs; the loans and adjustments tabs are a thin view over one LeavesLoansScreenState. The reads
// run on a worker, a load overtaken by a later one is dropped, and every loan or adjustment action reloads that
// state once it succeeded. The tables, tabs and buttons are named (objectName) for the tests.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "hr/loans/leaves_loans_screen_state.h"
#include "hr/screens/leave_tabs.h"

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
    // The leave tab of that kind once it has been shown, else none.
    LeaveTab* leaveTab(LeaveTabKind kind) const;

    // The dialogs of the loans and adjustments tabs; each returns the dialog it opened (none when there is
    // nothing to open), for the tests.
    EditFormDialog* openNewLoanDialog();
    QWidget* openLoanInstalmentsDialog(const Loan& loan);
    EditFormDialog* openAdjustmentDialog(const std::optional<MonthlyAdjustment>& adjustment);

private:
    void rebuild();
    // Tabs 0, 1 and 4 are the leave tabs (requests, balances, types).
    static std::optional<LeaveTabKind> leaveTabKindAt(int tab);
    QWidget* shownLeaveTab(LeaveTabKind kind);
    QWidget* loansTab();
    QWidget* adjustmentsTab();
    // Runs the action on a worker with the success text, then reloads; a failure shows its message.
    void runAndReload(std::function<void()> action, const std::string& successText = {});

    LeavesLoansScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    int tab_ = 0;
    std::array<QPointer<LeaveTab>, 3> leaveTabs_;  // by LeaveTabKind
};

}  // namespace tesvar
