#pragma once
// Monthly pay adjustments: a one-off earning (bonus, commission, allowance) or deduction (penalty) of one
// employee in one payroll month, turned into a pay line by that month's payroll. Once the employee's run of the
// month is approved, posted or paid its lines are frozen, so an adjustment of that employee and month is
// refused: a change then would never reach his pay. An edit checks the month and employee it had and the ones
// it gets, so it cannot be moved out of a frozen month either.
//
// Saving and deleting re-test hr.leaves and hr.salary; the check and the write run in one transaction. Audit
// rows name the employee, month and kind, never an amount.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"
#include "hr/records/employee.h"

namespace tesvar {

class DataGateway;

// MonthlyAdjustment (id 0 until saved), its reading from a row and the kind labels are the HR records'.

inline constexpr std::string_view kAdjustmentNameRequired = "البيان مطلوب";
inline constexpr std::string_view kAdjustmentAmountPositive = "المبلغ أكبر من صفر";

// Fourteen months "yyyy-MM", newest first: the month after today's, today's, then the twelve before it.
std::vector<std::string> recentPeriodChoices(std::string_view today);

// The adjustments of the month (of one employee when given), by employee code then entry order.
std::vector<MonthlyAdjustment> readPayAdjustments(DataGateway& gateway, std::string_view period,
                                                  std::optional<std::int64_t> employeeId = std::nullopt);

class PayAdjustmentService {
public:
    explicit PayAdjustmentService(HrContext context);

    std::vector<MonthlyAdjustment> listPayAdjustments(std::string_view period,
                                                      std::optional<std::int64_t> employeeId = std::nullopt) const;
    // ValidationError naming the run when the employee's run of the month is approved, posted or paid.
    void ensurePayrollNotPosted(std::string_view period, std::int64_t employeeId) const;
    // Checks, then inserts or updates; returns the id (also set on the record).
    std::int64_t saveMonthlyAdjustment(MonthlyAdjustment& adjustment) const;
    // Deletes the stored adjustment, checked against the run of its stored month and employee.
    void deleteMonthlyAdjustment(const MonthlyAdjustment& adjustment) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
