#pragma once
// HR tasks: work given to one employee with a priority, optional start and due dates, a reminder lead
// time and an ordered list of steps. Ticking steps drives the task's progress and status:
//
// - The status follows the step counts, never the rounded percent alone: a task is "done" (100 %) only when
//   every step is done, and once one step is done it is "progress" with a percent held within 1–99. So 199 of
//   200 steps gives 99 % and "progress", and 1 of 201 gives 1 % and "progress" — a task never shows done with
//   a step open, nor new with work ticked.
// - Steps keep their ids across saves (updated by id, new ones inserted, removed ones deleted, all in the
//   task's transaction), so a dialog or tab holding a step id still ticks that same step; an id the task no
//   longer has is refused instead of being quietly ignored.
//
// The records and rules below read no database; the task operations are those of PerformanceRepository.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hr/records/employee.h"

namespace tesvar {

struct HrTaskStep {
    std::optional<std::int64_t> id;
    std::int64_t task_id = 0;
    std::int64_t sort = 0;
    std::string title;
    std::optional<std::string> due_date;
    bool done = false;
    std::optional<std::string> done_at;
    std::optional<std::string> note;  // no screen edits it; kept when the step is saved again
};

// How many steps a task has and how many are done, for a list that reads the counts instead of the steps.
struct HrTaskStepCounts {
    std::int64_t total = 0;
    std::int64_t done = 0;
};

struct HrTask {
    std::optional<std::int64_t> id;
    std::int64_t employee_id = 0;
    std::string title;
    std::optional<std::string> details;
    std::string priority = "normal";
    std::optional<std::string> start_date;
    std::optional<std::string> due_date;
    std::int64_t remind_days = 2;
    std::string status = "open";
    std::int64_t progress = 0;
    std::optional<std::int64_t> user_id;
    std::optional<std::string> created_at;
    std::optional<std::string> done_at;
    std::string employee_name;  // read from the employee's row, never written
    std::vector<HrTaskStep> steps;
    // Set only on a task of the company's list, read with its step counts and without its steps (`steps` is
    // empty). Such a task is read whole before it is shown in detail; a save or a status change reads its
    // stored steps first, so it never loses them.
    std::optional<HrTaskStepCounts> listedSteps;
};

// One line of the reminder list: a task, or one of its unfinished steps (step_title set), due within the
// task's lead time or late. days: whole days from today to the due date, negative when late.
struct HrTaskReminder {
    std::string employee_name;
    std::string task_title;
    std::optional<std::string> step_title;
    std::string due_date;
    std::int64_t days = 0;
};

const CodeTable& hrTaskStatusLabels();
const CodeTable& hrTaskPriorityLabels();

inline constexpr std::string_view kTaskTitleRequired = "عنوان المهمّة مطلوب";
inline constexpr std::string_view kTaskStepTitleRequired = "عنوان المرحلة مطلوب";
inline constexpr std::string_view kTaskDueBeforeStart = "موعد التسليم قبل البداية";
inline constexpr std::string_view kTaskRemindDaysRange = "التذكير من 0 إلى 90 يوماً";
inline constexpr std::string_view kTaskNotFound = "المهمّة غير موجودة";
inline constexpr std::string_view kTaskStepNotFound = "المرحلة غير موجودة — أعد فتح المهمة";

inline constexpr std::int64_t kTaskRemindDaysMax = 90;

// With steps: 100 when every step is done, 0 when none is, else done × 100 / steps rounded half away from
// zero and held within 1–99. Without steps: 100 when the status is done, else the stored progress. A task of
// the company's list counts its listed steps the same way.
std::int64_t hrTaskProgress(const HrTask& task);
// done or cancelled.
bool isHrTaskClosed(const HrTask& task);
bool isHrTaskClosed(std::string_view status);
// The step rule every save applies, `now` being the save's one moment ("yyyy-MM-ddTHH:mm:ss"). A cancelled
// task is left as it is. Otherwise open steps lose their done time and done steps without one get `now`; with
// steps, all done makes the task done, some done makes it progress, none done turns a done task into
// progress. A done task has 100 % and a done time (kept when it has one); any other loses its done time.
void normalizeHrTaskStatus(HrTask& task, std::string_view now);

HrTask hrTaskFromRow(const Row& row);
HrTaskStep hrTaskStepFromRow(const Row& row);
// The written columns, without id; progress is always hrTaskProgress of the task.
ValueMap hrTaskToRow(const HrTask& task);
ValueMap hrTaskStepToRow(const HrTaskStep& step);

// The reminder lines of live tasks (in the order given) as of `today`, most overdue first.
std::vector<HrTaskReminder> hrTaskReminders(const std::vector<HrTask>& liveTasks, std::string_view today);

}  // namespace tesvar
