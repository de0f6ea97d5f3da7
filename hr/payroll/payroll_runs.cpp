// The payroll runs of PayrollService: reading, creating and recomputing a month's run, its checks, approval,
// the salary journal with its finishing step, payment by one voucher per employee and their reversals, and
// the Mudad rows. Every write re-tests its right here; every refusal comes before the first write.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "accounting/common/cash_warning.h"
#include "accounting/journals/generated_journals.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/payroll/payroll_service.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

// This right covers the steps that leave the ledger alone: preparing and saving a run,
// recomputing, removing an employee, approving, returning to draft and deleting.
constexpr std::string_view kPayrollRunRight = "hr.payroll";
// This right covers the four steps that write or delete journals: postRun, unpostRun, payRun and
// unpayRun.
constexpr std::string_view kPayrollPostRight = "hr.payroll_post";

// Codes the computation writes itself; any other code is a pay item's line.
bool isPayrollSystemLineCode(std::string_view code) {
    // Callers need the distinction because ref_id means different things: on a LOAN line it is an
    // instalment id, so looking it up among the pay items would find an unrelated account. The
    // transparent std::less<> lets a string_view be searched without building a string.
    static const std::set<std::string, std::less<>> codes = {"OT",     "ADJ_E",   "ADJ_D",   "LOAN", "GOSI_EE",
                                                             "GOSI_ER", "ABSENCE", "LATE", "UNPAID", "SICK"};
    return codes.count(code) > 0;
}

// Works on whole halalas, with the sign taken off first. For -0.05, h is -5 and a is 5, which
// prints "-0.05"; dividing -5 by 100 directly would give 0 and lose the minus. The result has a
// decimal point and no thousands separators.
std::string payrollTwoDecimals(double value) {
    const Halalas h = toHalalas(value);
    const Halalas a = h < 0 ? -h : h;
    std::string out = h < 0 ? "-" : "";
    out += std::to_string(a / 100) + ".";
    const Halalas cents = a % 100;
    // Pads single-digit cents: 1205 halalas must read 12.05, not 12.5.
    if (cents < 10) out += "0";
    out += std::to_string(cents);
    return out;
}

// "?, ?, …" for the ids of a slice.
std::string payrollIdMarks(std::size_t n) {
    // Three ids give "?, ?, ?". Zero ids give an empty text, so the slicing loops call this only
    // with at least one id.
    std::string marks;
    for (std::size_t i = 0; i < n; ++i) marks += i ? ", ?" : "?";
    return marks;
}

// The attendance lock statements of a run's employees and month, one per slice of ids.
std::vector<SqlStatement> payrollAttendanceLockStatements(const PayrollRun& run, const std::vector<std::int64_t>& ids, bool lock) {
    std::vector<SqlStatement> out;
    // Each pass takes at most kPayrollIdSlice ids, which bounds the placeholders of one statement.
    // An empty id list produces no statement at all.
    for (std::size_t at = 0; at < ids.size(); at += kPayrollIdSlice) {
        const std::size_t n = std::min(kPayrollIdSlice, ids.size() - at);
        // The two dates come first and the ids after them, matching the order of the question
        // marks in both statements.
        Args args{run.from_date, run.to_date};
        for (std::size_t i = 0; i < n; ++i) args.push_back(ids[at + i]);
        // Locking keeps the earlier state inside the new value: 0 becomes 2 and 1 becomes 3.
        // Unlocking maps 2 back to 0 and 3 back to 1, so a row that was at 1 before the posting is
        // at 1 again after it is undone. The test on `locked` keeps a repeated statement from
        // changing a row twice.
        const std::string sql =
            lock ? "UPDATE hr_attendance SET locked = CASE locked WHEN 0 THEN 2 ELSE 3 END WHERE locked IN (0, 1) AND day >= ? "
                   "AND day <= ? AND employee_id IN (" + payrollIdMarks(n) + ")"
                 : "UPDATE hr_attendance SET locked = CASE locked WHEN 2 THEN 0 ELSE 1 END WHERE locked IN (2, 3) AND day >= ? "
                   "AND day <= ? AND employee_id IN (" + payrollIdMarks(n) + ")";
        out.push_back({sql, std::move(args)});
    }
    return out;
}

// The second placeholder is the run to leave out, so a run does not find its own employees taken.
// There is no test on status: a draft reserves its employees just as a paid run does.
constexpr const char* kPayrollTakenSql =
    "SELECT x.employee_id, r.doc_no FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id WHERE r.period = ? AND r.id <> ? "
    "ORDER BY x.employee_id, r.id";

std::map<std::int64_t, std::string> payrollTakenFromRows(const Rows& rows) {
    std::map<std::int64_t, std::string> taken;
    // emplace keeps the first row met for an employee. As the query sorts by run id within the
    // employee, the number reported is that of the run with the lowest id.
    for (const Row& r : rows) taken.emplace(r.integer("employee_id"), r.text("doc_no"));
    return taken;
}

// The employees taken by other runs of the month: employee id → that run's number.
std::map<std::int64_t, std::string> payrollTakenEmployees(DataGateway& db, std::string_view period, std::int64_t runId) {
    return payrollTakenFromRows(db.query(kPayrollTakenSql, {std::string(period), runId}));
}

// The same, read as the condition of creating the month's run: a run of the month saved meanwhile on
// another device refuses this one (online at its commit, offline when the work is sent).
std::map<std::int64_t, std::string> payrollTakenForNewRun(DataGateway& db, std::string_view period) {
    // The run id 0 passed below means that there is no run to leave out, since the new run has no
    // id yet.
    const OnceOnlyAct act{"hr_runs", Value(std::string(period)), "مسير شهر " + std::string(period) + " أُنشئ مرتين"};
    return payrollTakenFromRows(queryCondition(db, kPayrollTakenSql, {std::string(period), std::int64_t{0}}, act));
}

std::string payrollTakenText(std::string_view name, std::string_view docNo) {
    return std::string(name) + " — في المسير " + std::string(docNo);
}

// The names follow the prefix one per line; the line break goes between entries, so none precedes
// the first.
std::string payrollAllTakenMessage(const std::vector<std::string>& excluded) {
    std::string text(kPayrollAllTakenPrefix);
    for (std::size_t i = 0; i < excluded.size(); ++i) text += (i ? "\n" : "") + excluded[i];
    return text;
}

// Returns the normalised text, or throws with the text as typed, so callers may compare and store
// the result without testing it again.
std::string payrollNormalisedDate(std::string_view typed) {
    const auto day = normalizeDateText(typed);
    if (!day) throw ValidationError(invalidDateMessage(typed));
    return *day;
}

