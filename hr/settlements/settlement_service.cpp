/*
 * Computes, stores and deletes the one settlement an employee may have. computeSettlement gathers
 * wages, leave, notice, loans and custody into the caller's Settlement without storing it;
 * saveSettlement later writes that record, taking its figures as they stand and redoing only the
 * net. Saving and deleting first ask for the write right and refuse a stored record that is no
 * longer a draft. Loan, custody and wage sums are added in halalas, so that rounding errors of
 * doubles do not pile up.
 */
#include "hr/settlements/settlement_service.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "hr/contracts/employment_contract.h"
#include "hr/leave/leave_balance.h"
#include "hr/pay/pay_lines.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

// The LEFT JOIN keeps a settlement in the results when its employee row is gone; the two aliases
// are the names settlementFromRow reads.
constexpr std::string_view kSettlementSelect =
    "SELECT s.*, e.code AS employee_code, e.name AS employee_name FROM hr_settlements s "
    "LEFT JOIN hr_employees e ON e.id = s.employee_id";

}  // namespace

// Leaves out the number, status, journal ids and prev_ fields, so an update from an edited copy
// cannot overwrite them. A new stored field must be added here and in settlementFromRow, or it is
// lost between save and read.
ValueMap settlementColumns(const Settlement& s) {
    return {{"employee_id", s.employee_id},
            {"end_date", s.end_date},
            {"reason", s.reason},
            {"notice_given", s.notice_given ? 1 : 0},
            {"notice_days", s.notice_days},
            {"years", s.years},
            {"eos_wage", s.eos_wage},
            {"eos", s.eos},
            {"leave_days", s.leave_days},
            {"leave_daily", s.leave_daily},
            {"leave_pay", s.leave_pay},
            {"full_wage", s.full_wage},
            {"notice_pay", s.notice_pay},
            {"extra", s.extra},
            {"extra_note", s.extra_note},
            {"prior_due", s.prior_due},
            {"loans", s.loans},
            {"custody", s.custody},
            {"custody_deduct", s.custody_deduct ? 1 : 0},
            {"other_ded", s.other_ded},
            {"other_ded_note", s.other_ded_note},
            {"net", s.net},
            {"clearance", s.clearance},
            {"note", s.note}};
}

SettlementService::SettlementService(HrContext context) : context_(std::move(context)) { (void)db(); }

void SettlementService::requireWriteRight() const { context_.requireRight(kSettlementRight); }

// Reads the row afresh, so the decision rests on the stored status and not on a copy the caller
// holds. The verb begins the message, so callers pass a noun naming the refused action.
Settlement SettlementService::requireDraftSettlement(std::int64_t id, std::string_view verb) const {
    const std::optional<Settlement> stored = findSettlement(id);
    if (!stored) throw ValidationError(std::string(kSettlementMissing));
    if (stored->status != "draft") throw ValidationError(std::string(verb) + " للمسودّة وحدها");
    return *stored;
}

std::vector<Settlement> SettlementService::listSettlements() const {
    std::vector<Settlement> out;
    for (const Row& row : db().query(std::string(kSettlementSelect) + " ORDER BY s.end_date DESC, s.id DESC"))
        out.push_back(settlementFromRow(row));
    return out;
}

