#pragma once
// The organisation catalogues of HR: departments (a tree, each with a manager, a cost centre and a branch) and
// jobs with their approved headcount. Employees point to a department and a job, contracts to a job.
// Saves and deletes need hr.settings and write no audit entry.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hr/common/hr_context.h"

namespace tesvar {

struct Job {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::optional<std::string> occupation;
    std::optional<std::int64_t> department_id;
    std::int64_t headcount = 0;
    bool saudi_only = false;
    bool is_active = true;
};

struct Department {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> name_en;
    std::optional<std::int64_t> parent_id;
    std::optional<std::int64_t> manager_id;
    std::optional<std::int64_t> cost_center_id;
    std::optional<std::int64_t> branch_id;
    bool is_active = true;
};

Job jobFromRow(const Row& row);
ValueMap jobToMap(const Job& job);
Department departmentFromRow(const Row& row);
ValueMap departmentToMap(const Department& department);

// The names from the top of the tree down to the department, joined with " › ". The walk up stops at the
// top, at a parent not among the departments, and at a department met before, so a cycle stored by older
// data never hangs it.
std::string departmentPath(const std::vector<Department>& departments, const Department& department);

// The cells of a job's staffing: headcount and vacancy as shown ("—" when no headcount is set), and whether
// the job is over its headcount (shown in dark red).
struct JobStaffing {
    std::string headcount;
    std::string vacancy;
    bool overstaffed = false;
};
JobStaffing jobStaffing(const Job& job, std::int64_t occupied);

inline constexpr std::string_view kJobCodeAndNameRequired = "رمز الوظيفة واسمها مطلوبان";
inline constexpr std::string_view kJobCodeUsed = "رمز الوظيفة مستعمل";
inline constexpr std::string_view kDepartmentCodeAndNameRequired = "رمز الإدارة واسمها مطلوبان";
inline constexpr std::string_view kDepartmentCodeUsed = "رمز الإدارة مستعمل";
inline constexpr std::string_view kDepartmentLoop = "لا تكون الإدارة أباً لنفسها ولا لما فوقها";
inline constexpr std::string_view kJobHasEmployees = "على الوظيفة موظفون — غيّر وظائفهم أولاً";
inline constexpr std::string_view kDepartmentHasEmployees = "في الإدارة موظفون — انقلهم أولاً";
inline constexpr std::string_view kDepartmentHasChildren = "للإدارة إدارات فرعية — احذفها أو انقلها أولاً";

class OrganisationService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit OrganisationService(HrContext context);

    std::vector<Department> listDepartments();
    std::vector<Job> listJobs();
    // Active employees per job and per department.
    std::map<std::int64_t, std::int64_t> activeHeadcountByJob();
    std::map<std::int64_t, std::int64_t> activeHeadcountByDepartment();
    // The largest integer code plus one, padded with "0" to 3 characters for jobs and 2 for departments. A
    // device working apart numbers in its own part («0002-01», «0002-001»), after its own codes. Inside a save
    // on the data server the codes read are the save's condition.
    std::string nextHrCode(bool jobs = false);

    std::int64_t saveJob(Job& job);
    std::int64_t saveDepartment(Department& department);
    // As above; a new record with a blank code takes the next code, drawn inside the save, so two devices
    // saving at once never take one code. A code given is kept as given.
    std::int64_t saveJobWithNextCode(Job& job);
    std::int64_t saveDepartmentWithNextCode(Department& department);
    // The guards are read inside the deleting transaction.
    void deleteJob(std::int64_t id);
    void deleteDepartment(std::int64_t id);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
