// The settlement's journal, payment and their reversals.
#include <algorithm>
#include <cmath>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/payroll/payroll_service.h"
#include "hr/posting/hr_posting_service.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"
#include "hr/settlements/settlement_service.h"

namespace tesvar {

namespace {

bool settlementIsAmount(double value) { return !isZeroAmount(value); }

// Text that yields no date is not an error here: the fallback is used instead, the end date when
// posting and today when paying. The fallback is cut to its first ten characters, so 2026-12-31
// 10:15:00 becomes 2026-12-31.
std::string settlementPostingDate(std::string_view text, std::string_view fallback) {
    const std::optional<std::string> day = isoDateOrNone(std::string(text));
    return day ? *day : std::string(fallback.substr(0, std::min<std::size_t>(10, fallback.size())));
}

}  // namespace

// Gives the provision still standing for one employee: every booked delta less what his posted or
// paid settlements released. Deltas of 1000 and 200 with nothing released give 1200; once a
// settlement has released 1200 the result is 0. Both computeProvisions and postSettlement rely on
// this figure, so a change here moves the monthly differences and the final entry together.
double SettlementService::previousProvision(std::int64_t employeeId, std::string_view kind) const {
    const double booked = queryDouble(db(), "SELECT COALESCE(SUM(delta), 0) FROM hr_provisions WHERE employee_id = ? AND kind = ?",
                                      {employeeId, std::string(kind)});
    // A column name cannot be bound as a parameter, so it is picked from two fixed names. Any kind
    // other than eos reads the leave column.
    const std::string column = kind == "eos" ? "eos_prov" : "leave_prov";
    const double released = queryDouble(db(), "SELECT COALESCE(SUM(" + column + "), 0) FROM hr_settlements WHERE employee_id = ? "
                                              "AND status IN ('posted', 'paid')",
                                         {employeeId});
    return fromHalalas(toHalalas(booked) - toHalalas(released));
}

std::vector<SettlementCandidate> SettlementService::listEmployeesWithoutSettlement() const {
    std::vector<SettlementCandidate> out;
    // A settlement in any state, even a draft, removes the employee from the list. The status
    // comparison sorts as 0 or 1, which puts those still in service before those who have ended.
    for (const Row& r : db().query("SELECT e.id, e.code, e.name, e.status, e.end_date, e.end_reason FROM hr_employees e "
                                   "WHERE e.status IN ('active', 'suspended', 'ended') "
                                   "AND NOT EXISTS (SELECT 1 FROM hr_settlements s WHERE s.employee_id = e.id) "
                                   "ORDER BY e.status = 'ended', e.code")) {
        const bool ended = r.text("status") == "ended";
        SettlementCandidate c{r.integer("id"), r.text("code"), r.text("name"), std::nullopt, std::nullopt};
        // End date and reason are passed on only for an ended employee; values left on the record
        // of someone still in service are ignored.
        if (ended) {
            c.endDate = isoDateOrNone(r.optionalText("end_date"));
            const std::string reason = r.text("end_reason");
            if (!reason.empty()) c.endReason = reason;
        }
        out.push_back(c);
    }
    return out;
}

// paySettlement tests the chosen account against this same list, so a change to it alters what can
// be paid from as well as what is offered.
std::vector<std::pair<std::int64_t, std::string>> SettlementService::settlementCashAccounts() const {
    return PayrollService(context_).payrollCashAccounts();
}

// Turns a draft into a posted settlement. The journal lines are gathered first, then markPosted
// runs inside the posting unit to save the figures, settle the loan instalments and end the
// employee's service. Returns no journal id when no line carries an amount, though the settlement
// is posted all the same.
std::optional<std::int64_t> SettlementService::postSettlement(std::int64_t id, std::string_view date) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    Settlement s = requireDraftSettlement(id, "الترحيل");
    const std::string day = settlementPostingDate(date, s.end_date);
    // Computed afresh on the loaded copy. The lines below and the columns saved by markPosted both
    // come from this copy, so the record and its journal carry the same figures.
    computeSettlement(s);

