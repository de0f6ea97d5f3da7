/*
 * Supplies the HR report loaders with SQL conditions, in-memory tests and display texts, so that
 * separate reports filter and print alike. A condition builder returns text with ? marks and
 * appends the matching values to the caller's Args, so the caller must join the conditions in the
 * same order as it calls the builders. queryAttendanceDays shows the whole path: the filter's
 * dates first, then the search, then the gateway. Typed dates go through requireReportDate, which
 * throws before a query runs.
 */
#include "hr/reports/hr_report_blocks.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/common/hr_context.h"

namespace tesvar {

namespace {

// "%", "_" and the escape character stand for themselves in a LIKE pattern with ESCAPE '\'.
std::string hrReportLikePattern(std::string_view text) {
    // The outer "%" signs make this a contains match: the text 50% becomes %50\%%, where only the
    // first and last signs are wildcards.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string hrReportLabelOf(const std::vector<std::pair<std::string_view, std::string_view>>& table, std::string_view code) {
    for (const auto& [key, label] : table)
        if (key == code) return std::string(label);
    return std::string(code);
}

// With one decimal, -0.04 prints as -0.0 and comes out as 0.0, while -0.06 keeps its sign as -0.1.
std::string hrReportFixed(double value, int decimals) {
    // A ratio over zero would otherwise show as nan or inf in a report cell.
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // "-0.0" reads as a sign with nothing behind it.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace

std::string HrReportAccess::todayText() const {
    HrContext context;
    context.clock = clock;
    return context.today();
}

HrContext hrReportContext(DataGateway& gateway, const HrReportAccess& access) {
    HrContext context;
    // The aliasing constructor with an empty owner gives a pointer that never deletes the gateway
    // and does not keep it alive, so the gateway must outlive the context and its copies.
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<DataGateway>(), &gateway);
    context.hasPermission = access.hasPermission;
    context.clock = access.clock;
    return context;
}

void requireHrReportSalaryRight(const HrReportAccess& access) {
    if (!access.allowed("hr.salary")) throw ValidationError(hrMissingRightText("hr.salary"));
}

std::string hrReportSearchClause(const ReportFilter& filter, Args& args) {
    const std::string_view search = utf8::trim(filter.search);
    if (search.empty()) return {};
    const std::string pattern = hrReportLikePattern(search);
    // One value for each of the three ? marks below; a column added to the condition needs another
    // round here.
    for (int i = 0; i < 3; ++i) args.emplace_back(pattern);
    return " AND (e.name LIKE ? ESCAPE '\\' OR e.code LIKE ? ESCAPE '\\' OR e.id_number LIKE ? ESCAPE '\\')";
}

std::string requireReportDate(std::string_view text) {
    const std::optional<std::string> date = normalizeDateText(std::optional<std::string_view>(text));
    // The length test guards the cut below, which also drops a time part after the date.
    if (!date || date->size() < 10) throw ValidationError(std::string(kHrReportDateInvalid));
    return date->substr(0, 10);
}

std::string reportMonth(std::string_view text) { return requireReportDate(text).substr(0, 7); }

// Whole months count whatever the day: 2024-01-31 to 2024-03-01 takes in 2024-01, 2024-02 and
// 2024-03. The caller's query must name the payroll run table r.
std::string payrollPeriodClause(const ReportFilter& filter, Args& args) {
    args.emplace_back(reportMonth(filter.from));
    args.emplace_back(reportMonth(filter.to));
    return "r.period >= ? AND r.period <= ? AND r.status <> 'draft'";
}

// extraCondition lands between the date marks and the search marks and brings no arguments of its
// own, so it must hold no ? mark and must start with its own " AND".
Rows queryAttendanceDays(DataGateway& gateway, const ReportFilter& filter, std::string_view extraCondition) {
    Args args{requireReportDate(filter.from), requireReportDate(filter.to)};
    std::string sql =
        "SELECT a.*, e.code, e.name, d.name AS dept FROM hr_attendance a JOIN hr_employees e ON e.id = a.employee_id "
        "LEFT JOIN hr_departments d ON d.id = e.department_id WHERE a.day >= ? AND a.day <= ?";
    sql += extraCondition;
    sql += hrReportSearchClause(filter, args);
    sql += " ORDER BY a.day, e.code";
    return gateway.query(sql, args);
}

std::string inServiceAt(std::string_view date, Args& args) {
    args.emplace_back(std::string(date));
    args.emplace_back(std::string(date));
    return "(COALESCE(e.join_date, '') = '' OR e.join_date <= ?) AND (e.status <> 'ended' OR COALESCE(e.end_date, '') >= ?)";
}

// The texts compare as dates because yyyy-MM-dd sorts in calendar order. The last day counts: an
// employee ended on 2024-05-10 is in on that day and out on 2024-05-11.
bool inServiceOn(std::string_view joinDate, std::string_view status, std::string_view endDate, std::string_view date) {
    if (!joinDate.empty() && joinDate > date) return false;
    if (status != "ended") return true;
    return !endDate.empty() && endDate >= date;
}

bool headcountOn(std::string_view joinDate, std::string_view status, std::string_view endDate, std::string_view date) {
    if (!joinDate.empty() && joinDate > date) return false;
    if (status != "ended") return true;
    return !endDate.empty() && endDate.substr(0, 10) >= date;
}

bool rowMatchesSearch(const std::optional<std::string>& value, std::string_view search) {
    // Only ASCII letters are folded, so Arabic text must match exactly as typed.
    const std::string needle = utf8::asciiLower(utf8::trim(search));
    if (needle.empty()) return true;
    return utf8::asciiLower(value.value_or(std::string())).find(needle) != std::string::npos;
}

std::string hrYearsText(double years) { return hrReportFixed(years, 2); }
std::string hrShareText(double percent) { return hrReportFixed(percent, 1) + "%"; }
std::string hrOneDecimalText(double value) { return hrReportFixed(value, 1); }

std::string hrClockText(const std::optional<std::string>& stored) {
    // Sixteen characters reach just past the minutes: "2024-05-10 08:30" gives "08:30".
    if (!stored || stored->size() < 16) return {};
    return stored->substr(11, 5);
}

bool hrIsSaudiCode(std::string_view code) { return utf8::asciiUpper(utf8::trim(code)) == "SA"; }

std::string hrNationalityText(std::string_view code) {
    const std::string upper = utf8::asciiUpper(code);
    return upper == "SA" ? std::string("سعودي") : upper;
}

std::string hrGenderLabel(std::string_view code) {
    return hrReportLabelOf({{"m", "ذكر"}, {"f", "أنثى"}}, code);
}

std::string hrEmployeeStatusLabel(std::string_view code) {
    return hrReportLabelOf({{"active", "على رأس العمل"}, {"suspended", "موقوف"}, {"ended", "انتهت خدمته"}}, code);
}

std::string hrAttendanceStatusLabel(std::string_view code) {
    return hrReportLabelOf({{"present", "حاضر"},
                            {"absent", "غائب"},
                            {"missing", "بصمة ناقصة"},
                            {"rest", "راحة"},
                            {"holiday", "عطلة رسمية"},
                            {"leave", "إجازة"},
                            {"unscheduled", "بلا جدول"}},
                           code);
}

std::string hrRunStatusLabel(std::string_view code) {
    if (code == "approved") return "معتمد";
    if (code == "posted") return "مرحّل";
    if (code == "paid") return "مصروف";
    // Unlike the table lookups above, any code other than the three reads as a draft here.
    return "مسودة";
}

std::string hrExpiryState(std::int64_t daysLeft) {
    if (daysLeft < 0) return "منتهية";
    if (daysLeft == 0) return "تنتهي اليوم";
    // Day 30 still falls within the month; day 31 takes the last label.
    if (daysLeft <= 30) return "خلال شهر";
    return "قريبة";
}

}  // namespace tesvar
