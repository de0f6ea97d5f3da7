/*
 * Stores employment contracts and takes them from draft to active and then to renewed or ended.
 * Rows become EmploymentContract values in contractFromRow and go back through contractToMap, with
 * validateContract checking drafts before they are saved or activated. Activation is the central
 * step: in one transaction it closes the running contracts, writes the pay lines and updates the
 * employee and the leave balance. A renewal is only a draft linked by renew_of until it is
 * activated. The methods that write ask for hr.contracts first and put their audit entry inside
 * the transaction.
 */
#include "hr/contracts/employment_contract.h"

#include <algorithm>
#include <map>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "hr/leave/leave_balance.h"
#include "hr/pay/pay_lines.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

// The name under which activateContract draws a number and gives it back; both must use the same
// one.
constexpr std::string_view kContractSequence = "hr_contract";

// Flags are stored as the integers 1 and 0.
Value contractFlag(bool on) { return Value(std::int64_t{on ? 1 : 0}); }

// A blank text is stored as null, so that missing and blank look the same in the table.
std::optional<std::string> contractTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

// An id of 0 counts as no id, so such a contract is saved as a new row.
bool contractHasId(const std::optional<std::int64_t>& id) { return id && *id != 0; }

}  // namespace

// Null columns get working defaults here: an indefinite kind, today as the start, the status draft
// and an empty number. They live in the returned value only until a save writes them. The date is
// passed in so that a whole list is read against the same day.
EmploymentContract contractFromRow(const Row& row, std::string_view today) {
    EmploymentContract c;
    c.id = optionalId(row["id"]);
    c.doc_no = row["doc_no"].isNull() ? "" : row.text("doc_no");
    c.employee_id = row.integer("employee_id");
    c.kind = row["kind"].isNull() ? "indefinite" : row.text("kind");
    c.start_date = row["start_date"].isNull() ? std::string(today) : row.text("start_date");
    c.end_date = optionalTrimmedText(row["end_date"]);
    c.probation_days = row.integer("probation_days");
    c.probation_ext = row.integer("probation_ext");
    c.job_id = optionalId(row["job_id"]);
    c.location = optionalTrimmedText(row["location"]);
    c.week_hours = row.number("week_hours");
    c.leave_days = row.integer("leave_days");
    c.notice_emp = row.integer("notice_emp");
    c.notice_er = row.integer("notice_er");
    c.basic = row.number("basic");
    c.housing = row.number("housing");
    c.transport = row.number("transport");
    c.other = row.number("other");
    c.housing_kind = toBoolOrFalse(row["housing_kind"]);
    c.transport_kind = toBoolOrFalse(row["transport_kind"]);
    c.qiwa_no = optionalTrimmedText(row["qiwa_no"]);
    c.qiwa_status = optionalTrimmedText(row["qiwa_status"]);
    c.status = row["status"].isNull() ? "draft" : row.text("status");
    c.renew_of = optionalId(row["renew_of"]);
    c.signed_at = optionalTrimmedText(row["signed_at"]);
    c.terms = optionalTrimmedText(row["terms"]);
    c.notes = optionalTrimmedText(row["notes"]);
    c.created_at = optionalTrimmedText(row["created_at"]);
    return c;
}

// The id is left out on purpose: saveHrTableRow gets it separately and decides by it between a new
// row and an existing one. A new column must be added here and in contractFromRow, or a save loses
// it.
ValueMap contractToMap(const EmploymentContract& c) {
    return {{"doc_no", c.doc_no},           {"employee_id", c.employee_id},
            {"kind", c.kind},               {"start_date", c.start_date},
            {"end_date", c.end_date},       {"probation_days", c.probation_days},
            {"probation_ext", c.probation_ext}, {"job_id", c.job_id},
            {"location", c.location},       {"week_hours", c.week_hours},
            {"leave_days", c.leave_days},   {"notice_emp", c.notice_emp},
            {"notice_er", c.notice_er},     {"basic", c.basic},
            {"housing", c.housing},         {"transport", c.transport},
            {"other", c.other},             {"housing_kind", contractFlag(c.housing_kind)},
            {"transport_kind", contractFlag(c.transport_kind)}, {"qiwa_no", c.qiwa_no},
            {"qiwa_status", c.qiwa_status}, {"status", c.status},
            {"renew_of", c.renew_of},       {"signed_at", c.signed_at},
            {"terms", c.terms},             {"notes", c.notes},
            {"created_at", c.created_at}};
}

