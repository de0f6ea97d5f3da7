/*
 * Gathers what one employee's pay for one period depends on and passes it to the pay calculation.
 * Settings come first, because they help fix the payroll window, and that window then bounds the
 * attendance and leave queries and supplies the date for the pay lines. Everything lands in one
 * PayrollInputs value, so computeEmployeePay receives its data as an argument. The SQL issued here
 * only reads.
 */
#include "hr/payroll/payroll_service.h"

#include <algorithm>
#include <map>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

PayrollService::PayrollService(HrContext context) : context_(std::move(context)) { (void)db(); }

// The second argument of each settingOr call is the fallback. Day hours alone pass through a
// conversion, payrollDayHours, before being stored.
PayrollSettings PayrollService::currentPayrollSettings() const {
    PayrollSettings s;
    s.monthBasis = context_.settingOr("hr.month_basis", "30");
    s.dayHours = payrollDayHours(context_.settingOr("hr.day_hours", "8"));
    s.lateMode = context_.settingOr("hr.late_mode", "minute");
    s.otApproval = context_.settingOr("hr.ot_approval", "1");
    return s;
}

// Counts approved sick days in the 365 days ending the day before date. For 2023-03-10 the range
// is 2022-03-10 to 2023-03-09, so a leave from 2023-03-08 to 2023-03-12 adds 2. Leaves are summed
// row by row, so a day covered by two of them counts twice.
double PayrollService::sickDaysInPrecedingYear(std::int64_t employeeId, std::string_view date) const {
    const std::string day(date.substr(0, 10));
    const std::string from = addDaysIso(day, -365);
    const std::string dayBefore = addDaysIso(day, -1);
    double total = 0;
    for (const Row& r : db().query("SELECT l.from_date, l.to_date FROM hr_leaves l JOIN hr_leave_types t ON t.id = l.type_id "
                                   "WHERE l.employee_id = ? AND l.status = 'approved' AND t.rule = 'sick' AND l.from_date < ? "
                                   "AND l.to_date >= ?",
                                   {employeeId, day, from})) {
        // Clipping compares text, which matches date order only while dates are in year-month-day
        // form.
        const std::string s = std::max(r.text("from_date").substr(0, 10), from);
        const std::string e = std::min(r.text("to_date").substr(0, 10), dayBefore);
        // Both ends count, hence the plus one; a failed date difference becomes 0 and adds
        // nothing.
        const std::int64_t n = daysBetweenDates(s, e).value_or(-1) + 1;
        if (n > 0) total += static_cast<double>(n);
    }
    return total;
}

PayrollInputs PayrollService::readPayrollInputs(const Employee& employee, std::string_view period) const {
    PayrollInputs in;
    in.employee = employee;
    in.period = std::string(period);
    in.settings = currentPayrollSettings();
    const PayrollWindow w = payrollWindow(employee, period, in.settings);
    // An employee without an id is queried as 0.
    const std::int64_t id = employee.id.value_or(0);

    std::map<std::int64_t, PayItem> items;
    for (const Row& r : db().query("SELECT * FROM hr_pay_items")) {
        PayItem item = payItemFromRow(r);
        if (item.id) items.emplace(*item.id, std::move(item));
    }
    for (const EmployeePayLine& l : PayService(context_).effectivePayLines(id, w.payDate)) {
        const auto item = items.find(l.item_id);
        // A pay line whose item is not in the map is left out of the inputs.
        if (item != items.end()) in.payLines.push_back({item->second, l.amount});
    }

    // Without employed days in the window, attendance and leaves stay empty, while pay lines,
    // adjustments and instalments are still read.
    if (w.employed()) {
        for (const Row& r : db().query("SELECT day, status, late_min, early_min, ot_min, ot_approved_min FROM hr_attendance "
                                       "WHERE employee_id = ? AND day >= ? AND day <= ? ORDER BY day",
                                       {id, w.first, w.last}))
            in.attendance.push_back({r.text("day").substr(0, 10), r.text("status"), r.number("late_min"),
                                     r.number("early_min"), r.number("ot_min"), r.number("ot_approved_min")});
        // Selects leaves that overlap the window and keeps their full dates, so one may begin
        // before w.first or end after w.last.
        for (const Row& r : db().query("SELECT l.from_date, l.to_date, t.name, t.rule, t.paid FROM hr_leaves l "
                                       "JOIN hr_leave_types t ON t.id = l.type_id WHERE l.employee_id = ? AND l.status = 'approved' "
                                       "AND l.from_date <= ? AND l.to_date >= ? ORDER BY l.from_date, l.id",
                                       {id, w.last, w.first})) {
            PayrollLeaveInput leave{r.text("from_date").substr(0, 10), r.text("to_date").substr(0, 10), r.text("name"), r.text("rule"),
                                    r["paid"], 0};
            // Counted back from the leave's own start, not the window's, so the leave never
            // includes itself.
            if (leave.rule == "sick") leave.sickDaysBefore = sickDaysInPrecedingYear(id, leave.from_date);
            in.leaves.push_back(std::move(leave));
        }
    }
    for (const MonthlyAdjustment& a : readPayAdjustments(db(), period, id))
        in.adjustments.push_back({a.id, a.kind, a.name, a.amount});
    // Instalments already marked paid are excluded, so computing the period again after that no
    // longer lists them.
    for (const Row& r : db().query("SELECT p.id, p.amount, l.doc_no FROM hr_loan_plan p JOIN hr_loans l ON l.id = p.loan_id "
                                   "WHERE l.employee_id = ? AND p.period = ? AND p.paid = 0 ORDER BY p.id",
                                   {id, std::string(period)}))
        in.instalments.push_back({r.integer("id"), r["doc_no"].isNull() ? "" : r.text("doc_no"), r.number("amount")});
    return in;
}

PayrollEmployee PayrollService::computeEmployee(const Employee& employee, std::string_view period) const {
    return computeEmployeePay(readPayrollInputs(employee, period));
}

}  // namespace tesvar
