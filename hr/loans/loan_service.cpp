/*
 * Records employee loans with their repayment plan and payment journal, lists them, shifts their
 * instalments and removes them. buildLoanPlan does the arithmetic without the database;
 * LoanService runs the SQL, hands journals to HrPostingService and holds no state but its context.
 * Its writes test the rights first, then check and write, and add the audit row last, so a refused
 * or failed write leaves no audit entry. Loan numbers are taken inside the saving transaction but
 * given back outside it, by hand, when a save fails or a loan is deleted.
 */
#include "hr/loans/loan_service.h"

#include <algorithm>
#include <map>

#include "accounting/journals/generated_journals.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/payroll/payroll_rules.h"
#include "hr/posting/hr_posting_service.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

void requireLoanRights(const HrContext& context) {
    context.requireRight("hr.leaves");
    context.requireRight("hr.salary");
}

// The numbering of HR documents: the company-wide counter of the kind, whatever the per-branch and
// per-terminal settings say.
LedgerServiceBase loanNumberingBase(const HrContext& context) { return LedgerServiceBase(&context.db(), context.systemLedgerContext()); }

}  // namespace

void requireLoanFirstMonth(std::string_view firstMonth) {
    try {
        parsePayrollPeriod(firstMonth);
    } catch (const ValidationError& e) {
        // Matched by the message text: the general format error is reworded to name the first
        // instalment's month, and other refusals, such as a month out of range, pass through
        // unchanged.
        if (std::string_view(e.what()) == kPayrollPeriodFormat) throw ValidationError(std::string(kLoanFirstMonthFormat));
        throw;
    }
}

// Works in whole halalas: 1000.00 over 3 is 100000, so regular is 33333 and last is 100000 - 2 ×
// 33333 = 33334, giving 333.33, 333.33 and 333.34. The plan is ordered by month, with the larger
// part at its end.
std::vector<std::pair<std::string, double>> buildLoanPlan(int count, std::string_view firstMonth, double amount) {
    if (count < 1) throw ValidationError(std::string(kLoanCountAtLeastOne));
    requireLoanFirstMonth(firstMonth);
    const PayrollPeriod first = parsePayrollPeriod(firstMonth);
    const Halalas total = toHalalas(amount);
    // Keeps regular at one halala or more: 0.02 over 3 would otherwise give instalments of zero.
    // As count is at least 1 here, a zero or negative total is refused too.
    if (count > total) throw ValidationError(std::string(kLoanCountAboveAmount));
    const Halalas regular = total / count;
    const Halalas last = total - (count - 1) * regular;
    std::vector<std::pair<std::string, double>> plan;
    for (int j = 0; j < count; ++j)
        plan.emplace_back(addPayrollMonths(first.year, first.month, j), fromHalalas(j + 1 == count ? last : regular));
    return plan;
}

// Calls db() once so that a context whose database access throws fails at construction and not
// midway through a later call.
LoanService::LoanService(HrContext context) : context_(std::move(context)) { (void)db(); }

// Two queries joined in memory, not one per loan. This method tests no right itself, so a caller
// that shows amounts checks hr.salary first, as LeavesLoansScreenState::fetch does.
std::vector<Loan> LoanService::listLoans(bool openOnly) const {
    std::vector<Loan> loans;
    for (const Row& r : db().query("SELECT l.*, e.name AS employee_name, (SELECT COALESCE(SUM(p.amount), 0) FROM hr_loan_plan p "
                                   "WHERE p.loan_id = l.id AND p.paid = 1) AS paid_sum FROM hr_loans l JOIN hr_employees e "
                                   "ON e.id = l.employee_id ORDER BY l.day DESC, l.id DESC")) {
        Loan loan = loanFromRow(r);
        // Judged from paid_sum, which the query has already totalled, so the filter does not need
        // the instalments.
        if (openOnly && !loanIsOutstanding(loan)) continue;
        loans.push_back(std::move(loan));
    }
    if (loans.empty()) return loans;
    std::map<std::int64_t, std::vector<LoanInstalment>> plans;
    // Periods are "yyyy-MM", so sorting them as text sorts them by date; id settles two
    // instalments in one month.
    for (const Row& r : db().query("SELECT * FROM hr_loan_plan ORDER BY period, id"))
        plans[r.integer("loan_id")].push_back(
            {r.integer("id"), r.text("period"), r.number("amount"), r.integer("paid") == 1, optionalId(r["run_id"])});
    for (Loan& loan : loans)
        if (auto it = plans.find(loan.id); it != plans.end()) loan.instalments = std::move(it->second);
    return loans;
}

