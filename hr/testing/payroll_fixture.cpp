/*
 * Builds a company ready for payroll and offers small writers that put one attendance day, leave,
 * loan or run straight into its tables. The constructor lays the ground the writers stand on:
 * leave codes are resolved against the seeded types, and staff accounts hang under the employees'
 * account it opens. Most writers return the new row's id, which the caller passes on to the next
 * one, as with a run and its lines. The bulk writer fills a whole month for many employees by its
 * own statements.
 */
#include "hr/testing/payroll_fixture.h"

#include <cstdio>

#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "hr/records/employee.h"

namespace tesvar::testing {

// Accounts are opened from the top down because each names its parent by code. The setting must
// hold the code of the account opened as the employees' parent, 1141, which addStaffMember also
// uses.
PayrollCompany::PayrollCompany() {
    setNow("2026-03-10 10:00:00");
    seedHrDefaults();
    db().batch(hrLeaveTypeSeedStatements(false));
    addAccount("1", "الأصول");
    addAccount("13", "النقدية", "1");
    cash = addAccount("1311", "الصندوق", "13");
    bank = addAccount("1321", "البنك", "13");
    employeesParent_ = addAccount("1141", "ذمم الموظفين", "1");
    setHrSetting("acc.employees", "1141");
}

std::int64_t PayrollCompany::addStaffMember(const StaffRow& row) {
    const std::int64_t id = addEmployee({.code = row.code, .name = row.name, .nationality = row.nationality, .gosiWage = row.gosiWage});
    std::optional<std::int64_t> account;
    // The counter makes each account code distinct: the first is 11411, the tenth 114110. It moves
    // only for members who get an account, so it does not follow the employee codes.
    if (row.withAccount) account = addAccount("1141" + std::to_string(++accountCounter_), row.name, "1141");
    db().execute("UPDATE hr_employees SET join_date = ?, end_date = ?, gosi_scheme = ?, gosi_first_reg = ?, in_gosi = ?, account_id = ? "
                 "WHERE id = ?",
                 {row.join, row.end, row.scheme, row.firstRegistration, row.inGosi ? 1 : 0, account, id});
    return id;
}

// Reads the row afresh on each call; an Employee fetched before an update keeps its old values.
Employee PayrollCompany::employee(std::int64_t id) {
    return employeeFromRow(db().query("SELECT * FROM hr_employees WHERE id = ?", {id}).at(0));
}

void PayrollCompany::addAttendanceDay(std::int64_t employee, const std::string& day, const std::string& status, int late, int early,
                                      int ot, int otApproved) {
    db().execute("INSERT INTO hr_attendance (employee_id, day, status, late_min, early_min, ot_min, ot_approved_min) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {employee, day, status, late, early, ot, otApproved});
}

std::int64_t PayrollCompany::leaveType(const std::string& code) {
    return queryInt(db(), "SELECT id FROM hr_leave_types WHERE code = ?", {code});
}

std::int64_t PayrollCompany::addLeave(std::int64_t employee, const std::string& typeCode, const std::string& from, const std::string& to,
                                      const std::string& status) {
    return db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, status) VALUES (?, ?, ?, ?, ?)",
                        {employee, leaveType(typeCode), from, to, status});
}

std::int64_t PayrollCompany::addAdjustment(std::int64_t employee, const std::string& period, const std::string& kind,
                                           const std::string& name, double amount) {
    return db().execute("INSERT INTO hr_adjust (employee_id, period, kind, name, amount) VALUES (?, ?, ?, ?, ?)",
                        {employee, period, kind, name, amount});
}

// The plan is walked twice because its rows need the loan's id, while the loan needs their sum.
// Instalments of 500, 500 and 500 give an amount of 1500, paid ones included; an empty plan gives
// a loan of 0 without instalments.
std::int64_t PayrollCompany::addLoanRows(std::int64_t employee, const std::string& docNo,
                                         const std::vector<std::tuple<std::string, double, bool>>& plan) {
    double total = 0;
    for (const auto& [period, amount, paid] : plan) total += amount;
    const std::int64_t loan =
        db().execute("INSERT INTO hr_loans (doc_no, employee_id, day, amount) VALUES (?, ?, '2026-01-05', ?)", {docNo, employee, total});
    for (const auto& [period, amount, paid] : plan)
        db().execute("INSERT INTO hr_loan_plan (loan_id, period, amount, paid) VALUES (?, ?, ?, ?)", {loan, period, amount, paid ? 1 : 0});
    return loan;
}