// The keys are the codes stored in the kind column. Only "fixed" has rules of its own here: it
// needs an end date, and its length is carried into a renewal.
const CodeTable& contractKindLabels() {
    static const CodeTable labels = {{"indefinite", "غير محدد المدة"}, {"fixed", "محدد المدة"}, {"part_time", "دوام جزئي"},
                                     {"seasonal", "موسمي"},            {"remote", "عن بُعد"}};
    return labels;
}

// activateContract sets "active" and closes a predecessor as "renewed" or "ended"; endContract
// sets "ended". No method here leads back to draft.
const CodeTable& contractStatusLabels() {
    static const CodeTable labels = {{"draft", "مسودة"}, {"active", "سارٍ"}, {"renewed", "مُجدَّد"}, {"ended", "منتهٍ"}};
    return labels;
}

// Checks and normalises in place, so callers must go on with the contract they passed in. The
// first broken rule throws a ValidationError, and changes made before it remain in the object. The
// start comes first because the end is compared with its normalised form.
void validateContract(EmploymentContract& c) {
    const std::optional<std::string> start = isoDateOrNone(c.start_date);
    if (!start) throw ValidationError(std::string(kContractStartInvalid));
    c.start_date = *start;
    if (c.end_date && !utf8::trim(*c.end_date).empty()) {
        const std::optional<std::string> end = isoDateOrNone(c.end_date);
        if (!end) throw ValidationError(std::string(kContractEndInvalid));
        // ISO dates sort as text in calendar order, so a plain string comparison is enough. Equal
        // dates pass: a contract may last one day.
        if (*end < c.start_date) throw ValidationError(std::string(kContractEndBeforeStart));
        c.end_date = end;
    } else {
        c.end_date.reset();
    }
    // Tested after the end date has been normalised, so a blank end counts as missing here.
    if (c.kind == "fixed" && !c.end_date) throw ValidationError(std::string(kContractFixedNeedsEnd));
    if (c.probation_days < 0 || c.probation_ext < 0) throw ValidationError(std::string(kContractProbationNegative));
    // The limit covers the probation and its extension together: 90 + 90 = 180 passes, 90 + 91 =
    // 181 is refused.
    if (c.probation_days + c.probation_ext > 180) throw ValidationError(std::string(kContractProbationTooLong));
    for (double amount : {c.basic, c.housing, c.transport, c.other})
        if (toHalalas(amount) < 0) throw ValidationError(std::string(kContractPayNegative));
    if (c.leave_days < 21) throw ValidationError(std::string(kContractLeaveTooShort));
    // Unlike the start and the end, a signing date that cannot be read is no refusal; it becomes
    // none.
    c.signed_at = isoDateOrNone(c.signed_at);
}

// Copies the terms and the pay only. The id, document number, probation, Qiwa data, signing date
// and notes stay at the struct's defaults, because they belong to the old contract. renew_of is
// the link by which activateContract later marks the old contract as renewed instead of ended.
EmploymentContract renewalDraftFrom(const EmploymentContract& old, const std::string& start) {
    EmploymentContract d;
    d.employee_id = old.employee_id;
    d.kind = old.kind;
    d.job_id = old.job_id;
    d.location = old.location;
    d.week_hours = old.week_hours;
    d.leave_days = old.leave_days;
    d.notice_emp = old.notice_emp;
    d.notice_er = old.notice_er;
    d.basic = old.basic;
    d.housing = old.housing;
    d.transport = old.transport;
    d.other = old.other;
    d.housing_kind = old.housing_kind;
    d.transport_kind = old.transport_kind;
    d.terms = old.terms;
    d.status = "draft";
    d.renew_of = old.id;
    d.start_date = start;
    return d;
}

