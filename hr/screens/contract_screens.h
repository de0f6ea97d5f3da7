#pragma once
// The employee file's tabs «الأجر» and «العقود», the contract editor, the one-date prompt and the printed
// contract: thin views over PayTabState, ContractsTabState and ContractEditorState. Reads and writes run on a
// worker; a failure shows its message and changes nothing on the screen.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "hr/contracts/contract_states.h"
#include "hr/repository/hr_repository.h"
#include "printing/report/report_frame.h"

class QVBoxLayout;
class QPushButton;

namespace tesvar {

class PayTab : public QWidget {
    Q_OBJECT
public:
    PayTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent = nullptr);
    PayTabState& state() { return state_; }
    void reload();
    void addPayLineDialog();

private:
    void rebuild();
    PayTabState state_;
    QColor accent_;
    QVBoxLayout* layout_;
};

class ContractsTab : public QWidget {
    Q_OBJECT
public:
    ContractsTab(HrContext context, Employee employee, HrLookups lookups, QColor accent, std::function<void()> onChanged,
                 QWidget* parent = nullptr);
    ContractsTabState& state() { return state_; }
    void reload(std::optional<std::int64_t> select = std::nullopt);
    void openEditor(std::optional<EmploymentContract> contract);
    void activateSelected();
    void renewSelected();
    void endSelected();
    void deleteSelected();
    void printSelected();

private:
    void rebuild();
    void runContractAction(std::function<void()> work, const std::string& success, bool notifyFile);
    ContractsTabState state_;
    Employee employee_;
    HrLookups lookups_;
    QColor accent_;
    std::function<void()> onChanged_;
    QVBoxLayout* layout_;
};

class ContractEditor : public QDialog {
    Q_OBJECT
public:
    ContractEditor(HrContext context, const Employee& employee, std::optional<EmploymentContract> contract,
                   HrLookups lookups, QColor accent, QWidget* parent = nullptr);
    ContractEditorState& state() { return state_; }
    std::optional<std::int64_t> savedId() const { return savedId_; }
    QPushButton* saveButton() const { return save_; }
    void save();

private:
    void build();
    HrContext context_;
    ContractEditorState state_;
    HrLookups lookups_;
    QColor accent_;
    QPushButton* save_ = nullptr;
    class QLabel* total_ = nullptr;
    std::optional<std::int64_t> savedId_;
};

// Asks for one date; "yyyy-MM-dd", or none when cancelled. An unreadable date keeps the dialog open.
std::optional<std::string> promptDateDialog(QWidget* context, const std::string& title, std::optional<std::string> initial = std::nullopt,
                                            std::optional<std::string> hint = std::nullopt);
// What promptDateDialog opens, replaceable by tests: given the dialog, answers whether it was accepted.
using PromptDateDriver = std::function<bool(QDialog* dialog)>;
PromptDateDriver setPromptDateDriver(PromptDateDriver driver);

// The printed contract; the pay table, totals and amount in words only for a user who may see pay.
PrintableReport contractReport(const EmploymentContract& contract, const Employee& employee, const HrLookups& lookups,
                               bool maySeePay);
void printContract(QWidget* context, const EmploymentContract& contract, const Employee& employee, const HrLookups& lookups,
                   bool maySeePay, const HrContext& hr);

}  // namespace tesvar