// Compares a stored employee with a fresh computation. Money is compared in halalas, while days
// and quantities are plain doubles and get a tolerance of 1e-6. Lines are matched by position,
// which works because they are saved in computed order and read back by id. A change in a line's
// name alone does not count as a difference.
bool payrollLinesDiffer(const PayrollEmployee& stored, const PayrollEmployee& fresh) {
    if (toHalalas(stored.gross) != toHalalas(fresh.gross) || toHalalas(stored.deductions) != toHalalas(fresh.deductions) ||
        toHalalas(stored.net) != toHalalas(fresh.net) || std::fabs(stored.days - fresh.days) > 1e-6 ||
        stored.lines.size() != fresh.lines.size())
        return true;
    // Both lists are indexed with the same i, which relies on the size test above having already
    // returned for unequal lengths.
    for (std::size_t i = 0; i < stored.lines.size(); ++i) {
        const PayrollLine& a = stored.lines[i];
        const PayrollLine& b = fresh.lines[i];
        if (a.code != b.code || a.kind != b.kind || toHalalas(a.amount) != toHalalas(b.amount) || std::fabs(a.qty - b.qty) > 1e-6 ||
            a.ref_id != b.ref_id)
            return true;
    }
    return false;
}

LedgerServiceBase payrollNumberingBase(const HrContext& context) {
    return LedgerServiceBase(&context.db(), context.systemLedgerContext());
}

}  // namespace

// A status without a label is returned as it is, so a refusal message built from it still shows
// something.
std::string payrollRunStatusLabel(std::string_view status) {
    for (const auto& [code, label] : payrollRunStatusLabels())
        if (code == status) return label;
    return std::string(status);
}

bool payrollRunIsDraft(std::string_view status) { return status == "draft"; }

// A run moves draft, approved, posted, paid, and each step back returns it by exactly one status.
// This list only says what to offer and which right a step needs; the service methods test the
// right and the status again. An unknown status offers no steps.
std::vector<PayrollRunStep> payrollRunSteps(std::string_view status) {
    using enum PayrollStepRight;
    if (status == "draft")
        return {{"إعادة الحساب", prepare}, {"فحص", anyone}, {"اعتماد", prepare}, {"حذف المسير", prepare}};
    if (status == "approved") return {{"إرجاع للمسودة", prepare}, {"ترحيل", post}};
    if (status == "posted") return {{"صرف", post}, {"إلغاء الترحيل", post}};
    if (status == "paid") return {{"إلغاء الصرف", post}};
    return {};
}

// Any kind other than "earning" and "deduction" falls on the employer's side, an unknown one
// included.
PayLineSide payLineSide(std::string_view kind) {
    if (kind == "earning") return PayLineSide::earning;
    if (kind == "deduction") return PayLineSide::deduction;
    return PayLineSide::employer;
}

// The employer case breaks out to the final return, which also gives the function a result for a
// value outside the enumeration.
std::string payLineSideLabel(PayLineSide side) {
    switch (side) {
    case PayLineSide::earning: return "استحقاق";
    case PayLineSide::deduction: return "استقطاع";
    case PayLineSide::employer: break;
    }
    return "على المنشأة";
}

// The order of these nine headers is the order of the cells in mudadRow; a column added or moved
// here must be changed there too.
const std::vector<std::string>& mudadHeaders() {
    static const std::vector<std::string> headers = {"رقم الهوية / الإقامة", "الاسم",     "رمز البنك",   "الآيبان",    "الراتب الأساسي",
                                                     "بدل السكن",            "بدلات أخرى", "الاستقطاعات", "صافي الراتب"};
    return headers;
}

// The other-allowances cell is what remains of gross after basic and housing, so an earning
// without a Mudad field is still counted. With gross 10000, basic 6000 and housing 1500 it shows
// 2500. The subtraction is done in halalas, so the three cells add up to gross exactly.
std::vector<std::string> mudadRow(const PayrollEmployee& e) {
    Halalas basic = 0, housing = 0;
    for (const PayrollLine& l : e.lines) {
        if (l.kind != "earning" || !l.mudad_field) continue;
        if (*l.mudad_field == "basic") basic += toHalalas(l.amount);
        if (*l.mudad_field == "housing") housing += toHalalas(l.amount);
    }
    // Normalised once, so that the bank code is derived from the same text that goes into the IBAN
    // cell. A missing IBAN or bank code leaves an empty cell instead of stopping the export;
    // checkPayrollRun warns about a bad IBAN.
    const std::string iban = normalizeHrIdentifier(e.iban.value_or(""));
    return {normalizeHrIdentifier(e.id_number.value_or("")),
            e.name,
            ibanBankCode(iban).value_or(""),
            iban,
            payrollTwoDecimals(fromHalalas(basic)),
            payrollTwoDecimals(fromHalalas(housing)),
            payrollTwoDecimals(fromHalalas(toHalalas(e.gross) - basic - housing)),
            payrollTwoDecimals(e.deductions),
            payrollTwoDecimals(e.net)};
}

ExcelRowsExport mudadExport(std::string_view period, std::vector<std::vector<std::string>> rows) {
    ExcelRowsExport table;
    table.headers = mudadHeaders();
    table.rows = std::move(rows);
    table.title = "مدد " + std::string(period);
    return table;
}

// ----- reading

std::vector<PayrollRun> PayrollService::listRuns() const {
    std::vector<PayrollRun> runs;
    // COALESCE gives a run without employees a net sum of 0 instead of NULL. Periods are "yyyy-MM"
    // text, so sorting them as text in descending order puts the latest month first.
    for (const Row& r : db().query("SELECT r.*, (SELECT COUNT(*) FROM hr_run_emps x WHERE x.run_id = r.id) AS n, "
                                   "(SELECT COALESCE(SUM(x.net), 0) FROM hr_run_emps x WHERE x.run_id = r.id) AS net_sum "
                                   "FROM hr_runs r ORDER BY r.period DESC, r.id DESC"))
        runs.push_back(payrollRunFromRow(r));
    return runs;
}

// Selects the same computed columns as listRuns, because both rows go through payrollRunFromRow. A
// column that the reader starts to need has to be added to both queries.
std::optional<PayrollRun> PayrollService::getRun(std::int64_t runId) const {
    const Rows rows = db().query("SELECT r.*, (SELECT COUNT(*) FROM hr_run_emps x WHERE x.run_id = r.id) AS n, "
                                 "(SELECT COALESCE(SUM(x.net), 0) FROM hr_run_emps x WHERE x.run_id = r.id) AS net_sum "
                                 "FROM hr_runs r WHERE r.id = ?",
                                 {runId});
    if (rows.empty()) return std::nullopt;
    return payrollRunFromRow(rows.front());
}

