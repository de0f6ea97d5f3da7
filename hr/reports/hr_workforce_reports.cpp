// The workforce reports: the register, headcounts by unit and nationality, joiners and leavers, turnover,
// Saudization and the expiring documents and contracts.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/records/hr_rules.h"
#include "hr/reports/hr_report_loaders.h"
#include "hr/settlements/settlement_rules.h"

namespace tesvar {

namespace {

// The count passes through a double to reach the shared number formatter; a double holds whole
// numbers exactly up to 2^53, so no digit of a headcount is lost.
std::string hrWorkforceCount(std::int64_t n) { return formatNumberTrimmed(static_cast<double>(n)); }

// Saudis and females are counted independently of each other, so one employee may be in both. The
// callers get non-Saudis and males by subtracting from count, and authenticated is raised for
// Saudis alone, so it stays at or below saudis.
struct HrHeadcountGroup {
    std::string name;
    std::int64_t count = 0;
    std::int64_t saudis = 0;
    std::int64_t females = 0;
    std::int64_t authenticated = 0;
};

// Groups of the employees in service on D by the unit's name, largest first, then by name.
std::vector<HrHeadcountGroup> hrHeadcountGroups(DataGateway& gateway, const std::string& date, HrReportUnit unit) {
    // Each branch gives the joined table the same alias k, so the SELECT below can read k.name
    // whatever the unit is. The LEFT JOIN keeps employees whose unit id matches no row; an inner
    // join would drop them from the totals.
    std::string join;
    switch (unit) {
        case HrReportUnit::branch: join = "LEFT JOIN branches k ON k.id = e.branch_id"; break;
        case HrReportUnit::job: join = "LEFT JOIN hr_jobs k ON k.id = e.job_id"; break;
        default: join = "LEFT JOIN hr_departments k ON k.id = e.department_id"; break;
    }
    // inServiceAt adds its bound values to args while it writes the condition, so args must exist
    // before the SQL text is built and must go to the query with it.
    Args args;
    const std::string sql = "SELECT e.nationality, e.gender, e.qiwa_status, k.name AS unit FROM hr_employees e " + join +
                            " WHERE " + inServiceAt(date, args);
    // The key is the unit's name, not its id: two units with the same name are counted as one
    // group.
    std::map<std::string, HrHeadcountGroup> groups;
    for (const Row& row : gateway.query(sql, args)) {
        std::string name = row.text("unit");
        if (name.empty()) name = std::string(kHrReportUnknownGroup);
        HrHeadcountGroup& g = groups[name];
        g.name = name;
        ++g.count;
        const bool saudi = hrIsSaudiCode(row.text("nationality"));
        if (saudi) ++g.saudis;
        if (row.text("gender") == "f") ++g.females;
        if (saudi && row.text("qiwa_status") == "authenticated") ++g.authenticated;
    }
    std::vector<HrHeadcountGroup> out;
    for (auto& [name, g] : groups) out.push_back(std::move(g));
    // Names are unique here, as they were the map's keys, so the second comparison settles every
    // tie and the order is the same on each run.
    std::stable_sort(out.begin(), out.end(), [](const HrHeadcountGroup& a, const HrHeadcountGroup& b) {
        return a.count != b.count ? a.count > b.count : a.name < b.name;
    });
    return out;
}

// The divisor is raised to at least 1, so an empty group gives 0 instead of a division by zero.
// For example, 3 of 12 gives 25.0.
double hrSharePercent(std::int64_t part, std::int64_t whole) {
    return static_cast<double>(part) / static_cast<double>(std::max<std::int64_t>(whole, 1)) * 100.0;
}

// Steps back one day from the first of the next month, which leaves month lengths and leap years
// to the calendar functions: for February 2024 it takes 2024-03-01 less one day, 2024-02-29, and
// for December it moves into January of the next year first.
std::string hrLastDayOfMonth(int year, int month) {
    const int nextYear = month == 12 ? year + 1 : year;
    const int nextMonth = month == 12 ? 1 : month + 1;
    const DateTime last = civilFromDays(daysFromCivil(nextYear, nextMonth, 1) - 1);
    return formatIsoDate(last);
}

}  // namespace

// Unlike the headcounts, the register is not tied to a date: employees whose service has ended are
// listed too, narrowed only by the search clause.
ReportRows loadEmployeeRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    const std::string today = access.todayText();
    Args args;
    // WHERE 1 = 1 gives the search clause a condition to continue from, so it can be appended
    // unchanged whether or not there is a search.
    std::string sql =
        "SELECT e.*, b.name AS branch_name, d.name AS dept_name, j.name AS job_name FROM hr_employees e "
        "LEFT JOIN branches b ON b.id = e.branch_id LEFT JOIN hr_departments d ON d.id = e.department_id "
        "LEFT JOIN hr_jobs j ON j.id = e.job_id WHERE 1 = 1";
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY e.code";
    ReportRows rows;
    for (const Row& row : gateway.query(sql, args)) {
        const std::string join = row.text("join_date");
        const std::string status = row.text("status");
        const std::string end = row.text("end_date");
        std::string years;
        // Service years stay blank when the joining date can't be read as a date. An ended
        // employee is measured up to the first ten characters of the end date; one still serving,
        // or ended without a full end date, is measured up to today.
        if (const std::optional<std::string> start = isoDateOrNone(join)) {
            const std::string until = status == "ended" && end.size() >= 10 ? end.substr(0, 10) : today;
            years = hrYearsText(serviceYears(*start, until));
        }
        rows.push_back({row.text("code"), row.text("name"), hrNationalityText(row.text("nationality")),
                        hrGenderLabel(row.text("gender")), row.text("branch_name"), row.text("dept_name"),
                        row.text("job_name"), join, years, hrEmployeeStatusLabel(status), row.text("id_number"),
                        row.text("id_expiry")});
    }
    return rows;
}

