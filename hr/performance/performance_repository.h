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

struct PerformanceCycle {
    std::optional<std::int64_t> id;
    std::string name;
    std::string from_date;
    std::string to_date;
    std::string status = "open";
};
struct PerformanceGoal {
    std::optional<std::int64_t> id;
    std::int64_t cycle_id = 0;
    std::int64_t employee_id = 0;
    std::string title;
    std::optional<std::string> measure;
    double weight = 0;
    std::optional<double> score;
    std::optional<std::string> note;
};
struct PerformanceReview {
    std::optional<std::int64_t> id;
    std::int64_t cycle_id = 0;
    std::int64_t employee_id = 0;
    std::optional<std::int64_t> reviewer_id;
    double score = 0;
    std::optional<std::string> strengths;
    std::optional<std::string> improve;
    std::string status = "draft";
    std::optional<std::string> reviewed_at;
};
PerformanceCycle performanceCycleFromRow(const Row& row);
PerformanceGoal performanceGoalFromRow(const Row& row);
PerformanceReview performanceReviewFromRow(const Row& row);
ValueMap performanceCycleToRow(const PerformanceCycle& cycle);
ValueMap performanceGoalToRow(const PerformanceGoal& goal);
ValueMap performanceReviewToRow(const PerformanceReview& review);

// The weights' mean of the scored goals of weight above 0, to 2 decimals; 0 when none counts.
double weightedGoalScore(const std::vector<PerformanceGoal>& goals);
// ممتاز from 4.5, جيد جداً from 3.5, جيد from 2.5, مقبول from 1.5, ضعيف above 0, else "—".
std::string performanceRatingLabel(double score);

// A weight total is over the limit above this, which lets rounded shares like 33.333 × 3 pass.
inline constexpr double kGoalWeightLimit = 100.001;
inline constexpr std::string_view kCycleNotFound = "الدورة غير موجودة";
inline constexpr std::string_view kCycleClosed = "الدورة مغلقة";
inline constexpr std::string_view kGoalTitleRequired = "عنوان الهدف مطلوب";
inline constexpr std::string_view kGoalWeightRange = "الوزن من 0 إلى 100";
inline constexpr std::string_view kGoalScoreRange = "الدرجة من 1 إلى 5";
inline constexpr std::string_view kGoalWeightsOver = "مجموع الأوزان يتجاوز 100";
inline constexpr std::string_view kReviewFinal = "التقييم نهائي — لا يُعدَّل";
inline constexpr std::string_view kReviewNothingScored = "لا هدف مقيَّم بدرجة";
inline constexpr std::string_view kCycleNameRequired = "اسم الدورة مطلوب";
inline constexpr std::string_view kCycleDatesRequired = "تاريخا الدورة مطلوبان";
inline constexpr std::string_view kCycleEndsBeforeStart = "نهاية الدورة قبل بدايتها";

// What the standard goals did: the rows added, and the employees left out because their own goals and the
// standard ones together would weigh more than 100.
struct StandardGoalsResult {
    std::int64_t inserted = 0;
    std::vector<std::string> skipped;
    // "لم تُضف الأهداف لـ: سالم — مجموع أوزانه يتجاوز 100", or none when nobody was left out.
    std::optional<std::string> notice() const;
};

// One active employee's goals and review in a cycle.
struct CycleEmployeeSummary {
    std::int64_t employee_id = 0;
    std::string code;
    std::string name;
    std::int64_t goal_count = 0;
    double goal_weight = 0;
    double review_score = 0;
    std::string review_status;  // empty without a review
};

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
    // The company's tasks in the same order, each with its step counts (listedSteps) and without its steps.
    std::vector<HrTask> listHrTasksWithStepCounts(bool openOnly = false);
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

    // Cycles, latest start first.
    std::vector<PerformanceCycle> listPerformanceCycles();
    std::vector<PerformanceGoal> listPerformanceGoals(std::int64_t cycleId, std::int64_t employeeId);
    std::optional<PerformanceReview> findPerformanceReview(std::int64_t cycleId, std::int64_t employeeId);
    // The cycle, or "الدورة غير موجودة" / "الدورة مغلقة".
    PerformanceCycle requireOpenCycle(std::int64_t cycleId);
    std::int64_t savePerformanceCycle(PerformanceCycle& cycle);
    void closePerformanceCycle(std::int64_t cycleId);
    // The goals for every employee whose weights stay within 100 with them, all in one transaction; the
    // others are named in the result.
    StandardGoalsResult addStandardGoals(std::int64_t cycleId, const std::vector<std::int64_t>& employeeIds,
                                         const std::vector<PerformanceGoal>& goals);
    // The goal and its employee's draft review score, in one transaction.
    std::int64_t saveGoal(PerformanceGoal& goal);
    void deleteGoal(const PerformanceGoal& goal);
    // A draft review takes the weighted score (created when missing); a final one is left alone.
    void refreshReviewScore(std::int64_t cycleId, std::int64_t employeeId);
    void saveReview(PerformanceReview& review, std::optional<std::int64_t> reviewerId, bool finalise = false);
    // Every active employee by code with his goals' count and weight and his review in the cycle.
    std::vector<CycleEmployeeSummary> loadCycleEmployeeSummary(std::int64_t cycleId);

    const HrContext& context() const { return context_; }

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
