// The payroll and cost reports: the register, salaries by department and cost centre, pay items, the
// two-month comparison, employee cost, social insurance, end-of-service and leave liabilities and the
// settlements register. Every loader tests hr.salary before it reads a figure.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/leave/leave_balance.h"
#include "hr/pay/pay_lines.h"
#include "hr/records/hr_rules.h"
#include "hr/reports/hr_report_loaders.h"
#include "hr/settlements/settlement_rules.h"

namespace tesvar {

namespace {

// The shared FROM part of the payroll queries, which fixes the aliases x (payslip), r (run), e
// (employee) and d (department) used in their columns and conditions. It ends with a space because
// callers append WHERE or further joins straight to it. The LEFT JOIN keeps payslips of employees
// without a department.
constexpr const char* kHrPayrollRunJoin =
    " FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id JOIN hr_employees e ON e.id = x.employee_id "
    "LEFT JOIN hr_departments d ON d.id = e.department_id ";

// Expects "yyyy-MM" text; std::stoi throws when the digits are not there. "2024-03" gives
// "2024-02", and "2024-01" reaches month 0 and becomes "2023-12". The zero padding keeps months
// comparable as plain text, which salaryComparisonMonths relies on.
std::string hrMonthBefore(const std::string& month) {
    int year = std::stoi(month.substr(0, 4));
    int m = std::stoi(month.substr(5, 2)) - 1;
    if (m == 0) {
        m = 12;
        --year;
    }
    // Seven characters and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "%04d-%02d", year, m);
    return text;
}

// One employee's pay in one month, the unit that loadSalaryDifferences compares.
struct HrPeriodPay {
    std::int64_t employee = 0;
    std::string code, name;
    double gross = 0, net = 0;
};

// Gross and net per employee over the non-draft runs of one month (several runs of a month add up).
std::vector<HrPeriodPay> loadPeriodPayTotals(DataGateway& gateway, const std::string& month, const ReportFilter& filter) {
    Args args{month};
    std::string sql = "SELECT x.employee_id, e.code, e.name, SUM(x.gross) AS gross, SUM(x.net) AS net" +
                      std::string(kHrPayrollRunJoin) + "WHERE r.period = ? AND r.status <> 'draft'";
    sql += hrReportSearchClause(filter, args);
    // Grouping gives one entry per employee, so the employee id can serve as a unique key. Someone
    // with no posted payslip in the month has no entry at all, rather than one with zeros.
    sql += " GROUP BY x.employee_id ORDER BY e.code";
    std::vector<HrPeriodPay> out;
    for (const Row& row : gateway.query(sql, args))
        out.push_back({row.integer("employee_id"), row.text("code"), row.text("name"), row.number("gross"), row.number("net")});
    return out;
}

}  // namespace

ReportRows loadPayrollRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    Args args;
    // payrollPeriodClause fills args while the text is being built, so it has to run before the
    // search clause, whose placeholders stand later in the statement.
    std::string sql = "SELECT r.period, r.doc_no, r.status AS run_status, e.code, e.name, d.name AS dept, x.days, x.gross, "
                      "x.deductions, x.net, x.gosi_ee, x.gosi_er" +
                      std::string(kHrPayrollRunJoin) + "WHERE " + payrollPeriodClause(filter, args);
    sql += hrReportSearchClause(filter, args);
    // Ordering by run id within the month keeps the payslips of two runs of the same month apart.
    sql += " ORDER BY r.period, r.id, e.code";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args))
        rows.push_back({row.text("period"), row.text("doc_no"), row.text("code"), row.text("name"), row.text("dept"),
                        formatNumberTrimmed(row.number("days")), formatAmount(row.number("gross")),
                        formatAmount(row.number("deductions")), formatAmount(row.number("net")),
                        formatAmount(row.number("gosi_ee")), formatAmount(row.number("gosi_er")),
                        hrRunStatusLabel(row.text("run_status"))});
    return rows;
}