std::int64_t LoanService::saveLoan(std::optional<std::int64_t> cashAccountId, std::string_view date, std::int64_t employeeId,
                                   std::string_view firstMonth, int count, double amount, std::string_view note,
                                   std::optional<std::int64_t> userId) const {
    requireLoanRights(context_);
    // The negated test also refuses NaN, which "amount <= 0" would let through; the second test
    // refuses a positive amount too small to make a halala, such as 0.001.
    if (!(amount > 0) || toHalalas(amount) <= 0) throw ValidationError(std::string(kLoanAmountPositive));
    const std::optional<std::string> day = isoDateOrNone(std::string(date));
    if (!day) throw ValidationError("تاريخ السلفة غير صحيح: " + std::string(date));
    requireLoanFirstMonth(firstMonth);
    const Rows employee = db().query("SELECT name, account_id FROM hr_employees WHERE id = ?", {employeeId});
    if (employee.empty()) throw ValidationError(std::string(kLoanEmployeeMissing));
    const std::optional<std::int64_t> employeeAccount = optionalId(employee.front()["account_id"]);
    if (!employeeAccount) throw ValidationError(std::string(kLoanEmployeeWithoutAccount));
    const std::string name = employee.front().text("name");
    // Built before the transaction, so a bad count is refused before a document number is taken.
    const auto plan = buildLoanPlan(count, firstMonth, amount);
    // The plan was split from the amount in halalas; the loan row and both journal sides use the
    // same rounding, so they agree with the plan's sum.
    const double lent = roundToHalalas(amount);

    LedgerServiceBase numbers = loanNumberingBase(context_);
    // Declared outside the try so the handler can see it; still empty there means no number was
    // obtained and there is none to return.
    std::string loanNo;
    std::int64_t loanId = 0;
    try {
        db().transaction([&] {
            loanNo = numbers.numbering().nextDocumentNumber(kLoanSequence);
            HrPostingService posting(context_);
            // The loan row needs the journal's id and the journal needs the loan's, so the loan is
            // inserted in the callback, once the journal id is known, and source_id is filled in
            // afterwards.
            posting.postHrJournal(
                [&](std::int64_t journalId) {
                    const SqlStatement loan = buildInsertStatement("hr_loans", {{"doc_no", loanNo},
                                                                                 {"employee_id", employeeId},
                                                                                 {"day", *day},
                                                                                 {"amount", lent},
                                                                                 {"cash_account_id", cashAccountId},
                                                                                 {"journal_id", journalId},
                                                                                 {"note", std::string(note)},
                                                                                 {"created_at", context_.nowSeconds()}});
                    loanId = db().execute(loan.sql, loan.args);
                    std::vector<SqlStatement> rows{{"UPDATE journals SET source_id = ? WHERE id = ?", {loanId, journalId}}};
                    for (const auto& [period, part] : plan)
                        rows.push_back(buildInsertStatement("hr_loan_plan", {{"loan_id", loanId}, {"period", period}, {"amount", part}}));
                    db().batch(rows);
                },
                std::nullopt, *day, "سلفة " + name + " — " + loanNo,
                {{.accountId = *employeeAccount, .debit = lent, .note = "سلفة " + loanNo},
                 {.accountId = cashAccountId.value_or(0), .credit = lent, .note = "سلفة " + name}},
                loanNo, 0, "payment", userId, "payment");
        });
    } catch (...) {
        // The number is returned by hand. A failure to return it is swallowed so that the final
        // throw still reports the error that stopped the save.
        if (!loanNo.empty()) {
            try {
                numbers.numbering().giveBackDocumentNumber(kLoanSequence, loanNo);
            } catch (...) {
            }
        }
        throw;
    }
    context_.writeAudit("create", "hr_loan", loanId, std::to_string(employeeId) + " × " + std::to_string(count));
    return loanId;
}

