#pragma once

#include <functional>
#include <optional>
// The receipt, payment and expense voucher screen: a thin view over VoucherScreenState. The inputs are built
// once (typing never loses focus); everything derived from them is redrawn by refresh().

#include <QColor>
#include <QWidget>

#include "accounting/vouchers/voucher_screen_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class DropdownField;

class CashVoucherScreen : public QWidget {
    Q_OBJECT
public:
    CashVoucherScreen(DataGateway* gateway, LedgerContext context, VoucherKind kind, VoucherSession session,
                      QColor accent, QWidget* parent = nullptr);

    VoucherScreenState& state() { return state_; }
    void refresh();
    // "حفظ السند": the checks here, the writes on a worker, the outcome back on this screen.
    void save();
    // "احتساب": applies the early-payment offer to the discount field.
    void applyDiscountOffer();
    void useCompanyVatRate();

    // Asked before the screen is left (its tab closed or reloaded): true when nothing typed would be lost or
    // the user chose to leave it.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }

    // How a voucher prints: the saved journal read back by its id, or (none) the form as it stands. Without
    // a printer the screen shows no print action.
    using VoucherPrinter = std::function<void(QWidget* screen, std::optional<std::int64_t> savedJournalId,
                                              const CashVoucherPrintData& form)>;
    void setPrinter(VoucherPrinter printer);
    // "طباعة": the last saved voucher when the form holds nothing new since, else the form as a draft.
    void print();
    QPushButton* printButton() const { return print_; }
    // "كشف حساب": the counter account's statement, for a receipt or a payment once one is chosen. Without an
    // opener the screen shows no such button.
    using StatementOpener = std::function<void(QWidget* screen, std::int64_t accountId, const std::string& name)>;
    void setStatementOpener(StatementOpener opener);
    QPushButton* statementButton() const { return statement_; }

    // Chooses the counter account as the picker does: its partner and open invoices are read on a worker.
    void useCounterAccount(const Account& account);

    // True once the opening loads (numbers, cost centres, cash account) have arrived.
    bool started() const { return started_; }

    QLineEdit* amountField() const { return amount_; }
    QLineEdit* discountField() const { return discount_; }
    QLineEdit* vatRateField() const { return vatRate_; }
    QLineEdit* dateField() const { return date_; }
    QLineEdit* descriptionField() const { return description_; }
    QPushButton* saveButton() const { return save_; }

private:
    // The save; a box it would take below zero asks first, and accepted is saved again.
    void saveVoucher(bool acceptCashBelowZero);
    void pickAccount(bool cashSide);
    // Refreshes the early-payment offer on a worker; with apply the answer also fills the discount field.
    void requestOffer(bool apply);
    void fillCostCenters();
    void showStateToast();
    void syncFieldsFromState();
    void rebuildOpenInvoices();

    VoucherScreenState state_;
    VoucherPrinter printer_;
    QPushButton* print_ = nullptr;
    StatementOpener statementOpener_;
    QPushButton* statement_ = nullptr;
    DataGateway* gateway_;
    LedgerContext context_;
    QColor accent_;

    QLabel* nextNo_ = nullptr;
    QLabel* nextEntry_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLabel* cash_ = nullptr;
    QLabel* counter_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QLabel* offer_ = nullptr;
    QLineEdit* vatRate_ = nullptr;
    QLabel* vatText_ = nullptr;
    QWidget* costCenterRow_ = nullptr;
    DropdownField* costCenter_ = nullptr;
    QLineEdit* description_ = nullptr;
    QWidget* invoices_ = nullptr;
    QVBoxLayout* invoicesBox_ = nullptr;
    QPushButton* save_ = nullptr;
    bool started_ = false;
};

}  // namespace tesvar