// Totals the payslips of the period by department or by cost centre. The rows are summed here and
// not in SQL, so that each amount is turned into halalas before it is added.
ReportRows loadSalariesByUnit(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access, HrReportUnit unit) {
    requireHrReportSalaryRight(access);
    Args args;
    // An employee's own cost centre wins over that of the department. The test is on the id, not
    // the name, so the department's centre is used only when the employee has none set.
    const std::string key = unit == HrReportUnit::costCenter
                                ? "CASE WHEN e.cost_center_id IS NOT NULL THEN ec.name ELSE dc.name END"
                                : "d.name";
    std::string sql = "SELECT " + key + " AS unit, x.employee_id, x.gross, x.deductions, x.net, x.gosi_er" +
                      std::string(kHrPayrollRunJoin) +
                      "LEFT JOIN cost_centers ec ON ec.id = e.cost_center_id LEFT JOIN cost_centers dc ON dc.id = d.cost_center_id "
                      "WHERE " +
                      payrollPeriodClause(filter, args);
    struct Unit {
        std::string name;
        // A set, so an employee with payslips in three months of the period still counts as one
        // person.
        std::set<std::int64_t> employees;
        Halalas gross = 0, deductions = 0, net = 0, employer = 0;  // summed in halalas, as each payslip shows them
    };
    // Keyed by the shown name: units that share a name are merged into one row, and payslips
    // without a unit name gather under kHrReportUnknownGroup.
    std::map<std::string, Unit> units;
    for (const Row& row : gateway.query(sql, args)) {
        std::string name = row.text("unit");
        if (name.empty()) name = std::string(kHrReportUnknownGroup);
        Unit& u = units[name];
        u.name = name;
        u.employees.insert(row.integer("employee_id"));
        u.gross += toHalalas(row.number("gross"));
        u.deductions += toHalalas(row.number("deductions"));
        u.net += toHalalas(row.number("net"));
        u.employer += toHalalas(row.number("gosi_er"));
    }
    std::vector<Unit> ordered;
    for (auto& [name, u] : units) ordered.push_back(std::move(u));
    // Highest gross first. The map hands the units over in name order and the stable sort keeps
    // that order between equal totals.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Unit& a, const Unit& b) { return a.gross > b.gross; });
    ReportRows rows;
    for (const Unit& u : ordered) {
        // The search looks at the unit's name, not at employees, so a unit that is listed shows
        // its full totals.
        if (!rowMatchesSearch(u.name, filter.search)) continue;
        rows.push_back({u.name, formatNumberTrimmed(static_cast<double>(u.employees.size())), formatHalalas(u.gross),
                        formatHalalas(u.deductions), formatHalalas(u.net), formatHalalas(u.employer),
                        formatHalalas(u.gross + u.employer)});
    }
    return rows;
}

ReportRows loadPayItemTotals(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    Args args;
    // The name is part of the grouping, so an item whose name differs between run lines gets a row
    // for each name. The CASE puts earnings first, then deductions, then the rest, each block from
    // the largest total down.
    const std::string sql =
        "SELECT l.code, l.name, l.kind, COUNT(DISTINCT l.employee_id) AS people, SUM(l.amount) AS total FROM hr_run_lines l "
        "JOIN hr_runs r ON r.id = l.run_id WHERE " +
        payrollPeriodClause(filter, args) +
        " GROUP BY l.code, l.name, l.kind ORDER BY CASE l.kind WHEN 'earning' THEN 0 WHEN 'deduction' THEN 1 ELSE 2 END, "
        "total DESC";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        if (!rowMatchesSearch(row.text("code"), filter.search) && !rowMatchesSearch(row.text("name"), filter.search)) continue;
        const std::string kind = row.text("kind");
        const std::string amount = formatAmount(row.number("total"));
        // The total goes into the column of its kind and the other two stay blank; a deduction of
        // 300 fills the middle one only. A kind outside the three leaves them all blank.
        rows.push_back({row.text("code"), row.text("name"), std::to_string(row.integer("people")),
                        kind == "earning" ? amount : "", kind == "deduction" ? amount : "", kind == "employer" ? amount : ""});
    }
    return rows;
}

