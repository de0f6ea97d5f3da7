#pragma once
// The account card dialog: a thin view over AccountCardState.
#include <QDialog>
#include <memory>

#include "accounting/ledger/account_card_state.h"

class QStackedWidget;
class QLabel;

namespace tesvar {

class AccountCardDialog : public QDialog {
    Q_OBJECT
public:
    // The state is loaded before the dialog is built.
    AccountCardDialog(AccountCardState state, QWidget* parent = nullptr);
    AccountCardState& state() { return state_; }
    void showTab(int index);
    // Runs the save; closes with the result true on success, else shows the toast and stays.
    void save();

private:
    QWidget* generalTab();
    QWidget* budgetTab();
    QWidget* statementsTab();
    AccountCardState state_;
    QStackedWidget* pages_ = nullptr;
    std::vector<QLabel*> tabLabels_;
    std::function<void()> readTexts_;
};

// Opens the card modally over a copy of the account; true when it was saved, and then the account holds
// what was stored. A dialog closed without saving leaves the account as it was.
bool showAccountCardDialog(QWidget* context, DataGateway* gateway, const LedgerContext& ledger, Account& account);

}  // namespace tesvar