std::int64_t PayrollCompany::addRun(const std::string& docNo, const std::string& period, const std::string& status,
                                    const std::vector<std::int64_t>& employees) {
    const std::int64_t run = db().execute("INSERT INTO hr_runs (doc_no, period, from_date, to_date, status) VALUES (?, ?, ?, ?, ?)",
                                          {docNo, period, period + "-01", period + "-28", status});
    // Only the membership is written. Days and amounts are left to the column defaults, unlike
    // addRunPay in the reports company.
    for (std::int64_t e : employees) db().execute("INSERT INTO hr_run_emps (run_id, employee_id) VALUES (?, ?)", {run, e});
    return run;
}

// The kind is fixed to a deduction and the code doubles as the name. A zero amount is still
// written.
void PayrollCompany::addRunLine(std::int64_t run, std::int64_t employee, const std::string& code, std::optional<std::int64_t> refId,
                                double amount) {
    db().execute("INSERT INTO hr_run_lines (run_id, employee_id, code, name, kind, amount, ref_id) VALUES (?, ?, ?, ?, 'deduction', ?, ?)",
                 {run, employee, code, code, amount, refId});
}

std::vector<std::int64_t> PayrollCompany::addPayrollStaff(int count, const std::string& period) {
    std::vector<std::int64_t> ids;
    const std::int64_t basic = payItemId("BASIC"), housing = payItemId("HOUSING"), transport = payItemId("TRANSPORT");
    const std::int64_t sick = leaveType("SICK");
    db().transaction([&] {
        for (int i = 1; i <= count; ++i) {
            const std::string code = std::to_string(i);
            const std::int64_t e = db().execute(
                "INSERT INTO hr_employees (code, name, status, nationality, join_date, in_gosi, gosi_scheme) VALUES (?, ?, 'active', ?, "
                "'2024-01-01', 1, 'auto')",
                {code, "موظف " + code, i % 3 == 0 ? "EG" : "SA"});
            ids.push_back(e);
            // The pairs must share one type for the braced list to compile, hence 1250.0 and not
            // 1250. Basic pay grows with i, so employee 1 has 5001 and no two employees earn the
            // same.
            for (const auto& [item, amount] : {std::pair{basic, 5000.0 + i}, std::pair{housing, 1250.0}, std::pair{transport, 400.0}})
                db().execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, ?, '2024-01-01')",
                             {e, item, amount});
            for (int d = 1; d <= 28; ++d) {
                char day[16];
                std::snprintf(day, sizeof day, "%s-%02d", period.c_str(), d);
                // Day 9 is no multiple of 5 or 7, so the absent row carries no lateness or
                // overtime. Per employee the month holds 4 late days of 15 minutes and 5 overtime
                // days of 60, of which days 10 and 20 are approved.
                const bool absent = d == 9;
                db().execute("INSERT INTO hr_attendance (employee_id, day, status, late_min, early_min, ot_min, ot_approved_min) "
                             "VALUES (?, ?, ?, ?, 0, ?, ?)",
                             {e, std::string(day), absent ? "absent" : "present", d % 7 == 0 ? 15 : 0, d % 5 == 0 ? 60 : 0,
                              d % 10 == 0 ? 60 : 0});
            }
            // Days 20 to 22 also have attendance rows marked present, so leave and attendance
            // overlap here.
            db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, status) VALUES (?, ?, ?, ?, 'approved')",
                         {e, sick, period + "-20", period + "-22"});
            db().execute("INSERT INTO hr_adjust (employee_id, period, kind, name, amount) VALUES (?, ?, 'earning', 'مكافأة', 250)",
                         {e, period});
            const std::int64_t loan = db().execute(
                "INSERT INTO hr_loans (doc_no, employee_id, day, amount) VALUES (?, ?, '2026-01-05', 900)", {"L-" + code, e});
            // One instalment of the 900 is planned, so the month's payroll meets 300 and not the
            // whole loan.
            db().execute("INSERT INTO hr_loan_plan (loan_id, period, amount) VALUES (?, ?, 300)", {loan, period});
        }
    });
    return ids;
}

}  // namespace tesvar::testing
