#pragma once
// What the dialogs of «الأداء والمهام» hold and decide, without widgets: the grade, assignment, cycle,
// standard-goals, plan, goal and task forms with their defaults, what they read back from the typed texts,
// and which ticks and buttons a user gets. The views only draw these and run the repository's operations.
//
// - The task editor without an employee refuses with "اختر الموظف" and stays open with what was typed.
// - A task whose employee has ended keeps him: the picker offers him as one more entry under the task's name,
//   so the task can still be edited without picking someone else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/performance/performance_repository.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

inline constexpr std::string_view kAssignGradeNoneTicked = "اختر موظفاً أو أكثر من السلم";
inline constexpr std::string_view kTaskEmployeeRequired = "اختر الموظف";
inline constexpr const char* kPerformanceAmber = "#8A6A1F";
inline constexpr const char* kPerformanceRed = "#9A3B2E";

// ---- Grades ----

// The texts of the grade dialog.
struct GradeForm {
    JobGrade grade;  // the grade edited (its id, and its range when the user may not see pay)
    std::string code, name, level, minSalary, maxSalary, notes;
};
// A new grade proposes the next level; salaries start empty when 0, else "#,##0.00".
GradeForm gradeFormFor(const std::optional<JobGrade>& grade, const std::vector<JobGrade>& loaded);
// "درجة وظيفية" for a new grade, "درجة " + code for a stored one.
std::string gradeEditorTitle(const std::optional<JobGrade>& grade);
// The grade to save: texts trimmed, level and salaries read as numbers ("," dropped); without the pay right
// the salaries stay as the grade had them.
JobGrade gradeFromForm(const GradeForm& form, bool maySeePay);
// "min — max" in "#,##0.00", "—" when both are 0.
std::string gradeRangeText(const JobGrade& grade);
std::string gradeDeleteQuestion(const JobGrade& grade);
// "درجة لـ 3 موظف".
std::string assignGradeTitle(std::size_t ticked);
// The active grades as "level · name".
IdNames assignableGrades(const std::vector<JobGrade>& grades);
// "level · name", or "—" without a grade.
std::string ladderGradeText(const GradeLadderRow& row);

// ---- Cycles and plans ----

// "تقييم Y", Y-01-01 to Y-12-31, open.
PerformanceCycle newCycleFor(std::string_view today);
std::string cycleEditorTitle(const std::optional<PerformanceCycle>& cycle);
std::string closeCycleQuestion(const PerformanceCycle& cycle);
// "مفتوحة" or "مغلقة".
std::string cycleStatusLabel(const PerformanceCycle& cycle);
// "نهائي", "مسودة", or "بلا خطة" without a review.
std::string summaryStatusLabel(std::string_view reviewStatus);
// The weight sum is off when it differs from 100 by more than 0.01.
bool weightsOffHundred(double sum);
// The cycle table's amber: an employee with goals whose weights are off.
bool summaryWeightAmber(const CycleEmployeeSummary& row);

// One row of the standard goals dialog.
struct StandardGoalRow {
    std::string title;
    std::string weight;
};
// The rows with a title: title trimmed, weight read with "," removed (0 when no number).
std::vector<PerformanceGoal> standardGoalsFromRows(const std::vector<StandardGoalRow>& rows);

// The plan is read-only in a cycle not open, on a final review, or without hr.employees.
bool planReadOnly(const PerformanceCycle& cycle, const std::optional<PerformanceReview>& review, bool mayEdit);
double goalWeightSum(const std::vector<PerformanceGoal>& goals);

// The texts of the goal dialog.
struct GoalForm {
    PerformanceGoal goal;
    std::string title, measure, weight, score;
};
GoalForm goalFormFor(const PerformanceGoal& goal);
// Title as typed, measure none when blank, weight a number (0 when none), score none when blank.
PerformanceGoal goalFromForm(const GoalForm& form);
// A goal's score "#,##0.##", "—" when unscored.
std::string goalScoreText(const std::optional<double>& score);

// ---- Tasks ----

struct TaskStepRow {
    std::string title;
    std::string due;
    HrTaskStep step;  // a stored step keeps its id, done flag, done time and note
};