// Reads the employees and then the lines of the whole run in two queries, joining them in memory
// by employee id. Lines keep the order in which they were saved, which payrollLinesDiffer depends
// on.
std::vector<PayrollEmployee> PayrollService::listRunEmployees(std::int64_t runId) const {
    std::vector<PayrollEmployee> out;
    std::map<std::int64_t, std::size_t> at;
    // The code, name and identity number come from the employee's present record, while the
    // figures and the IBAN come from the run's own row as it was saved.
    for (const Row& r : db().query("SELECT x.*, e.code, e.name, e.id_number FROM hr_run_emps x JOIN hr_employees e ON e.id = x.employee_id "
                                   "WHERE x.run_id = ? ORDER BY e.code, e.id",
                                   {runId})) {
        // The position is stored and not a pointer, since push_back may move the elements of
        // `out`.
        at[r.integer("employee_id")] = out.size();
        out.push_back(payrollEmployeeFromRow(r));
    }
    for (const Row& r : db().query("SELECT * FROM hr_run_lines WHERE run_id = ? ORDER BY id", {runId})) {
        const auto it = at.find(r.integer("employee_id"));
        if (it != at.end()) out[it->second].lines.push_back(payrollLineFromRow(r));
    }
    return out;
}

// With `ids` the choice is limited to those employees and the branch is ignored; without it the
// branch filters, if one is given. `runId` is the run being recomputed, or 0 for a new one.
// Employees who qualify but sit in another run of the month are returned as texts in `excluded`,
// not dropped silently.
PayrollRunSelection PayrollService::selectRunEmployees(std::string_view period, std::optional<std::int64_t> branchId,
                                                       const std::optional<std::vector<std::int64_t>>& ids, std::int64_t runId) const {
    const PayrollPeriod p = parsePayrollPeriod(period);
    const auto taken = payrollTakenEmployees(db(), period, runId);
    const std::set<std::int64_t> wanted = ids ? std::set<std::int64_t>(ids->begin(), ids->end()) : std::set<std::int64_t>{};
    PayrollRunSelection out;
    for (const Row& r : db().query("SELECT * FROM hr_employees WHERE status <> 'deleted' ORDER BY code, id")) {
        Employee e = employeeFromRow(r);
        const std::int64_t id = e.id.value_or(0);
        if (ids && !wanted.count(id)) continue;
        // Skipping the branch test when ids are given keeps an employee in a recomputed run after
        // a move to another branch.
        if (!ids && branchId && e.branch_id != branchId) continue;
        // Dates in "yyyy-MM-dd" sort as text in calendar order, and the cut at ten characters
        // drops any time part. Joining on the last day of the month still counts as being in it.
        if (e.join_date && !e.join_date->empty() && e.join_date->substr(0, 10) > p.to) continue;
        // An end date decides before the status does. For 2026-12, someone who left on 2026-12-10
        // is kept even if no longer active, and someone who left on 2026-11-30 is skipped. Without
        // an end date the employee must be active.
        if (e.end_date && !e.end_date->empty()) {
            if (e.end_date->substr(0, 10) < p.from) continue;
        } else if (e.status != "active") {
            continue;
        }
        // Tested last, so that `excluded` names only employees who would otherwise have been in
        // the run.
        if (const auto t = taken.find(id); t != taken.end()) {
            out.excluded.push_back(payrollTakenText(e.name, t->second));
            continue;
        }
        out.included.push_back(std::move(e));
    }
    return out;
}

// Returns the run as just read, so callers go on with fresh values. It is also called after a
// guarded read or update has failed: reading the run again then puts its current status into the
// refusal. `verb` names the refused act in the message.
PayrollRun PayrollService::requireRunStatus(std::int64_t runId, const std::set<std::string>& allowed, std::string_view verb) const {
    const std::optional<PayrollRun> run = getRun(runId);
    if (!run) throw ValidationError(std::string(kPayrollRunMissing));
    if (!allowed.count(run->status))
        throw ValidationError("لا يُمكن " + std::string(verb) + " — المسير " + payrollRunStatusLabel(run->status));
    return *run;
}

// The setting holds an account code, not an id. An empty setting and a code with no account both
// give nullopt, and the caller decides whether that is an error or has a fallback.
std::optional<std::int64_t> PayrollService::accountIdForSetting(std::string_view key) const {
    const std::string code = std::string(utf8::trim(context_.settingOr(key)));
    if (code.empty()) return std::nullopt;
    const auto id = queryScalar(db(), "SELECT id FROM accounts WHERE code = ?", {code});
    if (!id || id->isNull()) return std::nullopt;
    return valueToIntOrZero(id);
}

// ----- creation and draft work

PreparedPayrollRun PayrollService::prepareRun(std::optional<std::int64_t> branchId, const std::optional<std::string>& note,
                                              std::string_view period) const {
    // Selects and computes without writing anything; writePreparedRun does the saving. Since time
    // may pass between the two, that method tests the right and the taken employees again.
    context_.requireRight(kPayrollRunRight);
    parsePayrollPeriod(period);
    PayrollRunSelection selection = selectRunEmployees(period, branchId, std::nullopt, 0);
    // Two different refusals: when other runs hold everybody who qualifies, the message lists them
    // with their run numbers; when nobody qualifies at all, it says so.
    if (selection.included.empty()) {
        if (!selection.excluded.empty()) throw ValidationError(payrollAllTakenMessage(selection.excluded));
        throw ValidationError(std::string(kPayrollNobodyInPeriod));
    }
    PreparedPayrollRun prepared;
    prepared.period = std::string(period);
    prepared.branchId = branchId;
    // A note made only of spaces is left unset, so the run is saved as having none.
    if (note) {
        const std::string trimmed(utf8::trim(*note));
        if (!trimmed.empty()) prepared.note = trimmed;
    }
    prepared.excluded = std::move(selection.excluded);
    for (const Employee& e : selection.included) prepared.employees.push_back(computeEmployee(e, period));
    return prepared;
}

std::pair<std::int64_t, std::vector<std::string>> PayrollService::writePreparedRun(const PreparedPayrollRun& prepared) const {
    context_.requireRight(kPayrollRunRight);
    const PayrollPeriod p = parsePayrollPeriod(prepared.period);
    LedgerServiceBase numbers = payrollNumberingBase(context_);
    // Declared outside the transaction because the catch block needs the number in order to give
    // it back, and the audit and the result need the id and the names.
    std::string docNo;
    std::int64_t runId = 0;
    std::vector<std::string> excluded;
    std::size_t written = 0;
    try {
        db().transaction([&] {
            // The body begins by resetting what it fills outside itself; were it run again, the
            // excluded names would otherwise be added twice.
            docNo.clear();
            runId = 0;
            excluded = prepared.excluded;
            // Read again inside the write: a run of the month saved meanwhile (another user, another device)
            // keeps its employees, and they are left out of this one.
            const auto taken = payrollTakenForNewRun(db(), prepared.period);
            std::vector<PayrollEmployee> kept;
            for (const PayrollEmployee& e : prepared.employees) {
                if (const auto t = taken.find(e.employee_id); t != taken.end())
                    excluded.push_back(payrollTakenText(e.name, t->second));
                else
                    kept.push_back(e);
            }
            // Thrown before a number is drawn, so docNo is still empty here and the catch block
            // has nothing to give back.
            if (kept.empty()) throw ValidationError(payrollAllTakenMessage(excluded));
            docNo = numbers.numbering().nextDocumentNumber(kPayrollRunSequence);
            const SqlStatement insert = buildInsertStatement("hr_runs", {{"doc_no", docNo},
                                                                         {"period", prepared.period},
                                                                         {"from_date", p.from},
                                                                         {"to_date", p.to},
                                                                         {"branch_id", prepared.branchId},
                                                                         {"scope", std::string("all")},
                                                                         {"status", std::string("draft")},
                                                                         {"note", prepared.note},
                                                                         {"created_at", context_.nowSeconds()}});
            // For an insert, execute returns the new row's id, which the employee rows and lines
            // saved next must carry.
            runId = db().execute(insert.sql, insert.args);
            saveRunEmployees(runId, kept);
            written = kept.size();
        }, [] {});
    } catch (...) {
        // The number was drawn for a run that was not saved, so it is returned to the sequence. A
        // failure in doing so is swallowed, which lets the final throw pass on the original error
        // and not the secondary one.
        if (!docNo.empty()) {
            try {
                numbers.numbering().giveBackDocumentNumber(kPayrollRunSequence, docNo);
            } catch (...) {
            }
        }
        throw;
    }
    // Written after the transaction has ended, so a refused run leaves no entry for its creation.
    // The number after the period is the count of employees saved, without the excluded ones.
    context_.writeAudit("create", "hr_run", runId, prepared.period + " " + std::to_string(written));
    return {runId, excluded};
}

