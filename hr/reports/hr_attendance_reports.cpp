// The attendance reports and the leave and loan reports.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/leave/leave_balance.h"
#include "hr/records/hr_rules.h"
#include "hr/reports/hr_report_loaders.h"

namespace tesvar {

namespace {

// No unit is converted here: the value is shown as a plain whole number, which is why
// loadAttendanceSummary also uses it for its counts of days.
std::string hrMinutesText(const Value& value) { return formatNumberTrimmed(static_cast<double>(toIntOrZero(value))); }
// Divides by 60.0 and not 60, so part hours survive: 450 minutes give 7.5 hours.
std::string hrHoursText(double minutes) { return formatAmount(minutes / 60.0); }

}  // namespace

// One row per attendance day that queryAttendanceDays returns. Worked time is shown in hours,
// while lateness, early leaving and overtime stay in minutes. Cells carry no names, so their order
// is what ties them to the report's columns.
ReportRows loadDailyAttendance(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    ReportRows rows;
    for (const Row& a : queryAttendanceDays(gateway, filter, "")) {
        rows.push_back({a.text("day"), a.text("code"), a.text("name"), hrAttendanceStatusLabel(a.text("status")),
                        hrClockText(a.text("first_in")), hrClockText(a.text("last_out")),
                        hrHoursText(static_cast<double>(a.integer("worked_min"))), hrMinutesText(a["late_min"]),
                        hrMinutesText(a["early_min"]), hrMinutesText(a["ot_min"])});
    }
    return rows;
}

// Adds up the attendance days of each employee in SQL, both end dates included. A day counts in
// the column of its status, with rest days and holidays sharing one; a day with a status outside
// the six named counts in none of them, yet its minutes still enter the sums. An employee without
// a department stays in the report because that join is a LEFT JOIN.
ReportRows loadAttendanceSummary(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    Args args{requireReportDate(filter.from), requireReportDate(filter.to)};
    std::string sql =
        "SELECT e.code, e.name, d.name AS dept, "
        "SUM(CASE WHEN a.status = 'present' THEN 1 ELSE 0 END) AS present, "
        "SUM(CASE WHEN a.status = 'absent' THEN 1 ELSE 0 END) AS absent, "
        "SUM(CASE WHEN a.status = 'missing' THEN 1 ELSE 0 END) AS missing, "
        "SUM(CASE WHEN a.status = 'leave' THEN 1 ELSE 0 END) AS on_leave, "
        "SUM(CASE WHEN a.status IN ('rest', 'holiday') THEN 1 ELSE 0 END) AS rest, "
        "SUM(a.worked_min) AS worked, SUM(a.late_min) AS late, SUM(a.early_min) AS early, SUM(a.ot_min) AS ot, "
        "SUM(a.ot_approved_min) AS ot_ok "
        "FROM hr_attendance a JOIN hr_employees e ON e.id = a.employee_id LEFT JOIN hr_departments d ON d.id = e.department_id "
        "WHERE a.day >= ? AND a.day <= ?";
    // The search condition belongs to the WHERE part, so it goes in before GROUP BY, and after the
    // two dates so that the values in args keep the order of the placeholders.
    sql += hrReportSearchClause(filter, args);
    sql += " GROUP BY a.employee_id ORDER BY e.code";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, args)) {
        rows.push_back({r.text("code"), r.text("name"), r.text("dept"), hrMinutesText(r["present"]), hrMinutesText(r["absent"]),
                        hrMinutesText(r["missing"]), hrMinutesText(r["on_leave"]), hrMinutesText(r["rest"]),
                        hrHoursText(static_cast<double>(r.integer("worked"))), hrMinutesText(r["late"]),
                        hrMinutesText(r["early"]), hrMinutesText(r["ot"]), hrMinutesText(r["ot_ok"])});
    }
    return rows;
}

ReportRows loadLateEarlyDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    ReportRows rows;
    // The extra condition continues the WHERE of queryAttendanceDays, hence its leading AND and
    // the alias a. A day with either kind of lost time is enough: 15 minutes late and 0 early is
    // listed with a total of 15.
    for (const Row& a : queryAttendanceDays(gateway, filter, " AND (a.late_min > 0 OR a.early_min > 0)")) {
        const std::int64_t late = a.integer("late_min"), early = a.integer("early_min");
        rows.push_back({a.text("day"), a.text("code"), a.text("name"), hrClockText(a.text("first_in")),
                        hrClockText(a.text("last_out")), formatNumberTrimmed(static_cast<double>(late)),
                        formatNumberTrimmed(static_cast<double>(early)), formatNumberTrimmed(static_cast<double>(late + early))});
    }
    return rows;
}

ReportRows loadAbsenceDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    ReportRows rows;
    // The last cell is a fixed 1, one day per row, so the sum of that column is the number of
    // absence days.
    for (const Row& a : queryAttendanceDays(gateway, filter, " AND a.status = 'absent'"))
        rows.push_back({a.text("day"), a.text("code"), a.text("name"), a.text("dept"), a.text("note"), "1"});
    return rows;
}

ReportRows loadOvertimeDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    ReportRows rows;
    for (const Row& a : queryAttendanceDays(gateway, filter, " AND a.ot_min > 0")) {
        const std::int64_t ot = a.integer("ot_min"), approved = a.integer("ot_approved_min");
        // The last cell is the overtime still without approval, held at zero: 90 minutes with 60
        // approved leave 30, and 90 with 120 approved leave 0, not -30.
        rows.push_back({a.text("day"), a.text("code"), a.text("name"), formatNumberTrimmed(static_cast<double>(ot)),
                        formatNumberTrimmed(static_cast<double>(approved)),
                        formatNumberTrimmed(static_cast<double>(std::max<std::int64_t>(ot - approved, 0)))});
    }
    return rows;
}