// Returns the earlier month first whatever the order of the filter dates. When both fall in one
// month, that month is compared with the one before: 5 to 31 March 2024 gives "2024-02" and
// "2024-03". For a longer range only the two end months are compared, not those between.
std::pair<std::string, std::string> salaryComparisonMonths(const ReportFilter& filter) {
    std::string first = reportMonth(filter.from);
    std::string second = reportMonth(filter.to);
    if (first > second) std::swap(first, second);
    if (first == second) first = hrMonthBefore(second);
    return {first, second};
}

ReportRows loadSalaryDifferences(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    const auto [firstMonth, secondMonth] = salaryComparisonMonths(filter);
    const std::vector<HrPeriodPay> first = loadPeriodPayTotals(gateway, firstMonth, filter);
    const std::vector<HrPeriodPay> second = loadPeriodPayTotals(gateway, secondMonth, filter);
    // The maps point into the two vectors above, which must stay unchanged for as long as the maps
    // are used.
    std::unordered_map<std::int64_t, const HrPeriodPay*> inFirst, inSecond;
    for (const HrPeriodPay& p : first) inFirst.emplace(p.employee, &p);
    for (const HrPeriodPay& p : second) inSecond.emplace(p.employee, &p);

    // The weight is kept beside the row because the row holds formatted text, which cannot be
    // sorted by amount.
    struct Compared {
        double weight = 0;
        ReportRow row;
    };
    std::vector<Compared> compared;
    // Either side may be null, for an employee paid in just one of the two months, but never both.
    // The missing side counts as zero, so the whole pay of the other month shows as the
    // difference.
    const auto add = [&](const HrPeriodPay* a, const HrPeriodPay* b) {
        const HrPeriodPay& who = a ? *a : *b;
        const double g1 = a ? a->gross : 0, g2 = b ? b->gross : 0, n1 = a ? a->net : 0, n2 = b ? b->net : 0;
        const double dg = g2 - g1, dn = n2 - n1;
        // The order of the tests matters. Absence from a month is settled first, then no change,
        // then a changed gross, even if the deductions changed too. What is left is the same gross
        // with a different net, which can be put down to deductions.
        std::string reason;
        if (!a) reason = "جديد في الشهر الثاني";
        else if (!b) reason = "غير موجود في الشهر الثاني";
        else if (sameAmount(g1, g2) && sameAmount(n1, n2)) reason = "بلا تغيير";
        else if (!sameAmount(g1, g2)) reason = "تغيّر الإجمالي";
        else reason = "تغيّرت الاستقطاعات";
        // Absolute values, so that a cut ranks as high as a rise: gross from 5000 to 5500 and net
        // from 4500 to 4900 weigh 500 + 400 = 900.
        compared.push_back({std::abs(dg) + std::abs(dn),
                            {who.code, who.name, formatAmount(g1), formatAmount(g2), formatAmount(dg), formatAmount(n1),
                             formatAmount(n2), formatAmount(dn), reason}});
    };
    for (const HrPeriodPay& p : first) {
        const auto found = inSecond.find(p.employee);
        add(&p, found == inSecond.end() ? nullptr : found->second);
    }
    // Employees found in both months were added by the first loop; this one adds just those new in
    // the second month, or they would appear twice.
    for (const HrPeriodPay& p : second)
        if (!inFirst.contains(p.employee)) add(nullptr, &p);
    // Largest change first; the stable sort leaves equal weights in the order in which they were
    // added.
    std::stable_sort(compared.begin(), compared.end(), [](const Compared& a, const Compared& b) { return a.weight > b.weight; });
    ReportRows rows;
    for (Compared& c : compared) rows.push_back(std::move(c.row));
    return rows;
}