std::pair<std::int64_t, std::vector<std::string>> PayrollService::createRun(std::optional<std::int64_t> branchId,
                                                                            const std::optional<std::string>& note,
                                                                            std::string_view period) const {
    return writePreparedRun(prepareRun(branchId, note, period));
}

// Opens no transaction of its own; both callers run it inside theirs, so the run and its rows are
// saved or undone together. It only inserts, so rows from an earlier computation must be deleted
// first, as recomputeRun does.
void PayrollService::saveRunEmployees(std::int64_t runId, const std::vector<PayrollEmployee>& employees) const {
    for (const PayrollEmployee& e : employees) {
        const SqlStatement row = buildInsertStatement("hr_run_emps", {{"run_id", runId},
                                                                      {"employee_id", e.employee_id},
                                                                      {"days", e.days},
                                                                      {"gross", e.gross},
                                                                      {"deductions", e.deductions},
                                                                      {"net", e.net},
                                                                      {"gosi_wage", e.gosi_wage},
                                                                      {"gosi_ee", e.gosi_ee},
                                                                      {"gosi_er", e.gosi_er},
                                                                      {"iban", e.iban},
                                                                      {"in_mudad", e.in_mudad ? 1 : 0}});
        db().execute(row.sql, row.args);
        // Lines are inserted in the order they were computed. Their ids then preserve that order
        // for listRunEmployees.
        for (const PayrollLine& l : e.lines) {
            const SqlStatement line = buildInsertStatement("hr_run_lines", {{"run_id", runId},
                                                                            {"employee_id", e.employee_id},
                                                                            {"code", l.code},
                                                                            {"name", l.name},
                                                                            {"kind", l.kind},
                                                                            {"qty", l.qty},
                                                                            {"amount", l.amount},
                                                                            {"mudad_field", l.mudad_field},
                                                                            {"ref_id", l.ref_id}});
            db().execute(line.sql, line.args);
        }
    }
}

// Computes again the employees the run already has. One removed earlier does not come back and a
// new hire is not added, while one who no longer qualifies for the month drops out. The computing
// is done before the transaction opens; inside it are the repeated tests and the replacement of
// the rows.
void PayrollService::recomputeRun(std::int64_t runId) const {
    context_.requireRight(kPayrollRunRight);
    const PayrollRun run = requireRunStatus(runId, {"draft"}, "إعادة الحساب");
    std::vector<std::int64_t> ids;
    for (const Row& r : db().query("SELECT employee_id FROM hr_run_emps WHERE run_id = ?", {runId})) ids.push_back(r.integer("employee_id"));
    const PayrollRunSelection selection = selectRunEmployees(run.period, run.branch_id, ids, runId);
    std::vector<PayrollEmployee> computed;
    for (const Employee& e : selection.included) computed.push_back(computeEmployee(e, run.period));
    std::size_t kept = 0;
    db().transaction([&] {
        // The run may have been approved while the figures were being computed, so its status is
        // tested again before the old rows are deleted.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_runs WHERE id = ? AND status = 'draft'", {runId}) < 1)
            (void)requireRunStatus(runId, {"draft"}, "إعادة الحساب");
        // Read again for the same reason: an employee whom another run of the month has taken
        // meanwhile is left out of the new rows.
        const auto taken = payrollTakenEmployees(db(), run.period, runId);
        std::vector<PayrollEmployee> rows;
        for (const PayrollEmployee& e : computed)
            if (!taken.count(e.employee_id)) rows.push_back(e);
        db().batch({{"DELETE FROM hr_run_lines WHERE run_id = ?", {runId}}, {"DELETE FROM hr_run_emps WHERE run_id = ?", {runId}}});
        saveRunEmployees(runId, rows);
        kept = rows.size();
    });
    context_.writeAudit("hr_run_recompute", "hr_run", runId, std::to_string(kept));
}

// The removed employee becomes free for another run of the same month, because the taken test
// looks at the rows deleted here. The run's other employees keep their figures, so nothing is
// recomputed.
void PayrollService::removeRunEmployee(std::int64_t runId, std::int64_t employeeId) const {
    context_.requireRight(kPayrollRunRight);
    (void)requireRunStatus(runId, {"draft"}, "التعديل");
    db().batch({{"DELETE FROM hr_run_lines WHERE run_id = ? AND employee_id = ?", {runId, employeeId}},
                {"DELETE FROM hr_run_emps WHERE run_id = ? AND employee_id = ?", {runId, employeeId}}});
    context_.writeAudit("hr_run_remove_emp", "hr_run", runId, std::to_string(employeeId));
}

