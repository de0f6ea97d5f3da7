#pragma once
// The final clearance of a settlement as a printable report: the employee's facts, the settlement's lines with
// their details, what the employee receives (or owes), his acknowledgement with the clearance checklist, and
// the signatures. Data only; printing and the PDF belong to the printing area.

#include <optional>
#include <string>
#include <vector>

#include "hr/records/employee.h"
#include "hr/settlements/settlement_service.h"
#include "printing/report/report_frame.h"

namespace tesvar {

// The detail beside a line of settlementItemLines, in the interface language: how the award, the leave
// allowance and the notice were reached; empty for the other lines. The screen shows it as the line's help.
std::string settlementLineDetail(const Settlement& settlement, const std::string& label);

// jobName: the name of the employee's job, none when it is not known.
PrintableReport settlementClearancePrintout(const Settlement& settlement, const std::optional<Employee>& employee,
                                            const std::vector<ClearanceItem>& checklist, const std::optional<std::string>& jobName);

}  // namespace tesvar
