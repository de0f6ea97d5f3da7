#pragma once
// Annual leave: what an employee has earned month by month from the join date, the manual adjustments (opening
// balances of staff moved from another system, corrections) and the approved annual leave, at a date.
//
// Approved leave is counted in one of two ways. The approval of a new request keeps every approved annual leave,
// whatever its dates, so nobody is approved twice on the same days. A balance "as of" a date (the balances tab,
// a settlement at its end date, a month-end provision, the balance report) counts only the approved days up to
// that date: leave approved for August is not yet taken in June, and an end-of-service settlement must pay it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

struct AnnualLeaveBalance {
    double accrued = 0;
    double adjustments = 0;
    double taken = 0;
};

// The calendar date of a text whose first ten characters are "yyyy-MM-dd" (a real day), none otherwise.
std::optional<std::chrono::year_month_day> isoCalendarDay(std::string_view text);

// accrued + adjustments − taken, rounded to two decimals.
double annualLeaveBalanceRemaining(const AnnualLeaveBalance& balance);

// The days earned from the join date up to the date at a yearly entitlement. Month k of service ends k calendar
// months after the join date on the same day of the month; a day the month lacks rolls forward into the next
// month (31 January + 1 month is 3 March, or 2 March in a leap year), never back to the month's last day. A
// month counts once its end is no later than the day after the date. The first 60 months earn
// max(yearly, 21) / 12 each, later months max(yearly, 30) / 12; the sum is rounded once to two decimals. A date
// before the join date earns nothing.
double accruedAnnualLeaveDays(std::chrono::year_month_day join, std::chrono::year_month_day asOf, double yearlyDays);

// How approved annual leave is counted as taken (see above).
enum class LeaveTakenCount {
    AllApproved,  // every approved annual leave: the approval check of a new request
    UpToDate,     // each approved leave clipped to its days up to the date: balances as of a date
};

struct EmployeeLeaveBalance {
    AnnualLeaveBalance balance;
    std::string code;
    std::int64_t id = 0;
    std::string name;
};

struct LeaveAdjustment {
    std::string day;
    double days = 0;
    std::int64_t id = 0;
    std::optional<std::string> note;
    std::string typeName;  // empty when the type is missing
};

// The reason of the adjustment that carries a new employee's opening balance.
inline constexpr std::string_view kOpeningLeaveNote = "رصيد إجازات افتتاحي";
// The yearly days a contract's leave days give the balance: never below the 21 the law grants.
double yearlyLeaveEntitlement(std::int64_t contractDays);

inline constexpr std::string_view kNoAnnualLeaveType =
    "لا يوجد نوع إجازة سنوية — عرّفه من إعداد الموارد البشرية قبل إدخال الرصيد الافتتاحي";
inline constexpr std::string_view kAdjustmentReasonRequired = "سبب التسوية مطلوب";
inline constexpr std::string_view kAdjustmentSaved = "سُجّلت التسوية";

// The balances and adjustments of annual leave over the context's gateway. A plain object built on demand that
// keeps nothing between calls; a failing statement reaches the caller as the gateway's DbException.
class LeaveBalanceService {
public:
    explicit LeaveBalanceService(HrContext context);

    // The employee's balance at the date ("yyyy-MM-dd", today when none). ValidationError when the date text is
    // not a date. An unknown employee, or one without a readable join date, has accrued 0; without a leave type
    // of the rule annual, adjustments and taken are 0.
    AnnualLeaveBalance annualLeaveEntitlement(std::int64_t employeeId, const std::optional<std::string>& date,
                                              LeaveTakenCount taken) const;
    // One balance as of the date (today when none) per active employee, by employee code; approved leave is
    // counted up to the date. A fixed number of grouped queries, whatever the number of employees.
    std::vector<EmployeeLeaveBalance> activeEmployeesBrief(const std::optional<std::string>& date = std::nullopt) const;
    // The employee's adjustments of every leave type, newest day first.
    std::vector<LeaveAdjustment> listLeaveAdjustments(std::int64_t employeeId) const;
    // Inserts one adjustment and writes its audit row; returns its id. Needs hr.leaves; refuses an empty reason
    // with kAdjustmentReasonRequired and a date that is not one with "التاريخ غير صحيح: " and the text as typed,
    // before anything is written. The sign and size of the days are the user's to choose.
    std::int64_t saveLeaveAdjustment(std::int64_t employeeId, std::int64_t typeId, std::string_view date,
                                     std::string_view reason, double days) const;
    // Deletes one adjustment and writes its audit row (the employee, the day and the days). Needs hr.leaves; an
    // unknown id changes nothing and writes nothing.
    void deleteLeaveAdjustment(std::int64_t adjustmentId) const;
    // The first leave type of the rule annual by id, none when there is none.
    std::optional<std::int64_t> annualTypeId() const;
    // An opening balance typed on a new employee's card is an adjustment that offsets the leave earned from his
    // join date up to its day at the yearly days then in force. When the entitlement changes (a contract with
    // other leave days becomes the one in force, or the join date is first set), the adjustment moves by the
    // difference, as a delta, so the balance on its day stays what was typed. Inside the caller's transaction;
    // nothing without such an adjustment.
    void keepOpeningBalance(std::int64_t employeeId, const std::optional<std::string>& joinBefore, double yearlyBefore,
                            const std::optional<std::string>& joinAfter, double yearlyAfter) const;
    // Saves the opening balance of an employee just entered: the adjustment dated today that brings his balance
    // today to the typed days, against what his join date alone earns him at the 21 days a year of an employee
    // without a contract yet (the contract that later sets his entitlement moves it by the difference). Worked
    // out, not read back, so a synced file that holds the writes until the end gets the same figure. Needs
    // hr.leaves and a leave type of the rule annual (ValidationError otherwise); nothing when they already agree.
    void saveOpeningBalance(std::int64_t employeeId, const std::optional<std::string>& joinDate, double days) const;
    // The first day HR was kept in this program: the day its first employee was entered; none before any.
    std::optional<std::string> programFirstDay() const;
    // Why the leave balance of the employee cannot be trusted yet: he joined before the program's first day and
    // no opening balance (an adjustment of annual leave) nor any approved annual leave was ever entered for
    // him, so every day since his join date counts as untaken leave. None when it can.
    std::optional<std::string> openingBalanceMissing(std::int64_t employeeId) const;
    // The same against a first day the caller read once (programFirstDay): an import asks it of every row, and
    // the day, the least of every employee's entry, is read over the whole table.
    std::optional<std::string> openingBalanceMissing(std::int64_t employeeId, const std::optional<std::string>& firstDay) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
