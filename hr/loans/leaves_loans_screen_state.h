#pragma once
// The state of the loans and adjustments tabs of «الإجازات والسلف» (its leave tabs keep their own state): the
// loans, the chosen month's pay adjustments and the employees and accounts their dialogs pick from, loaded
// together, with the rights that gate each control. Without hr.salary the loans and adjustments are not read at
// all, so no amount reaches the screen. No widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hr/adjustments/pay_adjustments.h"
#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"
#include "hr/loans/loan_service.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct LeavesLoansLoad {
    std::vector<Loan> loans;
    std::vector<MonthlyAdjustment> adjustments;
    HrLookups lookups;
    IdNames cashAccounts;  // "code — name" of the cash and bank accounts the user may pay from, for a new loan
};

inline constexpr std::string_view kAmountsNeedSalaryRight = "رؤية المبالغ تحتاج صلاحية «رؤية الرواتب»";

class LeavesLoansScreenState {
public:
    explicit LeavesLoansScreenState(HrContext context);

    // The reads one after the other; loans, adjustments and accounts only with hr.salary.
    static LeavesLoansLoad fetch(const HrContext& context, bool openOnly, const std::string& month);

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    // Applies the load while it is the last one begun; true when applied.
    bool finishLoad(LatestLoad::Ticket generation, LeavesLoansLoad load);
    bool failLoad(LatestLoad::Ticket generation, const std::string& message);
    bool loading() const { return loading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    const LeavesLoansLoad& data() const { return data_; }
    const HrContext& context() const { return context_; }

    // Filters: loans still owed only (on), and the adjustments' month (the current month, the second of the
    // period choices).
    bool openOnly() const { return openOnly_; }
    void setOpenOnly(bool on) { openOnly_ = on; }
    const std::string& month() const { return month_; }
    void setMonth(std::string month) { month_ = std::move(month); }
    const std::vector<std::string>& periodChoices() const { return periods_; }

    bool maySeeAmounts() const { return context_.allowed("hr.salary"); }
    bool mayAddLoanOrAdjustment() const { return context_.allowed("hr.leaves") && context_.allowed("hr.salary"); }
    bool mayDeleteOrEdit() const { return context_.allowed("hr.leaves"); }
    // A loan's delete button shows only while nothing of it is repaid.
    bool mayDeleteLoan(const Loan& loan) const { return mayDeleteOrEdit() && loan.paid_sum <= 0; }

    // A new adjustment of the chosen month: no employee, an earning, no name, no amount.
    MonthlyAdjustment newAdjustment() const;
    // The loan's row: number, employee, date, amount, repaid, remaining, "paid / all".
    static std::vector<std::string> loanRow(const Loan& loan);
    // An adjustment adds to the pay when it is an earning (shown plain) and takes from it otherwise (in red).
    static bool isEarning(const MonthlyAdjustment& adjustment) { return adjustment.kind == "earning"; }
    static std::string kindLabel(const MonthlyAdjustment& adjustment) { return isEarning(adjustment) ? "استحقاق" : "استقطاع"; }

    // The writes of the loan and adjustment dialogs and rows, run on a worker over a copy of the context; each
    // service tests the rights again.
    struct LoanForm {
        std::optional<std::int64_t> cashAccount;
        std::string date;
        std::int64_t employeeId = 0;
        std::string firstMonth;
        int count = 1;
        double amount = 0;
        std::string note;
    };
    static std::int64_t saveLoan(const HrContext& context, const LoanForm& form);
    static void postponeInstalment(const HrContext& context, std::int64_t loanId, std::int64_t instalmentId);
    static void deleteLoan(const HrContext& context, std::int64_t loanId);
    static std::int64_t saveAdjustment(const HrContext& context, MonthlyAdjustment& adjustment);
    static void deleteAdjustment(const HrContext& context, const MonthlyAdjustment& adjustment);

private:
    HrContext context_;
    LeavesLoansLoad data_;
    bool loading_ = true;
    std::optional<std::string> loadError_;
    LatestLoad loads_;
    bool openOnly_ = true;
    std::vector<std::string> periods_;
    std::string month_;
};

}  // namespace tesvar
