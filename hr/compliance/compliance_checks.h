#pragma once
// The compliance checks of the HR board: eleven groups, always all of them and in a fixed order, of the
// active employees and establishment documents that break a statutory or data rule payroll, the Mudad file,
// GOSI and Qiwa depend on. Reads only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/contracts/employment_contract.h"

namespace tesvar {

struct ComplianceFinding {
    std::string value;                      // the detail shown; may be empty
    std::optional<std::int64_t> employeeId;  // none for an establishment document
    std::string label;                      // "code — name", or the document's name or kind label
};

struct ComplianceIssueGroup {
    std::string key;
    std::string title;
    std::string hint;
    std::vector<ComplianceFinding> findings;
};

// Per employee the active contract with the latest start date (the last read of equal dates).
std::map<std::int64_t, EmploymentContract> listActiveContracts(const HrContext& context);
// The eleven groups: contract, qiwa, gosi, id, id_expired, iban, medical, wage, probation, account,
// company_docs. Database failures reach the caller.
std::vector<ComplianceIssueGroup> listComplianceIssues(const HrContext& context);

}  // namespace tesvar
