/*
 * Turns grades, cycles, goals and tasks into the texts their dialogs show, and reads the typed
 * texts back into records. Each editing form carries a copy of the record it was opened on, and
 * reading back starts from that copy, so values without an input of their own survive the edit.
 * Numbers are read leniently, with 0 for what cannot be read, which leaves refusals such as a
 * grade level below 1 to the repository. The PerformanceActions calls at the end build a
 * PerformanceRepository from the given context for each call and pass the work on to it.
 */
#include "hr/performance/performance_dialog_states.h"

#include <algorithm>
#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

std::string perfFormTrim(std::string_view text) { return std::string(utf8::trim(text)); }

// Lets amounts written with grouping be read back: "1,250.50" becomes "1250.50". A comma is
// therefore never a decimal sign, and "12,5" reads as 125.
std::string perfWithoutCommas(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ',') out.push_back(c);
    return out;
}

}  // namespace

// ---- Grades ----

GradeForm gradeFormFor(const std::optional<JobGrade>& grade, const std::vector<JobGrade>& loaded) {
    GradeForm form;
    if (grade) {
        form.grade = *grade;
    } else {
        form.grade = JobGrade{};
        // The proposal depends on the list passed in: with loaded levels 1 to 3 the form opens on
        // 4, and with an empty list on 1.
        form.grade.level = proposedGradeLevel(loaded);
    }
    const JobGrade& g = form.grade;
    form.code = g.code;
    form.name = g.name;
    form.level = std::to_string(g.level);
    // A zero salary shows as an empty input, and gradeFromForm reads an empty input back as 0, so
    // opening and saving leaves it unchanged.
    form.minSalary = g.min_salary == 0 ? std::string() : formatAmount(g.min_salary);
    form.maxSalary = g.max_salary == 0 ? std::string() : formatAmount(g.max_salary);
    form.notes = g.notes.value_or("");
    return form;
}

std::string gradeEditorTitle(const std::optional<JobGrade>& grade) {
    if (!grade || !grade->id) return "درجة وظيفية";
    return "درجة " + grade->code;
}

// Starts from the form's grade, which keeps its id and active flag. Code, name and notes go on as
// typed, since PerformanceRepository::saveGrade trims them before checking and storing.
JobGrade gradeFromForm(const GradeForm& form, bool maySeePay) {
    JobGrade g = form.grade;
    g.code = form.code;
    g.name = form.name;
    // A text that is no whole number gives 0, which saveGrade then refuses as too low.
    g.level = toIntOrZero(perfFormTrim(form.level));
    // Without the pay right the salary inputs are ignored and the range carried in the form stays.
    // saveGrade applies the same rule again from the stored row.
    if (maySeePay) {
        g.min_salary = toDoubleOrZero(perfWithoutCommas(perfFormTrim(form.minSalary)));
        g.max_salary = toDoubleOrZero(perfWithoutCommas(perfFormTrim(form.maxSalary)));
    }
    g.notes = form.notes;
    return g;
}

std::string gradeRangeText(const JobGrade& grade) {
    // The dash needs both ends at 0. With only one set, both are shown: 0 and 5000 give "0.00 —
    // 5,000.00".
    if (grade.min_salary == 0 && grade.max_salary == 0) return "—";
    return formatAmount(grade.min_salary) + " — " + formatAmount(grade.max_salary);
}

std::string gradeDeleteQuestion(const JobGrade& grade) { return "حذف الدرجة «" + grade.name + "»؟"; }

std::string assignGradeTitle(std::size_t ticked) { return "درجة لـ " + std::to_string(ticked) + " موظف"; }

// Keeps the order of the given list. A grade without an id is left out because there would be
// nothing to assign.
IdNames assignableGrades(const std::vector<JobGrade>& grades) {
    IdNames out;
    for (const JobGrade& g : grades)
        if (g.is_active && g.id) out.emplace_back(*g.id, std::to_string(g.level) + " · " + g.name);
    return out;
}

std::string ladderGradeText(const GradeLadderRow& row) {
    if (!row.grade_name) return "—";
    return std::to_string(row.grade_level) + " · " + *row.grade_name;
}

// ---- Cycles and plans ----

