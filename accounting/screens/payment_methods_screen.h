#pragma once
// The payment methods screen: a thin view over PaymentMethodsScreenState, with its naming dialog and the
// transfer dialog.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/payments/payment_methods_state.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

// One account picker: its title and its list for a typed text; the picked account or none.
using AccountPicker = std::function<std::optional<Account>(const std::string& title,
                                                           std::function<std::vector<Account>(const std::string&)> load)>;

// "تسمية طريقة الدفع": none when cancelled, the empty text for "الاسم الأصلي", else the field's text.
class PaymentMethodNameDialog : public QDialog {
    Q_OBJECT
public:
    PaymentMethodNameDialog(const PaymentMethodLink& link, QWidget* parent = nullptr);
    std::optional<std::string> answer() const { return answer_; }
    QLineEdit* nameField() const { return name_; }

private:
    void finish(std::optional<std::string> answer);
    QLineEdit* name_ = nullptr;
    std::optional<std::string> answer_;
};

// "مناقلة بين الحسابات": the two accounts, the amount, the date and the statement.
class AccountTransferDialog : public QDialog {
    Q_OBJECT
public:
    AccountTransferDialog(TransferForm form, AccountPicker pick, std::function<std::vector<Account>(const std::string&)> load,
                          QWidget* parent = nullptr);
    // The form as filled; read it after the dialog was accepted.
    TransferForm form() const;
    QPushButton* fromButton() const { return fromButton_; }
    QPushButton* toButton() const { return toButton_; }
    QLineEdit* amountField() const { return amount_; }

private:
    TransferForm form_;
    QPushButton* fromButton_ = nullptr;
    QPushButton* toButton_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* description_ = nullptr;
};

class PaymentMethodsScreen : public QWidget {
    Q_OBJECT
public:
    // Reads and writes run on a worker while the screen stays responsive; loadInBackground false runs them
    // at once (tests, pictures).
    PaymentMethodsScreen(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId,
                         bool loadInBackground = true, QWidget* parent = nullptr);

    PaymentMethodsScreenState& state() { return state_; }
    void refresh();
    void reload();

    // The row actions and the transfer, as the buttons start them.
    void linkMethod(const PaymentMethodLink& link);
    void unlinkMethod(const PaymentMethodLink& link);
    void renameMethod(const PaymentMethodLink& link);
    void transfer();

    // The dialogs; tests replace them with answers of their own.
    AccountPicker pickAccount;
    std::function<std::optional<std::string>(const PaymentMethodLink&)> askName;
    std::function<std::optional<TransferForm>()> askTransfer;

private:
    // Runs one action over a state of its own (on a worker when loading in the background), then shows the
    // list that action read and its toast.
    void run(std::function<void(PaymentMethodsScreenState&)> action);
    QWidget* methodRow(const PaymentMethodLink& link);

    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<std::int64_t> userId_;
    bool background_;
    PaymentMethodsScreenState state_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
