#pragma once
// The insurance set-up screen and its dialogs: thin views over InsuranceSetupState. Saves, the contract price
// save and the code import run on a worker through runWithFeedback; the dialogs only gather what was typed.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "health/insurance/code_import.h"
#include "health/insurance/insurance_setup_state.h"
#include "health/insurance/insurance_store.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;
class FormTextField;
class HintNote;
class LabeledCheckbox;
class MapDropdownField;
class NphiesSettingsDialog;
class SettingsStore;

class PayerDialog : public QDialog {
    Q_OBJECT
public:
    PayerDialog(const InsuranceSetupState& state, Payer payer, QWidget* parent = nullptr);
    // The payer as typed (texts as they stand; the save trims them).
    Payer payer() const;
    void setKind(const std::string& kind);
    void setGateway(const std::string& gateway);
    FormTextField* codeField() const { return code_; }
    FormTextField* nameField() const { return name_; }
    FormTextField* nphiesField() const { return nphies_; }
    QWidget* parentChoice() const { return parentRow_; }
    HintNote* nphiesHint() const { return nphiesHint_; }
    HintNote* intermediaryHint() const { return intermediaryHint_; }
    QPushButton* saveButton() const { return save_; }

private:
    void showDependentFields();
    Payer payer_;
    FormTextField *code_, *name_, *nameEn_, *nphies_;
    QLabel* nphiesLabel_;
    QWidget* parentRow_;
    MapDropdownField *kind_, *parent_, *gateway_;
    HintNote *nphiesHint_, *intermediaryHint_;
    LabeledCheckbox* active_;
    QPushButton* save_;
};

class PolicyDialog : public QDialog {
    Q_OBJECT
public:
    PolicyDialog(InsurancePolicy policy, QWidget* parent = nullptr);
    InsurancePolicy policy() const;
    void setDates(std::optional<std::string> start, std::optional<std::string> end);
    FormTextField* numberField() const { return number_; }
    QPushButton* saveButton() const { return save_; }

private:
    InsurancePolicy policy_;
    FormTextField *number_, *name_, *holder_;
    DatePickButton *start_, *end_;
    QPushButton* save_;
};

class PolicyClassDialog : public QDialog {
    Q_OBJECT
public:
    PolicyClassDialog(PolicyClass policyClass, QWidget* parent = nullptr);
    PolicyClass policyClass() const;
    FormTextField* nameField() const { return name_; }
    // One field per amount: co-payment %, cap per visit, annual limit, approval above.
    const std::vector<FormTextField*>& amountFields() const { return amounts_; }
    // The chips of the excluded and the approval-bound categories, in the categories' order.
    const std::vector<QPushButton*>& excludedChips() const { return excludedChips_; }
    const std::vector<QPushButton*>& authChips() const { return authChips_; }
    QPushButton* saveButton() const { return save_; }

private:
    PolicyClass original_;
    FormTextField* name_;
    std::vector<FormTextField*> amounts_;
    std::vector<QPushButton*> excludedChips_, authChips_;
    QPushButton* save_;
};

class ContractPricesDialog : public QDialog {
    Q_OBJECT
public:
    ContractPricesDialog(const std::string& payerName, std::vector<ContractPriceEntry> entries, QWidget* parent = nullptr);
    std::vector<ContractPriceEntry> entries() const;
    const std::vector<FormTextField*>& priceFields() const { return fields_; }
    QPushButton* saveButton() const { return save_; }

private:
    std::vector<ContractPriceEntry> entries_;
    std::vector<FormTextField*> fields_;
    QPushButton* save_;
};

class CodeImportDialog : public QDialog {
    Q_OBJECT
public:
    // `chooseFile` asks for the file (the system's dialog by default); an empty answer keeps the choice.
    CodeImportDialog(std::function<QString(QWidget*)> chooseFile = {}, QWidget* parent = nullptr);
    std::string kind() const { return kind_; }
    const QString& file() const { return file_; }
    void setKind(const std::string& kind);
    void chooseFile();
    QPushButton* fileButton() const { return fileButton_; }
    QPushButton* importButton() const { return import_; }
    HintNote* hint() const { return hint_; }

private:
    std::function<QString(QWidget*)> choose_;
    std::string kind_ = "icd10am";
    QString file_;
    QPushButton* fileButton_;
    HintNote* hint_;
    QPushButton* import_;
};

class CodeImportResultDialog : public QDialog {
    Q_OBJECT
public:
    CodeImportResultDialog(const CodeImportResult& result, QWidget* parent = nullptr);
    QLabel* bodyLabel() const { return body_; }

private:
    QLabel* body_ = nullptr;
};

class InsuranceSetupScreen : public QWidget {
    Q_OBJECT
public:
    // The payers are read on a worker; the screen shows them when the read is back.
    explicit InsuranceSetupScreen(HealthContext context, QWidget* parent = nullptr);
    InsuranceSetupState& state() { return state_; }
    void rebuild();
    // Reads the payers (or only the selected payer's policies) on a worker, then shows what was read; a read
    // overtaken by a later one is dropped, and one that fails keeps what is shown.
    void reload(bool withPayers);
    // Selects the payer and reads its policies.
    void selectPayer(std::int64_t payerId);

    // The header's and panes' actions; each dialog is open (not waited for) when they return.
    PayerDialog* editPayer(std::optional<Payer> payer);
    PolicyDialog* editInsurancePolicy(std::optional<InsurancePolicy> policy);
    PolicyClassDialog* editPolicyClass(std::int64_t policyId, std::optional<PolicyClass> policyClass);
    // Reads the services and prices on a worker, then opens the editor (lastPricesDialog); a read that
    // fails opens nothing.
    void editContractPrices();
    ContractPricesDialog* lastPricesDialog() const { return lastPrices_; }
    CodeImportDialog* showCodeImportDialog();
    // The NPHIES connection settings dialog ("إعداد نفيس"); its save writes through the session's settings
    // store when one is given.
    NphiesSettingsDialog* showNphiesSettings();
    void setSettingsStore(SettingsStore* store) { settingsStore_ = store; }
    // The file chooser the import dialog uses (tests answer it).
    void setFileChooser(std::function<QString(QWidget*)> choose) { chooseFile_ = std::move(choose); }
    // The number of reads, saves and imports still running.
    int running() const { return running_; }
    QWidget* busyIndicator() const { return busy_; }
    // The last result dialog the import opened.
    CodeImportResultDialog* lastResultDialog() const { return lastResult_.data(); }

    QPushButton* nphiesButton() const { return nphies_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* newPayerButton() const { return newPayer_; }
    QPushButton* pricesButton() const { return prices_; }
    QPushButton* newPolicyButton() const { return newPolicy_; }
    const std::vector<QWidget*>& payerRows() const { return payerRows_; }

private:
    template <class F, class Then>
    void runSave(F work, std::string success, Then then);
    QWidget* buildPayersPane();
    QWidget* buildPoliciesPane();
    InsuranceSetupState state_;
    QVBoxLayout* host_;
    QWidget* busy_;  // shown while a save or an import runs
    QPushButton *nphies_ = nullptr, *import_ = nullptr, *newPayer_ = nullptr, *prices_ = nullptr, *newPolicy_ = nullptr;
    std::vector<QWidget*> payerRows_;
    std::function<QString(QWidget*)> chooseFile_;
    QPointer<CodeImportResultDialog> lastResult_;
    QPointer<ContractPricesDialog> lastPrices_;
    SettingsStore* settingsStore_ = nullptr;
    int running_ = 0;
    LatestLoad loads_;
    bool loaded_ = false;
};

}  // namespace tesvar
