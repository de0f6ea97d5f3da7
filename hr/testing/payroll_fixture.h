#pragma once
// A company file for the payroll, posting and loan tests and benchmarks: the attendance test company with the
// seeded pay items and leave types and a chart holding the HR accounts (the cash box, a bank, the employees'
// parent with one account per employee), plus builders for attendance days, leaves, adjustments, loans and
// payroll runs written directly, so a test states only what it is about.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hr/records/employee.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar::testing {

class PayrollCompany : public AttendanceCompany {
public:
    PayrollCompany();

    std::int64_t cash = 0;  // "1311 الصندوق"
    std::int64_t bank = 0;  // "1321 البنك"

    struct StaffRow {
        std::string code;
        std::string name = "موظف";
        std::optional<std::string> join = "2024-01-01";
        std::optional<std::string> end = std::nullopt;
        std::string nationality = "SA";
        std::string scheme = "auto";
        std::optional<std::string> firstRegistration = std::nullopt;
        double gosiWage = 0;
        bool inGosi = true;
        bool withAccount = true;
    };
    // An active employee, with his own ledger account under the employees' parent unless told otherwise.
    std::int64_t addStaffMember(const StaffRow& row);
    Employee employee(std::int64_t id);

    void addAttendanceDay(std::int64_t employee, const std::string& day, const std::string& status, int late = 0, int early = 0,
                          int ot = 0, int otApproved = 0);
    std::int64_t addLeave(std::int64_t employee, const std::string& typeCode, const std::string& from, const std::string& to,
                          const std::string& status = "approved");
    std::int64_t leaveType(const std::string& code);
    std::int64_t addAdjustment(std::int64_t employee, const std::string& period, const std::string& kind, const std::string& name,
                               double amount);
    // A loan row with its plan (period, amount, paid), without a voucher.
    std::int64_t addLoanRows(std::int64_t employee, const std::string& docNo, const std::vector<std::tuple<std::string, double, bool>>& plan);
    // A run of the period in the status, holding the employees.
    std::int64_t addRun(const std::string& docNo, const std::string& period, const std::string& status,
                        const std::vector<std::int64_t>& employees);
    void addRunLine(std::int64_t run, std::int64_t employee, const std::string& code, std::optional<std::int64_t> refId, double amount = 0);

    // The whole staff of the payroll benchmark: `count` employees each with BASIC, HOUSING and TRANSPORT, a month
    // of attendance (a late day, an absence, overtime) in `period`, an approved sick leave, an adjustment and an
    // instalment of a loan. In one transaction; the employees' ids by code.
    std::vector<std::int64_t> addPayrollStaff(int count, const std::string& period);

private:
    std::int64_t employeesParent_ = 0;
    int accountCounter_ = 0;
};

}  // namespace tesvar::testing
