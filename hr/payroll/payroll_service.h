#pragma once
// The payroll computation over the company file: computeEmployee gathers one employee's month (pay lines in
// force, the pay item catalogue, attendance, approved leaves, the month's adjustments and unpaid instalments)
// and applies the payroll rules to it. It only reads; the payroll run stores what it returns. The four
// settings are read again at every call.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "hr/common/hr_context.h"
#include "hr/payroll/payroll_rules.h"
#include "hr/posting/hr_posting_service.h"

namespace tesvar {

// One finding of the run checks: a blocking one stops approval, the others warn.
struct PayrollCheckIssue {
    bool blocking = false;
    std::string employee;
    std::string message;
};

// Who a run of the month takes: the employees in code order, and the texts of those already in another run.
struct PayrollRunSelection {
    std::vector<Employee> included;
    std::vector<std::string> excluded;
};

// A run computed and not yet written: the computation reads outside the write, the write checks again who is
// still free in the month.
struct PreparedPayrollRun {
    std::string period;
    std::optional<std::int64_t> branchId;
    std::optional<std::string> note;
    std::vector<PayrollEmployee> employees;
    std::vector<std::string> excluded;
};

// The sequence of run numbers and the texts of the run actions that callers and tests compare with.
inline constexpr std::string_view kPayrollRunSequence = "hr_run";
inline constexpr std::string_view kPayrollRunMissing = "المسير غير موجود";
inline constexpr std::string_view kPayrollNobodyInPeriod = "لا موظف في هذه الفترة";
inline constexpr std::string_view kPayrollAllTakenPrefix = "كلُّهم في مسيرٍ لهذا الشهر:\n";
inline constexpr std::string_view kPayrollDataChanged = "تغيّرت بيانات بعد الحساب — أعد الحساب";
inline constexpr std::string_view kPayrollApprovalBlocked = "في المسير ما يمنع اعتماده:";
inline constexpr std::string_view kPayrollSalariesAccountMissing = "حساب مصروف الرواتب غير مضبوط — من «إعداد الحسابات»";
inline constexpr std::string_view kPayrollGosiAccountsMissing = "حسابا التأمينات (المصروف والمستحقة) غير مضبوطين — من «إعداد الحسابات»";
inline constexpr std::string_view kPayrollInstalmentsSettled = "أقساط سلفة سُدِّدت بعد حساب المسير — أعد الحساب";
inline constexpr std::string_view kPayrollNothingToPay = "لا صافي يُصرف";
inline constexpr std::string_view kPayrollCashAccountNotAllowed = "الصندوق أو البنك ليس من حساباتك";
inline constexpr std::string_view kPayrollNoMudadEmployee = "لا موظف مشمولٌ بمدد في هذا المسير";

// Attendance days of a posted month: an open day (0) is locked as 2 and a hand-corrected one (1) as 3, so no
// day of a paid month stays editable and unposting gives each its own state back.
inline constexpr std::int64_t kAttendanceLockedByRun = 2;
inline constexpr std::int64_t kAttendanceCorrectedLockedByRun = 3;
// Ids per IN (…) list of the attendance locks.
inline constexpr std::size_t kPayrollIdSlice = 400;

// The status label ("مسودة", "معتمد", "مرحّل", "مصروف"), the code itself when unknown.
std::string payrollRunStatusLabel(std::string_view status);
// A run still a draft: it may be recomputed or deleted, its approval asks about absence deductions first,
// and it has no Mudad file yet.
bool payrollRunIsDraft(std::string_view status);
// Who may press one of a run's actions: its preparer (hr.payroll), whoever posts (hr.payroll_post), or anyone
// who sees the run.
enum class PayrollStepRight { prepare, post, anyone };
struct PayrollRunStep {
    std::string label;
    PayrollStepRight right = PayrollStepRight::anyone;
};
// The actions a run offers in `status`, in the order of its action strip (none for an unknown status).
std::vector<PayrollRunStep> payrollRunSteps(std::string_view status);
// The side of a payslip a pay line's kind sits on; what is neither earned nor deducted is the employer's.
enum class PayLineSide { earning, deduction, employer };
PayLineSide payLineSide(std::string_view kind);
// "استحقاق", "استقطاع" or "على المنشأة".
std::string payLineSideLabel(PayLineSide side);
// The nine headers of the Mudad wage file, in order.
const std::vector<std::string>& mudadHeaders();
// One Mudad row of a run employee: identity, name, bank code, IBAN, then basic, housing, other, deductions
// and net as two-decimal texts without grouping.
std::vector<std::string> mudadRow(const PayrollEmployee& employee);
// The Mudad file of a run's rows: one right-to-left sheet "مدد " + period with the header row and the rows;
// amounts become number cells, identity, name, bank code and IBAN stay text.
ExcelRowsExport mudadExport(std::string_view period, std::vector<std::vector<std::string>> rows);

class PayrollService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit PayrollService(HrContext context);

