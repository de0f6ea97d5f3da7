#pragma once
// The loads of the compliance screens without widgets, run on a worker: the establishment documents with the
// lookups, the board's checks, expiring dates and task deadlines, and the government readiness of every
// active employee or of one employee's file.

#include <cstdint>
#include <string>
#include <vector>

#include "hr/alerts/hr_alerts.h"
#include "hr/compliance/company_docs.h"
#include "hr/compliance/compliance_checks.h"
#include "hr/government/government_readiness.h"
#include "hr/repository/hr_repository.h"
#include "hr/tasks/hr_tasks.h"

namespace tesvar {

struct EstablishmentDocumentsLoad {
    std::vector<CompanyDocument> documents;
    HrLookups lookups;
};
EstablishmentDocumentsLoad loadEstablishmentDocuments(const HrContext& context);

// What the board shows after one load.
struct ComplianceBoardData {
    std::vector<ComplianceIssueGroup> groups;
    std::vector<HrAlert> expiring;
    std::vector<HrTaskReminder> deadlines;
    std::string alertDaysText;  // hr.alert_days as typed ("60" when missing)
};
// The board's reads: the checks, the expiring dates in the window of hr.alert_days (60 for a text that is no
// number), and the task deadlines within it.
ComplianceBoardData loadComplianceBoard(const HrContext& context);

struct GovReadinessRow {
    Employee employee;
    std::vector<GovernmentReadiness> entries;
};
// Every active employee by code with his readiness, against his running contract's Qiwa number and status.
std::vector<GovReadinessRow> loadGovernmentReadiness(const HrContext& context);
// One employee's readiness against his running contract; none when the employee is gone.
std::vector<GovernmentReadiness> loadEmployeeGovernmentReadiness(const HrContext& context, std::int64_t employeeId);

}  // namespace tesvar
