#pragma once
// The building blocks every HR report loader shares: the employee search clause, the filter's dates and
// payroll months, the attendance days query, the in-service test, the in-memory search, the number forms the
// HR reports print and the label tables of their codes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "hr/common/hr_context.h"
#include "database/gateway/sql_value.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

class DataGateway;

// What a loader needs besides the gateway and the filter: the signed-in user's check (the loaders that return
// pay, loan or settlement figures test hr.salary themselves) and today's date.
struct HrReportAccess {
    PermissionCheck hasPermission;        // empty: nothing is allowed
    std::function<std::chrono::system_clock::time_point()> clock;  // empty: the local system clock
    bool allowed(std::string_view key) const { return hasPermission && hasPermission(key); }
    std::string todayText() const;
};

inline constexpr std::string_view kHrReportDateInvalid = "التاريخ غير صحيح";
inline constexpr std::string_view kHrReportUnknownGroup = "غير محدد";

// An HR context over the loader's gateway (not owned) with the access's check and clock, for the HR services
// the loaders reuse.
HrContext hrReportContext(DataGateway& gateway, const HrReportAccess& access);

// ValidationError with the missing right's text when the user lacks hr.salary.
void requireHrReportSalaryRight(const HrReportAccess& access);

// " AND (e.name LIKE ? ESCAPE '\' OR e.code LIKE ? ESCAPE '\' OR e.id_number LIKE ? ESCAPE '\')" with the
// trimmed search three times between "%" signs ("\", "%" and "_" stand for themselves); "" and no argument
// for an empty search.
std::string hrReportSearchClause(const ReportFilter& filter, Args& args);
// "yyyy-MM-dd" of a typed date; ValidationError "التاريخ غير صحيح" when it is none.
std::string requireReportDate(std::string_view text);
// "yyyy-MM" of requireReportDate.
std::string reportMonth(std::string_view text);
// Appends the months of the from and to dates and returns "r.period >= ? AND r.period <= ? AND r.status <>
// 'draft'".
std::string payrollPeriodClause(const ReportFilter& filter, Args& args);
// The attendance days of the filter's range with the employee's code and name and the department (dept), the
// extra condition and the search, by day and code.
Rows queryAttendanceDays(DataGateway& gateway, const ReportFilter& filter, std::string_view extraCondition);

// The SQL condition of an employee `e` in service on a date; the date is appended twice.
std::string inServiceAt(std::string_view date, Args& args);
// The same test on the stored texts: joined on or before the date (or no join date), and not ended or ended
// on or after it (an ended employee without an end date is out).
bool inServiceOn(std::string_view joinDate, std::string_view status, std::string_view endDate, std::string_view date);
// The turnover report's count of one employee on a date: join date empty or not after it, and either not
// ended or an end date whose first ten characters are not before it.
bool headcountOn(std::string_view joinDate, std::string_view status, std::string_view endDate, std::string_view date);

// The value's text (absent counts as empty), lower-cased, holds the lower-cased search.
bool rowMatchesSearch(const std::optional<std::string>& value, std::string_view search);

// "3.25": two decimals, no grouping.
std::string hrYearsText(double years);
// "42.9%": one decimal and "%".
std::string hrShareText(double percent);
// "4.0": one decimal, no grouping.
std::string hrOneDecimalText(double value);
// Characters 12 to 16 ("HH:mm") of a stored moment of 16 characters or more, else "".
std::string hrClockText(const std::optional<std::string>& stored);
// The upper-cased code, "سعودي" for SA.
std::string hrNationalityText(std::string_view code);
bool hrIsSaudiCode(std::string_view code);

// The label of a code in the report label tables, the code itself when it has none.
std::string hrGenderLabel(std::string_view code);
std::string hrEmployeeStatusLabel(std::string_view code);
std::string hrAttendanceStatusLabel(std::string_view code);
std::string hrRunStatusLabel(std::string_view code);
// "منتهية" below 0 days, "تنتهي اليوم" at 0, "خلال شهر" up to 30, "قريبة" beyond.
std::string hrExpiryState(std::int64_t daysLeft);

}  // namespace tesvar