    // ValidationError with the period messages of parsePayrollPeriod; database failures pass through.
    PayrollEmployee computeEmployee(const Employee& employee, std::string_view period) const;
    // The values computeEmployee applies the rules to, as read now.
    PayrollInputs readPayrollInputs(const Employee& employee, std::string_view period) const;
    PayrollSettings currentPayrollSettings() const;

    // The approved sick-leave days of the employee inside the 365 days before the date, the date itself not
    // counted.
    double sickDaysInPrecedingYear(std::int64_t employeeId, std::string_view date) const;

    // ----- runs: reading
    std::vector<PayrollRun> listRuns() const;
    std::optional<PayrollRun> getRun(std::int64_t runId) const;
    // By employee code, each with its lines in the order they were computed.
    std::vector<PayrollEmployee> listRunEmployees(std::int64_t runId) const;
    // Employees of the period (ids given: only those; else the branch's, or all), those in another run of the
    // month as "name — في المسير R-n".
    PayrollRunSelection selectRunEmployees(std::string_view period, std::optional<std::int64_t> branchId,
                                           const std::optional<std::vector<std::int64_t>>& ids, std::int64_t runId = 0) const;
    // "لا يُمكن " + verb + " — المسير " + label; "المسير غير موجود".
    PayrollRun requireRunStatus(std::int64_t runId, const std::set<std::string>& allowed, std::string_view verb) const;

    // ----- runs: creation and draft work (hr.payroll)
    // Selects and computes; refuses an empty month. Nothing is written.
    PreparedPayrollRun prepareRun(std::optional<std::int64_t> branchId, const std::optional<std::string>& note,
                                  std::string_view period) const;
    // Writes the prepared run in one transaction that reads again who is taken in the month and drops them;
    // with nobody left it refuses as creation does, before a number is drawn. The new id and every text of an
    // employee left out.
    std::pair<std::int64_t, std::vector<std::string>> writePreparedRun(const PreparedPayrollRun& prepared) const;
    std::pair<std::int64_t, std::vector<std::string>> createRun(std::optional<std::int64_t> branchId,
                                                                const std::optional<std::string>& note, std::string_view period) const;
    void recomputeRun(std::int64_t runId) const;
    void removeRunEmployee(std::int64_t runId, std::int64_t employeeId) const;
    // The findings by employee code; a draft also warns for every employee whose lines differ from a fresh
    // computation.
    std::vector<PayrollCheckIssue> checkPayrollRun(std::int64_t runId) const;
    // What the run deducts for absence, one warning per employee with absence days, by employee code:
    // "أيام غياب تُخصم {days}: {amount}". Shown beside the findings before approval, so that days marked
    // absent by a schedule are seen before they are paid out; they never stop approval.
    std::vector<PayrollCheckIssue> absenceDeductionWarnings(std::int64_t runId) const;
    // Inside the caller's transaction.
    void saveRunEmployees(std::int64_t runId, const std::vector<PayrollEmployee>& employees) const;

    // ----- lifecycle
    void approveRun(std::int64_t runId, std::optional<std::int64_t> userId) const;
    void returnRunToDraft(std::int64_t runId) const;
    void deleteRun(std::int64_t runId) const;
    // hr.payroll_post. The salary journal with the run's finishing step; returns the journal id.
    std::int64_t postRun(std::int64_t runId, std::optional<std::int64_t> branchId, std::string_view date,
                         std::optional<std::int64_t> userId) const;
    void unpostRun(std::int64_t runId) const;
    // hr.payroll_post. One voucher per positive net from the cash or bank account; the number of vouchers.
    int payRun(std::int64_t runId, std::optional<std::int64_t> branchId, std::int64_t cashAccountId, std::string_view date,
               std::optional<std::int64_t> userId) const;
    void unpayRun(std::int64_t runId) const;
    // The salary journal's lines before merging, in the order they are built.
    std::vector<HrJournalLine> salaryJournalLines(const PayrollRun& run, const std::vector<PayrollEmployee>& employees) const;

    // The cash and bank accounts the user may pay from: active leaves under 131 and 132 inside his scope, as
    // (id, "code — name") by code.
    std::vector<std::pair<std::int64_t, std::string>> payrollCashAccounts() const;
    // The ledger balance (debit − credit) of a cash or bank account today, to warn before paying it negative.
    double cashAccountBalance(std::int64_t accountId) const;

    // ----- Mudad
    std::vector<std::vector<std::string>> mudadRows(std::int64_t runId) const;

    // The account of the setting's code, none when unset or unknown.
    std::optional<std::int64_t> accountIdForSetting(std::string_view key) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

// The warning before salaries of `paying` leave a box holding `balance` below zero; none when it stays at or
// above zero.
std::optional<std::string> payrollCashWarning(double balance, double paying);

}  // namespace tesvar
