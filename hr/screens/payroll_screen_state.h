#pragma once
// The state of «مسيرات الرواتب» (PayrollScreen): the runs, the selected run with its employees, the branch
// names, and the busy flag of a running action. Which run buttons are offered and enabled follows the run's
// status and the user's rights; every action goes through runPayrollAction, which marks the screen busy, runs
// it, and reloads with the same run selected. Also the two printouts of a run: the run sheet and the payslips.
// No widgets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hr/payroll/payroll_service.h"
#include "hr/repository/hr_repository.h"
#include "printing/report/report_frame.h"

namespace tesvar {

inline constexpr std::string_view kPayrollNeedsSalaryRight = "المسيرات تحتاج صلاحية «رؤية الرواتب»";

// One button of the selected run's action strip: its label, whether it is enabled now.
struct PayrollRunButton {
    std::string label;
    bool enabled = false;
};

// What an action ended with: the text to show (none on a silent success) and whether it is an error.
struct PayrollActionOutcome {
    bool ok = false;
    std::optional<std::string> text;
};

class PayrollScreenState {
public:
    explicit PayrollScreenState(HrContext context);

    bool maySee() const { return context_.allowed("hr.salary"); }
    bool mayCreate() const { return context_.allowed("hr.payroll"); }
    bool mayPost() const { return context_.allowed("hr.payroll_post"); }

    // Reads the runs and the branch names, then the run given or the one selected so far (none when it is
    // gone). Nothing is read without hr.salary.
    void load(std::optional<std::int64_t> runId = std::nullopt);
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const std::vector<PayrollRun>& runs() const { return runs_; }
    const std::optional<PayrollRun>& selected() const { return selected_; }
    const std::vector<PayrollEmployee>& employees() const { return employees_; }
    void clearSelection();

    // "كل الفروع" without a branch or for a branch not in the lookups, "—" for a blank name.
    std::string branchName(const std::optional<std::int64_t>& branchId) const;
    // The list row: "R-1 · 2025-06" and "الفرع · 12 · 80,000.00".
    static std::string runTitle(const PayrollRun& run);
    std::string runSubtitle(const PayrollRun& run) const;
    // "مسير R-1 — 2025-06 (2025-06-01 … 2025-06-30) — مسودة".
    std::string header() const;
    // The buttons of the selected run's status, then "المسير", "الكشوف" and "ملف مدد"; all disabled while busy.
    std::vector<PayrollRunButton> buttons() const;
    // The eight table columns, one row per employee, and the totals row.
    static const std::vector<std::string>& columns();
    // A pay line's kind in words: "استحقاق", "استقطاع", else "على المنشأة" (what the establishment pays).
    static std::string lineKindLabel(const PayrollLine& line);
    // A deduction's amount shows in red.
    static bool lineIsDeduction(const PayrollLine& line) { return line.kind == "deduction"; }
    // An employee leaves a run only while it is a draft, with hr.payroll.
    bool mayRemoveEmployee(const PayrollRun& run) const { return run.status == "draft" && mayCreate(); }
    std::vector<std::vector<std::string>> rows() const;
    std::vector<std::string> totalsRow() const;

    // Busy, the action, not busy, reload keeping the selection (or the run the action names). A refusal or a
    // failure becomes the outcome's error text; nothing is thrown.
    PayrollActionOutcome runPayrollAction(const std::function<std::optional<std::int64_t>(const PayrollService&)>& action,
                                          const std::optional<std::string>& successText = std::nullopt);

    // The question asked before the selected draft is approved when it deducts absences: each employee with
    // his days and amount (the first eight, then how many more), so that days a schedule counted absent are
    // not paid out unseen. None when the run deducts no absence.
    std::optional<std::string> absenceApprovalQuestion() const;

    // The run sheet of the selected run ("مسير رواتب 2025-06", 8 columns, the totals row, three signatures).
    PrintableReport runSheet() const;
    // The payslip of one employee of the selected run: earnings in the first pair of columns, deductions in
    // the second, employer lines left out, the amount in words only for a positive net.
    PrintableReport payslip(const PayrollEmployee& employee) const;

    const HrContext& context() const { return context_; }
    PayrollService service() const { return PayrollService(context_); }

private:
    HrContext context_;
    bool loading_ = true;
    bool busy_ = false;
    std::vector<PayrollRun> runs_;
    HrLookups lookups_;
    std::optional<PayrollRun> selected_;
    std::vector<PayrollEmployee> employees_;
};

}  // namespace tesvar
