#pragma once
// «مسيرات الرواتب» (PayrollScreen): the runs on one side, the selected run with its action strip and its
// employees on the other, over one PayrollScreenState. Every action runs through the state's
// runPayrollAction and shows its outcome as a toast. Without hr.salary only the notice shows. The widgets are
// named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

#include "hr/screens/payroll_screen_state.h"
#include "ui/widgets/xlsx_export.h"

class QDialog;
class QVBoxLayout;

namespace tesvar {

class PrintPreviewDialog;

class PayrollScreen : public QWidget {
    Q_OBJECT
public:
    explicit PayrollScreen(HrContext context, QWidget* parent = nullptr);
    PayrollScreenState& state() { return state_; }
    void reload(std::optional<std::int64_t> runId = std::nullopt);

    // The screen's dialogs, each returned (not yet shown modally) for the tests.
    QDialog* newRunDialog();
    QDialog* checksDialog();
    QDialog* postDialog();
    QDialog* payDialog();
    QDialog* employeeLinesDialog(const PayrollEmployee& employee);
    PrintPreviewDialog* openPayslipsPreview(std::optional<std::int64_t> employeeId = std::nullopt);
    PrintPreviewDialog* printRunSheet();
    // The Mudad file through the save-path asker (the platform dialog when none is set).
    void exportMudadFile();
    void setSavePathAsker(AskSavePath ask) { ask_ = std::move(ask); }
    // The yes/no question of deletions and reversals (confirmDialog when none is set).
    void setConfirm(std::function<bool(const std::string&)> confirm) { confirm_ = std::move(confirm); }
    // Runs a button of the selected run's strip by its label.
    void press(const std::string& label);
    const std::string& lastToast() const { return lastToast_; }

private:
    void rebuild();
    void act(const std::function<std::optional<std::int64_t>(const PayrollService&)>& action, const std::optional<std::string>& success);
    bool confirm(const std::string& question);
    void toast(const std::string& text, bool error);

    PayrollScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    AskSavePath ask_;
    std::function<bool(const std::string&)> confirm_;
    std::string lastToast_;
};

}  // namespace tesvar