// Collects findings without changing anything. Two of them block approval, a missing account and a
// negative net; the others are warnings. A run that does not exist gives an empty list, not an
// error.
std::vector<PayrollCheckIssue> PayrollService::checkPayrollRun(std::int64_t runId) const {
    std::vector<PayrollCheckIssue> issues;
    const std::optional<PayrollRun> run = getRun(runId);
    if (!run) return issues;
    std::map<std::int64_t, Employee> staff;
    for (const Row& r : db().query("SELECT * FROM hr_employees")) {
        Employee e = employeeFromRow(r);
        // std::move is only a cast at this point: the id is read into the first argument before
        // emplace moves the employee into the map.
        staff.emplace(e.id.value_or(0), std::move(e));
    }
    for (const PayrollEmployee& pe : listRunEmployees(runId)) {
        const auto it = staff.find(pe.employee_id);
        if (it == staff.end()) continue;
        const Employee& e = it->second;
        const auto add = [&](bool blocking, std::string message) { issues.push_back({blocking, e.name, std::move(message)}); };
        if (!e.account_id) add(true, "بلا حساب — أنشئه من «إعداد الحسابات»");
        if (toHalalas(pe.net) < 0) add(true, "الصافي سالب " + formatAmount(pe.net));
        // Sums the deductions other than the employee's GOSI share, absence and lateness included.
        // With a gross of 8000.00, deductions of 4000.00 compare 800000 with 800000 and pass,
        // while 4000.01 gives 800002 and warns. A gross of 0 skips this test and has its own
        // warning.
        Halalas article92 = 0;
        for (const PayrollLine& l : pe.lines)
            if (l.kind == "deduction" && l.code != "GOSI_EE") article92 += toHalalas(l.amount);
        const Halalas gross = toHalalas(pe.gross);
        // Compared in halalas: exactly half of the wage is still within the limit.
        if (gross > 0 && article92 * 2 > gross) add(false, "الاستقطاعات " + formatAmount(fromHalalas(article92)) + " فوق نصف الأجر (المادة 92)");
        if (gross == 0) add(false, "بلا أجر في الشهر — فعّل عقده");
        // The IBAN matters only for an employee who is both in Mudad and paid through a bank;
        // others may lack one without a warning.
        if (e.in_mudad && e.pay_method == "bank" && !isValidSaudiIban(e.iban.value_or(""))) add(false, "الآيبان ناقص أو خاطئ — لا يقبله ملف مدد");
        // validateIdNumber reports a problem by returning a value, so a set result is the failing
        // case.
        if (validateIdNumber(normalizeHrIdentifier(e.id_number.value_or("")), e.id_type)) add(false, "رقم الهوية أو الإقامة غير صحيح");
        if (e.in_gosi && e.gosi_scheme == "gcc") add(false, "نسب التأمينات للخليجي لا تُحسب آلياً — أدخلها مؤثّراً");
        // A draft computed before a later change (an adjustment, a loan, a leave, attendance) would pay the old
        // figures: warn so that it is recomputed before approval.
        if (run->status == "draft") {
            // Recomputes the employee from present data and compares the result with the saved
            // rows. An approved, posted or paid run is not compared, as its figures are no longer
            // open to recomputing.
            bool changed = false;
            try {
                changed = payrollLinesDiffer(pe, computeEmployee(e, run->period));
            } catch (const std::exception&) {
                // If the employee cannot be computed any more, the draft counts as changed. The
                // exception stops here so that the other findings of the run are still returned.
                changed = true;
            }
            if (changed) add(false, std::string(kPayrollDataChanged));
        }
    }
    return issues;
}

// Adds up each employee's ABSENCE lines into one warning with the days and the amount. These never
// block, and approveRun does not consult them; showing them is up to the caller.
std::vector<PayrollCheckIssue> PayrollService::absenceDeductionWarnings(std::int64_t runId) const {
    std::vector<PayrollCheckIssue> warnings;
    for (const PayrollEmployee& pe : listRunEmployees(runId)) {
        double days = 0;
        Halalas amount = 0;
        for (const PayrollLine& l : pe.lines)
            if (l.kind == "deduction" && l.code == "ABSENCE") {
                days += l.qty;
                amount += toHalalas(l.amount);
            }
        // Skipped only when both are nothing: absence days that cost no money are still reported.
        if (amount <= 0 && days <= 0) continue;
        warnings.push_back({false, pe.name, "أيام غياب تُخصم " + formatNumberTrimmed(days) + ": " + formatAmount(fromHalalas(amount))});
    }
    return warnings;
}

// ----- lifecycle

void PayrollService::approveRun(std::int64_t runId, std::optional<std::int64_t> userId) const {
    context_.requireRight(kPayrollRunRight);
    const PayrollRun run = requireRunStatus(runId, {"draft"}, "الاعتماد");
    std::string blocked;
    int shown = 0;
    for (const PayrollCheckIssue& issue : checkPayrollRun(runId)) {
        // Warnings are passed over, and after eight blocking findings the rest are left out of the
        // message. The refusal itself does not depend on that cap, since a single finding already
        // makes `shown` positive.
        if (!issue.blocking || shown == 8) continue;
        blocked += "\n" + issue.employee + ": " + issue.message;
        ++shown;
    }
    if (shown > 0) throw ValidationError(std::string(kPayrollApprovalBlocked) + blocked);
    // Approval happens once: the run still being a draft is the condition of the save, so a second device
    // approving (or a draft changed meanwhile) is refused, not applied over the first.
    const OnceOnlyAct once{"hr_runs", Value(runId), "مسير الرواتب " + run.doc_no + " اعتُمد مرتين"};
    db().transaction([&] {
        const Rows current = queryCondition(db(), "SELECT status FROM hr_runs WHERE id = ?", {runId}, once);
        if (current.empty() || current.front().text("status") != "draft") (void)requireRunStatus(runId, {"draft"}, "الاعتماد");
        // The status in the WHERE clause makes the update its own test: if the run is no longer a
        // draft, no row changes and requireRunStatus raises the refusal with the present status.
        if (db().execute("UPDATE hr_runs SET status = 'approved' WHERE id = ? AND status = 'draft'", {runId}) < 1)
            (void)requireRunStatus(runId, {"draft"}, "الاعتماد");
    }, [] {});
    (void)userId;
    context_.writeAudit("hr_run_approve", "hr_run", runId, "");
}

// Accepts only an approved run; a posted one must first go through unpostRun, which removes its
// journal. Repeating the status in the update leaves a run posted in the meantime as it is.
void PayrollService::returnRunToDraft(std::int64_t runId) const {
    context_.requireRight(kPayrollRunRight);
    (void)requireRunStatus(runId, {"approved"}, "الإرجاع");
    db().execute("UPDATE hr_runs SET status = 'draft' WHERE id = ? AND status = 'approved'", {runId});
    context_.writeAudit("hr_run_draft", "hr_run", runId, "");
}

// An approved run may be deleted as well as a draft, since neither has a journal, paid instalments
// or locked attendance to undo. A posted or paid run must be reversed first. Its employees become
// free for another run of the month.
void PayrollService::deleteRun(std::int64_t runId) const {
    context_.requireRight(kPayrollRunRight);
    (void)requireRunStatus(runId, {"draft", "approved"}, "الحذف");
    db().transaction([&] {
        // Read inside the deletion: a run posted meanwhile on another device is not deleted.
        (void)requireRunStatus(runId, {"draft", "approved"}, "الحذف");
        // The lines and employee rows go before the run they refer to.
        db().batch({{"DELETE FROM hr_run_lines WHERE run_id = ?", {runId}},
                    {"DELETE FROM hr_run_emps WHERE run_id = ?", {runId}},
                    {"DELETE FROM hr_runs WHERE id = ?", {runId}}});
    });
    context_.writeAudit("delete", "hr_run", runId, "");
}

