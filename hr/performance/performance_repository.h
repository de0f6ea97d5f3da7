#pragma once
// The data service of grades, performance and HR tasks over the open company's gateway. Its generic save is
// the HR row save, and its date reader is parseHrDate. Every writing call tests hr.employees first and
// refuses with ValidationError before anything is written; a failing statement passes the gateway's
// DbException up, its transaction rolled back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hr/common/hr_context.h"
#include "hr/records/hr_tables.h"
#include "hr/tasks/hr_tasks.h"

namespace tesvar {

class DataGateway;

// One job grade of the ladder (hr_grades). max_salary 0 means no upper bound; only active grades are assigned.
struct JobGrade {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::int64_t level = 1;
    double min_salary = 0;
    double max_salary = 0;
    std::optional<std::string> notes;
    bool is_active = true;
};
JobGrade jobGradeFromRow(const Row& row);
ValueMap jobGradeToRow(const JobGrade& grade);

// One active employee on the ladder with his grade (held by id), job and department.
struct GradeLadderRow {
    std::int64_t employee_id = 0;
    std::string employee_code;
    std::string employee_name;
    std::optional<std::int64_t> grade_id;
    std::optional<std::string> grade_name;
    std::int64_t grade_level = 0;
    std::optional<std::string> job_name;
    std::optional<std::string> department_name;
};

inline constexpr std::string_view kGradeCodeNameRequired = "رمز الدرجة واسمها مطلوبان";
inline constexpr std::string_view kGradeLevelTooLow = "المستوى من 1 فأعلى";
inline constexpr std::string_view kGradeNegativePay = "الأجر لا يكون سالباً";
inline constexpr std::string_view kGradeMinAboveMax = "أدنى الأجر أكبر من أعلاه";
inline constexpr std::string_view kGradeCodeUsed = "رمز الدرجة مستخدم: ";
inline constexpr std::string_view kGradeHeld = "الدرجة مسندة إلى موظفين — أوقفها بدلاً من حذفها";

// The level proposed for a new grade: the highest loaded level + 1, 1 on an empty ladder.
std::int64_t proposedGradeLevel(const std::vector<JobGrade>& grades);
// The number of ladder rows holding the grade, counted by grade id: two grades of one name keep their own.
std::int64_t gradeHolders(const std::vector<GradeLadderRow>& ladder, std::int64_t gradeId);

class PerformanceRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit PerformanceRepository(HrContext context);
    // A service on the gateway alone: its user holds no right, so it only reads and saves plain rows.
    explicit PerformanceRepository(std::shared_ptr<DataGateway> gateway);

    std::int64_t saveRow(HrTable table, const ValueMap& columns, std::optional<std::int64_t> id);

    // Tasks with their steps (read with one steps query): live ones first, then by due date with undated
    // ones last, then by id. An employee id keeps his tasks only; openOnly keeps the live ones.
    std::vector<HrTask> listHrTasks(std::optional<std::int64_t> employeeId = std::nullopt, bool openOnly = false);
    std::optional<HrTask> getHrTask(std::int64_t id);
    // Checks, applies the step rule and writes the task with its steps in one transaction, then the audit
    // row. The task takes its id, its steps their ids, task id and position; on a refusal or a failed write
    // the task comes back as it was given. Returns the task id.
    std::int64_t saveHrTask(HrTask& task, std::optional<std::int64_t> userId = std::nullopt);
    // Re-reads the task, ticks or unticks the one step and saves it, all in one transaction. Refuses
    // "المهمّة غير موجودة" for a task gone and "المرحلة غير موجودة — أعد فتح المهمة" for a step the task no
    // longer has, writing nothing.
    HrTask setHrTaskStepDone(std::int64_t taskId, std::int64_t stepId, bool done);
    // Sets the status (done also ticks every step) and saves the task.
    void setHrTaskStatus(HrTask& task, std::string_view status);
    // The task and its steps in one batch, then the audit row.
    void deleteHrTask(std::int64_t id);
    // The reminder lines of every live task as of today.
    std::vector<HrTaskReminder> listHrTaskReminders();

    // Grades by level and code.
    std::vector<JobGrade> listGrades();
    // Checks, writes and audits the grade; the grade takes its id. Requires hr.employees; without hr.salary
    // the stored salary range is kept (0 for a new grade).
    std::int64_t saveGrade(JobGrade& grade);
    // Refused while any employee, ended ones too, holds the grade. Requires hr.employees.
    void deleteGrade(std::int64_t id);
    // Sets (or with none clears) the grade of every employee given, in one batch, with an "hr_grade_set"
    // audit row. Requires hr.employees.
    void assignGrade(const std::vector<std::int64_t>& employeeIds, std::optional<std::int64_t> gradeId);
    // Active employees: graded ones first by level descending, then by code; ungraded last.
    std::vector<GradeLadderRow> listGradeLadder();

    const HrContext& context() const { return context_; }

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
