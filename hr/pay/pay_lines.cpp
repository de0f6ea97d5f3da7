/*
 * Reads and writes the catalogue of pay items and the dated pay lines of an employee. Rows become
 * structs through the FromRow functions, and the saves turn values back into columns. An amount
 * from a new date is stored as a line beside the older ones, and effectiveLinesOf picks from that
 * history the line in force for each item. The writing methods test the rights before anything
 * else, then do their reads, their write and the audit entry in one transaction, so a failure part
 * way leaves neither a change nor a trace of one.
 */
#include "hr/pay/pay_lines.h"

#include <algorithm>
#include <map>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

Value payFlag(bool on) { return Value(std::int64_t{on ? 1 : 0}); }

// NULL is tested before the conversion so that a row with no stored flag counts as active;
// toBoolOrFalse alone would switch it off.
bool payActiveFlag(const Value& cell) { return cell.isNull() || toBoolOrFalse(cell); }

std::string payTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

void requirePayRights(const HrContext& context) {
    context.requireRight("hr.salary");
    context.requireRight("hr.employees");
}

}  // namespace

// NULL columns fall back to plain values so that callers need no NULL tests: blank code and name,
// "earning" as the kind and "other" as the mudad_field.
PayItem payItemFromRow(const Row& row) {
    PayItem item;
    item.id = optionalId(row["id"]);
    item.code = row["code"].isNull() ? "" : row.text("code");
    item.name = row["name"].isNull() ? "" : row.text("name");
    item.name_en = optionalTrimmedText(row["name_en"]);
    item.kind = row["kind"].isNull() ? "earning" : row.text("kind");
    item.fixed = toBoolOrFalse(row["fixed"]);
    item.in_gosi = toBoolOrFalse(row["in_gosi"]);
    item.in_eos = toBoolOrFalse(row["in_eos"]);
    item.in_leave_pay = toBoolOrFalse(row["in_leave_pay"]);
    item.in_absence = toBoolOrFalse(row["in_absence"]);
    item.mudad_field = row["mudad_field"].isNull() ? "other" : row.text("mudad_field");
    item.account_id = optionalId(row["account_id"]);
    item.sort = row.integer("sort");
    item.is_active = payActiveFlag(row["is_active"]);
    return item;
}

// The id is left out of the map: savePayItem hands it to saveHrTableRow separately, which is how
// an update is told from a new row.
ValueMap payItemToMap(const PayItem& item) {
    return {{"code", item.code},
            {"name", item.name},
            {"name_en", item.name_en},
            {"kind", item.kind},
            {"fixed", payFlag(item.fixed)},
            {"in_gosi", payFlag(item.in_gosi)},
            {"in_eos", payFlag(item.in_eos)},
            {"in_leave_pay", payFlag(item.in_leave_pay)},
            {"in_absence", payFlag(item.in_absence)},
            {"mudad_field", item.mudad_field},
            {"account_id", item.account_id},
            {"sort", item.sort},
            {"is_active", payFlag(item.is_active)}};
}

// item_name and item_code are not stored with the line; they come from the join in
// listEmployeePayLines. A NULL valid_from becomes "", which sorts before every date, so such a
// line counts as in force from the beginning.
EmployeePayLine employeePayLineFromRow(const Row& row) {
    EmployeePayLine line;
    line.id = optionalId(row["id"]);
    line.item_id = row.integer("item_id");
    line.amount = row.number("amount");
    line.valid_from = row["valid_from"].isNull() ? "" : row.text("valid_from");
    line.contract_id = optionalId(row["contract_id"]);
    line.note = optionalTrimmedText(row["note"]);
    line.item_name = row["item_name"].isNull() ? "" : row.text("item_name");
    line.item_code = row["item_code"].isNull() ? "" : row.text("item_code");
    return line;
}

const CodeTable& mudadFieldLabels() {
    static const CodeTable labels = {{"basic", "الأساسي"}, {"housing", "السكن"}, {"transport", "النقل"}, {"other", "أخرى"}};
    return labels;
}

const std::vector<std::string>& contractPayItemCodes() {
    static const std::vector<std::string> codes = {"BASIC", "HOUSING", "TRANSPORT", "OTHER"};
    return codes;
}