ReportRows loadEmployeeCost(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    Args args;
    std::string sql = "SELECT e.code, e.name, d.name AS dept, COUNT(DISTINCT r.period) AS months, SUM(x.gross) AS gross, "
                      "SUM(x.gosi_er) AS employer" +
                      std::string(kHrPayrollRunJoin) + "WHERE " + payrollPeriodClause(filter, args);
    sql += hrReportSearchClause(filter, args);
    sql += " GROUP BY x.employee_id ORDER BY e.code";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        // Distinct months, not payslips: two runs in one month count as one. With a gross of 30000
        // and an employer share of 3000 over 3 months, the cost is 33000 and the monthly figure
        // 11000. The divisor is held at 1 or more, so it cannot be zero.
        const std::int64_t months = row.integer("months");
        const Halalas gross = toHalalas(row.number("gross")), employer = toHalalas(row.number("employer"));
        const Halalas cost = gross + employer;
        // A month's cost: the total divided once in halalas.
        rows.push_back({row.text("code"), row.text("name"), row.text("dept"), std::to_string(months), formatHalalas(gross),
                        formatHalalas(employer), formatHalalas(cost),
                        formatHalalas(mulDivHalalas(cost, std::int64_t{1}, std::max<std::int64_t>(months, 1)))});
    }
    return rows;
}

ReportRows loadGosiContributions(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    Args args;
    // A payslip is listed when either share is above zero, so one where only the employer pays
    // still appears, while one with no contribution is left out.
    std::string sql = "SELECT r.period, e.code, e.name, e.gosi_no, e.nationality, x.gosi_wage, x.gosi_ee, x.gosi_er" +
                      std::string(kHrPayrollRunJoin) + "WHERE " + payrollPeriodClause(filter, args) +
                      " AND (x.gosi_ee > 0 OR x.gosi_er > 0)";
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY r.period, e.code";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        const double ee = row.number("gosi_ee"), er = row.number("gosi_er");
        rows.push_back({row.text("period"), row.text("code"), row.text("name"), row.text("gosi_no"),
                        hrNationalityText(row.text("nationality")), formatAmount(row.number("gosi_wage")), formatAmount(ee),
                        formatAmount(er), formatAmount(ee + er)});
    }
    return rows;
}