std::optional<Settlement> SettlementService::findSettlement(std::int64_t id) const {
    const Rows rows = db().query(std::string(kSettlementSelect) + " WHERE s.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return settlementFromRow(rows.front());
}

namespace {
std::string settlementLeaveBasisText(const std::string& endDate, const AnnualLeaveBalance& balance) {
    return "رصيد الإجازة حتى " + endDate + ": مكتسب " + formatNumberTrimmed(balance.accrued) + " + تسويات " +
           formatNumberTrimmed(balance.adjustments) + " − مأخوذ " + formatNumberTrimmed(balance.taken) + " = " +
           formatNumberTrimmed(annualLeaveBalanceRemaining(balance)) + " يوم";
}
}  // namespace

std::string SettlementService::leaveBasis(const Settlement& s) const {
    if (s.end_date.size() < 10 || !isoCalendarDay(s.end_date)) return {};
    const std::string endDate = s.end_date.substr(0, 10);
    try {
        // The balance is worked out anew from the present records, which may have changed since
        // the save. With 12.5 days stored and 11.5 found, 12500 differs from 11500 and the text
        // stays empty, since it would contradict the paid figure.
        const AnnualLeaveBalance balance =
            LeaveBalanceService(context_).annualLeaveEntitlement(s.employee_id, endDate, LeaveTakenCount::UpToDate);
        // Days are kept to the thousandth: the stored figure and the balance's agree or the text is not shown.
        if (std::llround(std::max(annualLeaveBalanceRemaining(balance), 0.0) * 1000) != std::llround(s.leave_days * 1000))
            return {};
        return settlementLeaveBasisText(endDate, balance);
    } catch (const std::exception&) {
        return {};
    }
}

// The order of steps matters: wages come before the award, leave and notice, loans before
// prior_due, and the net last, as it reads the amounts set above it. The caller's extra, other_ded
// and custody_deduct are left as they are and count in the net.
Settlement& SettlementService::computeSettlement(Settlement& s, bool resetNotice) const {
    const std::optional<Employee> employee = HrRepository(context_).findEmployeeById(s.employee_id);
    if (!employee) throw ValidationError(std::string(kSettlementEmployeeMissing));
    const auto end = isoCalendarDay(s.end_date);
    if (!end || s.end_date.size() < 10) throw ValidationError(std::string(kSettlementEndDateInvalid));
    const std::string endDate = s.end_date.substr(0, 10);
    const std::string joinText = employee->join_date.value_or("");
    const auto join = isoCalendarDay(joinText);
    if (join && *end < *join) throw ValidationError(std::string(kSettlementEndBeforeJoin));

    // Without a valid join date the service is empty: the award is 0 and the rest is still worked
    // out.
    const ServiceLength service = join ? serviceLength(joinText.substr(0, 10), endDate) : ServiceLength{};
    s.years = roundTo(service.years, 4);
    const SettlementWages wages = settlementWages(s.employee_id, endDate);
    s.eos_wage = wages.eosWage;
    s.full_wage = wages.fullWage;
    s.eos = fromHalalas(endOfServiceAwardHalalas(s.reason, s.eos_wage, service));

    const AnnualLeaveBalance balance =
        LeaveBalanceService(context_).annualLeaveEntitlement(s.employee_id, endDate, LeaveTakenCount::UpToDate);
    s.leave_days = std::max(annualLeaveBalanceRemaining(balance), 0.0);
    s.leave_basis = settlementLeaveBasisText(endDate, balance);
    s.leave_daily = fromHalalas(daysOfMonthlyWage(1, wages.leaveWage));
    // Worked from the monthly wage, not from leave_daily: at 1000 a month 12 days are 400.00,
    // while 12 times the rounded 33.33 would be 399.96.
    s.leave_pay = fromHalalas(daysOfMonthlyWage(s.leave_days, wages.leaveWage));

    // With resetNotice false the days already in the record survive a recomputation, unless notice
    // was given, which forces 0.
    if (resetNotice) s.notice_days = noticePeriodDays(s.employee_id, s.reason, s.notice_given);
    if (s.notice_given) s.notice_days = 0;
    // The sign carries who pays: 30 days at a full wage of 6000 are 6000 when the employer ends
    // the service and -6000 on a resignation. Other reasons give 0 even if days are left in the
    // record.
    const double sign = s.reason == "employer" ? 1.0 : s.reason == "resign" ? -1.0 : 0.0;
    s.notice_pay = fromHalalas(daysOfMonthlyWage(sign * double(s.notice_days), s.full_wage));
    if (s.notice_pay == 0) s.notice_pay = 0;  // no "-0.00" on a resignation without notice days

    s.loans = unpaidLoanInstalments(s.employee_id);
    // Unpaid instalments are added back before the floor at 0, because the net deducts them
    // separately through loans: a balance of -2000 with 3000 of loans leaves 1000, and -4000
    // leaves 0.
    s.prior_due = roundToHalalas(std::max(0.0, employeeAccountBalance(employee->account_id) + s.loans));
    Halalas custody = 0;
    for (const CustodyItem& item : outstandingCustody(s.employee_id)) custody += toHalalas(item.value);
    s.custody = fromHalalas(custody);
    s.net = settlementNet(s);
    return s;
}

SettlementWages SettlementService::settlementWages(std::int64_t employeeId, std::string_view date) const {
    std::map<std::int64_t, PayItem> items;
    for (const Row& row : db().query("SELECT * FROM hr_pay_items")) {
        PayItem item = payItemFromRow(row);
        if (item.id) items[*item.id] = item;
    }
    Halalas eos = 0, full = 0, leave = 0;
    for (const EmployeePayLine& line : PayService(context_).effectivePayLines(employeeId, std::string(date))) {
        const auto it = items.find(line.item_id);
        // Lines whose item is unknown or not an earning count nowhere. An earning always joins the
        // full wage, and the two flags are independent, so it may count in all three sums.
        if (it == items.end() || it->second.kind != "earning") continue;
        const Halalas amount = toHalalas(line.amount);
        full += amount;
        if (it->second.in_eos) eos += amount;
        if (it->second.in_leave_pay) leave += amount;
    }
    // Filled by position, so the order must follow the fields of SettlementWages.
    return {fromHalalas(eos), fromHalalas(full), fromHalalas(leave)};
}

std::int64_t SettlementService::noticePeriodDays(std::int64_t employeeId, std::string_view reason, bool noticeGiven) const {
    if (noticeGiven) return 0;
    if (reason != "employer" && reason != "resign") return 0;
    // The active contract's own figures win, except that a fixed contract owes no notice. Without
    // a contract the employer owes 60 days and the employee 30.
    const std::optional<EmploymentContract> contract = ContractService(context_).activeContractOf(employeeId);
    if (contract && contract->kind == "fixed") return 0;
    if (reason == "employer") return contract ? contract->notice_er : 60;
    return contract ? contract->notice_emp : 30;
}

double SettlementService::unpaidLoanInstalments(std::int64_t employeeId) const {
    Halalas sum = 0;
    for (const Row& row : db().query("SELECT p.amount FROM hr_loan_plan p JOIN hr_loans l ON l.id = p.loan_id "
                                     "WHERE l.employee_id = ? AND p.paid = 0",
                                     {employeeId}))
        sum += toHalalas(row.number("amount"));
    return fromHalalas(sum);
}

// Positive when credits exceed debits; an employee without an account counts as a balance of 0.
double SettlementService::employeeAccountBalance(std::optional<std::int64_t> accountId) const {
    if (!accountId) return 0;
    const double balance = queryDouble(
        db(), "SELECT COALESCE(SUM(credit), 0) - COALESCE(SUM(debit), 0) FROM journal_lines WHERE account_id = ?", {*accountId});
    return roundToHalalas(balance);
}

std::vector<CustodyItem> SettlementService::outstandingCustody(std::int64_t employeeId) const {
    std::vector<CustodyItem> out;
    // Both NULL and an empty returned_date mean the item is still out.
    for (const Row& row : db().query("SELECT * FROM hr_custody WHERE employee_id = ? AND (returned_date IS NULL OR returned_date = '') "
                                     "ORDER BY given_date, id",
                                     {employeeId}))
        out.push_back(custodyItemFromRow(row));
    return out;
}

// Looks at every status, so a draft blocks a second settlement as much as a finished one. Without
// exceptId the 0 excludes nothing as long as ids start at 1.
std::optional<std::string> SettlementService::existingSettlementOf(std::int64_t employeeId,
                                                                   std::optional<std::int64_t> exceptId) const {
    const Rows rows = db().query("SELECT doc_no FROM hr_settlements WHERE employee_id = ? AND id <> ? ORDER BY id LIMIT 1",
                                 {employeeId, exceptId.value_or(0)});
    if (rows.empty()) return std::nullopt;
    return "للموظف مخالصةٌ قائمة " + rows.front().text("doc_no");
}

std::int64_t SettlementService::saveSettlement(Settlement& s) const {
    requireWriteRight();
    if (s.id) (void)requireDraftSettlement(*s.id, "التعديل");
    if (const auto existing = existingSettlementOf(s.employee_id, s.id)) throw ValidationError(*existing);
    if (s.extra < 0 || s.other_ded < 0) throw ValidationError(std::string(kSettlementNegativeAmounts));
    if (!isoCalendarDay(s.end_date)) throw ValidationError(std::string(kSettlementEndDateInvalid));
    // Recomputed so that the stored net agrees with the amounts even if the caller changed one
    // after computing.
    s.net = settlementNet(s);

    // Numbers carry no terminal or branch code: a settlement is one per employee, wherever it was made.
    DocumentNumbering numbering(db(), {});
    std::string docNo = s.doc_no;
    const bool isNew = !s.id;
    std::int64_t id = s.id.value_or(0);
    try {
        db().transaction([&] {
            // Checked again inside the unit, so two computers saving the same employee cannot both succeed.
            if (const auto existing = existingSettlementOf(s.employee_id, s.id)) throw ValidationError(*existing);
            ValueMap columns = settlementColumns(s);
            if (isNew) {
                docNo = numbering.nextDocumentNumber(kSettlementSequence);
                columns.emplace_back("doc_no", docNo);
                columns.emplace_back("status", std::string("draft"));
                columns.emplace_back("user_id", context_.userId);
                columns.emplace_back("created_at", context_.nowSeconds());
                const SqlStatement insert = buildInsertStatement("hr_settlements", columns);
                id = db().execute(insert.sql, insert.args);
            } else {
                // The status condition catches a change since the first check: when no row
                // matches, requireDraftSettlement reads again and throws the fitting message.
                const SqlStatement update = buildUpdateStatement("hr_settlements", columns, "id = ? AND status = 'draft'", {id});
                if (db().execute(update.sql, update.args) == 0) (void)requireDraftSettlement(id, "التعديل");
            }
        });
    } catch (...) {
        if (isNew && !docNo.empty()) {
            // A failure here is swallowed so that the error that stopped the save reaches the
            // caller.
            try {
                numbering.giveBackDocumentNumber(kSettlementSequence, docNo);
            } catch (...) {
            }
        }
        throw;
    }
    // The record gets its id only once the transaction has succeeded; set earlier, a retry after a
    // failure would try to update a row that does not exist.
    s.id = id;
    s.doc_no = docNo;
    if (isNew) context_.writeAudit("hr_settlement_new", "hr_settlement", id, docNo);
    return id;
}

void SettlementService::deleteSettlement(std::int64_t id) const {
    requireWriteRight();
    // Read before the delete, because handing back the number and writing the audit entry need
    // doc_no after the row is gone.
    const Settlement stored0 = requireDraftSettlement(id, "الحذف");
    const std::optional<Settlement> stored = stored0;
    if (db().execute("DELETE FROM hr_settlements WHERE id = ? AND status = 'draft'", {id}) == 0)
        (void)requireDraftSettlement(id, "الحذف");
    if (!stored->doc_no.empty()) {
        try {
            DocumentNumbering(db(), {}).giveBackDocumentNumber(kSettlementSequence, stored->doc_no);
        } catch (...) {
        }
    }
    context_.writeAudit("hr_settlement_delete", "hr_settlement", id, stored->doc_no);
}

}  // namespace tesvar
