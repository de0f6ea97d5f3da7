/*
 * Turns a month into provision rows, then into journal lines and hr_provisions records.
 * postProvisions calls computeProvisions, which sets each liability at the month's end beside what
 * SettlementService::previousProvision says is still booked, and books the difference. The stored
 * delta is what that reading sums next time, so each posting builds on the deltas before it.
 * cancelProvisions removes the newest month's records, which takes the balance back to where it
 * stood. A settlement that is posted or paid takes its employee out of the computation and blocks
 * cancelling a month that holds his records.
 */
#include "hr/settlements/provision_service.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/leave/leave_balance.h"
#include "hr/payroll/payroll_service.h"
#include "hr/posting/hr_posting_service.h"
#include "hr/records/employee.h"
#include "hr/settlements/settlement_rules.h"
#include "hr/settlements/settlement_service.h"

namespace tesvar {

namespace {

// Replaces the helper's own message with the period format hint, so both computing and posting
// refuse a malformed month in the same words.
std::string provisionMonthEnd(std::string_view period) {
    try {
        return monthEndFromPeriod(period);
    } catch (const ValidationError&) {
        throw ValidationError(std::string(kProvisionPeriodFormat));
    }
}

}  // namespace

// Asking for the gateway here makes a missing connection fail at construction instead of at the
// first query.
ProvisionService::ProvisionService(HrContext context) : context_(std::move(context)) { (void)db(); }

std::vector<ProvisionRow> ProvisionService::computeProvisions(std::string_view period) const {
    const std::string monthEnd = provisionMonthEnd(period);
    // Someone who has left still counts if his end date is after the month's end: for 2026-11 the
    // limit is 2026-11-30, so an end on 2026-12-05 is kept and one on 2026-11-30 is not. A draft
    // settlement does not exclude him; a posted or paid one does, whatever its date. Employees
    // with a blank join date are left out without an error.
    const Rows staff = db().query(
        "SELECT e.id, e.code, e.name, e.cost_center_id, e.join_date FROM hr_employees e "
        "WHERE e.status <> 'deleted' AND COALESCE(TRIM(e.join_date), '') <> '' "
        "AND (e.status IN ('active', 'suspended') OR substr(COALESCE(e.end_date, ''), 1, 10) > ?) "
        "AND NOT EXISTS (SELECT 1 FROM hr_settlements s WHERE s.employee_id = e.id AND s.status IN ('posted', 'paid')) "
        "ORDER BY e.code",
        {monthEnd});
    const SettlementService settlements(context_);
    const LeaveBalanceService leave(context_);
    std::vector<ProvisionRow> out;
    for (const Row& r : staff) {
        const std::string join = r.text("join_date");
        // One bad date stops the whole computation, and the posting with it, so a month is not
        // booked with that employee silently absent.
        if (!isoCalendarDay(join))
            throw ValidationError("تاريخ مباشرة " + r.text("name") + " (" + r.text("code") + ") غير صحيح — صحّحه قبل حساب المخصصات");
        // ISO dates compare correctly as text. Joining on the last day itself still counts;
        // joining later gives no row.
        if (join.substr(0, 10) > monthEnd) continue;
        ProvisionRow row;
        row.employeeId = r.integer("id");
        row.code = r.text("code");
        row.name = r.text("name");
        row.costCenterId = optionalId(r["cost_center_id"]);
        const SettlementWages wages = settlements.settlementWages(row.employeeId, monthEnd);
        // The same award as a settlement's, for an employer termination on the month's last day.
        row.eosLiability = fromHalalas(endOfServiceAwardHalalas("employer", wages.eosWage, serviceLength(join.substr(0, 10), monthEnd)));
        // A negative balance counts as zero days, so -3 becomes 0 and overdrawn leave never turns
        // into a sum that lowers the provision.
        const double days =
            std::max(annualLeaveBalanceRemaining(leave.annualLeaveEntitlement(row.employeeId, monthEnd, LeaveTakenCount::UpToDate)), 0.0);
        row.leaveLiability = fromHalalas(daysOfMonthlyWage(days, wages.leaveWage));
        // The same reading as the settlement posting's, so a released provision is never booked twice.
        row.eosPrevious = settlements.previousProvision(row.employeeId, "eos");
        // These sums are not limited by period. They equal the balance before this month only
        // while it and later months are unposted, which postProvisions checks before it calls
        // here.
        row.leavePrevious = settlements.previousProvision(row.employeeId, "leave");
        out.push_back(row);
    }
    return out;
}

std::vector<ProvisionMonth> ProvisionService::listProvisionMonths() const {
    std::vector<ProvisionMonth> out;
    // The left join keeps months booked without a journal, whose document number is then null.
    // Employees are counted distinct because one person can have both an eos and a leave record in
    // a month.
    for (const Row& r : db().query(
             "SELECT p.period, COUNT(DISTINCT p.employee_id) AS n, SUM(CASE WHEN p.kind = 'eos' THEN p.delta ELSE 0 END) AS e, "
             "SUM(CASE WHEN p.kind = 'leave' THEN p.delta ELSE 0 END) AS l, MAX(j.doc_no) AS doc "
             "FROM hr_provisions p LEFT JOIN journals j ON j.id = p.journal_id GROUP BY p.period ORDER BY p.period DESC")) {
        out.push_back({r.text("period"), r.integer("n"), roundToHalalas(r.number("e")), roundToHalalas(r.number("l")),
                       r.text("doc")});
    }
    return out;
}

// A setting of spaces counts as empty. This looks at the settings alone; postProvisions demands
// the accounts of a kind only when that kind has moved.
bool ProvisionService::provisionAccountsMissing() const {
    for (const char* key : {"acc.eos_expense", "acc.eos_provision", "acc.leave_expense", "acc.leave_provision"})
        if (utf8::trim(context_.settingOr(key)).empty()) return true;
    return false;
}

std::int64_t ProvisionService::postProvisions(std::string_view period) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    const std::string monthEnd = provisionMonthEnd(period);
    const std::string month(period);
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_provisions WHERE period = ?", {month}) > 0)
        throw ValidationError("مخصّصات " + isolateInSentence(month, true) + " مرحّلةٌ من قبل");
    // Periods sort as text, so MAX gives the latest month. Only going back is refused: after
    // 2026-10, posting 2026-12 passes, and its differences then cover November too.
    const std::string latest = queryScalar(db(), "SELECT MAX(period) FROM hr_provisions").value_or(Value()).toText();
    if (!latest.empty() && latest > month) throw ValidationError("رُحّلت مخصّصات " + isolateInSentence(latest, true) + " — لا يُرحَّل شهرٌ قبله");
    const std::vector<ProvisionRow> rows = computeProvisions(month);

