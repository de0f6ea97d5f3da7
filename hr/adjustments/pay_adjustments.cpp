/*
 * Reads, saves and deletes the hr_adjust rows that payroll turns into pay lines. Both writers take
 * the same path: rights first, then one transaction that asks ensurePayrollNotPosted about the
 * month and employee concerned before it touches the row, then an audit row once the transaction
 * has returned. The check has to stay inside the transaction with the write, or a run could be
 * approved between the two. Listing goes through readPayAdjustments, a free function that needs
 * only a gateway, so it can be called without the service.
 */
#include "hr/adjustments/pay_adjustments.h"

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/payroll/payroll_rules.h"

namespace tesvar {

namespace {

// Text made only of blanks gives an empty string, which is how a name of spaces fails the
// required-name test and a blank note becomes NULL.
std::string adjustmentTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

void requireAdjustmentRights(const HrContext& context) {
    context.requireRight("hr.leaves");
    context.requireRight("hr.salary");
}

}  // namespace

// `today` must start with "yyyy-MM": shorter text or non-digits make substr or stoi throw. The
// loop starts at -1, and the sign is turned for the call, so the first entry is one month ahead.
// For "2025-01-15" the list runs "2025-02", "2025-01", "2024-12" and so on down to "2024-01".
std::vector<std::string> recentPeriodChoices(std::string_view today) {
    const int year = std::stoi(std::string(today.substr(0, 4)));
    const int month = std::stoi(std::string(today.substr(5, 2)));
    std::vector<std::string> choices;
    for (int i = -1; i <= 12; ++i) choices.push_back(addPayrollMonths(year, month, -i));
    return choices;
}

std::vector<MonthlyAdjustment> readPayAdjustments(DataGateway& gateway, std::string_view period,
                                                  std::optional<std::int64_t> employeeId) {
    std::string sql = "SELECT a.*, e.name AS employee_name FROM hr_adjust a JOIN hr_employees e ON e.id = a.employee_id WHERE a.period = ?";
    // The arguments are bound in the order of the question marks, so the employee's clause and its
    // argument must be appended together and after the period.
    Args args{std::string(period)};
    if (employeeId) {
        sql += " AND a.employee_id = ?";
        args.emplace_back(*employeeId);
    }
    sql += " ORDER BY e.code, a.id";
    std::vector<MonthlyAdjustment> out;
    for (const Row& r : gateway.query(sql, args)) out.push_back(monthlyAdjustmentFromRow(r));
    return out;
}

PayAdjustmentService::PayAdjustmentService(HrContext context) : context_(std::move(context)) { (void)db(); }

std::vector<MonthlyAdjustment> PayAdjustmentService::listPayAdjustments(std::string_view period,
                                                                        std::optional<std::int64_t> employeeId) const {
    return readPayAdjustments(db(), period, employeeId);
}

// Draft runs do not block. When several runs match, the one with the lowest id is reported. The
// wording depends on its status, because the user's way out differs: an approved run is returned
// to draft, a posted or paid one has its posting undone first.
void PayAdjustmentService::ensurePayrollNotPosted(std::string_view period, std::int64_t employeeId) const {
    const Rows rows = db().query("SELECT r.doc_no, r.status FROM hr_runs r JOIN hr_run_emps x ON x.run_id = r.id WHERE r.period = ? "
                                 "AND x.employee_id = ? AND r.status IN ('approved', 'posted', 'paid') ORDER BY r.id",
                                 {std::string(period), employeeId});
    if (rows.empty()) return;
    const std::string docNo = rows.front()["doc_no"].isNull() ? "" : rows.front().text("doc_no");
    if (rows.front().text("status") == "approved")
        throw ValidationError("مسير " + std::string(period) + " معتمد للموظف (" + docNo + ") — أرجعه للمسودة أولاً");
    throw ValidationError("مسير " + std::string(period) + " مرحَّل للموظف (" + docNo + ") — ألغِ ترحيله أولاً");
}

std::int64_t PayAdjustmentService::saveMonthlyAdjustment(MonthlyAdjustment& a) const {
    requireAdjustmentRights(context_);
    parsePayrollPeriod(a.period);  // the format, then the month 01–12
    const std::string name = adjustmentTrimmed(a.name);
    if (name.empty()) throw ValidationError(std::string(kAdjustmentNameRequired));
    // Written as !(amount > 0) so that NaN is refused as well. The second test catches positive
    // amounts too small to store: 0.004 is above zero but comes to 0 halalas.
    if (!(a.amount > 0) || toHalalas(a.amount) <= 0) throw ValidationError(std::string(kAdjustmentAmountPositive));
    const std::string note = a.note ? adjustmentTrimmed(*a.note) : std::string();
    // Only the exact text "deduction" is kept as a deduction; every other value, the empty one
    // included, is stored as an earning.
    const std::string kind = a.kind == "deduction" ? "deduction" : "earning";
    const ValueMap columns{{"employee_id", a.employee_id},
                           {"period", a.period},
                           {"kind", kind},
                           {"name", name},
                           {"amount", roundToHalalas(a.amount)},
                           {"note", note.empty() ? Value() : Value(note)}};
    const bool existing = a.id != 0;
    const std::int64_t id = db().transaction([&]() -> std::int64_t {
        // This checks the month and employee the record is moving to. Moving a row from an
        // approved March to an open April passes here and is refused by the second check below, on
        // the stored values.
        ensurePayrollNotPosted(a.period, a.employee_id);
        if (!existing) {
            const SqlStatement insert = buildInsertStatement("hr_adjust", columns);
            return db().execute(insert.sql, insert.args);
        }
        // The month and employee it had are checked too: an edit must not take it out of a frozen run.
        const Rows stored = db().query("SELECT employee_id, period FROM hr_adjust WHERE id = ?", {a.id});
        if (!stored.empty()) ensurePayrollNotPosted(stored.front().text("period"), stored.front().integer("employee_id"));
        const SqlStatement update = buildUpdateStatement("hr_adjust", columns, "id = ?", {a.id});
        db().execute(update.sql, update.args);
        return a.id;
    });
    // The caller's record changes only after the transaction has succeeded, so a refused save
    // leaves it as it was and a new one keeps id 0. The amount and note stay as the caller passed
    // them.
    a.id = id;
    a.name = name;
    a.kind = kind;
    context_.writeAudit("hr_adjust", "hr_employee", a.employee_id, a.period + " " + kind + " " + name);
    return id;
}

void PayAdjustmentService::deleteMonthlyAdjustment(const MonthlyAdjustment& a) const {
    requireAdjustmentRights(context_);
    if (a.id == 0) return;
    // Filled inside the transaction from the stored row, so the run check and the audit text do
    // not depend on what the caller's copy says. It stays empty when the row no longer exists, and
    // then no audit row is written.
    std::optional<MonthlyAdjustment> gone;
    db().transaction([&] {
        const Rows stored = db().query("SELECT * FROM hr_adjust WHERE id = ?", {a.id});
        if (stored.empty()) return;
        gone = monthlyAdjustmentFromRow(stored.front());
        ensurePayrollNotPosted(gone->period, gone->employee_id);
        db().execute("DELETE FROM hr_adjust WHERE id = ?", {a.id});
    });
    if (gone) context_.writeAudit("delete", "hr_adjust", a.id, "hr_employee " + std::to_string(gone->employee_id) + " " + gone->period + " " + gone->kind);
}

}  // namespace tesvar