void LoanService::postponeLoanInstalment(std::int64_t loanId, std::int64_t instalmentId) const {
    requireLoanRights(context_);
    // Reading the plan through loan_id means that an instalment of another loan is reported as
    // missing, not moved.
    const Rows rows = db().query("SELECT * FROM hr_loan_plan WHERE loan_id = ? ORDER BY period, id", {loanId});
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.integer("id") == instalmentId; });
    if (at == rows.end()) throw ValidationError(std::string(kLoanInstalmentMissing));
    if (at->integer("paid") == 1) throw ValidationError(std::string(kLoanInstalmentPaid));
    std::vector<SqlStatement> updates;
    // With 2026-01 paid and 02, 03 and 04 unpaid, postponing 02 gives 03, 04 and 05. The whole
    // tail moves, so two instalments do not land in one month, and earlier rows stay put.
    for (auto it = at; it != rows.end(); ++it) {
        if (it->integer("paid") == 1) continue;
        const PayrollPeriod p = parsePayrollPeriod(it->text("period"));
        // The stored period is the condition too: a row another device moved meanwhile is not moved twice.
        updates.push_back({"UPDATE hr_loan_plan SET period = ? WHERE id = ? AND period = ? AND paid = 0",
                           {addPayrollMonths(p.year, p.month, 1), it->integer("id"), it->text("period")}});
    }
    db().batch(updates);
    context_.writeAudit("hr_loan_postpone", "hr_loan", loanId, std::to_string(instalmentId));
}

void LoanService::deleteLoan(std::int64_t loanId) const {
    requireLoanRights(context_);
    // Asks for settled loans as well; with openOnly a fully repaid loan would not be found and the
    // call would end silently instead of refusing.
    const std::vector<Loan> loans = listLoans(false);
    const auto loan = std::find_if(loans.begin(), loans.end(), [&](const Loan& l) { return l.id == loanId; });
    if (loan == loans.end()) return;
    db().transaction([&] {
        // Checked inside the deleting transaction, so an instalment deducted meanwhile still refuses it.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE loan_id = ? AND paid = 1", {loanId}) > 0)
            throw ValidationError(std::string(kLoanRepaidNotDeleted));
        // A LOAN line points at the instalment through ref_id. Deleting the plan under a run that
        // is not yet posted would leave that run deducting an instalment that no longer exists.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_run_lines x JOIN hr_runs r ON r.id = x.run_id JOIN hr_loan_plan p ON p.id = x.ref_id "
                           "WHERE x.code = 'LOAN' AND p.loan_id = ? AND r.status NOT IN ('posted', 'paid')",
                           {loanId}) > 0)
            throw ValidationError(std::string(kLoanInUnpostedRun));
        std::string kind = "payment";
        std::vector<std::int64_t> journals;
        // A loan with no journal leaves the list empty, and just the two row deletions are handed
        // on.
        if (loan->journal_id && *loan->journal_id != 0) {
            journals.push_back(*loan->journal_id);
            // The kind passed on must match how the journal is stored: one whose source_type is
            // not 'payment' is deleted as a plain journal.
            if (queryInt(db(), "SELECT COUNT(*) FROM journals WHERE id = ? AND source_type = 'payment'", {*loan->journal_id}) < 1)
                kind = "journal";
        }
        HrPostingService(context_).deleteHrJournals(
            journals, {{"DELETE FROM hr_loan_plan WHERE loan_id = ?", {loanId}}, {"DELETE FROM hr_loans WHERE id = ?", {loanId}}}, kind);
    });
    // Reached after the transaction has succeeded, so a refused deletion keeps its number. The
    // loan is already gone, so a failure to return the number is not reported.
    if (!loan->doc_no.empty()) {
        try {
            loanNumberingBase(context_).numbering().giveBackDocumentNumber(kLoanSequence, loan->doc_no);
        } catch (...) {
        }
    }
    context_.writeAudit("delete", "hr_loan", loanId, loan->doc_no);
}

}  // namespace tesvar
