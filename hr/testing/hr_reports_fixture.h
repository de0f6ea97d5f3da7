#pragma once
// A company file for the HR report tests and benchmark: the payroll test company with one small scene that
// every report reads (two departments, branches, a job, staff of every status, two months of runs beside a
// draft, settlements, attendance days, leaves, loans, documents and contracts), and a large staff with twelve
// monthly runs for the benchmark. The clock stands at 2026-03-10.

#include <cstdint>
#include <optional>
#include <string>

#include "hr/testing/payroll_fixture.h"

namespace tesvar::testing {

class HrReportsCompany : public PayrollCompany {
public:
    HrReportsCompany();

    struct ReportEmployee {
        std::string code;
        std::string name;
        std::string nationality = "SA";
        std::string gender = "m";
        std::string status = "active";
        std::optional<std::string> join = std::nullopt;
        std::optional<std::string> end = std::nullopt;
        std::optional<std::string> endReason = std::nullopt;
        std::optional<std::int64_t> department = std::nullopt;
        std::optional<std::int64_t> branch = std::nullopt;
        std::optional<std::int64_t> job = std::nullopt;
        std::optional<std::int64_t> costCenter = std::nullopt;
        std::optional<std::string> idNumber = std::nullopt;
        std::optional<std::string> gosiNo = std::nullopt;
        std::optional<std::string> qiwa = std::nullopt;
    };
    std::int64_t addReportEmployee(const ReportEmployee& row);

    struct RunPay {
        double days = 30, gross = 0, deductions = 0, net = 0, gosiWage = 0, gosiEe = 0, gosiEr = 0;
    };
    // A run of the period in the status, without employees.
    std::int64_t addReportRun(const std::string& docNo, const std::string& period, const std::string& status);
    // The employee's pay in the run, with its lines: BASIC and HOUSING (gross split 80/20), GOSI (the employee's
    // share) and GOSI_ER (the employer's share).
    void addRunPay(std::int64_t run, std::int64_t employee, const RunPay& pay);

    // The scene of the report tests (see the test file for what it holds).
    struct Scene {
        std::int64_t finance = 0, sales = 0;          // departments
        std::int64_t riyadh = 0, jeddah = 0;          // branches
        std::int64_t accountant = 0;                  // job
        std::int64_t admin = 0;                       // cost centre of finance
        std::int64_t ahmad = 0, sara = 0, john = 0, omar = 0, layla = 0, khalid = 0;
    };
    Scene addScene();

    // `count` employees with BASIC and HOUSING pay, and one run per month of 2025 holding all of them, with
    // attendance days, a leave and a loan instalment per employee, in one transaction.
    void addReportStaff(int count);
};

}  // namespace tesvar::testing