// The match is exact and case-sensitive, so the code must already be upper-cased, as savePayItem
// does: "basic" would not match.
bool isContractPayItemCode(std::string_view code) {
    const auto& codes = contractPayItemCodes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// For example, with 5000 from 2024-01-01 and 0 from 2024-06-01 for one item, 2024-05-31 gives the
// 5000 line and 2024-06-01 gives no line for it.
std::vector<EmployeePayLine> effectiveLinesOf(const std::vector<EmployeePayLine>& lines, std::string_view date) {
    std::vector<std::int64_t> order;
    std::map<std::int64_t, EmployeePayLine> kept;
    for (const EmployeePayLine& line : lines) {
        // Dates are compared as text, which orders them rightly only as long as both sides are
        // "yyyy-MM-dd".
        if (line.valid_from > date) continue;
        const auto it = kept.find(line.item_id);
        if (it == kept.end()) {
            // The map sorts by item id, so the order of first meeting is kept apart in this list.
            order.push_back(line.item_id);
            kept.emplace(line.item_id, line);
        } else if (line.valid_from > it->second.valid_from) {
            // Only a strictly later date replaces the kept line; of two lines with the same date
            // the first one met stays.
            it->second = line;
        }
    }
    std::vector<EmployeePayLine> out;
    for (std::int64_t item : order) {
        // Zero lines are dropped here and not in the first loop: there they would be skipped
        // before they could hide the older amount, and a stopped item would come back.
        const EmployeePayLine& line = kept.at(item);
        // A zero line stops its item from its date.
        if (toHalalas(line.amount) != 0) out.push_back(line);
    }
    return out;
}

// The parameter has been moved from by now, so the test reads the member context_.
PayService::PayService(HrContext context) : context_(std::move(context)) {
    if (!context_.gateway) throw DbException(kNoDatabaseMessage);
}

std::vector<PayItem> PayService::listPayItems(bool activeOnly) {
    std::string sql = "SELECT * FROM hr_pay_items";
    if (activeOnly) sql += " WHERE is_active = 1";
    sql += " ORDER BY sort, code";
    std::vector<PayItem> out;
    for (const Row& row : db().query(sql)) out.push_back(payItemFromRow(row));
    return out;
}

std::int64_t PayService::savePayItem(PayItem& item) {
    context_.requireRight("hr.settings");
    // The work is done on a copy, so a refused or failed save leaves the caller's item as it was.
    PayItem saved = item;
    saved.code = utf8::asciiUpper(payTrimmed(saved.code));
    saved.name = payTrimmed(saved.name);
    if (saved.code.empty() || saved.name.empty()) throw ValidationError(std::string(kPayItemCodeAndNameRequired));
    // Any kind other than "deduction" is stored as "earning", a blank or misspelt one included.
    if (saved.kind != "deduction") saved.kind = "earning";
    HrRepository repository(context_);
    // An id of 0 counts as no id, so the item is saved as new.
    const std::optional<std::int64_t> givenId = saved.id && *saved.id != 0 ? saved.id : std::nullopt;
    const std::int64_t id = db().transaction([&]() -> std::int64_t {
        // The check runs inside the transaction with the write, and is given the item's own id so
        // that saving it under its present code is not taken for a duplicate.
        repository.ensureUniqueCode(HrTable::payItems, saved.code, givenId, kPayItemCodeUsed);
        std::optional<PayItem> stored;
        if (givenId) {
            const Rows rows = db().query("SELECT * FROM hr_pay_items WHERE id = ?", {*givenId});
            if (!rows.empty()) stored = payItemFromRow(rows.front());
            const std::string storedCode = stored ? stored->code : std::string();
            // The comparison uses the trimmed, upper-cased code, so " basic " typed for BASIC
            // passes while "BASE" is refused. If the id has no row, storedCode is empty and this
            // guard does not apply.
            if (storedCode != saved.code && isContractPayItemCode(storedCode))
                throw ValidationError("رمز البند " + storedCode + " يكتبه العقد — لا يتغيّر");
            // The contract's items are earnings that the contract writes: their kind stays.
            if (stored && isContractPayItemCode(storedCode)) saved.kind = stored->kind;
        }
        const std::int64_t savedId = saveHrTableRow(db(), HrTable::payItems, payItemToMap(saved), givenId);
        // The flags decide what payroll, insurance and end-of-service pay count: a change of them is traced.
        const auto on = [](bool b) { return b ? "1" : "0"; };
        // Built after the kind is settled, so the trace shows what was stored, such as "BASIC
        // earning gosi=1 eos=1 leave=1 absence=1 fixed=1 active=1".
        const std::string details = saved.code + " " + saved.kind + " gosi=" + on(saved.in_gosi) +
                                    " eos=" + on(saved.in_eos) + " leave=" + on(saved.in_leave_pay) +
                                    " absence=" + on(saved.in_absence) + " fixed=" + on(saved.fixed) +
                                    " active=" + on(saved.is_active);
        context_.writeAudit(givenId ? "update" : "create", "hr_pay_item", savedId, details);
        return savedId;
    });
    // The caller gets the id and the normalised code, name and kind once the transaction has
    // returned.
    saved.id = id;
    item = saved;
    return id;
}

// Gives the whole history, future and zero lines included. The newest-first order also decides the
// order of the pay in force: an item changed in June comes before one last changed in January.
std::vector<EmployeePayLine> PayService::listEmployeePayLines(std::int64_t employeeId) {
    std::vector<EmployeePayLine> out;
    for (const Row& row : db().query("SELECT p.*, i.code AS item_code, i.name AS item_name FROM hr_emp_pay p "
                                     "JOIN hr_pay_items i ON i.id = p.item_id WHERE p.employee_id = ? "
                                     "ORDER BY p.valid_from DESC, i.sort",
                                     {employeeId}))
        out.push_back(employeePayLineFromRow(row));
    return out;
}

std::vector<EmployeePayLine> PayService::effectivePayLines(std::int64_t employeeId, std::optional<std::string> date) {
    const std::string on = date ? *date : context_.today();
    return effectiveLinesOf(listEmployeePayLines(employeeId), on);
}

void PayService::addPayLine(std::int64_t employeeId, std::int64_t itemId, std::string_view dateText,
                            const std::optional<std::string>& note, std::string_view amountText) {
    requirePayRights(context_);
    const std::optional<std::string> date = isoDateOrNone(std::string(dateText));
    if (!date) throw ValidationError(std::string(kPayDateInvalid));
    const std::optional<double> parsed = parseAmountText(amountText);
    if (!parsed) throw ValidationError(std::string(kPayAmountInvalid));
    // Tested before rounding, so even -0.001 is refused and does not slip through as 0, which
    // would stop the item.
    if (*parsed < 0) throw ValidationError(std::string(kPayAmountNegative));
    const double amount = roundToHalalas(*parsed);
    std::optional<std::string> reason;
    // A note of blanks is stored as NULL.
    if (note && !payTrimmed(*note).empty()) reason = payTrimmed(*note);
    db().transaction([&] {
        // Looking for a line of the same date inside the transaction keeps one line per employee,
        // item and date, so effectiveLinesOf has no tie to settle.
        const std::optional<Value> existing =
            queryScalar(db(), "SELECT id FROM hr_emp_pay WHERE employee_id = ? AND item_id = ? AND valid_from = ?",
                        {employeeId, itemId, *date});
        if (existing && !existing->isNull()) {
            // The empty Value sets contract_id to NULL, cutting the line's tie to the contract
            // that wrote it.
            db().execute("UPDATE hr_emp_pay SET amount = ?, contract_id = ?, note = ? WHERE id = ?",
                         {amount, Value(), reason, *existing});
        } else {
            const SqlStatement insert = buildInsertStatement(
                "hr_emp_pay", {{"employee_id", employeeId}, {"item_id", itemId}, {"amount", amount},
                               {"valid_from", *date}, {"contract_id", Value()}, {"note", reason}});
            db().execute(insert.sql, insert.args);
        }
        context_.writeAudit("hr_pay", "hr_employee", employeeId, std::to_string(itemId) + " @ " + *date);
    });
}

// Removing a line puts the item's previous line back in force from that date; removing a zero line
// lets a stopped item run again.
void PayService::deletePayLine(std::int64_t id) {
    requirePayRights(context_);
    db().transaction([&] {
        // Read before the delete, since the audit entry needs the employee, the item and the date
        // of a row that will be gone.
        const Rows rows = db().query("SELECT employee_id, item_id, valid_from FROM hr_emp_pay WHERE id = ?", {id});
        if (rows.empty()) return;
        db().execute("DELETE FROM hr_emp_pay WHERE id = ?", {id});
        context_.writeAudit("hr_pay_delete", "hr_employee", rows.front().integer("employee_id"),
                            rows.front().text("item_id") + " @ " + rows.front().text("valid_from"));
    });
}

}  // namespace tesvar
