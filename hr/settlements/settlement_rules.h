#pragma once
// The final settlement of an employee who leaves, and the pure rules behind it: the length of service, the
// end-of-service award by the reason the service ended, the dues, deductions and net, the payment deadline and
// the clearance checklist as stored. Nothing here touches the database.
//
// One award rule serves the settlement, the monthly provisions and the liabilities report, so the three can
// never disagree. The award's amount follows the service in years of 365 days, days counted inclusively; the
// resignation band (none, a third, two thirds, all) follows whole calendar years of service, so a leap day
// never moves an employee into a higher band early.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/format/money.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct Settlement {
    std::optional<std::int64_t> id;
    std::string doc_no;
    std::int64_t employee_id = 0;
    std::string end_date;
    std::string reason = "employer";
    bool notice_given = false;
    std::int64_t notice_days = 0;
    double years = 0;
    double eos_wage = 0;
    double eos = 0;
    double leave_days = 0;
    double leave_daily = 0;
    double leave_pay = 0;
    double full_wage = 0;
    double notice_pay = 0;
    double extra = 0;
    std::optional<std::string> extra_note;
    double prior_due = 0;
    double loans = 0;
    double custody = 0;
    bool custody_deduct = false;
    double other_ded = 0;
    std::optional<std::string> other_ded_note;
    double net = 0;
    std::string status = "draft";
    std::optional<std::int64_t> journal_id;
    std::optional<std::int64_t> pay_journal_id;
    std::optional<std::string> prev_status;
    std::optional<std::string> prev_end_date;
    std::optional<std::string> prev_end_reason;
    std::string clearance;
    std::optional<std::string> note;
    std::string employee_code;
    std::string employee_name;
    // Not stored: how the computation reached leave_days (earned, adjustments such as an opening balance,
    // taken), so the clerk sees which balance is paid. A settlement read back gets it from
    // SettlementService::leaveBasis.
    std::string leave_basis;
};

// A row of hr_settlements, optionally joined with employee_code and employee_name; never fails on NULL cells.
Settlement settlementFromRow(const Row& row);

// The reason codes with their Arabic labels, in the order the screens list them.
const std::vector<std::pair<std::string, std::string>>& settlementReasonLabels();
// The label of a reason code; a code not in the list shows as itself.
std::string settlementReasonLabel(std::string_view code);
// Notice is owed either way only when the employer ends the contract or the employee resigns.
bool settlementReasonOwesNotice(std::string_view reason);
// The hint beside the notice days not given: the employer pays them when he ended the contract, otherwise
// they are deducted from the one who resigned.
std::string settlementNoticeDaysHint(std::string_view reason);

// The length of a service from its first to its last day, both counted.
struct ServiceLength {
    double years = 0;       // (days + 1) / 365, unrounded: what the award's amount is computed from
    std::int64_t days = 0;  // days of service, both ends counted: years = days / 365 exactly
    int wholeYears = 0;     // calendar anniversaries reached by the day after the last day
    bool beyondWhole = false;  // some days of service run past the last whole year
};

// Of two "yyyy-MM-dd" texts; an end before the start, or a text that is no date, gives no service at all.
ServiceLength serviceLength(std::string_view start, std::string_view end);
// serviceLength(start, end).years.
double serviceYears(std::string_view start, std::string_view end);

// The unrounded award: half a month's wage for each of the first five years and a month's wage for each later
// year, pro rata. None for art80 and probation; a resignation gets none under two whole years, a third up to
// exactly five years, two thirds above five and under ten, everything from ten.
double endOfServiceAward(std::string_view reason, double monthlyWage, const ServiceLength& service);
// The same award in halalas, worked on the exact value of the wage and the days and rounded once: what a
// settlement and the monthly provision book.
Halalas endOfServiceAwardHalalas(std::string_view reason, double monthlyWage, const ServiceLength& service);
// The pay of a number of days (leave, notice) at a monthly wage of 30 days, rounded once: 33 days of
// 23 485.85 are 25 834.44. Days may be fractional (a leave balance of 12.5 days).
Halalas daysOfMonthlyWage(double days, double monthlyWage);

// Rounded to halalas, summed in the order of the record.
double settlementDues(const Settlement& s);
double settlementDeductions(const Settlement& s);
double settlementNet(const Settlement& s);

// The last day ("yyyy-MM-dd") of a period "yyyy-MM"; ValidationError "الفترة غير صحيحة: " and the text when
// the text is not of that form. The month rolls over as the calendar does (2024-13 ends 2025-01-31).
std::string monthEndFromPeriod(std::string_view period);

// The last day on which the settlement must be paid: a week after the end of service, two weeks when the
// employee ended it (resignation, or article 87).
std::string settlementPayDeadline(std::string_view endDate, std::string_view reason);

// The settlement's lines as the screen and printout show them, in this order: the award, the leave allowance,
// notice pay owed to the employee, other dues, then the deductions as negative amounts (remaining loans,
// deducted custody, another deduction, notice owed by a resigning employee). The award and the leave
// allowance are always there; any other line under half a halala is left out.
std::vector<std::pair<std::string, double>> settlementItemLines(const Settlement& s);
// The closing line's label: what the employee receives, or, for a negative net, what he owes.
std::string settlementNetLabel(const Settlement& s);
// A draft may be edited by a holder of hr.settlement.
bool canEditSettlement(const std::optional<Settlement>& selected, bool holdsSettlementRight);

// The ticked clearance keys of the stored text: split on ",", trimmed, empty entries dropped.
std::set<std::string> clearanceKeys(std::string_view stored);
// The keys sorted and joined by ",".
std::string clearanceText(const std::set<std::string>& keys);

}  // namespace tesvar