PerformanceCycle newCycleFor(std::string_view today) {
    // Takes the first four characters as the year, so the date must begin with it: "2025-03-14"
    // gives a cycle from 2025-01-01 to 2025-12-31.
    const std::string year(today.substr(0, 4));
    return PerformanceCycle{.name = "تقييم " + year, .from_date = year + "-01-01", .to_date = year + "-12-31", .status = "open"};
}

std::string cycleEditorTitle(const std::optional<PerformanceCycle>& cycle) {
    if (!cycle || !cycle->id) return "دورة تقييم";
    return "دورة " + cycle->name;
}

std::string closeCycleQuestion(const PerformanceCycle& cycle) {
    return "إغلاق «" + cycle.name + "»؟ لا تُعدَّل بعده أهدافها.";
}

// Any status other than "open" reads as closed, the same test that planReadOnly and cycleIsOpen
// use.
std::string cycleStatusLabel(const PerformanceCycle& cycle) { return cycle.status == "open" ? "مفتوحة" : "مغلقة"; }

// An empty status stands for an employee without a review; any status besides that and "final"
// shows as a draft.
std::string summaryStatusLabel(std::string_view reviewStatus) {
    if (reviewStatus == "final") return "نهائي";
    if (reviewStatus.empty()) return "بلا خطة";
    return "مسودة";
}

// A hair of slack: 99.99 is read back as 99.98999… and still counts as within 0.01.
bool weightsOffHundred(double sum) { return std::fabs(sum - 100.0) > 0.01 + 1e-9; }

// The goal count is tested first because an employee without goals has a sum of 0, which would
// otherwise be marked as off. One goal weighing 60 is marked; no goals at all is not.
bool summaryWeightAmber(const CycleEmployeeSummary& row) { return row.goal_count > 0 && weightsOffHundred(row.goal_weight); }

// Rows left blank in the dialog are skipped even when they hold a weight. The weights are not
// required to add up to 100 here, and the goals come out unscored.
std::vector<PerformanceGoal> standardGoalsFromRows(const std::vector<StandardGoalRow>& rows) {
    std::vector<PerformanceGoal> goals;
    for (const StandardGoalRow& r : rows) {
        const std::string title = perfFormTrim(r.title);
        if (title.empty()) continue;
        goals.push_back(PerformanceGoal{.title = title, .weight = toDoubleOrZero(perfWithoutCommas(perfFormTrim(r.weight)))});
    }
    return goals;
}

bool planReadOnly(const PerformanceCycle& cycle, const std::optional<PerformanceReview>& review, bool mayEdit) {
    return cycle.status != "open" || (review && review->status == "final") || !mayEdit;
}

double goalWeightSum(const std::vector<PerformanceGoal>& goals) {
    double sum = 0;
    for (const PerformanceGoal& g : goals) sum += g.weight;
    return sum;
}

// A weight of 0 shows as empty, but a score of 0 shows as a number, because only a missing score
// means unscored. goalFromForm relies on that difference when it reads the score back.
GoalForm goalFormFor(const PerformanceGoal& goal) {
    GoalForm form;
    form.goal = goal;
    form.title = goal.title;
    form.measure = goal.measure.value_or("");
    form.weight = goal.weight == 0 ? std::string() : formatNumberTrimmed(goal.weight);
    form.score = goal.score ? formatNumberTrimmed(*goal.score) : std::string();
    return form;
}

PerformanceGoal goalFromForm(const GoalForm& form) {
    PerformanceGoal g = form.goal;
    g.title = form.title;
    const std::string measure = perfFormTrim(form.measure);
    g.measure = measure.empty() ? std::nullopt : std::optional<std::string>(measure);
    g.weight = toDoubleOrZero(perfFormTrim(form.weight));
    const std::string score = perfFormTrim(form.score);
    // Only a blank input clears the score. A typed text that is no number becomes a score of 0,
    // not an unscored goal.
    g.score = score.empty() ? std::nullopt : std::optional<double>(toDoubleOrZero(score));
    return g;
}

std::string goalScoreText(const std::optional<double>& score) { return score ? formatNumberTrimmed(*score) : std::string("—"); }

// ---- Tasks ----

