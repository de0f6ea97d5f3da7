/*
 * Reads a database row into an Employee, turns an Employee back into column values, and holds the
 * tables that give stored codes their Arabic labels. On reading, small cell readers decide what a
 * null means: no value, a default, or true for a flag. On writing, the map's entries also supply
 * the column list, so names and values cannot drift apart. The tables and the column list are
 * function statics, built at first use and shared by reference afterwards.
 */
#include "hr/records/employee.h"

#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

// validateIdNumber branches on these same codes. A code added only here would fall under its
// general rule of ten digits and a Luhn check, so a kind with another format needs a branch there
// too.
const CodeTable& idKindLabels() {
    static const CodeTable table{{"national", "هوية وطنية"}, {"iqama", "إقامة"}, {"border", "رقم حدود"},
                                 {"passport", "جواز سفر"}, {"gcc", "هوية خليجية"}};
    return table;
}

// employeeFromRow reads a null status as "active", so that code has to stay in the table.
const CodeTable& employeeStatusLabels() {
    static const CodeTable table{{"active", "على رأس العمل"}, {"suspended", "موقوف"}, {"ended", "انتهت خدمته"}};
    return table;
}

// An end reason has no default: a null or blank cell leaves Employee::end_reason without a value.
// The codes are what the column stores, so renaming one would cut existing rows off from their
// label, while a label can be reworded freely.
const CodeTable& endReasonLabels() {
    static const CodeTable table{{"contract_end", "انتهاء العقد المحدد"},
                                 {"employer", "إنهاء من صاحب العمل"},
                                 {"resign", "استقالة"},
                                 {"art80", "فصل وفق المادة 80"},
                                 {"probation", "خلال الفترة التجريبية"},
                                 {"force", "قوة قاهرة"},
                                 {"art87", "المادة 87: المرأة بعد الزواج أو الوضع"},
                                 {"death", "وفاة أو عجز"}};
    return table;
}

// "m" is also what a null gender cell is read as.
const CodeTable& genderChoices() {
    static const CodeTable table{{"m", "ذكر"}, {"f", "أنثى"}};
    return table;
}

// Marital status is optional, so an employee may have none of these codes.
const CodeTable& maritalLabels() {
    static const CodeTable table{{"single", "أعزب"}, {"married", "متزوج"}, {"divorced", "مطلق"}, {"widowed", "أرمل"}};
    return table;
}

// "bank" is the method assumed for a null cell, both in employeeFromRow and in a new Employee.
const CodeTable& payMethodLabels() {
    static const CodeTable table{{"bank", "تحويل بنكي"}, {"cash", "نقداً"}, {"cheque", "شيك"}};
    return table;
}

// "auto" is the default for a null cell. "none" here means the employee is not covered, which is
// not the "none" of gosiStatusLabels, where it means not registered.
const CodeTable& gosiSchemeLabels() {
    static const CodeTable table{{"auto", "تلقائي"},          {"legacy", "سعودي — النظام السابق"},
                                 {"new", "سعودي — النظام الجديد"}, {"non_saudi", "غير سعودي"},
                                 {"gcc", "خليجي"},            {"none", "غير مشمول"}};
    return table;
}

// The status is kept apart from the scheme and, unlike it, gets no default when the cell is null.
const CodeTable& gosiStatusLabels() {
    static const CodeTable table{
        {"", "غير محدد"}, {"registered", "مسجَّل"}, {"pending", "قيد التسجيل"}, {"none", "غير مسجَّل"}};
    return table;
}

// "pending" means waiting for approval here but registration under way in gosiStatusLabels, so a
// code has to be looked up in the table of its own column.
const CodeTable& qiwaStatusLabels() {
    static const CodeTable table{
        {"", "غير محدد"}, {"authenticated", "موثَّق"}, {"pending", "بانتظار الموافقة"}, {"none", "غير مسجَّل"}};
    return table;
}