// Gives the renewal the length of the old fixed term, counted in months and days. None for another
// kind, for an old contract without an end, or when one of the three dates cannot be read.
std::optional<std::string> renewalEndDate(const EmploymentContract& old, const std::string& newStart) {
    if (old.kind != "fixed" || !old.end_date) return std::nullopt;
    const std::optional<DateTime> from = parseIsoDateTime(old.start_date.substr(0, 10));
    const std::optional<DateTime> to = parseIsoDateTime(old.end_date->substr(0, 10));
    const std::optional<DateTime> start = parseIsoDateTime(newStart.substr(0, 10));
    if (!from || !to || !start) return std::nullopt;
    // The day part may be negative: 2024-03-15 to 2025-03-14 is 12 months and -1 day.
    const int months = (to->year - from->year) * 12 + to->month - from->month;
    const int days = to->day - from->day;
    // The month first (carried into the year), then the day counted from the first of that month, so that a
    // day 0 is the last day of the month before and a day past the month's end rolls into the next.
    const int monthIndex = start->year * 12 + (start->month - 1) + months;
    // With that term and a new start of 2025-03-15, monthIndex is 2025 * 12 + 2 + 12 = 24314,
    // which gives the year 2026 and the month 3.
    const int year = monthIndex / 12;
    const int month = monthIndex % 12 + 1;
    // The example ends here: 1 March 2026 plus 15 - 1 - 1 = 13 days is 2026-03-14. From a start on
    // 2025-03-01 the offset would be -1 and the end 2026-02-28.
    const std::int64_t serial = daysFromCivil(year, month, 1) + (start->day + days - 1);
    return formatIsoDate(civilFromDays(serial));
}

std::string dayBefore(std::string_view date) { return addDaysIso(date.substr(0, 10), -1); }

// Refusing a context without a gateway here lets the methods use db() without testing for it.
ContractService::ContractService(HrContext context) : context_(std::move(context)) {
    if (!context_.gateway) throw DbException(kNoDatabaseMessage);
}

// Should an employee have several active contracts, the one with the latest start counts, and of
// equal starts the one with the highest id.
std::optional<EmploymentContract> ContractService::activeContractOf(std::int64_t employeeId) {
    const Rows rows = db().query("SELECT * FROM hr_contracts WHERE employee_id = ? AND status = 'active' "
                                 "ORDER BY start_date DESC, id DESC LIMIT 1",
                                 {employeeId});
    if (rows.empty()) return std::nullopt;
    return contractFromRow(rows.front(), context_.today());
}

// Newest start first, then the highest id. The contracts tab relies on this order for its default
// selection.
std::vector<EmploymentContract> ContractService::contractsOfEmployee(std::int64_t employeeId) {
    std::vector<EmploymentContract> out;
    const std::string today = context_.today();
    for (const Row& row : db().query("SELECT * FROM hr_contracts WHERE employee_id = ? ORDER BY start_date DESC, id DESC",
                                     {employeeId}))
        out.push_back(contractFromRow(row, today));
    return out;
}

// None when the row is gone. Activation and renewal report that as an error, while ending and
// deleting treat it as nothing to do.
std::optional<EmploymentContract> ContractService::contractById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM hr_contracts WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return contractFromRow(rows.front(), context_.today());
}

// Oldest start first, the reverse of the list for one employee: a caller that files these by
// employee and overwrites ends up with the latest contract of each.
std::vector<EmploymentContract> ContractService::listActiveContracts() {
    std::vector<EmploymentContract> out;
    const std::string today = context_.today();
    for (const Row& row : db().query("SELECT * FROM hr_contracts WHERE status = 'active' ORDER BY start_date, id"))
        out.push_back(contractFromRow(row, today));
    return out;
}

