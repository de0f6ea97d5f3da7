#pragma once
// The rules that turn one employee's month into pay lines: the month period and the days paid, the daily and
// hourly wages, absence, lateness and overtime, sick-leave pay tiers and unpaid leave, the month's adjustments
// and loan instalments, and the social-insurance (GOSI) shares. Plain functions of values, no database: the
// payroll service gathers the values and computeEmployeePay applies the rules in their order.
//
// Money is exact: every line's amount is rounded once to halalas (toHalalas), and gross, deductions and net are
// sums in halalas of the rounded lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/pay/pay_lines.h"
#include "hr/records/employee.h"

namespace tesvar {

inline constexpr std::string_view kPayrollPeriodFormat = "الشهر بصيغة 2026-12";
// "الشهر غير صحيح: " + the period as typed.
std::string payrollMonthInvalidMessage(std::string_view period);

struct PayrollPeriod {
    std::string from;  // first day, "yyyy-MM-dd"
    std::string to;    // last day
    int year = 0;
    int month = 0;
    int days = 0;  // days of the month
};
// ValidationError kPayrollPeriodFormat unless the text is four digits, "-" and two digits; a month outside
// 1–12 fails with payrollMonthInvalidMessage.
PayrollPeriod parsePayrollPeriod(std::string_view period);
// "yyyy-MM" of the calendar month that many months after the given one (negative: before).
std::string addPayrollMonths(int year, int month, int months);

// Days paid in the period [periodStart, periodEnd] for an employee joining and leaving on the dates (none: not
// given). A whole month pays the basis. Under the basis 30 a month of 30 or 31 days pays the days worked, at
// most 30; in February every missed day costs one day: 30 less the days missed. Under any other basis the days
// worked.
double payrollDays(int basis, const std::optional<std::string>& endDate, const std::optional<std::string>& joinDate,
                   std::string_view periodEnd, std::string_view periodStart);
// monthly ÷ days; 0 when days ≤ 0.
double dailyWage(double monthly, double days = 30);
// (monthly ÷ basis) ÷ day hours; 0 when either is ≤ 0.
double hourlyWage(int basis, double monthly, double dayHours);
// minutes ÷ 60 × (the hourly wage of the full wage + half the hourly wage of the basic wage).
double overtimePay(int basis, double minutes, double fullWage, double basicWage, double dayHours);
// The same in halalas as a payslip carries it, worked as one fraction and rounded once.
double overtimeAmount(int basis, double minutes, double fullWage, double basicWage, double dayHours);

struct SickPayTier {
    double days = 0;
    double payRatio = 1;
};
// The new days split over the tiers of the sick days of the past year: up to day 30 at full pay, up to day 90
// at three quarters, up to day 120 and beyond unpaid.
std::vector<SickPayTier> sickLeavePayTiers(double usedDays, double newDays);

struct GosiRates {
    double employeeAnnuityRate = 0;
    double employerAnnuityRate = 0;
    double employeeUnemploymentRate = 0;
    double employerUnemploymentRate = 0;
    double hazardRate = 0.02;
};
// "2024-07-03": the first day of the new social-insurance scheme.
std::string gosiNewSchemeStart();
GosiRates gosiRatesFor(const std::optional<std::string>& firstRegistration, std::string_view periodEnd, bool saudiRates);
double employeeGosiRate(const GosiRates& rates);
double employerGosiRate(const GosiRates& rates);
// 0 for a base ≤ 0; else the base capped at 45000 and, with Saudi rates, at least 1500.
double gosiContributoryWage(bool saudiRates, double base);

// PayrollLine and PayrollEmployee are the HR records' (attendance_records.h).
bool isEarningLine(const PayrollLine& line);
bool isDeductionLine(const PayrollLine& line);
// A deduction other than the employee's GOSI share.
bool isArticle92Deduction(const PayrollLine& line);

// The four settings of the computation, read afresh for every employee.
struct PayrollSettings {
    std::string monthBasis = "30";  // "actual": the days of the month
    double dayHours = 8;
    std::string lateMode = "minute";
    std::string otApproval = "1";
};
// hr.day_hours read as a number; empty or not a number gives 8.
double payrollDayHours(std::string_view setting);

// The employee's window of the period: the first and last day employed in it (`last` before `first` when he
// was not employed in it) and the date whose pay lines are in force.
struct PayrollWindow {
    PayrollPeriod period;
    int basis = 30;
    double days = 0;
    std::string first;
    std::string last;
    std::string payDate;
    bool employed() const { return last >= first; }
};
PayrollWindow payrollWindow(const Employee& employee, std::string_view period, const PayrollSettings& settings);

struct PayrollPayInput {
    PayItem item;
    double amount = 0;  // monthly amount in force
};
struct PayrollAttendanceInput {
    std::string day;
    std::string status;
    double late_min = 0;
    double early_min = 0;
    double ot_min = 0;
    double ot_approved_min = 0;
};
struct PayrollLeaveInput {
    std::string from_date;
    std::string to_date;
    std::string type_name;
    std::string rule;
    Value paid;                  // the type's paid share as stored
    double sickDaysBefore = 0;   // sick days of the 365 days before from_date (read by the caller for sick leaves)
};
struct PayrollAdjustmentInput {
    std::int64_t id = 0;
    std::string kind;
    std::string name;
    double amount = 0;
};
struct PayrollInstalmentInput {
    std::int64_t id = 0;
    std::string loanNumber;
    double amount = 0;
};
struct PayrollInputs {
    Employee employee;
    std::string period;
    PayrollSettings settings;
    std::vector<PayrollPayInput> payLines;
    std::vector<PayrollAttendanceInput> attendance;
    std::vector<PayrollLeaveInput> leaves;
    std::vector<PayrollAdjustmentInput> adjustments;
    std::vector<PayrollInstalmentInput> instalments;
};
// The employee's month from the values: lines in the order pay items, attendance, leaves, adjustments,
// instalments, GOSI; then gross, deductions and net.
PayrollEmployee computeEmployeePay(const PayrollInputs& inputs);

}  // namespace tesvar
