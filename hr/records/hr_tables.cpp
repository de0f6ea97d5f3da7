/*
 * Maps each HrTable value to the literal name of its table through one switch, so that code
 * building SQL can take a value of the enumeration and get the text to put in the statement.
 */
#include "hr/records/hr_tables.h"

namespace tesvar {

std::string_view hrTableName(HrTable table) noexcept {
    switch (table) {
        case HrTable::employees: return "hr_employees";
        case HrTable::departments: return "hr_departments";
        case HrTable::jobs: return "hr_jobs";
        case HrTable::grades: return "hr_grades";
        case HrTable::contracts: return "hr_contracts";
        case HrTable::documents: return "hr_documents";
        case HrTable::dependents: return "hr_dependents";
        case HrTable::custody: return "hr_custody";
        case HrTable::probationReviews: return "hr_probation_reviews";
        case HrTable::payItems: return "hr_pay_items";
        case HrTable::employeePay: return "hr_emp_pay";
        case HrTable::contacts: return "hr_contacts";
        case HrTable::files: return "hr_files";
        case HrTable::tasks: return "hr_tasks";
        case HrTable::taskSteps: return "hr_task_steps";
        case HrTable::perfCycles: return "hr_perf_cycles";
        case HrTable::perfGoals: return "hr_perf_goals";
        case HrTable::perfReviews: return "hr_perf_reviews";
        case HrTable::companyDocs: return "hr_company_docs";
    }
    // Reached only when the argument holds none of the listed values, for example after a cast
    // from an integer; the function must still return a name.
    return "hr_employees";
}

}  // namespace tesvar
