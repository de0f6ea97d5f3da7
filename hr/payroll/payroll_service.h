#pragma once
// The payroll computation over the company file: computeEmployee gathers one employee's month (pay lines in
// force, the pay item catalogue, attendance, approved leaves, the month's adjustments and unpaid instalments)
// and applies the payroll rules to it. It only reads; the payroll run stores what it returns. The four
// settings are read again at every call.

#include <cstdint>
#include <string>
#include <string_view>

#include "hr/common/hr_context.h"
#include "hr/payroll/payroll_rules.h"

namespace tesvar {

class PayrollService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit PayrollService(HrContext context);

    // ValidationError with the period messages of parsePayrollPeriod; database failures pass through.
    PayrollEmployee computeEmployee(const Employee& employee, std::string_view period) const;
    // The values computeEmployee applies the rules to, as read now.
    PayrollInputs readPayrollInputs(const Employee& employee, std::string_view period) const;
    PayrollSettings currentPayrollSettings() const;

    // The approved sick-leave days of the employee inside the 365 days before the date, the date itself not
    // counted.
    double sickDaysInPrecedingYear(std::int64_t employeeId, std::string_view date) const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
