#pragma once

#include <functional>
// The grouped receipt or payment voucher: a thin view over GroupedVoucherState. Typing an amount or a rate
// refreshes only the totals box; picking, adding or deleting a line redraws the grid.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "accounting/vouchers/grouped_voucher_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;
class QVBoxLayout;

namespace tesvar {

class GroupedVoucherScreen : public QWidget {
    Q_OBJECT
public:
    GroupedVoucherScreen(DataGateway* gateway, LedgerContext context, bool isReceipt, std::optional<std::int64_t> userId,
                         QWidget* parent = nullptr);

    GroupedVoucherState& state() { return *state_; }
    QPushButton* saveButton() const { return save_; }
    QLineEdit* dateField() const { return date_; }
    QLineEdit* descriptionField() const { return description_; }
    QLabel* totalsLabel() const { return totals_; }
    // The amount, rate and note inputs of a line (tests type into them).
    QLineEdit* amountField(int line) const;
    QLineEdit* rateField(int line) const;
    QLineEdit* noteField(int line) const;

    // True when nothing unsaved would be lost, or the user agreed to leave it. Invokable by name, so a host
    // that closes or rebuilds its pages can ask first.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_->hasUnsavedChanges(); }
    void save();
    // How the voucher prints: the saved journal by its id, or (none) the form as a sheet without a number.
    // Without a printer the screen shows no print action.
    using SheetPrinter = std::function<void(QWidget* screen, std::optional<std::int64_t> savedJournalId,
                                            const JournalEntrySheet& form)>;
    void setPrinter(SheetPrinter printer);
    void print();
    QPushButton* printButton() const { return print_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void rebuildGrid();
    void refreshTotals();
    std::string structureKey() const;
    std::optional<Account> pickLeafAccount(const std::string& title);

    std::unique_ptr<GroupedVoucherState> state_;
    SheetPrinter printer_;
    QPushButton* print_ = nullptr;
    QLabel* voucherNo_ = nullptr;
    QLabel* entryNo_ = nullptr;
    QLineEdit* date_ = nullptr;
    QPushButton* cash_ = nullptr;
    QLineEdit* description_ = nullptr;
    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* totals_ = nullptr;
    QPushButton* save_ = nullptr;
    std::string drawnStructure_;
};

}  // namespace tesvar