// Builds a journal in which earnings are debited and deductions credited, with the remainder
// credited to the employee's account. With an earning of 10000, GOSI_EE 900, LOAN 500 and net
// 8600, the debit is 10000 and the credits are 900 and 9100. It writes nothing; postRun passes the
// lines on.
std::vector<HrJournalLine> PayrollService::salaryJournalLines(const PayrollRun& run, const std::vector<PayrollEmployee>& employees) const {
    // Required even if each pay item has its own account, because absence, lateness and sick-leave
    // deductions, and items without an account, fall back on it.
    const std::optional<std::int64_t> salaries = accountIdForSetting("acc.salaries");
    if (!salaries) throw ValidationError(std::string(kPayrollSalariesAccountMissing));
    // Without a penalties account the penalties are credited to salaries, so this setting is
    // optional.
    const std::int64_t penalties = accountIdForSetting("acc.hr_penalties").value_or(*salaries);
    Halalas gosi = 0;
    for (const PayrollEmployee& e : employees) gosi += toHalalas(e.gosi_ee) + toHalalas(e.gosi_er);
    std::int64_t gosiExpense = 0, gosiPayable = 0;
    // The two GOSI accounts are demanded only when some share is due; a month without GOSI can be
    // posted with neither set.
    if (gosi > 0) {
        const auto ge = accountIdForSetting("acc.gosi_expense");
        const auto gp = accountIdForSetting("acc.gosi_payable");
        if (!ge || !gp) throw ValidationError(std::string(kPayrollGosiAccountsMissing));
        gosiExpense = *ge;
        gosiPayable = *gp;
    }
    std::map<std::int64_t, std::optional<std::int64_t>> itemAccounts;
    for (const Row& r : db().query("SELECT id, account_id FROM hr_pay_items")) itemAccounts[r.integer("id")] = optionalId(r["account_id"]);
    struct Staff {
        std::string name;
        std::optional<std::int64_t> account;
        std::optional<std::int64_t> costCenter;
    };
    std::map<std::int64_t, Staff> staff;
    for (const Row& r : db().query("SELECT id, name, account_id, cost_center_id FROM hr_employees"))
        staff[r.integer("id")] = {r.text("name"), optionalId(r["account_id"]), optionalId(r["cost_center_id"])};

    std::vector<HrJournalLine> lines;
    for (const PayrollEmployee& e : employees) {
        const auto s = staff.find(e.employee_id);
        // An employee without an account stops the whole journal, since his net would have nowhere
        // to go. The name comes from the present record when there is one, otherwise from the run.
        if (s == staff.end() || !s->second.account) throw ValidationError((s == staff.end() ? e.name : s->second.name) + ": بلا حساب");
        const std::optional<std::int64_t> cc = s->second.costCenter;
        // Gives the pay item's own account when the line comes from an item that has one, and the
        // salaries account otherwise.
        const auto itemAccount = [&](const PayrollLine& l) {
            if (!isPayrollSystemLineCode(l.code) && l.ref_id) {
                const auto it = itemAccounts.find(*l.ref_id);
                if (it != itemAccounts.end() && it->second) return *it->second;
            }
            return *salaries;
        };
        // An instalment gets no journal line of its own. It is added back to the net on the
        // employee's account: after payRun pays the net of 8600 out of a credit of 9100, the 500
        // stays there as a credit.
        Halalas loans = 0;
        for (const PayrollLine& l : e.lines) {
            if (l.kind == "earning") {
                lines.push_back({.accountId = itemAccount(l), .debit = l.amount, .note = l.name, .costCenterId = cc});
            } else if (l.kind == "employer") {
                // The employer's share is a balanced pair of its own, expense against payable, and
                // does not touch the employee's account. Only the expense side carries the cost
                // centre.
                lines.push_back({.accountId = gosiExpense, .debit = l.amount, .note = l.name, .costCenterId = cc});
                lines.push_back({.accountId = gosiPayable, .credit = l.amount, .note = l.name});
            } else if (l.kind == "deduction") {
                // The employee's share is owed to the same payable account as the employer's, so
                // the two add up there. Absence, lateness, unpaid and sick deductions go back to
                // the salaries account with the cost centre, so they lower the expense that the
                // earnings raised.
                if (l.code == "GOSI_EE")
                    lines.push_back({.accountId = gosiPayable, .credit = l.amount, .note = l.name});
                else if (l.code == "ADJ_D")
                    lines.push_back({.accountId = penalties, .credit = l.amount, .note = l.name});
                else if (l.code == "ABSENCE" || l.code == "LATE" || l.code == "UNPAID" || l.code == "SICK")
                    lines.push_back({.accountId = *salaries, .credit = l.amount, .note = l.name, .costCenterId = cc});
                else if (l.code == "LOAN")
                    loans += toHalalas(l.amount);
                else
                    lines.push_back({.accountId = itemAccount(l), .credit = l.amount, .note = l.name, .costCenterId = cc});
            }
        }
        const Halalas total = toHalalas(e.net) + loans;
        const std::string note = "راتب " + run.period + " — " + s->second.name;
        // Amounts on either side must be positive, so the sign chooses the side. A net of -200
        // with an instalment of 500 still credits 300, while a total below zero is debited with
        // its sign removed. A total of exactly 0 adds no line.
        if (total > 0) lines.push_back({.accountId = *s->second.account, .credit = fromHalalas(total), .note = note});
        if (total < 0) lines.push_back({.accountId = *s->second.account, .debit = fromHalalas(-total), .note = note});
    }
    return lines;
}