TaskEditorForm taskEditorFor(const std::optional<HrTask>& task, const IdNames& employees, std::string_view today) {
    TaskEditorForm form;
    form.employees = employees;
    if (task) {
        form.task = *task;
        // An employee id of 0 or below means none is chosen yet, so the picker opens empty and
        // taskFromEditor refuses until one is picked.
        form.employeeId = task->employee_id > 0 ? std::optional<std::int64_t>(task->employee_id) : std::nullopt;
        // Looks for the task's employee among the entries first, so that he is added only when
        // missing and never appears twice.
        const bool offered = std::any_of(employees.begin(), employees.end(), [&](const auto& e) { return e.first == task->employee_id; });
        // An ended employee is no longer among the lookups: he stays the task's employee unless another is picked.
        if (form.employeeId && !offered)
            form.employees.emplace_back(task->employee_id, task->employee_name.empty() ? std::to_string(task->employee_id) : task->employee_name);
    } else {
        form.task = HrTask{};
        form.task.start_date = std::string(today);
    }
    const HrTask& t = form.task;
    form.title = t.title;
    form.details = t.details.value_or("");
    form.start = t.start_date.value_or("");
    form.due = t.due_date.value_or("");
    form.remind = std::to_string(t.remind_days);
    // Each row carries the whole stored step beside its two editable texts. taskFromEditor starts
    // from that copy, which is how a step keeps its identity and done state through an edit.
    for (const HrTaskStep& s : t.steps) form.steps.push_back({s.title, s.due_date.value_or(""), s});
    return form;
}

void addTaskStepRow(TaskEditorForm& form) { form.steps.push_back({"", "", HrTaskStep{}}); }

// The employee is checked before anything is built, and the form is only read, so a refusal leaves
// the typed texts as they were. Title, details and dates are passed on as typed.
HrTask taskFromEditor(const TaskEditorForm& form) {
    if (!form.employeeId) throw ValidationError(std::string(kTaskEmployeeRequired));
    HrTask t = form.task;
    t.employee_id = *form.employeeId;
    // The name has to follow the picked id, or the task would carry the previous employee's name.
    // The entry taskEditorFor adds for an ended employee is found here too.
    for (const auto& [id, name] : form.employees)
        if (id == t.employee_id) t.employee_name = name;
    t.title = form.title;
    t.details = form.details;
    t.start_date = form.start;
    t.due_date = form.due;
    t.remind_days = toIntOrZero(perfFormTrim(form.remind));
    // The steps are rebuilt from the rows, in row order. A stored step whose row was removed from
    // the form is therefore gone from the task.
    t.steps.clear();
    for (const TaskStepRow& row : form.steps) {
        // Clearing a title is enough to drop a step, even a stored one already marked done.
        if (perfFormTrim(row.title).empty()) continue;
        HrTaskStep step = row.step;
        step.title = row.title;
        step.due_date = row.due;
        t.steps.push_back(std::move(step));
    }
    return t;
}

bool taskDialogTickable(const HrTask& task, bool mayEdit) { return mayEdit && task.status != "cancelled"; }

bool taskTabTickable(const HrTask& task, bool mayEdit) { return mayEdit && !isHrTaskClosed(task); }

// A live task can be cancelled or finished, a closed one only reopened. Without the edit right the
// closing button is the only one left.
std::vector<std::string> taskDialogButtons(const HrTask& task, bool mayEdit) {
    std::vector<std::string> buttons;
    if (mayEdit) {
        if (!isHrTaskClosed(task)) {
            buttons.emplace_back("إلغاء المهمة");
            buttons.emplace_back("منجزة");
        } else {
            buttons.emplace_back("إعادة فتح");
        }
        buttons.emplace_back("تعديل");
    }
    buttons.emplace_back("إغلاق");
    return buttons;
}

// The labels are the keys: they must match those in taskDialogButtons letter for letter, or a
// button would set no status. Reopening leads to "progress" whatever the status was before
// closing.
std::optional<std::string> taskButtonStatus(std::string_view button) {
    if (button == "إلغاء المهمة") return "cancelled";
    if (button == "منجزة") return "done";
    if (button == "إعادة فتح") return "progress";
    return std::nullopt;
}

std::string taskStepCountText(const HrTask& task) {
    // A task can come without its steps but with their counts, and then those counts are shown,
    // for example "2 / 5". Loaded steps take precedence and are counted afresh; with neither, the
    // text is "0 / 0".
    if (task.steps.empty() && task.listedSteps) return std::to_string(task.listedSteps->done) + " / " + std::to_string(task.listedSteps->total);
    const auto done = std::count_if(task.steps.begin(), task.steps.end(), [](const HrTaskStep& s) { return s.done; });
    return std::to_string(done) + " / " + std::to_string(task.steps.size());
}

