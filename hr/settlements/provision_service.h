#pragma once
// ProvisionService: the monthly end-of-service and leave provisions. At each month end every employee still
// in service is owed, on paper, the award as if the employer ended his contract that day and the cash value
// of his remaining annual leave; only the change since the last booking is posted, in one journal per month.
// Months are posted strictly in order and only the latest can be cancelled. A plain object built on demand;
// the writes test the HR rights themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kProvisionPeriodFormat = "الشهر بصيغة 2026-12";

struct ProvisionRow {
    std::int64_t employeeId = 0;
    std::string code;
    std::string name;
    std::optional<std::int64_t> costCenterId;
    double eosLiability = 0;
    double eosPrevious = 0;
    double leaveLiability = 0;
    double leavePrevious = 0;
};

struct ProvisionMonth {
    std::string period;
    std::int64_t employees = 0;
    double eosDelta = 0;
    double leaveDelta = 0;
    std::string docNo;  // empty when the month needed no journal
};

class ProvisionService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit ProvisionService(HrContext context);

    // One row per employee provided for at the month's end, by code. An employee whose join date is filled in
    // but is no date is refused by name: his service cannot be provided for as if it were none.
    std::vector<ProvisionRow> computeProvisions(std::string_view period) const;
    // The posted months, newest first.
    std::vector<ProvisionMonth> listProvisionMonths() const;
    // Posts the month's differences in one journal dated its last day; returns the number of employees
    // computed. Requires hr.settlement and hr.payroll_post.
    std::int64_t postProvisions(std::string_view period) const;
    // Cancels the latest posted month with its journal. Requires hr.settlement and hr.payroll_post.
    void cancelProvisions(std::string_view period) const;
    // True when one of the four provision account settings is empty.
    bool provisionAccountsMissing() const;

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