ReportRows loadHeadcountByUnit(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&, HrReportUnit unit) {
    const std::string date = requireReportDate(filter.to);
    ReportRows rows;
    for (const HrHeadcountGroup& g : hrHeadcountGroups(gateway, date, unit)) {
        // The search picks whole groups by name after the counting, so it hides rows without
        // changing the figures of those that remain.
        if (!rowMatchesSearch(g.name, filter.search)) continue;
        rows.push_back({g.name, hrWorkforceCount(g.count), hrWorkforceCount(g.saudis), hrWorkforceCount(g.count - g.saudis),
                        hrWorkforceCount(g.count - g.females), hrWorkforceCount(g.females), hrShareText(hrSharePercent(g.saudis, g.count))});
    }
    return rows;
}

ReportRows loadNationalityCounts(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    const std::string date = requireReportDate(filter.to);
    Args args;
    // Grouping by the upper-case code puts "sa" and "SA" in one row.
    const std::string sql = "SELECT UPPER(e.nationality) AS nat, COUNT(*) AS n, SUM(CASE WHEN e.gender = 'f' THEN 1 ELSE 0 END) AS females "
                            "FROM hr_employees e WHERE " +
                            inServiceAt(date, args) + " GROUP BY UPPER(e.nationality)";
    struct Count {
        std::string code;
        std::int64_t n = 0;
        std::int64_t females = 0;
    };
    std::vector<Count> counts;
    std::int64_t total = 0;
    for (const Row& row : gateway.query(sql, args)) {
        counts.push_back({row.text("nat"), row.integer("n"), row.integer("females")});
        // The total is summed over every nationality before the search is applied below. With 30
        // of 120 employees the share stays 25 percent even when the search leaves that row alone
        // in the report.
        total += counts.back().n;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const Count& a, const Count& b) { return a.n != b.n ? a.n > b.n : a.code < b.code; });
    ReportRows rows;
    for (const Count& c : counts) {
        const std::string shown = hrNationalityText(c.code);
        if (!rowMatchesSearch(c.code, filter.search) && !rowMatchesSearch(shown, filter.search)) continue;
        rows.push_back({shown, hrWorkforceCount(c.n), hrWorkforceCount(c.n - c.females), hrWorkforceCount(c.females),
                        hrShareText(hrSharePercent(c.n, total))});
    }
    return rows;
}

// Joinings and endings are read by two queries and merged, so an employee who joined and left
// within the period gives two rows.
ReportRows loadJoinersLeavers(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    const std::string from = requireReportDate(filter.from);
    const std::string to = requireReportDate(filter.to);
    const std::string select =
        "SELECT e.code, e.name, e.nationality, e.join_date, e.end_date, e.end_reason, d.name AS dept FROM hr_employees e "
        "LEFT JOIN hr_departments d ON d.id = e.department_id WHERE ";
    // The date and code are kept beside the finished row as sort keys, so the sort doesn't depend
    // on the column order.
    struct Movement {
        std::string date, code;
        ReportRow row;
    };
    std::vector<Movement> moves;
    // The two dates come first because their placeholders stand before those the search clause
    // appends; the order of the values must follow the order in the text.
    Args joinArgs{from, to};
    std::string joinSql = select + "COALESCE(e.join_date, '') <> '' AND e.join_date >= ? AND e.join_date <= ?";
    joinSql += hrReportSearchClause(filter, joinArgs);
    for (const Row& row : gateway.query(joinSql, joinArgs)) {
        const std::string date = row.text("join_date");
        moves.push_back({date, row.text("code"),
                         {date, "مباشرة", row.text("code"), row.text("name"), row.text("dept"),
                          hrNationalityText(row.text("nationality")), "", "1", ""}});
    }
    Args endArgs{from, to};
    // Only the first ten characters of the end date are compared, so a time after the day doesn't
    // push an ending on the last day out of the period. In the yyyy-mm-dd form, text order is date
    // order.
    std::string endSql = select + "LENGTH(COALESCE(e.end_date, '')) >= 10 AND SUBSTR(e.end_date, 1, 10) >= ? AND SUBSTR(e.end_date, 1, 10) <= ?";
    endSql += hrReportSearchClause(filter, endArgs);
    for (const Row& row : gateway.query(endSql, endArgs)) {
        const std::string date = row.text("end_date").substr(0, 10);
        const std::string reason = row.text("end_reason");
        moves.push_back({date, row.text("code"),
                         {date, "انتهاء خدمة", row.text("code"), row.text("name"), row.text("dept"),
                          hrNationalityText(row.text("nationality")), reason.empty() ? std::string() : settlementReasonLabel(reason),
                          "", "1"}});
    }
    // Joinings were added first and the sort is stable, so for one employee with both on the same
    // day the joining stays above the ending.
    std::stable_sort(moves.begin(), moves.end(), [](const Movement& a, const Movement& b) {
        return a.date != b.date ? a.date < b.date : a.code < b.code;
    });
    ReportRows rows;
    for (Movement& m : moves) rows.push_back(std::move(m.row));
    return rows;
}

