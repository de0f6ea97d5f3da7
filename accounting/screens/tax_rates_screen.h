#pragma once
// The tax rates screen and the rate dialog: thin views over TaxRatesScreenState and TaxRateEditorState.
#include <QDialog>
#include <QWidget>
#include <optional>

#include "accounting/admin/tax_rates.h"

class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class LabeledCheckbox;
class DropdownField;

class TaxRateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TaxRateDialog(TaxRateEditorState state, QWidget* parent = nullptr);
    // The state with what was typed and chosen.
    TaxRateEditorState result() const;
    QLineEdit* codeInput() const { return code_; }
    QLineEdit* nameInput() const { return name_; }
    QLineEdit* rateInput() const { return rate_; }
    DropdownField* kindInput() const { return kind_; }
    LabeledCheckbox* defaultInput() const { return default_; }
    LabeledCheckbox* activeInput() const { return active_; }

private:
    TaxRateEditorState state_;
    QLineEdit* code_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* rate_ = nullptr;
    DropdownField* kind_ = nullptr;
    LabeledCheckbox* default_ = nullptr;
    LabeledCheckbox* active_ = nullptr;
};

class TaxRatesScreen : public QWidget {
    Q_OBJECT
public:
    TaxRatesScreen(SettingsStore& store, LedgerContext context, QWidget* parent = nullptr);
    TaxRatesScreenState& state() { return state_; }
    void reload();
    void refresh();

private:
    void edit(const std::optional<TaxRate>& rate);
    void remove(const TaxRate& rate);
    TaxRatesScreenState state_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