// Takes one of two ways by the status stored in the database, not the one in the contract passed
// in. A contract past draft gets only its Qiwa data, signing date and notes written; anything else
// is validated and saved whole as a draft. The work is done on a copy, so a refusal leaves the
// caller's contract unchanged.
std::int64_t ContractService::saveContract(EmploymentContract& contract) {
    context_.requireRight("hr.contracts");
    EmploymentContract c = contract;
    std::optional<EmploymentContract> stored;
    if (contractHasId(c.id)) stored = contractById(*c.id);
    if (stored && stored->status != "draft") {
        // A signed contract keeps its terms: only what the Qiwa platform and the signature add is written,
        // and only the signing date is checked, so that an old contract from before today's rules can still
        // get its Qiwa number.
        const std::optional<std::string> signedAt = isoDateOrNone(c.signed_at);
        const std::optional<std::string> qiwaNo = contractTrimmedOrNone(c.qiwa_no);
        const std::optional<std::string> qiwaStatus = contractTrimmedOrNone(c.qiwa_status);
        const std::optional<std::string> notes = contractTrimmedOrNone(c.notes);
        db().transaction([&] {
            db().execute("UPDATE hr_contracts SET qiwa_no = ?, qiwa_status = ?, signed_at = ?, notes = ? WHERE id = ?",
                         {qiwaNo, qiwaStatus, signedAt, notes, *c.id});
            // The status is read again inside the transaction because the contract may have ended
            // since the first read. Only a running contract passes its Qiwa status on to the
            // employee. A cleared status clears the employee's too, whereas activation keeps the
            // old one.
            const std::string status = queryScalar(db(), "SELECT status FROM hr_contracts WHERE id = ?", {*c.id})
                                           .value_or(Value()).toText();
            if (status == "active")
                db().execute("UPDATE hr_employees SET qiwa_status = ? WHERE id = ?", {qiwaStatus, stored->employee_id});
            context_.writeAudit("update", "hr_contract", *c.id, "qiwa: " + qiwaStatus.value_or(""));
        });
        // The caller's contract takes the values only after the transaction has succeeded.
        contract.qiwa_no = qiwaNo;
        contract.qiwa_status = qiwaStatus;
        contract.signed_at = signedAt;
        contract.notes = notes;
        return *c.id;
    }
    if (!context_.allowed("hr.salary")) {
        // Pay is the salary right's: without it the draft keeps the amounts stored (none for a new one).
        const EmploymentContract kept = stored.value_or(EmploymentContract{});
        c.basic = kept.basic;
        c.housing = kept.housing;
        c.transport = kept.transport;
        c.other = kept.other;
    }
    // Rounded before the check, so that the amounts validated are the amounts stored: 1500.004
    // becomes 1500.00.
    c.basic = roundToHalalas(c.basic);
    c.housing = roundToHalalas(c.housing);
    c.transport = roundToHalalas(c.transport);
    c.other = roundToHalalas(c.other);
    validateContract(c);
    // Set only when missing, so a later save of the same draft keeps the first time.
    if (!c.created_at) c.created_at = context_.nowSeconds();
    // Settled before the write, since it decides between a new row and an update and names the
    // audit entry.
    const bool isNew = !contractHasId(c.id);
    // A whole-row save writes a draft: only the activation makes a contract run.
    c.status = "draft";
    const std::int64_t id = db().transaction([&]() -> std::int64_t {
        if (!isNew) {
            // The draft may have been activated on another device since it was opened: its terms are then
            // signed and stay as they are.
            const std::string status = queryScalar(db(), "SELECT status FROM hr_contracts WHERE id = ?", {*c.id})
                                           .value_or(Value("draft")).toText();
            if (status != "draft") throw ValidationError(std::string(kContractAlreadyActive));
        }
        const std::int64_t savedId = saveHrTableRow(db(), HrTable::contracts, contractToMap(c), isNew ? std::nullopt : c.id);
        context_.writeAudit(isNew ? "create" : "update", "hr_contract", savedId, "");
        return savedId;
    });
    // The id and the normalised values reach the caller only once the row has been written.
    c.id = id;
    contract = c;
    return id;
}

