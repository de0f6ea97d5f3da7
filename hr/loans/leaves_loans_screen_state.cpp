/*
 * Feeds a loans and adjustments screen: reads its data in one pass, keeps what is shown and passes
 * the user's writes to the services. The fetch and the writes are static and work on the context
 * they are given, so they touch no member. A load starts with beginLoad, whose ticket comes back
 * with the result through finishLoad or failLoad; a ticket overtaken by a newer load changes
 * nothing. The writes leave data_ as it was, so the screen shows them after another load.
 */
#include "hr/loans/leaves_loans_screen_state.h"

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "reports/ledger/statement_query_service.h"

namespace tesvar {

LeavesLoansScreenState::LeavesLoansScreenState(HrContext context) : context_(std::move(context)) {
    // Reads context_, since the parameter has already been moved from.
    periods_ = recentPeriodChoices(context_.today());
    // at() throws if there are fewer than two choices, so recentPeriodChoices must keep the
    // current month second.
    month_ = periods_.at(1);
}

LeavesLoansLoad LeavesLoansScreenState::fetch(const HrContext& context, bool openOnly, const std::string& month) {
    LeavesLoansLoad load;
    // Salary data stays in the file for users without the right to see it.
    if (context.allowed("hr.salary")) {
        load.loans = LoanService(context).listLoans(openOnly);
        load.adjustments = PayAdjustmentService(context).listPayAdjustments(month);
    }
    load.lookups = loadHrLookups(context);
    if (context.allowed("hr.salary") && context.allowed("hr.leaves"))
        for (const Row& r : StatementQueryService(context.gateway).listCashAndBankAccounts()) {
            const std::int64_t id = r.integer("id");
            // An unset list means no limit, while a set but empty one leaves out every account.
            if (context.scopes.allowedCashBoxes && !context.scopes.allowedCashBoxes->count(id)) continue;
            load.cashAccounts.emplace_back(id, r.text("code") + " — " + r.text("name"));
        }
    return load;
}

bool LeavesLoansScreenState::finishLoad(LatestLoad::Ticket generation, LeavesLoansLoad load) {
    // If the month is changed twice quickly, the first answer may arrive last; its older ticket
    // drops it here.
    if (!loads_.isLatest(generation)) return false;
    data_ = std::move(load);
    loading_ = false;
    loadError_.reset();
    return true;
}

bool LeavesLoansScreenState::failLoad(LatestLoad::Ticket generation, const std::string& message) {
    if (!loads_.isLatest(generation)) return false;
    // The first load's failure keeps the placeholder with its reason; a later one keeps what is shown.
    if (loading_) loadError_ = message.empty() ? std::optional<std::string>("تعذّر التحميل") : std::optional<std::string>(message);
    // True tells the caller that the placeholder's reason changed; after one successful load this
    // is false.
    return loading_;
}

MonthlyAdjustment LeavesLoansScreenState::newAdjustment() const {
    MonthlyAdjustment a;
    a.period = month_;
    return a;
}

std::vector<std::string> LeavesLoansScreenState::loanRow(const Loan& loan) {
    int paid = 0;
    for (const LoanInstalment& i : loan.instalments) paid += i.paid ? 1 : 0;
    return {loan.doc_no,
            loan.employee_name,
            loan.day,
            formatAmount(loan.amount),
            formatAmount(loan.paid_sum),
            formatHalalas(toHalalas(loan.amount) - toHalalas(loan.paid_sum)),
            std::to_string(paid) + " / " + std::to_string(loan.instalments.size())};
}

std::int64_t LeavesLoansScreenState::saveLoan(const HrContext& context, const LoanForm& form) {
    return LoanService(context).saveLoan(form.cashAccount, form.date, form.employeeId, form.firstMonth, form.count, form.amount, form.note,
                                         context.userId);
}

void LeavesLoansScreenState::postponeInstalment(const HrContext& context, std::int64_t loanId, std::int64_t instalmentId) {
    LoanService(context).postponeLoanInstalment(loanId, instalmentId);
}

void LeavesLoansScreenState::deleteLoan(const HrContext& context, std::int64_t loanId) { LoanService(context).deleteLoan(loanId); }

std::int64_t LeavesLoansScreenState::saveAdjustment(const HrContext& context, MonthlyAdjustment& adjustment) {
    return PayAdjustmentService(context).saveMonthlyAdjustment(adjustment);
}

void LeavesLoansScreenState::deleteAdjustment(const HrContext& context, const MonthlyAdjustment& adjustment) {
    PayAdjustmentService(context).deleteMonthlyAdjustment(adjustment);
}

}  // namespace tesvar