// "  A1 " gives "A1", while a cell of blanks gives none, so code that uses the result need not
// test for blank text again.
std::optional<std::string> optionalTrimmedText(const Value& cell) {
    if (cell.isNull()) return std::nullopt;
    // trimmed is only a view into this text, so the text has to live in a variable until the final
    // copy is made.
    const std::string text = cell.toText();
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Meant for references to other rows, where 0 points to nothing. A stored branch_id of 0 is read
// as none and leaves employeeToMap as an absent value, not as 0.
std::optional<std::int64_t> optionalId(const Value& cell) {
    const std::int64_t id = toIntOrZero(cell);
    if (id == 0) return std::nullopt;
    return id;
}

namespace {

// The fallback replaces a null only. Other text comes back as stored, neither trimmed nor replaced
// when blank, which is where this differs from optionalTrimmedText.
std::string textOr(const Value& cell, std::string_view fallback) {
    return cell.isNull() ? std::string(fallback) : cell.toText();
}

// The inclusion flags: included unless the cell holds something other than the integer 1.
bool inclusionFlag(const Value& cell) { return cell.isNull() || toIntOrZero(cell) == 1; }

}  // namespace

// The fallbacks for null cells repeat the default member values of Employee, such as "SA",
// "national" and "auto". Change both together, or a new record and a row with null cells will
// disagree.
Employee employeeFromRow(const Row& row) {
    Employee e;
    e.id = optionalId(row["id"]);
    e.code = textOr(row["code"], "");
    e.name = textOr(row["name"], "");
    e.name_en = optionalTrimmedText(row["name_en"]);
    e.nationality = textOr(row["nationality"], "SA");
    e.gender = textOr(row["gender"], "m");
    e.birth_date = optionalTrimmedText(row["birth_date"]);
    // The null test comes first so that an empty cell keeps the default of true.
    e.is_muslim = row["is_muslim"].isNull() || toBoolOrFalse(row["is_muslim"]);
    e.marital = optionalTrimmedText(row["marital"]);
    e.id_type = textOr(row["id_type"], "national");
    e.id_number = optionalTrimmedText(row["id_number"]);
    e.id_expiry = optionalTrimmedText(row["id_expiry"]);
    e.passport_no = optionalTrimmedText(row["passport_no"]);
    e.passport_expiry = optionalTrimmedText(row["passport_expiry"]);
    e.border_no = optionalTrimmedText(row["border_no"]);
    e.mobile = optionalTrimmedText(row["mobile"]);
    e.email = optionalTrimmedText(row["email"]);
    e.address = optionalTrimmedText(row["address"]);
    e.emergency_name = optionalTrimmedText(row["emergency_name"]);
    e.emergency_phone = optionalTrimmedText(row["emergency_phone"]);
    e.join_date = optionalTrimmedText(row["join_date"]);
    e.branch_id = optionalId(row["branch_id"]);
    e.department_id = optionalId(row["department_id"]);
    e.job_id = optionalId(row["job_id"]);
    e.manager_id = optionalId(row["manager_id"]);
    e.cost_center_id = optionalId(row["cost_center_id"]);
    e.account_id = optionalId(row["account_id"]);
    e.user_id = optionalId(row["user_id"]);
    e.device_pin = optionalTrimmedText(row["device_pin"]);
    e.iban = optionalTrimmedText(row["iban"]);
    e.bank_code = optionalTrimmedText(row["bank_code"]);
    e.pay_method = textOr(row["pay_method"], "bank");
    e.gosi_no = optionalTrimmedText(row["gosi_no"]);
    e.gosi_first_reg = optionalTrimmedText(row["gosi_first_reg"]);
    e.gosi_wage = row.number("gosi_wage");
    e.gosi_scheme = textOr(row["gosi_scheme"], "auto");
    e.gosi_status = optionalTrimmedText(row["gosi_status"]);
    e.qiwa_status = optionalTrimmedText(row["qiwa_status"]);
    e.muqeem_status = optionalTrimmedText(row["muqeem_status"]);
    // These four flags do not survive unchanged if the cell holds another number: a stored 2 is
    // read as false and written back as 0.
    e.in_mudad = inclusionFlag(row["in_mudad"]);
    e.in_qiwa = inclusionFlag(row["in_qiwa"]);
    e.in_gosi = inclusionFlag(row["in_gosi"]);
    e.in_muqeem = inclusionFlag(row["in_muqeem"]);
    // A stored grade 0 stays 0: only an empty cell means "no grade".
    if (!row["grade_id"].isNull()) e.grade_id = row.integer("grade_id");
    e.status = textOr(row["status"], "active");
    e.end_date = optionalTrimmedText(row["end_date"]);
    e.end_reason = optionalTrimmedText(row["end_reason"]);
    e.security_level = row.integer("security_level");
    e.notes = optionalTrimmedText(row["notes"]);
    e.created_at = optionalTrimmedText(row["created_at"]);
    return e;
}

// An optional without a value still gets its entry, so an update built from the map clears the
// column instead of leaving the old value in it. A new field of Employee needs a line both here
// and in employeeFromRow; with only one of them it is either never saved or overwritten with its
// default.
ValueMap employeeToMap(const Employee& e) {
    // Writes a 64-bit 1 or 0, the form inclusionFlag expects when the row is read again.
    const auto flag = [](bool on) { return Value(std::int64_t{on ? 1 : 0}); };
    return {{"code", e.code},
            {"name", e.name},
            {"name_en", e.name_en},
            {"nationality", utf8::asciiUpper(e.nationality)},
            {"gender", e.gender},
            {"birth_date", e.birth_date},
            {"is_muslim", flag(e.is_muslim)},
            {"marital", e.marital},
            {"id_type", e.id_type},
            {"id_number", e.id_number},
            {"id_expiry", e.id_expiry},
            {"passport_no", e.passport_no},
            {"passport_expiry", e.passport_expiry},
            {"border_no", e.border_no},
            {"mobile", e.mobile},
            {"email", e.email},
            {"address", e.address},
            {"emergency_name", e.emergency_name},
            {"emergency_phone", e.emergency_phone},
            {"join_date", e.join_date},
            {"branch_id", e.branch_id},
            {"department_id", e.department_id},
            {"job_id", e.job_id},
            {"manager_id", e.manager_id},
            {"cost_center_id", e.cost_center_id},
            {"account_id", e.account_id},
            {"user_id", e.user_id},
            {"device_pin", e.device_pin},
            {"iban", e.iban},
            {"bank_code", e.bank_code},
            {"pay_method", e.pay_method},
            {"gosi_no", e.gosi_no},
            {"gosi_first_reg", e.gosi_first_reg},
            {"gosi_wage", Value(e.gosi_wage)},
            {"gosi_scheme", e.gosi_scheme},
            {"gosi_status", e.gosi_status},
            {"qiwa_status", e.qiwa_status},
            {"muqeem_status", e.muqeem_status},
            {"in_mudad", flag(e.in_mudad)},
            {"in_qiwa", flag(e.in_qiwa)},
            {"in_gosi", flag(e.in_gosi)},
            {"in_muqeem", flag(e.in_muqeem)},
            {"grade_id", e.grade_id},
            {"status", e.status},
            {"end_date", e.end_date},
            {"end_reason", e.end_reason},
            {"security_level", Value(e.security_level)},
            {"notes", e.notes},
            {"created_at", e.created_at}};
}

// Takes the names from the map of a blank Employee, which works because the keys do not depend on
// the values. The list therefore follows any column added to employeeToMap by itself.
const std::vector<std::string>& employeeColumns() {
    // The lambda runs on the first call only; later calls return the same vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [column, value] : employeeToMap(Employee{})) out.push_back(column);
        return out;
    }();
    return names;
}

}  // namespace tesvar