// Makes a draft the running contract. The steps depend on each other: the document number, closing
// the predecessors, the pay lines from the start date, the contract's own status, the employee's
// row, and last the leave balance, which needs the join date from before that update. An error in
// any of them undoes the database work as a whole; the number drawn is handed back separately.
EmploymentContract ContractService::activateContract(std::int64_t id) {
    context_.requireRight("hr.contracts");
    // The refusals once before the transaction, for a quick answer, and again inside it, where no other
    // device can activate the same draft at the same moment.
    struct Plan {
        // The draft as validateContract left it, with normalised dates; these are the dates
        // written below.
        EmploymentContract contract;
        // The employee's other active contracts, each starting before the draft. They are closed
        // by the activation.
        std::vector<EmploymentContract> running;
    };
    // Reads everything anew on each call and writes nothing, so it can run twice; the normalising
    // touches only the plan's own copy.
    const auto check = [&]() -> Plan {
        std::optional<EmploymentContract> found = contractById(id);
        if (!found) throw ValidationError(std::string(kContractMissing));
        if (found->status != "draft") throw ValidationError(std::string(kContractAlreadyActive));
        Plan plan{*found, {}};
        validateContract(plan.contract);
        HrRepository employees(context_);
        const std::optional<Employee> employee = employees.findEmployeeById(plan.contract.employee_id);
        if (!employee) throw ValidationError(std::string(kContractEmployeeMissing));
        if (employee->status == "ended") throw ValidationError(std::string(kContractEmployeeEnded));
        for (const EmploymentContract& other : contractsOfEmployee(plan.contract.employee_id)) {
            // The contract itself is never its own predecessor: read a moment after another device activated it,
            // it is refused as active, inside the transaction.
            if (other.status != "active" || other.id == plan.contract.id) continue;
            // An equal start is refused too. A running contract is closed on the day before the
            // new start, so one that also began on 2025-03-01 would end on 2025-02-28, before its
            // own beginning.
            if (other.start_date >= plan.contract.start_date)
                throw ValidationError("للموظف عقدٌ سارٍ يبدأ في " + isolateLeftToRight(other.start_date) +
                                      " — يبدأ الجديد بعده");
            plan.running.push_back(other);
        }
        return plan;
    };
    // The plan is dropped on purpose: by the time the transaction starts it may be out of date.
    check();

    // Declared outside the try block because the handler needs both the numbering and the drawn
    // number.
    DocumentNumbering numbering(db(), SettingsMap{});
    std::string drawn;
    EmploymentContract result;
    try {
        result = db().transaction([&]() -> EmploymentContract {
            Plan plan = check();
            EmploymentContract& c = plan.contract;
            // A draft that already has a number keeps it. Then drawn stays empty, and the handler
            // has nothing to give back.
            if (c.doc_no.empty()) {
                drawn = numbering.nextDocumentNumber(kContractSequence);
                c.doc_no = drawn;
            }
            // For a start on 2025-04-01 this is 2025-03-31. A predecessor without an end gets that
            // date, while one that ended on 2025-02-28 keeps its own.
            const std::string before = dayBefore(c.start_date);
            for (const EmploymentContract& old : plan.running) {
                // Only the contract this draft was made from becomes "renewed"; another one
                // running beside it becomes "ended".
                const std::string status = contractHasId(c.renew_of) && old.id && *old.id == *c.renew_of ? "renewed" : "ended";
                // A contract whose own end came earlier keeps its signed end date.
                const std::string end = old.end_date && *old.end_date < before ? *old.end_date : before;
                db().execute("UPDATE hr_contracts SET status = ?, end_date = ? WHERE id = ?", {status, end, *old.id});
            }

            PayService pay(context_);
            // The contract's four amounts find their pay items by code, so the ids are gathered
            // first.
            std::map<std::string, std::int64_t> items;
            for (const PayItem& item : pay.listPayItems())
                if (item.id) items[item.code] = *item.id;
            // Lines that already start on the contract's first day, by item. They are updated
            // below, so that an item does not get a second line for the same day.
            std::map<std::int64_t, std::int64_t> linesOnStart;
            for (const Row& row : db().query("SELECT id, item_id FROM hr_emp_pay WHERE employee_id = ? AND valid_from = ?",
                                             {c.employee_id, c.start_date}))
                linesOnStart[row.integer("item_id")] = row.integer("id");
            // Read before the loop writes anything, so it shows the pay that would apply on the
            // start date without this contract.
            std::map<std::int64_t, double> inForce;
            for (const EmployeePayLine& line : pay.effectivePayLines(c.employee_id, c.start_date))
                inForce[line.item_id] = line.amount;
            const std::pair<const char*, double> amounts[] = {
                {"BASIC", c.basic}, {"HOUSING", c.housing}, {"TRANSPORT", c.transport}, {"OTHER", c.other}};
            for (const auto& [code, amount] : amounts) {
                const auto item = items.find(code);
                // Without a pay item of that code the amount stays on the contract alone and no
                // line is written.
                if (item == items.end()) continue;
                const double value = roundToHalalas(amount);
                // An existing line is overwritten even with 0. It also takes the contract's id,
                // which makes the pay tab name the contract as its reason.
                if (const auto line = linesOnStart.find(item->second); line != linesOnStart.end()) {
                    db().execute("UPDATE hr_emp_pay SET amount = ?, contract_id = ? WHERE id = ?", {value, id, line->second});
                    continue;
                }
                // If 1000 for housing was in force and the contract says 0, a line with 0 is
                // written to stop it. If there was none, or it was already 0, nothing is written.
                const auto current = inForce.find(item->second);
                // A zero amount is written only to stop an amount that was in force.
                if (toHalalas(value) == 0 && (current == inForce.end() || toHalalas(current->second) == 0)) continue;
                const SqlStatement insert = buildInsertStatement(
                    "hr_emp_pay", {{"employee_id", c.employee_id}, {"item_id", item->second}, {"amount", value},
                                   {"valid_from", c.start_date}, {"contract_id", id}});
                db().execute(insert.sql, insert.args);
            }
            // A contract no longer a draft gets no status at all, which the NOT NULL column refuses: on a
            // gateway that sends the transaction to the data server as a whole, the server itself undoes an
            // activation another device made first, where a count of changed rows cannot be read.
            if (db().execute("UPDATE hr_contracts SET status = CASE WHEN status = 'draft' THEN 'active' END, doc_no = ?, "
                             "start_date = ?, end_date = ? WHERE id = ?",
                             {c.doc_no, c.start_date, c.end_date, id}) != 1)
                throw ValidationError(std::string(kContractMissing));
            // Must be read before the update below, which fills an empty join date; the leave
            // balance needs to know the one from before.
            const Rows joined = db().query("SELECT join_date FROM hr_employees WHERE id = ?", {c.employee_id});
            const std::optional<std::string> joinBefore = joined.empty() ? std::nullopt : joined.front().optionalText("join_date");
            // The two directions differ: a join date already set is kept, while the contract's job
            // and Qiwa status replace the employee's unless the contract has none.
            db().execute("UPDATE hr_employees SET join_date = COALESCE(join_date, ?), job_id = COALESCE(?, job_id), "
                         "qiwa_status = COALESCE(?, qiwa_status) WHERE id = ?",
                         {c.start_date, c.job_id, c.qiwa_status, c.employee_id});
            // The leave balance counted the entitlement of the contract in force before this one (21 days
            // without one); an opening balance typed on the card keeps its figure under the new one.
            double yearlyBefore = 21.0;
            // Starts empty because an empty text sorts before any date, so the first running
            // contract is taken and a later start replaces it. With starts in 2023 and 2024, the
            // leave days of the 2024 contract count.
            std::string newestStart;
            for (const EmploymentContract& old : plan.running)
                if (old.start_date > newestStart) {
                    newestStart = old.start_date;
                    yearlyBefore = yearlyLeaveEntitlement(old.leave_days);
                }
            // Passes the join date and yearly entitlement from before and after. The new join date
            // falls back to the contract's start, just as the update above filled it.
            LeaveBalanceService(context_).keepOpeningBalance(c.employee_id, joinBefore, yearlyBefore,
                                                             joinBefore ? joinBefore : std::optional<std::string>(c.start_date),
                                                             yearlyLeaveEntitlement(c.leave_days));
            context_.writeAudit("activate", "hr_contract", id, c.doc_no);
            // The row is already active; this brings the returned copy in line with it.
            c.status = "active";
            return c;
        });
    } catch (...) {
        // Runs when the transaction has failed. A number drawn for it belongs to no contract and
        // is returned to its sequence.
        if (!drawn.empty()) {
            try {
                numbering.giveBackDocumentNumber(kContractSequence, drawn);
            } catch (...) {
                // The activation's own error is the one the user must see.
            }
        }
        // Refused by the server because another device activated it meanwhile: said as such.
        bool activatedElsewhere = false;
        // The error is thrown again only to sort it by type. Anything that is not a DbException,
        // such as a refusal from the check, ends in the empty handler and goes on to the caller
        // unchanged.
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const DbException& error) {
            // The refusal names the status column; this device's own copy may not know the new status yet.
            activatedElsewhere = errorText(error).find("hr_contracts.status") != std::string::npos;
            // This read may fail as well, for instance when the database cannot be reached. It
            // then leaves the answer to the test of the error text above.
            try {
                const std::optional<EmploymentContract> now = contractById(id);
                activatedElsewhere = activatedElsewhere || (now && now->status != "draft");
            } catch (...) {
            }
        } catch (...) {
        }
        if (activatedElsewhere) throw ValidationError(std::string(kContractAlreadyActive));
        // The inner handlers are finished by now, so this passes on the error that first ended the
        // activation.
        throw;
    }
    return result;
}