ReportRows loadMissingPunchDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    ReportRows rows;
    for (const Row& a : queryAttendanceDays(gateway, filter, " AND a.status = 'missing'"))
        rows.push_back({a.text("day"), a.text("code"), a.text("name"), hrClockText(a.text("first_in")),
                        hrClockText(a.text("last_out")), a.text("note")});
    return rows;
}

// A balance is a figure at one day, so only the end date of the filter is read and the start date
// has no effect.
ReportRows loadAnnualLeaveBalances(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    const std::string date = requireReportDate(filter.to);
    ReportRows rows;
    for (const EmployeeLeaveBalance& b : LeaveBalanceService(hrReportContext(gateway, access)).activeEmployeesBrief(date)) {
        // The balances come from the service and not from a query built here, so the search is
        // applied in memory; a match on either the code or the name keeps the row.
        if (!rowMatchesSearch(b.code, filter.search) && !rowMatchesSearch(b.name, filter.search)) continue;
        rows.push_back({b.code, b.name, formatAmount(b.balance.accrued), formatAmount(b.balance.adjustments),
                        formatAmount(b.balance.taken), formatAmount(annualLeaveBalanceRemaining(b.balance))});
    }
    return rows;
}

ReportRows loadApprovedLeaves(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    // The end date comes first because the query tests for overlap: a leave counts when it starts
    // by the end of the period and ends on or after its start. For a period of 1 to 31 March, a
    // leave from 25 February to 3 March is listed, and its days cell shows the stored days of the
    // whole leave, not the part inside March.
    Args args{requireReportDate(filter.to), requireReportDate(filter.from)};
    std::string sql =
        "SELECT l.doc_no, l.from_date, l.to_date, l.days, e.code, e.name, t.name AS type_name FROM hr_leaves l "
        "JOIN hr_employees e ON e.id = l.employee_id LEFT JOIN hr_leave_types t ON t.id = l.type_id "
        "WHERE l.status = 'approved' AND l.from_date <= ? AND l.to_date >= ?";
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY l.from_date, e.code";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, args))
        rows.push_back({r.text("doc_no"), r.text("code"), r.text("name"), r.text("type_name"), r.text("from_date"),
                        r.text("to_date"), formatAmount(r.number("days"))});
    return rows;
}

// Shows what is still owed on each loan from the paid marks as they stand now; the dates of the
// filter are not used. The plan is read once and gathered by loan first, so the loop over the
// loans needs no query of its own.
ReportRows loadLoanBalances(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    struct Plan {
        Halalas paid = 0;
        std::int64_t unpaid = 0;
        std::string last;
    };
    std::map<std::int64_t, Plan> plans;
    for (const Row& p : gateway.query("SELECT loan_id, period, amount, paid FROM hr_loan_plan ORDER BY loan_id, period, id")) {
        Plan& plan = plans[p.integer("loan_id")];
        if (toBoolOrFalse(p["paid"])) plan.paid += toHalalas(p.number("amount"));
        else ++plan.unpaid;
        // Each row overwrites the one before, so the ORDER BY on period is what leaves the latest
        // instalment month here.
        plan.last = p.text("period");
    }
    ReportRows rows;
    for (const Row& l : gateway.query("SELECT l.id, l.doc_no, l.day, l.amount, e.name FROM hr_loans l "
                                      "JOIN hr_employees e ON e.id = l.employee_id ORDER BY l.day DESC, l.id DESC")) {
        const auto found = plans.find(l.integer("id"));
        // A loan without plan rows gets an empty Plan: nothing paid, no instalments left, a blank
        // last month, and so its full amount remaining.
        const Plan plan = found == plans.end() ? Plan{} : found->second;
        const double amount = l.number("amount");
        const double remaining = fromHalalas(toHalalas(amount) - plan.paid);
        // A settled loan is left out. With 3000 lent, two paid instalments of 1000 leave 1000 and
        // the loan is listed; a third leaves 0 and it is skipped.
        if (!exceedsAmount(remaining, 0)) continue;
        if (!rowMatchesSearch(l.text("name"), filter.search) && !rowMatchesSearch(l.text("doc_no"), filter.search)) continue;
        rows.push_back({l.text("doc_no"), l.text("day"), l.text("name"), formatAmount(amount), formatAmount(fromHalalas(plan.paid)),
                        formatAmount(remaining), std::to_string(plan.unpaid), plan.last});
    }
    return rows;
}

ReportRows loadLoanInstalments(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    // Instalments are stored by month, so the filter dates are cut to their months and a date in
    // mid-month still takes in that whole month.
    Args args{reportMonth(filter.from), reportMonth(filter.to)};
    std::string sql =
        "SELECT p.period, p.amount, p.paid, l.doc_no, e.code, e.name FROM hr_loan_plan p JOIN hr_loans l ON l.id = p.loan_id "
        "JOIN hr_employees e ON e.id = l.employee_id WHERE p.period >= ? AND p.period <= ?";
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY p.period, e.code";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, args)) {
        const double amount = r.number("amount");
        // An instalment is paid in full or not at all, so its amount goes to one of the last two
        // cells and the other shows zero.
        const bool paid = r.integer("paid") == 1;
        rows.push_back({r.text("period"), r.text("doc_no"), r.text("code"), r.text("name"), formatAmount(amount),
                        formatAmount(paid ? amount : 0.0), formatAmount(paid ? 0.0 : amount)});
    }
    return rows;
}

}  // namespace tesvar