    const std::vector<CustodyItem> outstanding = outstandingCustody(s.employee_id);
    // Unreturned custody stops the posting unless its value is to be deducted, in which case the
    // deduction line further down accounts for it.
    if (!outstanding.empty() && !s.custody_deduct) {
        std::string names;
        for (const CustodyItem& item : outstanding) names += (names.empty() ? "" : "، ") + item.description;
        throw ValidationError("عند الموظف عهدةٌ لم تُرجَع: " + names + " — سجّل إرجاعها أو اختر خصم قيمتها");
    }
    const Employee employee = *HrRepository(context_).findEmployeeById(s.employee_id);
    if (!employee.account_id) throw ValidationError(employee.name + ": بلا حساب");
    const PayrollService payroll(context_);
    // Required even when no salary line results, because it is the fallback for the penalties
    // account here and for the expense accounts in provisionLines.
    const std::optional<std::int64_t> salaries = payroll.accountIdForSetting("acc.salaries");
    if (!salaries) throw ValidationError(std::string(kSettlementSalariesAccountMissing));
    const std::int64_t penalties = payroll.accountIdForSetting("acc.hr_penalties").value_or(*salaries);
    const std::optional<std::int64_t> centre = employee.cost_center_id;
    const std::int64_t own = *employee.account_id;
    const std::string tag = employee.name + " — " + s.doc_no;

    std::vector<HrJournalLine> lines;
    // The provision booked for the employee is cleared; only its difference from the final amount is expense.
    const auto provisionLines = [&](std::string_view kind, double amount, std::string_view expenseKey, std::string_view provisionKey,
                                    const std::string& label) -> double {
        // With 1200 booked and a final amount of 1500, the provision is debited 1200 and expense
        // 300. With 1500 booked and 1200 due, the provision is debited 1500 and expense credited
        // 300. Either way the net debit is the final amount. The booked figure is returned because
        // markPosted stores it as released, which is what previousProvision later subtracts.
        const double booked = previousProvision(s.employee_id, kind);
        if (!settlementIsAmount(amount) && !settlementIsAmount(booked)) return 0;
        const std::int64_t expense = payroll.accountIdForSetting(expenseKey).value_or(*salaries);
        if (settlementIsAmount(booked)) {
            // Unlike the expense account, this one has no fallback: a booked balance has to be
            // cleared from the provision account itself. The setting is needed only when something
            // is booked.
            const std::optional<std::int64_t> provision = payroll.accountIdForSetting(provisionKey);
            if (!provision) throw ValidationError("حساب «" + label + "» غير مضبوط — من «إعداد الحسابات»");
            // A balance below zero is cleared from the other side, with the sign turned so that
            // the line holds a positive amount.
            if (booked > 0)
                lines.push_back({.accountId = *provision, .debit = booked, .note = label});
            else
                lines.push_back({.accountId = *provision, .credit = -booked, .note = label});
        }
        const Halalas difference = toHalalas(amount) - toHalalas(booked);
        if (difference > 0) lines.push_back({.accountId = expense, .debit = fromHalalas(difference), .note = label, .costCenterId = centre});
        if (difference < 0) lines.push_back({.accountId = expense, .credit = fromHalalas(-difference), .note = label, .costCenterId = centre});
        return booked;
    };
    const double releasedEos = provisionLines("eos", s.eos, "acc.eos_expense", "acc.eos_provision", "مكافأة نهاية الخدمة");
    const double releasedLeave = provisionLines("leave", s.leave_pay, "acc.leave_expense", "acc.leave_provision", "بدل رصيد الإجازة");
    // The sign of notice_pay decides who bears it. A positive value is owed to the employee and is
    // debited here; a negative one is charged to him by the last deductionPair call.
    if (s.notice_pay > 0) lines.push_back({.accountId = *salaries, .debit = s.notice_pay, .note = "بدل الإشعار", .costCenterId = centre});
    if (s.extra > 0)
        lines.push_back({.accountId = *salaries, .debit = s.extra, .note = s.extra_note.value_or("تعويض"), .costCenterId = centre});
    // This single credit answers the debits above: end of service, leave, positive notice pay and
    // the extra. A new kind of due has to be added both as a debit here and in settlementDues, or
    // the entry will not balance.
    const double dues = settlementDues(s);
    if (dues > 0) lines.push_back({.accountId = own, .credit = dues, .note = "مستحقات نهاية الخدمة — " + tag});
    // Each deduction is a balanced pair, debiting the employee's account and crediting penalties.
    // Zero and negative amounts make no lines.
    const auto deductionPair = [&](double amount, const std::string& label) {
        if (!exceedsAmount(amount, 0)) return;
        lines.push_back({.accountId = own, .debit = amount, .note = label + " — " + tag});
        lines.push_back({.accountId = penalties, .credit = amount, .note = label});
    };
    if (s.custody_deduct) deductionPair(s.custody, "قيمة عهدة لم تُرجع");
    deductionPair(s.other_ded, s.other_ded_note.value_or("خصم"));
    // A notice_pay of -500 becomes a deduction of 500. A value of 500 arrives as -500 and is
    // skipped, so notice pay is never entered on both sides. Loans get no line in this journal;
    // markPosted only settles their instalments.
    deductionPair(-s.notice_pay, "بدل الإشعار على المستقيل");