// Writes a new draft and leaves the old contract running; that one is closed only when the draft
// is activated.
EmploymentContract ContractService::renewContract(std::int64_t id, std::string_view startText) {
    context_.requireRight("hr.contracts");
    const std::optional<EmploymentContract> old = contractById(id);
    if (!old) throw ValidationError(std::string(kContractMissing));
    // Allows one open renewal draft per contract. Once that draft is activated or deleted, another
    // can be made.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_contracts WHERE renew_of = ? AND status = 'draft'", {id}) > 0)
        throw ValidationError(std::string(kContractPendingRenewal));
    const std::optional<std::string> start = isoDateOrNone(std::string(startText));
    if (!start) throw ValidationError(std::string(kContractRenewStartInvalid));
    EmploymentContract draft = renewalDraftFrom(*old, *start);
    // A fixed term from 2024-01-01 to 2024-12-31 renewed from 2025-01-01 ends on 2025-12-31. If no
    // end can be worked out for a fixed contract, validateContract refuses the draft.
    draft.end_date = renewalEndDate(*old, *start);
    if (!context_.allowed("hr.salary")) {
        // The copy carries the old pay unseen; saveContract would set a new contract's pay to none for a user
        // who may not see pay.
        db().transaction([&] {
            // This way does not pass through saveContract, so the check, the creation time and the
            // audit entry are done here.
            validateContract(draft);
            draft.created_at = context_.nowSeconds();
            draft.id = saveHrTableRow(db(), HrTable::contracts, contractToMap(draft), std::nullopt);
            context_.writeAudit("create", "hr_contract", *draft.id, "");
        });
        return draft;
    }
    // saveContract sets the id and the rounded amounts in the draft, so the caller gets it as
    // stored.
    saveContract(draft);
    return draft;
}