struct TaskEditorForm {
    HrTask task;
    std::optional<std::int64_t> employeeId;
    IdNames employees;  // the picker's entries
    std::string title, details, start, due, remind;
    std::vector<TaskStepRow> steps;
};
// A new task: no employee, today as its start, the record's defaults. A stored one whose employee is not among
// the lookups (ended) gets him as an extra entry under the task's employee name.
TaskEditorForm taskEditorFor(const std::optional<HrTask>& task, const IdNames& employees, std::string_view today);
// An empty step row at the end.
void addTaskStepRow(TaskEditorForm& form);
// The task to save: ValidationError "اختر الموظف" without an employee; remind days a whole number (0 when
// not one); rows with a blank title dropped; the others carry their step over with the typed title and date.
HrTask taskFromEditor(const TaskEditorForm& form);

// Ticks in the task dialog: with hr.employees, on any task but a cancelled one (a done task may be unticked).
bool taskDialogTickable(const HrTask& task, bool mayEdit);
// Ticks in the employee's tab: with hr.employees on a live task only.
bool taskTabTickable(const HrTask& task, bool mayEdit);

// The task dialog's buttons, in order: "إلغاء المهمة" and "منجزة" on a live task, "إعادة فتح" on a closed
// one (each with hr.employees), "تعديل" with hr.employees, and always "إغلاق".
std::vector<std::string> taskDialogButtons(const HrTask& task, bool mayEdit);
// The status a dialog button sets: cancelled, done or progress; none for the others.
std::optional<std::string> taskButtonStatus(std::string_view button);

// "N / M" done steps of all.
std::string taskStepCountText(const HrTask& task);
// The due date's colour: none on a closed task, else the expiry colour of the date.
std::optional<std::string> taskDueColor(const HrTask& task, std::string_view today);
// The priority's colour: amber for high, dark red for urgent.
std::optional<std::string> taskPriorityColor(std::string_view priority);
// "حذف المهمة «title»؟".
std::string taskDeleteQuestion(const HrTask& task);

// ---- Reads and writes ----

// An open cycle takes new goals and reviews; a final review changes no more.
bool cycleIsOpen(const PerformanceCycle& cycle);
bool reviewIsFinal(const std::optional<PerformanceReview>& review);

// One employee's plan in a cycle: the goals and the review, if any.
struct PerformancePlanRead {
    std::vector<PerformanceGoal> goals;
    std::optional<PerformanceReview> review;
};

// The reads and writes of the performance screen, its dialogs and the employee file's tab, run on a worker
// over a copy of the context; the repository tests the rights again.
class PerformanceActions {
public:
    static void saveGrade(const HrContext& context, JobGrade& grade);
    static void deleteGrade(const HrContext& context, std::int64_t id);
    static void assignGrade(const HrContext& context, const std::vector<std::int64_t>& employeeIds, std::optional<std::int64_t> gradeId);
    static std::int64_t saveCycle(const HrContext& context, PerformanceCycle& cycle);
    static void closeCycle(const HrContext& context, std::int64_t cycleId);
    static StandardGoalsResult addStandardGoals(const HrContext& context, std::int64_t cycleId, const std::vector<std::int64_t>& employeeIds,
                                                const std::vector<PerformanceGoal>& goals);
    static PerformancePlanRead readPlan(const HrContext& context, std::int64_t cycleId, std::int64_t employeeId);
    static void saveGoal(const HrContext& context, PerformanceGoal& goal);
    static void deleteGoal(const HrContext& context, const PerformanceGoal& goal);
    // Saves the review as the context's user; finalise makes it final.
    static void saveReview(const HrContext& context, PerformanceReview& review, bool finalise);
    static std::optional<HrTask> findTask(const HrContext& context, std::int64_t id);
    static void saveTask(const HrContext& context, HrTask& task);
    static HrTask setTaskStepDone(const HrContext& context, std::int64_t taskId, std::int64_t stepId, bool done);
    static void setTaskStatus(const HrContext& context, HrTask& task, std::string_view status);
    static void deleteTask(const HrContext& context, std::int64_t id);
};

}  // namespace tesvar
