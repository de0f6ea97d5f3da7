#pragma once
// Employee loans (salary advances) and their instalment plans. A loan is paid out of a cash or bank account at
// once and repaid by monthly instalments that the payroll deducts: saving one writes the loan, its plan and its
// payment voucher (debit the employee's own account, credit the cash or bank account) in one transaction, so
// the employee's account carries exactly what is still owed.
//
// Plans are split in halalas: the regular instalment is the amount's halalas divided by the count, the last
// takes the rest, so the plan always adds up to the amount. Every write re-tests hr.leaves and hr.salary;
// audit rows name the employee and the count, never an amount.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

// Loan, LoanInstalment, loanFromRow and loanIsOutstanding are the HR records'.

inline constexpr std::string_view kLoanSequence = "hr_loan";
inline constexpr std::string_view kLoanCountAtLeastOne = "عدد الأقساط من 1 فأكثر";
inline constexpr std::string_view kLoanCountAboveAmount = "عدد الأقساط أكبر من هللات المبلغ — لا يكون قسطٌ صفراً";
inline constexpr std::string_view kLoanAmountPositive = "مبلغ السلفة أكبر من صفر";
inline constexpr std::string_view kLoanFirstMonthFormat = "شهر القسط الأول بصيغة 2026-12";
inline constexpr std::string_view kLoanEmployeeMissing = "الموظف غير موجود";
inline constexpr std::string_view kLoanEmployeeWithoutAccount = "الموظف بلا حساب — أنشئه من «إعداد الحسابات»";
inline constexpr std::string_view kLoanInstalmentMissing = "القسط غير موجود";
inline constexpr std::string_view kLoanInstalmentPaid = "القسط مسدَّد";
inline constexpr std::string_view kLoanRepaidNotDeleted = "سُدِّد من السلفة أقساط — لا تُحذف";
inline constexpr std::string_view kLoanInUnpostedRun = "أقساط السلفة في مسير لم يُرحَّل — أعد حسابه أو احذفه منه أولاً";
inline constexpr std::string_view kLoanSaved = "سُجّلت السلفة وسند صرفها";
inline constexpr std::string_view kLoanPostponed = "أُجّل القسط وما بعده شهراً";

// The plan of `count` monthly instalments from the first month "yyyy-MM": (period, amount) pairs. Refuses a
// count below 1, a count above the amount in halalas, and a first month that is no month.
std::vector<std::pair<std::string, double>> buildLoanPlan(int count, std::string_view firstMonth, double amount);
// The first month checked: its form, then the month 01–12.
void requireLoanFirstMonth(std::string_view firstMonth);

class LoanService {
public:
    explicit LoanService(HrContext context);

    // Latest first; with openOnly only loans with a halala or more still owed. Each with its plan by period.
    std::vector<Loan> listLoans(bool openOnly = false) const;
    // Checks, then writes the loan, its voucher and its plan in one transaction; returns the loan's id. Every
    // refusal comes before anything is written; a failure gives the loan's and the voucher's numbers back.
    std::int64_t saveLoan(std::optional<std::int64_t> cashAccountId, std::string_view date, std::int64_t employeeId,
                          std::string_view firstMonth, int count, double amount, std::string_view note,
                          std::optional<std::int64_t> userId) const;
    // Moves the instalment and every later unpaid one of the loan a month on.
    void postponeLoanInstalment(std::int64_t loanId, std::int64_t instalmentId) const;
    // Deletes the loan, its plan and its voucher, all or none. Refused while any instalment is repaid or an
    // unpaid one is deducted by a run not yet posted. An unknown id does nothing.
    void deleteLoan(std::int64_t loanId) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
