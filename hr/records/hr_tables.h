#pragma once
// The HR tables the generic save and the code check may name. A table name reaches SQL text only from this
// closed list, never from a caller's text.

#include <string_view>

namespace tesvar {

enum class HrTable {
    employees,
    departments,
    jobs,
    grades,
    contracts,
    documents,
    dependents,
    custody,
    probationReviews,
    payItems,
    employeePay,
    contacts,
    files,
    tasks,
    taskSteps,
    perfCycles,
    perfGoals,
    perfReviews,
    companyDocs,
};

// The table's name in the schema.
std::string_view hrTableName(HrTable table) noexcept;

}  // namespace tesvar