ReportRows loadTurnover(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    const std::string from = requireReportDate(filter.from);
    const std::string to = requireReportDate(filter.to);
    struct Staff {
        std::string join, end, status;
    };
    // The employees are read once and each month is worked out from this list in memory, rather
    // than by a query per month.
    std::vector<Staff> staff;
    for (const Row& row : gateway.query("SELECT join_date, end_date, status FROM hr_employees"))
        staff.push_back({row.text("join_date"), row.text("end_date"), row.text("status")});

    // The fixed positions rely on the yyyy-mm-dd form of the checked date. The day is dropped, so
    // a period from 2024-03-15 to 2024-05-10 gives full rows for March, April and May.
    int year = std::stoi(from.substr(0, 4));
    int month = std::stoi(from.substr(5, 2));
    ReportRows rows;
    // The bound limits the report to 240 months, twenty years, however long the period is.
    for (int i = 0; i < 240; ++i) {
        char first[11];
        std::snprintf(first, sizeof first, "%04d-%02d-01", year, month);
        const std::string start(first);
        if (start > to) break;
        const std::string end = hrLastDayOfMonth(year, month);
        std::int64_t opening = 0, closing = 0, joiners = 0, leavers = 0;
        for (const Staff& s : staff) {
            if (headcountOn(s.join, s.status, s.end, start)) ++opening;
            if (headcountOn(s.join, s.status, s.end, end)) ++closing;
            if (!s.join.empty() && s.join >= start && s.join <= end) ++joiners;
            if (s.end.size() >= 10) {
                const std::string day = s.end.substr(0, 10);
                if (day >= start && day <= end) ++leavers;
            }
        }
        // The average is taken from the month's first and last day only. With 40 at opening and 44
        // at closing it is 42.0, and 3 leavers make about 7.14 percent; when both are zero the
        // rate is left blank, as there is nothing to divide by.
        const double average = static_cast<double>(opening + closing) / 2.0;
        rows.push_back({start.substr(0, 7), std::to_string(opening), hrWorkforceCount(joiners), hrWorkforceCount(leavers),
                        std::to_string(closing), hrOneDecimalText(average),
                        average > 0 ? hrShareText(static_cast<double>(leavers) / average * 100.0) : std::string()});
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    return rows;
}

ReportRows loadSaudizationByBranch(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess&) {
    const std::string date = requireReportDate(filter.to);
    ReportRows rows;
    // Uses the same grouping as the headcount by branch, so for the same date and search both
    // reports show equal totals and Saudi counts.
    for (const HrHeadcountGroup& g : hrHeadcountGroups(gateway, date, HrReportUnit::branch)) {
        if (!rowMatchesSearch(g.name, filter.search)) continue;
        rows.push_back({g.name, hrWorkforceCount(g.count), hrWorkforceCount(g.saudis), hrWorkforceCount(g.count - g.saudis),
                        hrShareText(hrSharePercent(g.saudis, g.count)), hrWorkforceCount(g.authenticated)});
    }
    return rows;
}

ReportRows loadExpiringItems(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access) {
    const std::string limit = requireReportDate(filter.to);
    const HrContext context = hrReportContext(gateway, access);
    const std::string today = context.today();
    // The alerts' collector with the report's own rules, so both read a date and its owner the same way.
    const HrExpiryRules rules = hrExpiryReportRules(daysBetweenDates(today, limit).value_or(0));
    std::vector<HrAlert> items = collectHrExpiries(context, rules);
    // Items with the same date keep the order in which the collector returned them.
    std::stable_sort(items.begin(), items.end(), [](const HrAlert& a, const HrAlert& b) { return a.date < b.date; });
    ReportRows rows;
    for (const HrAlert& item : items) {
        // The limit is checked again on the item's own date, so nothing dated after the end of the
        // period is shown, whatever the collector returns.
        if (item.date > limit) continue;
        if (!rowMatchesSearch(item.label, filter.search) && !rowMatchesSearch(item.number, filter.search) &&
            !rowMatchesSearch(item.who, filter.search))
            continue;
        // Days are counted again from the same today that set the collector's range; the item's
        // own figure is used only when its date gives no difference. The state in the last column
        // is taken from this number, so the two agree.
        const std::int64_t days = daysBetweenDates(today, item.date).value_or(item.days);
        rows.push_back({item.date, isolateLeftToRight(std::to_string(days)), item.label, item.number, item.who, hrExpiryState(days)});
    }
    return rows;
}

}  // namespace tesvar
