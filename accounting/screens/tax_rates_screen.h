#pragma once
// The tax rates screen and the rate dialog: thin views over TaxRatesScreenState and TaxRateEditorState.
#include <QDialog>
#include <QWidget>
#include <functional>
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
    // Reads and writes run on a worker; the screen shows the list the latest of them read.
    TaxRatesScreen(SettingsStore& store, LedgerContext context, QWidget* parent = nullptr);
    TaxRatesScreenState& state() { return state_; }
    // True while a read or write runs (the screen's buttons are off).
    bool busy() const { return busy_; }
    void reload();
    void refresh();

private:
    void edit(const std::optional<TaxRate>& rate);
    void remove(const TaxRate& rate);
    // Runs `action` on a worker over a state of its own, then shows the rates and the toast that state ends
    // with. A result overtaken by a later run is dropped.
    void run(std::function<void(TaxRatesScreenState&)> action);
    SettingsStore& store_;
    LedgerContext context_;
    TaxRatesScreenState state_;
    int ticket_ = 0;
    bool busy_ = false;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