    const PayrollService payroll(context_);
    std::vector<HrJournalLine> lines;
    // Each kind carries pointers to its liability and previous fields, so one loop serves both and
    // a row's figures cannot be crossed between kinds.
    struct Kind {
        const char* code;
        const char* expenseKey;
        const char* provisionKey;
        const char* label;
        double ProvisionRow::*liability;
        double ProvisionRow::*previous;
    };
    const Kind kinds[] = {{"eos", "acc.eos_expense", "acc.eos_provision", "مخصص مكافأة نهاية الخدمة", &ProvisionRow::eosLiability, &ProvisionRow::eosPrevious},
                          {"leave", "acc.leave_expense", "acc.leave_provision", "مخصص الإجازات", &ProvisionRow::leaveLiability, &ProvisionRow::leavePrevious}};
    for (const Kind& k : kinds) {
        Halalas moved = 0;
        // Absolute values are summed so that opposite movements do not cancel: +500 for one
        // employee and -500 for another give 1000, and lines are still made. At zero the kind is
        // skipped and its accounts need not be set.
        for (const ProvisionRow& r : rows) moved += std::llabs(toHalalas(r.*k.liability) - toHalalas(r.*k.previous));
        if (moved == 0) continue;
        const auto expense = payroll.accountIdForSetting(k.expenseKey);
        const auto provision = payroll.accountIdForSetting(k.provisionKey);
        if (!expense || !provision)
            throw ValidationError(std::string("حسابا «") + k.label + "» (المصروف والمخصّص) غير مضبوطين — من «إعداد الحسابات»");
        for (const ProvisionRow& r : rows) {
            // With a liability of 1200 and 1000 already booked, d is 200 in halalas: expense is
            // debited and the provision credited by 200. If the liability falls to 900, d is -100
            // and the two sides swap. The cost centre goes on the expense line only, and the
            // employee's name on the provision line.
            const Halalas d = toHalalas(r.*k.liability) - toHalalas(r.*k.previous);
            const std::string named = std::string(k.label) + " " + r.name;
            if (d > 0) {
                lines.push_back({.accountId = *expense, .debit = fromHalalas(d), .note = k.label, .costCenterId = r.costCenterId});
                lines.push_back({.accountId = *provision, .credit = fromHalalas(d), .note = named});
            } else if (d < 0) {
                lines.push_back({.accountId = *expense, .credit = fromHalalas(-d), .note = k.label, .costCenterId = r.costCenterId});
                lines.push_back({.accountId = *provision, .debit = fromHalalas(-d), .note = named});
            }
        }
    }