// Reading, checking and writing share one transaction. The date given replaces the end date the
// contract had, whether earlier or later, and neither the pay lines nor the employee are touched.
void ContractService::endContract(std::int64_t id, std::string_view endText) {
    context_.requireRight("hr.contracts");
    db().transaction([&] {
        const std::optional<EmploymentContract> c = contractById(id);
        // A contract that is gone is no error: nothing is written, not even an audit entry.
        if (!c) return;
        if (c->status != "active") throw ValidationError(std::string(kContractOnlyActiveEnds));
        const std::optional<std::string> end = isoDateOrNone(std::string(endText));
        if (!end) throw ValidationError(std::string(kContractEndDateInvalid));
        // The stored start is cut to its date part so that both sides compare as plain dates.
        // Ending on the first day is allowed.
        if (*end < c->start_date.substr(0, 10)) throw ValidationError(std::string(kContractEndBeforeStart));
        // The status is tested again in the statement itself. If the row is no longer active, the
        // count is not 1, and the exception keeps the audit entry from being written.
        if (db().execute("UPDATE hr_contracts SET status = 'ended', end_date = ? WHERE id = ? AND status = 'active'",
                         {*end, id}) != 1)
            throw ValidationError(std::string(kContractOnlyActiveEnds));
        context_.writeAudit("end", "hr_contract", id, *end);
    });
}

// Only a draft can be removed, since an active or closed contract may stand behind pay lines and
// renewals. An id that is already gone is passed over silently.
void ContractService::deleteDraftContract(std::int64_t id) {
    context_.requireRight("hr.contracts");
    db().transaction([&] {
        const std::optional<EmploymentContract> c = contractById(id);
        if (!c) return;
        if (c->status != "draft") throw ValidationError(std::string(kContractOnlyDraftDeleted));
        // The contract goes first: its files are removed only when the draft really was deleted,
        // because another count throws before that line.
        if (db().execute("DELETE FROM hr_contracts WHERE id = ? AND status = 'draft'", {id}) != 1)
            throw ValidationError(std::string(kContractOnlyDraftDeleted));
        // Files are tied to their owner by type and id, so the type must be part of the condition:
        // the same number may belong to another kind of owner.
        db().execute("DELETE FROM hr_files WHERE owner_type = 'contract' AND owner_id = ?", {id});
        // The number comes from the copy read before the deletion; it is empty for a draft that
        // never received one.
        context_.writeAudit("delete", "hr_contract", id, c->doc_no);
    });
}

}  // namespace tesvar