// Turns an approved run into a journal and marks what it consumed: its instalments become paid and
// the employees' attendance of the month is locked. The refusals that need no transaction come
// first, and those that another user could cause meanwhile are tested again inside it. Returns the
// journal's id.
std::int64_t PayrollService::postRun(std::int64_t runId, std::optional<std::int64_t> branchId, std::string_view date,
                                     std::optional<std::int64_t> userId) const {
    context_.requireRight(kPayrollPostRight);
    // The date is read as a date before anything else: the lock compares and the ledger stores "yyyy-MM-dd".
    const std::string day = payrollNormalisedDate(date);
    const PayrollRun run = requireRunStatus(runId, {"approved"}, "الترحيل");
    HrPostingService posting(context_);
    posting.ensureNotInLockedPeriod(day);
    const std::vector<PayrollEmployee> employees = listRunEmployees(runId);
    const std::vector<HrJournalLine> lines = salaryJournalLines(run, employees);
    // Gathered here for the save below: the instalments behind the LOAN lines, and the employees
    // whose attendance will be locked.
    std::vector<std::int64_t> instalments, ids;
    for (const PayrollEmployee& e : employees) {
        ids.push_back(e.employee_id);
        for (const PayrollLine& l : e.lines)
            if (l.code == "LOAN" && l.ref_id) instalments.push_back(*l.ref_id);
    }
    // Posting happens once: the run's status is read as the condition of the whole save (journal, run,
    // instalments, attendance), so a second device posting the same run is refused whole.
    const OnceOnlyAct once{"hr_runs", Value(runId), "مسير الرواتب " + run.doc_no + " رُحّل مرتين"};
    const std::int64_t journalId = db().transaction([&] {
        const Rows current = queryCondition(db(), "SELECT status, journal_id FROM hr_runs WHERE id = ?", {runId}, once);
        if (current.empty() || current.front().text("status") != "approved") (void)requireRunStatus(runId, {"approved"}, "الترحيل");
        // postHrJournal hands the new journal's id to this callback, which ties the run to it. An
        // exception thrown in the callback undoes the journal too, as both are within the same
        // transaction.
        return posting.postHrJournal(
            [&](std::int64_t newJournal) {
                if (db().execute("UPDATE hr_runs SET status = 'posted', journal_id = ?, posted_at = ? WHERE id = ? AND status = 'approved'",
                                 {newJournal, context_.nowSeconds(), runId}) < 1)
                    (void)requireRunStatus(runId, {"approved"}, "الترحيل");
                // An instalment settled since the computation (a settlement, a plan row deleted) must not be
                // deducted a second time: every kept instalment is still unpaid, or the posting is undone.
                if (!instalments.empty()) {
                    std::int64_t open = 0;
                    for (std::size_t at = 0; at < instalments.size(); at += kPayrollIdSlice) {
                        const std::size_t n = std::min(kPayrollIdSlice, instalments.size() - at);
                        Args args(instalments.begin() + static_cast<std::ptrdiff_t>(at),
                                  instalments.begin() + static_cast<std::ptrdiff_t>(at + n));
                        open += queryInt(db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE paid = 0 AND id IN (" + payrollIdMarks(n) + ")", args);
                    }
                    // Counts distinct ids, because an IN list counts a row once even if its id is
                    // repeated; comparing with the plain size would misjudge a repeated id.
                    if (open < static_cast<std::int64_t>(std::set<std::int64_t>(instalments.begin(), instalments.end()).size()))
                        throw ValidationError(std::string(kPayrollInstalmentsSettled));
                    // Each instalment is marked separately and must change a row. If id 7 stood on
                    // two lines, the count above would pass with 1 of 1, but the second update
                    // would change nothing, and 1 of 2 refuses the posting. The run_id stored here
                    // is what unpostRun uses to release them.
                    std::int64_t marked = 0;
                    for (std::int64_t id : instalments)
                        marked += db().execute("UPDATE hr_loan_plan SET paid = 1, run_id = ? WHERE id = ? AND paid = 0", {runId, id});
                    if (marked < static_cast<std::int64_t>(instalments.size())) throw ValidationError(std::string(kPayrollInstalmentsSettled));
                }
                // The locks are part of the same save, so a refused posting leaves the attendance
                // open.
                for (const SqlStatement& s : payrollAttendanceLockStatements(run, ids, true)) db().execute(s.sql, s.args);
            },
            branchId ? branchId : run.branch_id, day, "مسير رواتب " + run.period + " — " + run.doc_no, lines, run.doc_no, runId, "payroll",
            userId, "journal");
    }, [] {});
    context_.writeAudit("hr_run_post", "hr_run", runId, "journal " + std::to_string(journalId));
    return journalId;
}

// Undoes postRun. Only a posted run is accepted, so a paid one must go through unpayRun first and
// no voucher is left paying a salary that is no longer in the ledger. The run returns to approved,
// not to draft.
void PayrollService::unpostRun(std::int64_t runId) const {
    context_.requireRight(kPayrollPostRight);
    const PayrollRun run = requireRunStatus(runId, {"posted"}, "إلغاء الترحيل");
    std::vector<std::int64_t> ids;
    for (const Row& r : db().query("SELECT employee_id FROM hr_run_emps WHERE run_id = ?", {runId})) ids.push_back(r.integer("employee_id"));
    // Clearing by run_id releases just the instalments this run settled; those paid in another way
    // keep their state. The statements travel with the journal's deletion instead of being run
    // separately.
    std::vector<SqlStatement> extra{{"UPDATE hr_runs SET status = 'approved', journal_id = NULL, posted_at = NULL WHERE id = ?", {runId}},
                                    {"UPDATE hr_loan_plan SET paid = 0, run_id = NULL WHERE run_id = ?", {runId}}};
    for (SqlStatement& s : payrollAttendanceLockStatements(run, ids, false)) extra.push_back(std::move(s));
    std::vector<std::int64_t> journals;
    // Without a journal id, or with 0, the list stays empty and only the accompanying statements
    // remain.
    if (run.journal_id && *run.journal_id != 0) journals.push_back(*run.journal_id);
    HrPostingService(context_).deleteHrJournals(journals, extra, "journal");
    context_.writeAudit("hr_run_unpost", "hr_run", runId, "");
}

// Pays a posted run with one voucher per employee, debiting the employee's account and crediting
// the cash account. Accounts, amounts and the locked period are tested before the first write.
// Returns the number of vouchers, which can be lower than the number of employees.
int PayrollService::payRun(std::int64_t runId, std::optional<std::int64_t> branchId, std::int64_t cashAccountId, std::string_view date,
                           std::optional<std::int64_t> userId) const {
    context_.requireRight(kPayrollPostRight);
    const std::string day = payrollNormalisedDate(date);
    const PayrollRun run = requireRunStatus(runId, {"posted"}, "الصرف");
    // The account must be one the user may pay from, whatever the caller offered.
    const auto cash = payrollCashAccounts();
    if (std::none_of(cash.begin(), cash.end(), [&](const auto& a) { return a.first == cashAccountId; }))
        throw ValidationError(std::string(kPayrollCashAccountNotAllowed));
    const std::vector<PayrollEmployee> employees = listRunEmployees(runId);
    std::map<std::int64_t, std::pair<std::string, std::optional<std::int64_t>>> staff;
    for (const Row& r : db().query("SELECT id, name, account_id FROM hr_employees"))
        staff[r.integer("id")] = {r.text("name"), optionalId(r["account_id"])};
    struct Voucher {
        std::int64_t employee;
        std::int64_t account;
        std::string name;
        double amount;
    };
    std::vector<Voucher> vouchers;
    for (const PayrollEmployee& e : employees) {
        // A net of zero or less needs no voucher. As this comes before the account test, an
        // employee with nothing to receive cannot stop the payment for lack of an account.
        if (toHalalas(e.net) <= 0) continue;
        const auto s = staff.find(e.employee_id);
        if (s == staff.end() || !s->second.second) throw ValidationError((s == staff.end() ? e.name : s->second.first) + ": بلا حساب");
        vouchers.push_back({e.employee_id, *s->second.second, s->second.first, roundToHalalas(e.net)});
    }
    if (vouchers.empty()) throw ValidationError(std::string(kPayrollNothingToPay));
    HrPostingService posting(context_);
    posting.ensureNotInLockedPeriod(day);

    // Paying happens once: the run still being posted, and unpaid, is the condition of every voucher of the
    // save, so a second device paying the same run is refused whole.
    const OnceOnlyAct once{"hr_runs", Value(runId), "مسير الرواتب " + run.doc_no + " صُرف مرتين"};
    // Holds the id and number of each voucher posted so far, so that a failure halfway tells
    // discardPaymentVouchers which ones to deal with.
    std::vector<std::pair<std::int64_t, std::string>> written;
    try {
        db().transaction([&] {
            written.clear();
            const Rows current = queryCondition(db(), "SELECT status, pay_journal_id FROM hr_runs WHERE id = ?", {runId}, once);
            if (current.empty() || current.front().text("status") != "posted") (void)requireRunStatus(runId, {"posted"}, "الصرف");
            for (const Voucher& v : vouchers) {
                const std::string text = "صرف راتب " + run.period + " — " + v.name;
                const std::int64_t id = posting.postHrJournal(
                    [&](std::int64_t journal) {
                        // Links the voucher to the employee's row. unpayRun finds the vouchers to
                        // delete through this link, so a voucher without it would be left behind.
                        db().execute("UPDATE hr_run_emps SET pay_journal_id = ? WHERE run_id = ? AND employee_id = ?",
                                     {journal, runId, v.employee});
                    },
                    branchId ? branchId : run.branch_id, day, text,
                    {{.accountId = v.account, .debit = v.amount, .note = text}, {.accountId = cashAccountId, .credit = v.amount, .note = text}},
                    run.doc_no, runId, "payment", userId, "payment");
                // Taken right after its own posting, before the next voucher replaces the last
                // number.
                written.emplace_back(id, posting.lastDocumentNumber());
            }
            if (db().execute("UPDATE hr_runs SET status = 'paid', paid_at = ? WHERE id = ? AND status = 'posted'",
                             {context_.nowSeconds(), runId}) < 1)
                (void)requireRunStatus(runId, {"posted"}, "الصرف");
        }, [] {});
    } catch (...) {
        // Kept before the cleanup so that the caller receives the error that stopped the payment,
        // even if clearing the links below fails as well.
        const std::exception_ptr first = std::current_exception();
        posting.discardPaymentVouchers(written);
        try {
            // Only while the run is still unpaid: a run another device paid meanwhile keeps its vouchers' links.
            // Only the links still set: a payment undone whole left none, and the file is then not written at all.
            db().execute("UPDATE hr_run_emps SET pay_journal_id = NULL WHERE run_id = ? AND pay_journal_id IS NOT NULL AND run_id IN "
                         "(SELECT id FROM hr_runs WHERE id = ? AND status = 'posted')",
                         {runId, runId});
        } catch (...) {
        }
        std::rethrow_exception(first);
    }
    // front and back need at least one voucher; the refusal of an empty list above guarantees it.
    context_.writeAudit("hr_run_pay", "hr_run", runId, "vouchers " + written.front().second + ".." + written.back().second);
    return static_cast<int>(written.size());
}

// Undoes payRun: deletes the vouchers, clears their links and returns the run to posted. The
// salary journal, instalments and attendance locks remain, as they belong to the posting and are
// undone by unpostRun.
void PayrollService::unpayRun(std::int64_t runId) const {
    context_.requireRight(kPayrollPostRight);
    const PayrollRun run = requireRunStatus(runId, {"paid"}, "إلغاء الصرف");
    std::vector<std::int64_t> vouchers;
    for (const Row& r : db().query("SELECT pay_journal_id FROM hr_run_emps WHERE run_id = ? AND pay_journal_id IS NOT NULL", {runId}))
        vouchers.push_back(r.integer("pay_journal_id"));
    HrPostingService posting(context_);
    // Every voucher's date is tested before anything is deleted, the run's own voucher included, so a refusal
    // leaves the whole payment as it was.
    std::vector<SqlStatement> extra;
    // A voucher held by the run itself is not among the employees' links. It is therefore deleted
    // through the extra statements, its lines first, and its date has to be tested here. An id
    // whose journal no longer exists skips that test.
    if (run.pay_journal_id && *run.pay_journal_id != 0) {
        const Rows own = db().query("SELECT doc_date FROM journals WHERE id = ?", {*run.pay_journal_id});
        if (!own.empty()) posting.ensureNotInLockedPeriod(own.front().text("doc_date"));
        extra.push_back({"DELETE FROM journal_lines WHERE journal_id = ?", {*run.pay_journal_id}});
        extra.push_back({"DELETE FROM journals WHERE id = ?", {*run.pay_journal_id}});
    }
    // These resets go in the same call as the deletions, so that the run does not stay marked paid
    // with links to vouchers that are gone.
    extra.push_back({"UPDATE hr_run_emps SET pay_journal_id = NULL WHERE run_id = ?", {runId}});
    extra.push_back({"UPDATE hr_runs SET status = 'posted', pay_journal_id = NULL, paid_at = NULL WHERE id = ?", {runId}});
    posting.deleteHrJournals(vouchers, extra, "payment");
    context_.writeAudit("hr_run_unpay", "hr_run", runId, "");
}

std::vector<std::pair<std::int64_t, std::string>> PayrollService::payrollCashAccounts() const {
    std::vector<std::pair<std::int64_t, std::string>> out;
    // In LIKE, "_" stands for exactly one character, so '131_%' matches 1311 or 131001 but not 131
    // itself. Accounts with children are left out, which leaves active accounts at the lowest
    // level.
    for (const Row& r : db().query("SELECT a.id, a.code, a.name FROM accounts a WHERE (a.code LIKE '131_%' OR a.code LIKE '132_%') "
                                   "AND a.is_active = 1 AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) ORDER BY a.code")) {
        const std::int64_t id = r.integer("id");
        // Without a list of allowed cash boxes the user is not restricted; a list that is present
        // but empty allows none. payRun tests its account against this same result, so the offer
        // and the refusal cannot disagree.
        if (context_.scopes.allowedCashBoxes && !context_.scopes.allowedCashBoxes->count(id)) continue;
        out.emplace_back(id, r.text("code") + " — " + r.text("name"));
    }
    return out;
}

// ----- Mudad

std::vector<std::vector<std::string>> PayrollService::mudadRows(std::int64_t runId) const {
    // Rows follow the employees' code order. The in_mudad flag is the one saved with the run, so a
    // later change to the employee's record does not alter the rows of a saved run.
    std::vector<std::vector<std::string>> rows;
    for (const PayrollEmployee& e : listRunEmployees(runId))
        if (e.in_mudad) rows.push_back(mudadRow(e));
    return rows;
}

// The namespace qualifier is needed: without it the name would find this member function and not
// the free function.
double PayrollService::cashAccountBalance(std::int64_t accountId) const { return tesvar::cashAccountBalance(db(), accountId); }

std::optional<std::string> payrollCashWarning(double balance, double paying) { return cashBelowZeroWarning(balance, paying); }

}  // namespace tesvar
