/*
 * Each load reads afresh through the HrContext it is given and returns a complete struct, sharing
 * no state with the other loads. The board puts checks, expiring dates and task deadlines together
 * under one day window. The readiness loads pair an employee with the running contract and hand
 * its Qiwa number and status to governmentReadiness.
 */
#include "hr/compliance/compliance_screen_state.h"

#include <optional>

#include "hr/contracts/employment_contract.h"
#include "hr/performance/performance_repository.h"

namespace tesvar {

EstablishmentDocumentsLoad loadEstablishmentDocuments(const HrContext& context) {
    HrRepository repository(context);
    return EstablishmentDocumentsLoad{repository.listCompanyDocs(), loadHrLookups(context)};
}

ComplianceBoardData loadComplianceBoard(const HrContext& context) {
    ComplianceBoardData data;
    data.alertDaysText = context.settingOr("hr.alert_days", "60");
    // The text above is kept for display; this number is what limits both the expiring dates and
    // the deadlines.
    const std::int64_t window = hrAlertDays(context);
    data.groups = listComplianceIssues(context);
    data.expiring = hrExpiryAlerts(context, window);
    for (HrTaskReminder& r : PerformanceRepository(context).listHrTaskReminders())
        if (r.days <= window) data.deadlines.push_back(std::move(r));
    return data;
}

std::vector<GovReadinessRow> loadGovernmentReadiness(const HrContext& context) {
    std::vector<GovReadinessRow> out;
    const auto contracts = listActiveContracts(context);
    for (Employee& e : HrRepository(context).searchEmployees("active")) {
        const auto c = contracts.find(e.id.value_or(0));
        // Both stay null without a running contract. With one, a missing status becomes an empty
        // text, so governmentReadiness can tell the two cases apart.
        std::optional<std::string> qiwaNo, qiwaStatus;
        if (c != contracts.end()) {
            qiwaNo = c->second.qiwa_no;
            qiwaStatus = c->second.qiwa_status.value_or("");
        }
        // The employee is moved into the row first, so the readiness must be worked out from
        // row.employee and no longer from e.
        GovReadinessRow row{std::move(e), {}};
        row.entries = governmentReadiness(row.employee, qiwaNo, qiwaStatus);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<GovernmentReadiness> loadEmployeeGovernmentReadiness(const HrContext& context, std::int64_t employeeId) {
    HrRepository repository(context);
    const std::optional<Employee> employee = repository.findEmployeeById(employeeId);
    if (!employee) return {};
    const std::optional<EmploymentContract> contract = ContractService(context).activeContractOf(employeeId);
    return governmentReadiness(*employee, contract ? contract->qiwa_no : std::nullopt,
                               contract ? std::optional<std::string>(contract->qiwa_status.value_or("")) : std::nullopt);
}

}  // namespace tesvar