    const std::string stamp = context_.nowSeconds();
    // Called once without a journal to see whether there is anything to store, then again inside
    // the write with the real journal id. The rows and the time stamp are fixed beforehand, so
    // both calls build the same records.
    const auto inserts = [&](std::optional<std::int64_t> journalId) {
        std::vector<SqlStatement> out;
        for (const ProvisionRow& r : rows)
            for (const Kind& k : kinds) {
                // Only a kind with nothing owed and nothing booked is left out. An unchanged 1000
                // is stored with delta 0, and that record is what marks the month as posted when
                // no journal is needed.
                if (toHalalas(r.*k.liability) == 0 && toHalalas(r.*k.previous) == 0) continue;
                out.push_back({"INSERT INTO hr_provisions (period, employee_id, kind, liability, delta, journal_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                               {month, r.employeeId, std::string(k.code), r.*k.liability,
                                fromHalalas(toHalalas(r.*k.liability) - toHalalas(r.*k.previous)), journalId, stamp}});
            }
        return out;
    };
    // Without a single record the month would leave no trace and could not be recognised as
    // posted, so it is refused.
    if (inserts(std::nullopt).empty()) throw ValidationError("لا مخصّصات في " + isolateInSentence(month, true) + " — لا موظفين بأجرٍ أو رصيد");
    if (!lines.empty()) {
        HrPostingService(context_).postHrJournal(
            [&](std::int64_t journal) {
                // Checked again inside the unit: two computers posting the same month cannot both succeed.
                if (queryInt(db(), "SELECT COUNT(*) FROM hr_provisions WHERE period = ? OR period > ?", {month, month}) > 0)
                    throw ValidationError("مخصّصات " + isolateInSentence(month, true) + " مرحّلةٌ من قبل");
                for (const SqlStatement& s : inserts(journal)) db().execute(s.sql, s.args);
            },
            std::nullopt, monthEnd, "مخصصات نهاية الخدمة والإجازات " + month, lines, month, 0, "hr_provision", context_.userId, "journal");
    } else {
        // Nothing moved but there are records to keep. They are written with a null journal, under
        // the same repeated check as the journal path.
        db().transaction([&] {
            if (queryInt(db(), "SELECT COUNT(*) FROM hr_provisions WHERE period = ? OR period > ?", {month, month}) > 0)
                throw ValidationError("مخصّصات " + isolateInSentence(month, true) + " مرحّلةٌ من قبل");
            for (const SqlStatement& s : inserts(std::nullopt)) db().execute(s.sql, s.args);
        });
    }
    context_.writeAudit("hr_provision_post", "hr_provision", std::nullopt, month);
    // Counts the computed rows, including employees for whom no record was stored.
    return static_cast<std::int64_t>(rows.size());
}

void ProvisionService::cancelProvisions(std::string_view period) const {
    context_.requireRight(kSettlementRight);
    context_.requireRight(kSettlementPostRight);
    const std::string month(period);
    const std::string latest = queryScalar(db(), "SELECT MAX(period) FROM hr_provisions").value_or(Value()).toText();
    // Later deltas are measured from the balance that earlier months left. Removing October under
    // a posted November would leave November's delta resting on a balance that is gone.
    if (latest != month) throw ValidationError("يُلغى آخرُ شهرٍ رُحّلت مخصّصاته (" + isolateInSentence(latest, true) + ") أوّلاً");
    // A settlement has released the balance that includes this month's delta; deleting the delta
    // would leave more released than booked. Having a record in the month is enough to block, even
    // one with delta 0.
    const Rows used = db().query("SELECT s.doc_no FROM hr_settlements s WHERE s.status IN ('posted', 'paid') AND s.employee_id IN "
                                 "(SELECT employee_id FROM hr_provisions WHERE period = ?) ORDER BY s.id LIMIT 1",
                                 {month});
    if (!used.empty()) throw ValidationError("استعملت المخالصة " + used.front().text("doc_no") + " مخصّصات هذا الشهر — ألغِ ترحيلها أوّلاً");
    // The records of a month share one journal id, so MAX finds it, and 0 stands for a month
    // booked without a journal.
    const std::int64_t journal = queryInt(db(), "SELECT COALESCE(MAX(journal_id), 0) FROM hr_provisions WHERE period = ?", {month});
    const std::vector<SqlStatement> remove{{"DELETE FROM hr_provisions WHERE period = ?", {month}}};
    // The delete statement is handed over together with the journal so that both are removed by
    // one call; without a journal it runs as a batch of its own.
    if (journal > 0)
        HrPostingService(context_).deleteHrJournals({journal}, remove, "journal");
    else
        db().batch(remove);
    context_.writeAudit("hr_provision_cancel", "hr_provision", std::nullopt, month);
}

}  // namespace tesvar