    // Inside the posting unit: the recomputed figures, the employee's earlier state, the instalments settled by
    // this settlement alone (one a payroll run settled meanwhile is never settled again) and the end of service.
    const auto markPosted = [&](std::optional<std::int64_t> journalId) {
        // The open instalments are read again and compared in halalas with the figure computed
        // earlier. If that was 2000 and a payroll run has since settled 500, 1500 is still open
        // and the posting stops instead of saving a net based on the old sum.
        const Halalas open = toHalalas(queryDouble(db(), "SELECT COALESCE(SUM(p.amount), 0) FROM hr_loan_plan p JOIN hr_loans l ON l.id = p.loan_id "
                                                         "WHERE l.employee_id = ? AND p.paid = 0",
                                                   {s.employee_id}));
        if (open != toHalalas(s.loans)) throw ValidationError(std::string(kSettlementInstalmentsChanged));
        ValueMap columns = settlementColumns(s);
        columns.emplace_back("status", std::string("posted"));
        columns.emplace_back("journal_id", journalId);
        columns.emplace_back("posted_at", context_.nowSeconds());
        // Kept on the settlement so that the monthly provisions see this balance as released.
        columns.emplace_back("eos_prov", releasedEos);
        columns.emplace_back("leave_prov", releasedLeave);
        // unpostSettlement puts these three values back, so they must hold the employee's state as
        // read before the update below ends his service.
        columns.emplace_back("prev_status", employee.status);
        columns.emplace_back("prev_end_date", employee.end_date);
        columns.emplace_back("prev_end_reason", employee.end_reason);
        // The status condition guards against another user having posted the draft since it was
        // loaded. When no row matches, requireDraftSettlement is called again to report the state
        // the settlement is now in.
        const SqlStatement update = buildUpdateStatement("hr_settlements", columns, "id = ? AND status = 'draft'", {id});
        if (db().execute(update.sql, update.args) < 1) (void)requireDraftSettlement(id, "الترحيل");
        // The settlement id is stamped on exactly the instalments closed here, which lets
        // unposting reopen them without touching those paid through payroll.
        db().execute("UPDATE hr_loan_plan SET paid = 1, settlement_id = ? WHERE paid = 0 AND loan_id IN "
                     "(SELECT id FROM hr_loans WHERE employee_id = ?)",
                     {id, s.employee_id});
        db().execute("UPDATE hr_employees SET status = 'ended', end_date = ?, end_reason = ? WHERE id = ?", {s.end_date, s.reason, s.employee_id});
    };

    HrPostingService posting(context_);
    std::optional<std::int64_t> journal;
    // Lines without a real amount do not call for a journal. The settlement must still be marked,
    // so both branches below run markPosted.
    const bool anyAmount = std::any_of(lines.begin(), lines.end(), [](const HrJournalLine& l) {
        return exceedsAmount(l.debit, 0) || exceedsAmount(l.credit, 0);
    });
    if (anyAmount) {
        journal = posting.postHrJournal([&](std::int64_t newJournal) { markPosted(newJournal); }, employee.branch_id, day,
                                        "مخالصة نهائية " + s.doc_no + " — " + employee.name, lines, s.doc_no, id, "hr_settlement",
                                        context_.userId, "journal");
    } else {
        // No journal is made on this path, so the locked period has to be tested explicitly before
        // anything is written.
        posting.ensureNotInLockedPeriod(day);
        db().transaction([&] { markPosted(std::nullopt); });
    }
    context_.writeAudit("hr_settlement_post", "hr_settlement", id, s.doc_no);
    return journal;
}