std::optional<std::string> taskDueColor(const HrTask& task, std::string_view today) {
    // A finished or cancelled task gets no colour however long its due date has passed.
    if (isHrTaskClosed(task)) return std::nullopt;
    return expiryColor(task.due_date, today);
}

std::optional<std::string> taskPriorityColor(std::string_view priority) {
    if (priority == "high") return std::string(kPerformanceAmber);
    if (priority == "urgent") return std::string(kPerformanceRed);
    return std::nullopt;
}

std::string taskDeleteQuestion(const HrTask& task) { return "حذف المهمة «" + task.title + "»؟"; }

bool cycleIsOpen(const PerformanceCycle& cycle) { return cycle.status == "open"; }

bool reviewIsFinal(const std::optional<PerformanceReview>& review) { return review && review->status == "final"; }

// The grade is passed by reference, so after a successful save the caller's object holds the
// trimmed texts and the stored id. If the repository throws, it stays as it was.
void PerformanceActions::saveGrade(const HrContext& context, JobGrade& grade) { PerformanceRepository(context).saveGrade(grade); }

void PerformanceActions::deleteGrade(const HrContext& context, std::int64_t id) { PerformanceRepository(context).deleteGrade(id); }

void PerformanceActions::assignGrade(const HrContext& context, const std::vector<std::int64_t>& employeeIds,
                                     std::optional<std::int64_t> gradeId) {
    PerformanceRepository(context).assignGrade(employeeIds, gradeId);
}

std::int64_t PerformanceActions::saveCycle(const HrContext& context, PerformanceCycle& cycle) {
    return PerformanceRepository(context).savePerformanceCycle(cycle);
}

void PerformanceActions::closeCycle(const HrContext& context, std::int64_t cycleId) {
    PerformanceRepository(context).closePerformanceCycle(cycleId);
}

StandardGoalsResult PerformanceActions::addStandardGoals(const HrContext& context, std::int64_t cycleId,
                                                         const std::vector<std::int64_t>& employeeIds,
                                                         const std::vector<PerformanceGoal>& goals) {
    return PerformanceRepository(context).addStandardGoals(cycleId, employeeIds, goals);
}

// Both reads go through one repository, goals first and then the review, which may be absent. They
// are two separate calls.
PerformancePlanRead PerformanceActions::readPlan(const HrContext& context, std::int64_t cycleId, std::int64_t employeeId) {
    PerformanceRepository repository(context);
    return {repository.listPerformanceGoals(cycleId, employeeId), repository.findPerformanceReview(cycleId, employeeId)};
}

void PerformanceActions::saveGoal(const HrContext& context, PerformanceGoal& goal) { PerformanceRepository(context).saveGoal(goal); }

void PerformanceActions::deleteGoal(const HrContext& context, const PerformanceGoal& goal) { PerformanceRepository(context).deleteGoal(goal); }

// The acting user comes from the context, not from the caller's review; saveTask passes him on the
// same way.
void PerformanceActions::saveReview(const HrContext& context, PerformanceReview& review, bool finalise) {
    PerformanceRepository(context).saveReview(review, context.userId, finalise);
}

std::optional<HrTask> PerformanceActions::findTask(const HrContext& context, std::int64_t id) {
    return PerformanceRepository(context).getHrTask(id);
}

void PerformanceActions::saveTask(const HrContext& context, HrTask& task) { PerformanceRepository(context).saveHrTask(task, context.userId); }

HrTask PerformanceActions::setTaskStepDone(const HrContext& context, std::int64_t taskId, std::int64_t stepId, bool done) {
    return PerformanceRepository(context).setHrTaskStepDone(taskId, stepId, done);
}

void PerformanceActions::setTaskStatus(const HrContext& context, HrTask& task, std::string_view status) {
    PerformanceRepository(context).setHrTaskStatus(task, status);
}

void PerformanceActions::deleteTask(const HrContext& context, std::int64_t id) { PerformanceRepository(context).deleteHrTask(id); }

}  // namespace tesvar