// Estimates, for each employee in service on the filter's end date, the end-of-service award and
// the value of unused leave. Items, pay lines and leave balances are read up front and looked up
// by id, so the loop does not query them again for each employee, apart from the leave fallback
// below.
ReportRows loadEosLeaveLiabilities(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    const std::string date = requireReportDate(filter.to);
    const HrContext context = hrReportContext(gateway, access);

    std::unordered_map<std::int64_t, PayItem> items;
    for (const Row& row : gateway.query("SELECT * FROM hr_pay_items")) {
        PayItem item = payItemFromRow(row);
        if (item.id) items.emplace(*item.id, std::move(item));
    }
    // Every employee's lines in one read, in the order the pay reader wants them (newest first, then item sort).
    std::unordered_map<std::int64_t, std::vector<EmployeePayLine>> lines;
    for (const Row& row : gateway.query("SELECT p.*, i.code AS item_code, i.name AS item_name FROM hr_emp_pay p "
                                        "JOIN hr_pay_items i ON i.id = p.item_id ORDER BY p.employee_id, p.valid_from DESC, i.sort"))
        lines[row.integer("employee_id")].push_back(employeePayLineFromRow(row));

    const LeaveBalanceService leave(context);
    std::unordered_map<std::int64_t, AnnualLeaveBalance> balances;
    for (const EmployeeLeaveBalance& b : leave.activeEmployeesBrief(date)) balances.emplace(b.id, b.balance);

    Args args;
    // inServiceAt puts its values into args while the text is built, so it must come before the
    // search clause.
    std::string sql = "SELECT e.id, e.code, e.name, e.join_date FROM hr_employees e WHERE " + inServiceAt(date, args);
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY e.code";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        const std::int64_t id = row.integer("id");
        Halalas eosHalalas = 0, leaveHalalas = 0;  // summed in halalas, as the settlement sums them
        const auto own = lines.find(id);
        // An employee without pay lines keeps both wages at zero but still gets a row.
        if (own != lines.end()) {
            for (const EmployeePayLine& line : effectiveLinesOf(own->second, date)) {
                const auto item = items.find(line.item_id);
                // Deductions and lines whose item is not known take no part in either wage.
                if (item == items.end() || item->second.kind != "earning") continue;
                // The two flags are independent. Basic pay of 4000 marked for both and an
                // allowance of 1000 marked for end of service alone give wages of 5000 and 4000.
                if (item->second.in_eos) eosHalalas += toHalalas(line.amount);
                if (item->second.in_leave_pay) leaveHalalas += toHalalas(line.amount);
            }
        }
        const double eosWage = fromHalalas(eosHalalas), leaveWage = fromHalalas(leaveHalalas);
        const std::string join = row.text("join_date");
        const std::optional<std::string> start = isoDateOrNone(join);
        // A blank or unreadable joining date gives a default ServiceLength instead of an error, so
        // one bad record does not stop the report; the stored text is still shown as it is.
        const ServiceLength service = start ? serviceLength(*start, date) : ServiceLength{};
        // The figures a settlement on that day would carry.
        const double award = fromHalalas(endOfServiceAwardHalalas("employer", eosWage, service));

        const auto found = balances.find(id);
        // This query chooses employees by service on the date, while the brief list chooses active
        // ones, so someone can be here without a balance there; that balance is then worked out
        // singly.
        const AnnualLeaveBalance balance =
            found != balances.end() ? found->second : leave.annualLeaveEntitlement(id, date, LeaveTakenCount::UpToDate);
        const double days = annualLeaveBalanceRemaining(balance);
        const double dayWage = fromHalalas(daysOfMonthlyWage(1, leaveWage));
        // Valued from the full number of days, not from the rounded day wage above, so the
        // rounding is not multiplied. Leave taken in excess is shown as negative days but valued
        // at zero, so it does not reduce the award in the last cell.
        const double leaveValue = fromHalalas(daysOfMonthlyWage(std::max(days, 0.0), leaveWage));
        rows.push_back({row.text("code"), row.text("name"), join, hrYearsText(service.years), formatAmount(eosWage),
                        formatAmount(award), formatAmount(days), formatAmount(dayWage), formatAmount(leaveValue),
                        formatAmount(award + leaveValue)});
    }
    return rows;
}

// Needs the settlement right on top of the salary right, and both are tested before anything is
// read. The period is matched on the end of service date, both ends included.
ReportRows loadSettlementsRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    requireHrReportSalaryRight(access);
    if (!access.allowed("hr.settlement")) throw ValidationError(hrMissingRightText("hr.settlement"));
    Args args{requireReportDate(filter.from), requireReportDate(filter.to)};
    std::string sql = "SELECT s.*, e.code, e.name FROM hr_settlements s JOIN hr_employees e ON e.id = s.employee_id "
                      "WHERE s.end_date >= ? AND s.end_date <= ? AND s.status <> 'draft'";
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY s.end_date, s.doc_no";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        const double notice = row.number("notice_pay");
        // Notice pay carries a sign: above zero it is owed to the employee, below zero it is held
        // back. With 500 extra, a notice of 2000 gives dues of 2500, while -1500 gives dues of 500
        // and adds 1500 to the deductions.
        const double dues = std::max(notice, 0.0) + row.number("extra");
        // The custody amount may be recorded without being charged; it counts as a deduction only
        // when custody_deduct is 1.
        const double custody = row.integer("custody_deduct") == 1 ? row.number("custody") : 0.0;
        const double deductions = row.number("loans") + custody + row.number("other_ded") + std::max(-notice, 0.0);
        // The net is the stored figure, not one worked out again from the cells beside it.
        rows.push_back({row.text("doc_no"), row.text("code"), row.text("name"), row.text("end_date"),
                        settlementReasonLabel(row.text("reason")), hrYearsText(row.number("years")), formatAmount(row.number("eos")),
                        formatAmount(row.number("leave_pay")), formatAmount(dues), formatAmount(deductions),
                        formatAmount(row.number("net")), row.text("status") == "paid" ? "مصروفة" : "مرحّلة"});
    }
    return rows;
}

}  // namespace tesvar