// Pays the net of a posted settlement by debiting the employee's account and crediting the cash
// account. A net of zero or less is refused, and such a settlement stays posted.
std::int64_t SettlementService::paySettlement(std::int64_t id, std::int64_t cashAccountId, const std::optional<std::string>& date) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    const std::optional<Settlement> s = findSettlement(id);
    if (!s || s->status != "posted") throw ValidationError(std::string(kSettlementPayNotPosted));
    if (!exceedsAmount(s->net, 0)) throw ValidationError(std::string(kSettlementNothingToPay));
    // The account is checked here, not only in the dialog's list: a crafted call cannot pay from a cash box
    // the user may not use.
    const auto accounts = settlementCashAccounts();
    if (std::none_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.first == cashAccountId; }))
        throw ValidationError(std::string(kPayrollCashAccountNotAllowed));
    const Employee employee = *HrRepository(context_).findEmployeeById(s->employee_id);
    if (!employee.account_id) throw ValidationError(employee.name + ": بلا حساب");
    // A missing or blank date means today, unlike posting, which falls back to the end of service.
    const std::string day = settlementPostingDate(date.value_or(""), context_.today());
    const std::string description = "صرف مخالصة " + s->doc_no + " — " + employee.name;
    HrPostingService posting(context_);
    const std::int64_t journal = posting.postHrJournal(
        [&](std::int64_t voucher) {
            // The status is tested again within the update: if two users pay at once, the second
            // finds no posted row, and the exception keeps its voucher from standing without a
            // settlement.
            if (db().execute("UPDATE hr_settlements SET status = 'paid', pay_journal_id = ?, paid_at = ? WHERE id = ? AND status = 'posted'",
                             {voucher, context_.nowSeconds(), id}) < 1)
                throw ValidationError(std::string(kSettlementPayNotPosted));
        },
        employee.branch_id, day, description,
        {{.accountId = *employee.account_id, .debit = s->net, .note = description}, {.accountId = cashAccountId, .credit = s->net, .note = description}},
        s->doc_no, id, "payment", context_.userId, "payment");
    context_.writeAudit("hr_settlement_pay", "hr_settlement", id, s->doc_no);
    return journal;
}

// Takes a paid settlement back to posted. The journal of the settlement itself, the loan
// instalments and the employee's ended state are left as they are.
void SettlementService::unpaySettlement(std::int64_t id) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    const std::optional<Settlement> s = findSettlement(id);
    if (!s || s->status != "paid") throw ValidationError(std::string(kSettlementUnpayNotPaid));
    std::vector<std::int64_t> journals;
    // The list stays empty when no payment journal is recorded; the status change is passed on all
    // the same.
    if (s->pay_journal_id) journals.push_back(*s->pay_journal_id);
    HrPostingService(context_).deleteHrJournals(
        journals, {{"UPDATE hr_settlements SET status = 'posted', pay_journal_id = NULL, paid_at = NULL WHERE id = ?", {id}}}, "payment");
    context_.writeAudit("hr_settlement_unpay", "hr_settlement", id, s->doc_no);
}

// Works from the posted state only, so a paid settlement has to go through unpaySettlement first.
void SettlementService::unpostSettlement(std::int64_t id) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    const std::optional<Settlement> s = findSettlement(id);
    if (!s || s->status != "posted") throw ValidationError(std::string(kSettlementUnpostNotPosted));
    // Undoes what markPosted wrote. Back in draft with zero releases, the settlement no longer
    // counts in previousProvision, so the employee's provision stands again. Instalments are found
    // by the stamped settlement id, and the employee gets his earlier status and end details back,
    // or active when no earlier status was kept.
    const std::vector<SqlStatement> statements{
        {"UPDATE hr_settlements SET status = 'draft', journal_id = NULL, posted_at = NULL, eos_prov = 0, leave_prov = 0 WHERE id = ?", {id}},
        {"UPDATE hr_loan_plan SET paid = 0, settlement_id = NULL WHERE settlement_id = ?", {id}},
        {"UPDATE hr_employees SET status = ?, end_date = ?, end_reason = ? WHERE id = ?",
         {s->prev_status.value_or("active"), s->prev_end_date, s->prev_end_reason, s->employee_id}}};
    // A settlement posted without amounts has no journal, and an id of 0 is treated the same way;
    // the statements then run as one batch.
    if (s->journal_id && *s->journal_id != 0)
        HrPostingService(context_).deleteHrJournals({*s->journal_id}, statements, "journal");
    else
        db().batch(statements);
    context_.writeAudit("hr_settlement_unpost", "hr_settlement", id, s->doc_no);
}

}  // namespace tesvar
