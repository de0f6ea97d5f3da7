/*
 * Builds the HR default rows as lists of SQL statements with bound values; only seedHrRole runs
 * any of them, through the gateway it is given. Both list builders append in the same order:
 * settings when asked for, then one row per entry of a constant table, then sequences. The leave
 * type list is not run by seedHrRole, so whoever needs those rows has to run it separately.
 */
#include "database/schema/hr_seed.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// OR IGNORE leaves an existing row untouched, so a setting the company has changed survives a
// second run. Values are bound as text, numbers included: "30", not 30.
constexpr const char* kSettingSql = "INSERT OR IGNORE INTO settings (k, v) VALUES (?, ?)";
// An existing sequence keeps its next_no; setting it back to 1 would hand out numbers already
// used.
constexpr const char* kSequenceSql = "INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES (?, '', 1)";

void addSettings(std::vector<SqlStatement>& out, std::initializer_list<std::pair<const char*, const char*>> rows) {
    for (const auto& [key, value] : rows) out.emplace_back(kSettingSql, Args{key, value});
}

void addSequences(std::vector<SqlStatement>& out, std::initializer_list<const char*> names) {
    for (const char* name : names) out.emplace_back(kSequenceSql, Args{name});
}

}  // namespace

// With includeSettings false the list starts at the pay items and holds six statements (four
// items, two sequences) instead of thirteen.
std::vector<SqlStatement> hrSeedStatements(bool includeSettings) {
    std::vector<SqlStatement> out;
    if (includeSettings) {
        addSettings(out, {{"hr.month_basis", "30"},
                          {"hr.day_hours", "8"},
                          {"hr.weekend", "5"},
                          {"hr.probation_days", "90"},
                          {"hr.alert_days", "60"},
                          {"acc.salaries", "501"},
                          {"acc.employees", ""}});
    }
    struct PayItem {
        const char* code;
        const char* name;
        const char* nameEn;
        int inGosi;
        const char* mudadField;
        int sort;
    };
    static constexpr PayItem kPayItems[] = {
        {"BASIC", "الراتب الأساسي", "Basic salary", 1, "basic", 1},
        {"HOUSING", "بدل السكن", "Housing allowance", 1, "housing", 2},
        {"TRANSPORT", "بدل النقل", "Transportation allowance", 0, "transport", 3},
        {"OTHER", "بدلات أخرى", "Other allowances", 0, "other", 4},
    };
    for (const PayItem& p : kPayItems) {
        // The columns kind, fixed, in_eos, in_leave_pay and in_absence are the same for the four
        // items and stand in the text; the six placeholders take the rest in the order of Args.
        // HOUSING is thus stored with in_gosi 1, mudad_field 'housing' and sort 2.
        out.emplace_back(
            "INSERT OR IGNORE INTO hr_pay_items (code, name, name_en, kind, fixed, in_gosi, in_eos, in_leave_pay, "
            "in_absence, mudad_field, sort) VALUES (?, ?, ?, 'earning', 1, ?, 1, 1, 1, ?, ?)",
            Args{p.code, p.name, p.nameEn, p.inGosi, p.mudadField, p.sort});
    }
    addSequences(out, {"employee", "hr_contract"});
    return out;
}

std::vector<SqlStatement> hrLeaveTypeSeedStatements(bool includeSettings) {
    std::vector<SqlStatement> out;
    if (includeSettings) {
        addSettings(out, {{"hr.ot_approval", "1"},
                          {"hr.late_mode", "minute"},
                          {"hr.pull_minutes", "10"},
                          {"acc.gosi_expense", ""},
                          {"acc.gosi_payable", ""},
                          {"acc.hr_penalties", ""}});
    }
    struct LeaveType {
        const char* code;
        const char* name;
        const char* nameEn;
        const char* rule;
        int days;
        double paid;
    };
    // Rows with the rule "fixed" carry their own day count, from 3 for PATERNITY to 130 for IDDAH;
    // MONTHLY, UNPAID and EXAM hold 0 days. Only UNPAID has paid 0.0.
    static constexpr LeaveType kLeaveTypes[] = {
        {"ANNUAL", "الإجازة السنوية", "Annual leave", "annual", 21, 1.0},
        {"SICK", "الإجازة المرضية", "Sick leave", "sick", 120, 1.0},
        {"MONTHLY", "راحة شهرية (ورديات)", "Monthly rest (shifts)", "monthly", 0, 1.0},
        {"UNPAID", "إجازة بدون أجر", "Unpaid leave", "unpaid", 0, 0.0},
        {"MARRIAGE", "إجازة زواج", "Marriage leave", "fixed", 5, 1.0},
        {"DEATH", "إجازة وفاة", "Bereavement leave", "fixed", 5, 1.0},
        {"PATERNITY", "إجازة مولود", "Paternity leave", "fixed", 3, 1.0},
        {"MATERNITY", "إجازة وضع", "Maternity leave", "fixed", 84, 1.0},
        {"HAJJ", "إجازة الحج", "Hajj leave", "fixed", 15, 1.0},
        {"IDDAH", "إجازة عدة", "Iddah leave", "fixed", 130, 1.0},
        {"EXAM", "إجازة امتحان", "Exam leave", "other", 0, 1.0},
    };
    for (const LeaveType& t : kLeaveTypes) {
        out.emplace_back("INSERT OR IGNORE INTO hr_leave_types (code, name, name_en, rule, days, paid) VALUES (?, ?, ?, ?, ?, ?)",
                         Args{t.code, t.name, t.nameEn, t.rule, t.days, t.paid});
    }
    addSequences(out, {"hr_leave", "hr_loan", "hr_run"});
    return out;
}

void seedHrRole(DataGateway& gateway) {
    // Called without an argument, so the settings are included. No transaction is opened here: a
    // caller that needs all of the rows or none has to hold one itself.
    for (const SqlStatement& st : hrSeedStatements()) gateway.execute(st.sql, st.args);
    // One statement, so the role cannot be added twice however often this runs.
    static constexpr const char* kRoleName = "مسؤول موارد بشرية";
    // The name is bound twice, as the value to insert and for the test. When the role exists the
    // SELECT yields no row, so nothing is inserted.
    gateway.execute("INSERT INTO roles (name, is_admin) SELECT ?, 0 WHERE NOT EXISTS (SELECT 1 FROM roles WHERE name = ?)",
                    Args{kRoleName, kRoleName});
}

}  // namespace tesvar
