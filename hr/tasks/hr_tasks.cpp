/*
 * Stores HR tasks with their steps and derives progress, status and reminders from them. Progress
 * comes from the finished steps when there are any, and normalizeHrTaskStatus then brings status,
 * progress and the done times into line; saveHrTask runs it before each write, and the step and
 * status changes go through saveHrTask. Tasks are read in two shapes: with their step records, or
 * with step counts only, in which case the records must be fetched before a save. Reminders are
 * decided by hrTaskReminders alone, whichever read supplied the tasks.
 */
#include "hr/tasks/hr_tasks.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/performance/performance_repository.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

// For reads by column name. The left join keeps a task whose employee row is gone, with no name.
constexpr std::string_view kTaskSelect =
    "SELECT t.*, e.name AS employee_name FROM hr_tasks t LEFT JOIN hr_employees e ON e.id = t.employee_id WHERE ";

// An empty date is stored as null, which the lists' COALESCE to '9999' puts last; an empty text
// would sort before every real date.
std::optional<std::string> taskDateOrNone(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

std::string taskTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

std::optional<std::string> taskTextOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = taskTrimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace

const CodeTable& hrTaskStatusLabels() {
    static const CodeTable labels{{"open", "جديدة"}, {"progress", "قيد التنفيذ"}, {"done", "منجزة"}, {"cancelled", "ملغاة"}};
    return labels;
}

const CodeTable& hrTaskPriorityLabels() {
    static const CodeTable labels{{"low", "منخفضة"}, {"normal", "عادية"}, {"high", "عالية"}, {"urgent", "عاجلة"}};
    return labels;
}

// Counts the step records first and falls back to listedSteps only when there are none, so both
// list shapes give the same percent: 2 of 3 steps is 67 either way.
std::int64_t hrTaskProgress(const HrTask& task) {
    std::int64_t total = static_cast<std::int64_t>(task.steps.size());
    std::int64_t done = static_cast<std::int64_t>(std::count_if(task.steps.begin(), task.steps.end(), [](const HrTaskStep& s) { return s.done; }));
    if (total == 0 && task.listedSteps) {
        total = task.listedSteps->total;
        done = task.listedSteps->done;
    }
    // Without steps the stored progress counts, except that a done task is 100 whatever was
    // stored.
    if (total == 0) return task.status == "done" ? 100 : task.progress;
    if (done == total) return 100;
    if (done == 0) return 0;
    // Rounding alone would show 199 of 200 as 100 % and 1 of 201 as 0 %: the percent stays strictly between.
    const auto rounded = static_cast<std::int64_t>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
    return std::clamp<std::int64_t>(rounded, 1, 99);
}

bool isHrTaskClosed(std::string_view status) { return status == "done" || status == "cancelled"; }
bool isHrTaskClosed(const HrTask& task) { return isHrTaskClosed(task.status); }

// Steps outrank the status the caller set. With 2 of 4 steps done the percent is 50 and the status
// becomes "progress", even if it came in as "open" or "done". A cancelled task is left exactly as
// it is, its done times included.
void normalizeHrTaskStatus(HrTask& task, std::string_view now) {
    if (task.status == "cancelled") return;
    for (HrTaskStep& step : task.steps) {
        // An unticked step loses its time, while a ticked one keeps the time it already has, so
        // saving again does not move it.
        if (!step.done) step.done_at.reset();
        else if (!step.done_at || step.done_at->empty()) step.done_at = std::string(now);
    }
    // Taken before the status changes below; for a task with steps it depends on the steps alone.
    const std::int64_t p = hrTaskProgress(task);
    // No step done turns "done" back into "progress" but leaves "open" as it is. A task without
    // steps keeps the status it was given.
    if (!task.steps.empty()) {
        if (p >= 100) task.status = "done";
        else if (p >= 1) task.status = "progress";
        else if (task.status == "done") task.status = "progress";
    }
    // Reopening a task clears its done time, so finishing it again records a new one; a task that
    // stays done keeps the first.
    if (task.status == "done") {
        task.progress = 100;
        if (!task.done_at || task.done_at->empty()) task.done_at = std::string(now);
    } else {
        task.done_at.reset();
        task.progress = p;
    }
}

HrTask hrTaskFromRow(const Row& row) {
    HrTask t;
    t.id = optionalId(row["id"]);
    t.employee_id = row.integer("employee_id");
    t.title = row.text("title");
    t.details = row.optionalText("details");
    // A null priority or status reads as the default, "normal" or "open"; listedTask does the same
    // by position and has to stay in step.
    t.priority = row["priority"].isNull() ? std::string("normal") : row.text("priority");
    t.start_date = row.optionalText("start_date");
    t.due_date = row.optionalText("due_date");
    t.remind_days = row.integer("remind_days");
    t.status = row["status"].isNull() ? std::string("open") : row.text("status");
    t.progress = row.integer("progress");
    t.user_id = optionalId(row["user_id"]);
    t.created_at = row.optionalText("created_at");
    t.done_at = row.optionalText("done_at");
    t.employee_name = row.text("employee_name");
    return t;
}

HrTaskStep hrTaskStepFromRow(const Row& row) {
    HrTaskStep s;
    s.id = optionalId(row["id"]);
    s.task_id = row.integer("task_id");
    s.sort = row.integer("sort");
    s.title = row.text("title");
    s.due_date = row.optionalText("due_date");
    s.done = row.integer("done") == 1;
    s.done_at = row.optionalText("done_at");
    s.note = row.optionalText("note");
    return s;
}

// Progress is worked out again rather than copied from t.progress, so a cancelled task, which
// normalizeHrTaskStatus skips, is still stored with the percent of its steps. The id is left out;
// saveHrTask passes it separately.
ValueMap hrTaskToRow(const HrTask& t) {
    return {{"employee_id", t.employee_id},
            {"title", taskTrimmed(t.title)},
            {"details", taskTextOrNone(t.details)},
            {"priority", t.priority},
            {"start_date", taskDateOrNone(t.start_date)},
            {"due_date", taskDateOrNone(t.due_date)},
            {"remind_days", t.remind_days},
            {"status", t.status},
            {"progress", hrTaskProgress(t)},
            {"user_id", t.user_id},
            {"created_at", t.created_at},
            {"done_at", t.done_at}};
}

ValueMap hrTaskStepToRow(const HrTaskStep& s) {
    return {{"task_id", s.task_id},
            {"sort", s.sort},
            {"title", taskTrimmed(s.title)},
            {"due_date", taskDateOrNone(s.due_date)},
            {"done", std::int64_t{s.done ? 1 : 0}},
            {"done_at", s.done_at},
            {"note", taskTextOrNone(s.note)}};
}

// A line is due when the days left are at most the task's lead time. With today 2024-05-10 and
// remind_days 3, a date of 2024-05-13 is listed (3 days) and 2024-05-14 is not (4). There is no
// lower limit, so overdue dates stay listed with negative days. A date that cannot be read gives
// no line.
std::vector<HrTaskReminder> hrTaskReminders(const std::vector<HrTask>& liveTasks, std::string_view today) {
    std::vector<HrTaskReminder> lines;
    for (const HrTask& task : liveTasks) {
        if (isHrTaskClosed(task)) continue;
        if (task.due_date) {
            const std::optional<std::int64_t> days = daysBetweenDates(today, *task.due_date);
            if (days && *days <= task.remind_days)
                lines.push_back({task.employee_name, task.title, std::nullopt, *task.due_date, *days});
        }
        for (const HrTaskStep& step : task.steps) {
            // A step is judged by its own date, even when its task has none or is not yet due.
            if (step.done || !step.due_date) continue;
            const std::optional<std::int64_t> days = daysBetweenDates(today, *step.due_date);
            // The task's lead time serves its steps.
            if (days && *days <= task.remind_days)
                lines.push_back({task.employee_name, task.title, step.title, *step.due_date, *days});
        }
    }
    // Most overdue first. Being stable, the sort keeps lines with equal days in the order they
    // were added: the tasks' order, and a task before its own steps.
    std::stable_sort(lines.begin(), lines.end(), [](const HrTaskReminder& a, const HrTaskReminder& b) { return a.days < b.days; });
    return lines;
}

namespace {

// The list reads its columns by position: with 10 000 tasks and their steps, a look-up by name per cell is a
// good part of the time.
constexpr std::string_view kTaskListColumns =
    "SELECT t.id, t.employee_id, t.title, t.details, t.priority, t.start_date, t.due_date, t.remind_days, t.status, t.progress, "
    "t.user_id, t.created_at, t.done_at, e.name AS employee_name FROM hr_tasks t LEFT JOIN hr_employees e ON e.id = t.employee_id WHERE ";
constexpr std::string_view kTaskStepListColumns = "SELECT id, task_id, sort, title, due_date, done, done_at, note FROM hr_task_steps";

// Keeps null apart from an empty text, which toText alone would not show to the caller.
std::optional<std::string> listedText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}

// The indexes follow the column order of kTaskListColumns, 0 for the id to 13 for the employee's
// name. Moving a column there means changing them here, in taskListOrderKey (0, 6 and 8), and the
// counts read at 14 and 15 by listHrTasksWithStepCounts.
HrTask listedTask(const Row& row) {
    HrTask t;
    t.id = optionalId(row.values()[0]);
    t.employee_id = toIntOrZero(row.values()[1]);
    t.title = row.values()[2].toText();
    t.details = listedText(row.values()[3]);
    t.priority = row.values()[4].isNull() ? std::string("normal") : row.values()[4].toText();
    t.start_date = listedText(row.values()[5]);
    t.due_date = listedText(row.values()[6]);
    t.remind_days = toIntOrZero(row.values()[7]);
    t.status = row.values()[8].isNull() ? std::string("open") : row.values()[8].toText();
    t.progress = toIntOrZero(row.values()[9]);
    t.user_id = optionalId(row.values()[10]);
    t.created_at = listedText(row.values()[11]);
    t.done_at = listedText(row.values()[12]);
    t.employee_name = row.values()[13].toText();
    return t;
}

// The indexes follow kTaskStepListColumns; listHrTasks also reads the task id at 1 directly.
HrTaskStep listedStep(const Row& row) {
    HrTaskStep s;
    s.id = optionalId(row.values()[0]);
    s.task_id = toIntOrZero(row.values()[1]);
    s.sort = toIntOrZero(row.values()[2]);
    s.title = row.values()[3].toText();
    s.due_date = listedText(row.values()[4]);
    s.done = toIntOrZero(row.values()[5]) == 1;
    s.done_at = listedText(row.values()[6]);
    s.note = listedText(row.values()[7]);
    return s;
}

}  // namespace

std::vector<HrTask> PerformanceRepository::listHrTasks(std::optional<std::int64_t> employeeId, bool openOnly) {
    // A condition that holds for every row, so the others can be added with AND and the text is
    // valid with none of them.
    std::string where = "1 = 1";
    Args args;
    if (employeeId) {
        where += " AND t.employee_id = ?";
        args.push_back(*employeeId);
    }
    if (openOnly) where += " AND t.status IN ('open', 'progress')";
    // Live tasks come first, then by due date; '9999' sorts after any date starting with a lower
    // year, so undated tasks end their group.
    const std::string sql = std::string(kTaskListColumns) + where +
                            " ORDER BY CASE WHEN t.status IN ('open', 'progress') THEN 0 ELSE 1 END, COALESCE(t.due_date, '9999'), t.id";
    std::vector<HrTask> tasks;
    {
        const Rows rows = db().query(sql, args);
        tasks.reserve(rows.size());
        for (const Row& row : rows) tasks.push_back(listedTask(row));
    }
    if (tasks.empty()) return tasks;
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(tasks.size());
    // Maps a task's id to its place in the list. The order from the query is final, so the places
    // hold while the steps are attached.
    for (std::size_t i = 0; i < tasks.size(); ++i) byId.emplace(tasks[i].id.value_or(0), i);
    // One read of the listed tasks' steps, joined in memory, instead of one query per task. An employee's list
    // reads only his tasks' steps; the company's list (live or whole) reads the table as it lies, which needs
    // neither a search per task nor a sort of every step: each task's steps are put in their order here.
    std::string steps(kTaskStepListColumns);
    // Repeats the task condition inside the subquery, which is why it names its table t as well
    // and why the same args serve both queries. Without an employee there is no placeholder and
    // args is empty.
    if (employeeId) steps += " WHERE task_id IN (SELECT t.id FROM hr_tasks t WHERE " + where + ")";
    const Args& stepArgs = args;
    const Rows stepRows = db().query(steps, stepArgs);
    // The value tasks.size() marks a step row whose task is not in the list.
    std::vector<std::size_t> owner(stepRows.size(), tasks.size());
    std::vector<std::size_t> counts(tasks.size(), 0);
    for (std::size_t r = 0; r < stepRows.size(); ++r) {
        const auto it = byId.find(toIntOrZero(stepRows[r].values()[1]));
        // Happens for the company's live list, where the whole step table is read and the steps of
        // closed tasks come along.
        if (it == byId.end()) continue;
        owner[r] = it->second;
        ++counts[it->second];
    }
    // The first pass only counted, so each list of steps is allocated once at its final size
    // before the second pass fills it.
    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i].steps.reserve(counts[i]);
    for (std::size_t r = 0; r < stepRows.size(); ++r)
        if (owner[r] < tasks.size()) tasks[owner[r]].steps.push_back(listedStep(stepRows[r]));
    for (HrTask& task : tasks)
        std::sort(task.steps.begin(), task.steps.end(), [](const HrTaskStep& a, const HrTaskStep& b) {
            // Steps with the same sort number fall back to the id, the same order getHrTask asks
            // of the database.
            return a.sort != b.sort ? a.sort < b.sort : a.id.value_or(0) < b.id.value_or(0);
        });
    return tasks;
}

namespace {

// The list's order as SQLite sorts "CASE WHEN status IN ('open', 'progress') THEN 0 ELSE 1 END,
// COALESCE(due_date, '9999'), id": live tasks first, then the due date by SQLite's rule for mixed kinds
// (numbers by value before texts by their bytes before blobs), then the id. Sorting here spares the database a
// sorter that would carry every listed column.
struct TaskListOrderKey {
    // 0 for a live task and 1 for any other, so live tasks sort first.
    int closed = 0;
    int kind = 1;  // 0 number, 1 text, 2 bytes
    double number = 0;
    std::string text;
    // Last tie-break, which makes the order definite although std::sort is not stable.
    std::int64_t id = 0;
};

TaskListOrderKey taskListOrderKey(const Row& row) {
    TaskListOrderKey key;
    const Value& status = row.values()[8];
    // A null or non-text status is not live here, just as the CASE sends it to ELSE.
    const bool live = status.isText() && (status.textValue() == "open" || status.textValue() == "progress");
    key.closed = live ? 0 : 1;
    const Value& due = row.values()[6];
    if (due.isNull()) {
        // Keeps the default kind 1, so an undated task is compared as the text '9999': after
        // "2024-05-10" and before any blob.
        key.text = "9999";
    } else if (due.isNumber()) {
        key.kind = 0;
        key.number = due.isInt() ? static_cast<double>(due.intValue()) : due.realValue();
    } else {
        key.kind = due.isText() ? 1 : 2;
        key.text = due.toText();
    }
    key.id = toIntOrZero(row.values()[0]);
    return key;
}

// Number and text are compared only between keys of the same kind, since the other field is left
// at its default. Strings compare by unsigned bytes, as SQLite's default text order does.
bool taskListOrderBefore(const TaskListOrderKey& a, const TaskListOrderKey& b) {
    if (a.closed != b.closed) return a.closed < b.closed;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 0 && a.number != b.number) return a.number < b.number;
    if (a.kind != 0 && a.text != b.text) return a.text < b.text;
    return a.id < b.id;
}

}  // namespace

// Cuts kTaskListColumns at its first " FROM " and adds the two counts behind the shared columns,
// so listedTask and taskListOrderKey read these rows unchanged and the counts land at 14 and 15.
std::vector<HrTask> PerformanceRepository::listHrTasksWithStepCounts(bool openOnly) {
    // The steps are counted where they lie: 10 000 tasks of five steps each would otherwise be 50 000 step
    // records built only to be counted. A step is done as hrTaskStepFromRow reads it: done = 1.
    std::string sql = std::string(kTaskListColumns.substr(0, kTaskListColumns.find(" FROM "))) +
                      ", (SELECT COUNT(*) FROM hr_task_steps s WHERE s.task_id = t.id), "
                      "(SELECT COUNT(*) FROM hr_task_steps s WHERE s.task_id = t.id AND s.done = 1) "
                      "FROM hr_tasks t LEFT JOIN hr_employees e ON e.id = t.employee_id WHERE ";
    sql += openOnly ? "t.status IN ('open', 'progress')" : "1 = 1";
    const Rows rows = db().query(sql);
    // Keys are built once per row rather than in every comparison, and the sort moves indexes
    // instead of rows.
    std::vector<TaskListOrderKey> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows) keys.push_back(taskListOrderKey(row));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return taskListOrderBefore(keys[a], keys[b]); });
    std::vector<HrTask> tasks;
    tasks.reserve(rows.size());
    for (const std::size_t i : order) {
        const Row& row = rows[i];
        HrTask t = listedTask(row);
        // The steps stay empty and only the counts are set: 2 of 5 lets hrTaskProgress answer 40.
        // Such a task must pass through fillListedTaskSteps before its steps are saved or changed.
        t.listedSteps = HrTaskStepCounts{toIntOrZero(row.values()[14]), toIntOrZero(row.values()[15])};
        tasks.push_back(std::move(t));
    }
    return tasks;
}

namespace {

// The stored steps of a task listed with its counts only, read before it is saved so none is lost.
void fillListedTaskSteps(PerformanceRepository& repository, HrTask& task) {
    // No counts means the task carries its real steps, and an empty list then truly means no
    // steps.
    if (!task.listedSteps) return;
    // Steps already present are the caller's and are not overwritten by the stored ones.
    if (task.steps.empty() && task.id)
        if (std::optional<HrTask> stored = repository.getHrTask(*task.id)) task.steps = std::move(stored->steps);
    // With the records in place the counts are stale; left set, they would still drive
    // hrTaskProgress for a task with no steps.
    task.listedSteps.reset();
}

}  // namespace

// Reads the task and then its steps in their saved order; none when no task has the id.
std::optional<HrTask> PerformanceRepository::getHrTask(std::int64_t id) {
    const Rows rows = db().query(std::string(kTaskSelect) + "t.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    HrTask task = hrTaskFromRow(rows.front());
    for (const Row& row : db().query("SELECT * FROM hr_task_steps WHERE task_id = ? ORDER BY sort, id", {id}))
        task.steps.push_back(hrTaskStepFromRow(row));
    return task;
}

// Works on a copy, so a refusal or a failed write leaves the caller's task as it was. The step
// list is taken as complete: a stored step missing from it is deleted.
std::int64_t PerformanceRepository::saveHrTask(HrTask& task, std::optional<std::int64_t> userId) {
    context_.requireRight("hr.employees");
    HrTask t = task;
    // Has to come first: a task listed with counts only has an empty step list, and the save below
    // would delete all its stored steps.
    fillListedTaskSteps(*this, t);
    t.title = taskTrimmed(t.title);
    if (t.title.empty()) throw ValidationError(std::string(kTaskTitleRequired));
    t.start_date = parseHrDate(t.start_date);
    t.due_date = parseHrDate(t.due_date);
    // Compared as texts in the form parseHrDate returned, so the parsing has to come before. A
    // task due on its start day passes.
    if (t.start_date && t.due_date && *t.due_date < *t.start_date) throw ValidationError(std::string(kTaskDueBeforeStart));
    if (t.remind_days < 0 || t.remind_days > kTaskRemindDaysMax) throw ValidationError(std::string(kTaskRemindDaysRange));
    for (HrTaskStep& step : t.steps) {
        step.title = taskTrimmed(step.title);
        if (step.title.empty()) throw ValidationError(std::string(kTaskStepTitleRequired));
        step.due_date = parseHrDate(step.due_date);
    }
    // One time for the whole save, so a new task and the steps finished with it carry the same
    // stamp.
    const std::string now = context_.nowSeconds();
    // Must precede hrTaskToRow and hrTaskStepToRow, which write the status and done times as they
    // find them.
    normalizeHrTaskStatus(t, now);
    // An id of 0 counts as no id, as an absent one does.
    const bool isNew = !t.id || *t.id == 0;
    if (isNew) {
        // The user is recorded on creation only, and one already set on the task wins over userId.
        if (!t.user_id) t.user_id = userId;
        if (!t.created_at || t.created_at->empty()) t.created_at = now;
    }
    // Task row, step changes and removals go in one transaction, so a failure among the steps does
    // not leave the task saved with half of them.
    db().transaction([&] {
        const std::int64_t id = saveHrTableRow(db(), HrTable::tasks, hrTaskToRow(t), t.id);
        t.id = id;
        // The steps keep their ids: a tab or dialog holding one still reaches the same step after a save.
        std::set<std::int64_t> stored;
        if (!isNew)
            for (const Row& row : db().query("SELECT id FROM hr_task_steps WHERE task_id = ?", {id}))
                stored.insert(row.integer("id"));
        // With steps 4, 5 and 6 stored and a list of 5, one without an id and 5 again, the first
        // is updated, the other two are inserted with new ids, and 4 and 6 are deleted.
        std::set<std::int64_t> kept;
        for (std::size_t i = 0; i < t.steps.size(); ++i) {
            HrTaskStep& step = t.steps[i];
            step.task_id = id;
            // The position in the list becomes the order, 0, 1, 2 and so on; whatever sort the
            // caller set is replaced.
            step.sort = static_cast<std::int64_t>(i);
            // An id of another task's step (or one already used in this list) is saved as a new step.
            const bool ownStep = step.id && stored.contains(*step.id) && !kept.contains(*step.id);
            if (ownStep) {
                const SqlStatement update = buildUpdateStatement("hr_task_steps", hrTaskStepToRow(step), "id = ?", {*step.id});
                db().execute(update.sql, update.args);
                kept.insert(*step.id);
            } else {
                const SqlStatement insert = buildInsertStatement("hr_task_steps", hrTaskStepToRow(step));
                // The new id goes back into the step, so the caller's copy can address it after
                // the save.
                step.id = db().execute(insert.sql, insert.args);
                kept.insert(*step.id);
            }
        }
        for (const std::int64_t old : stored)
            if (!kept.contains(old)) db().execute("DELETE FROM hr_task_steps WHERE id = ?", {old});
    });
    // Written after the transaction, when a new task has its id. The text is the employee's id,
    // the title and the percent, such as "12 Title 50%".
    context_.writeAudit(isNew ? "create" : "update", "hr_task", t.id,
                        std::to_string(t.employee_id) + " " + t.title + " " + std::to_string(hrTaskProgress(t)) + "%");
    // The caller's task changes only here, with the ids, order, status and times that were stored.
    task = std::move(t);
    return *task.id;
}

// Changes one step of the task as stored now, not of a copy a screen holds, and returns the saved
// result. The save settles the rest: ticking the last open step makes the task done, unticking one
// of a done task puts it back to "progress", and a cancelled task stays cancelled.
HrTask PerformanceRepository::setHrTaskStepDone(std::int64_t taskId, std::int64_t stepId, bool done) {
    context_.requireRight("hr.employees");
    // Read and save share one transaction, so the full step list written back is the one just
    // read.
    return db().transaction([&] {
        std::optional<HrTask> task = getHrTask(taskId);
        if (!task) throw ValidationError(std::string(kTaskNotFound));
        const auto step = std::find_if(task->steps.begin(), task->steps.end(), [&](const HrTaskStep& s) { return s.id == stepId; });
        if (step == task->steps.end()) throw ValidationError(std::string(kTaskStepNotFound));
        step->done = done;
        saveHrTask(*task);
        return *task;
    });
}

// The status asked for is not necessarily the one stored, since saveHrTask lets the steps decide:
// "open" on a task with 2 of 5 steps done is saved as "progress". The caller's task receives the
// outcome, and only once the save has succeeded.
void PerformanceRepository::setHrTaskStatus(HrTask& task, std::string_view status) {
    context_.requireRight("hr.employees");
    HrTask t = task;
    fillListedTaskSteps(*this, t);
    t.status = std::string(status);
    // Without ticking the steps, normalizeHrTaskStatus would turn a task with 2 of 5 done back
    // into "progress" at 40.
    if (status == "done")
        for (HrTaskStep& step : t.steps) step.done = true;
    saveHrTask(t);
    task = std::move(t);
}

void PerformanceRepository::deleteHrTask(std::int64_t id) {
    context_.requireRight("hr.employees");
    // The steps go before the task they refer to.
    db().batch({SqlStatement("DELETE FROM hr_task_steps WHERE task_id = ?", {id}), SqlStatement("DELETE FROM hr_tasks WHERE id = ?", {id})});
    context_.writeAudit("delete", "hr_task", id, "");
}

std::vector<HrTaskReminder> PerformanceRepository::listHrTaskReminders() {
    const std::string today = context_.today();
    // When today itself cannot be read as a date no days can be counted, so there is nothing to
    // remind of.
    if (!daysBetweenDates(today, today)) return {};
    // The live tasks in the list's order, with only what a reminder line shows or is decided by.
    std::vector<HrTask> tasks;
    {
        const Rows rows = db().query(
            "SELECT t.id, t.title, t.due_date, t.remind_days, t.status, e.name FROM hr_tasks t "
            "LEFT JOIN hr_employees e ON e.id = t.employee_id WHERE t.status IN ('open', 'progress') "
            "ORDER BY COALESCE(t.due_date, '9999'), t.id");
        tasks.reserve(rows.size());
        for (const Row& row : rows) {
            HrTask t;
            t.id = optionalId(row.values()[0]);
            t.title = row.values()[1].toText();
            t.due_date = listedText(row.values()[2]);
            t.remind_days = toIntOrZero(row.values()[3]);
            t.status = row.values()[4].toText();
            t.employee_name = row.values()[5].toText();
            tasks.push_back(std::move(t));
        }
    }
    if (tasks.empty()) return {};
    // One bound serves all tasks, so it takes the longest lead. With leads of 3 and 10 days, steps
    // up to 10 days ahead are read, and hrTaskReminders then drops one 8 days ahead that belongs
    // to the task with 3. Starting at 0 keeps the bound from falling before today.
    std::int64_t longestLead = 0;
    for (const HrTask& t : tasks) longestLead = std::max(longestLead, t.remind_days);
    // Of the steps, only those that may be reminded of are read: unfinished, dated, and not later than the
    // longest lead time allows. The bound only narrows the read; hrTaskReminders still decides each line, so
    // a date text the bound cannot judge is read and then left out as the full list would leave it.
    std::string sql =
        "SELECT s.task_id, s.sort, s.id, s.title, s.due_date, s.done FROM hr_task_steps s JOIN hr_tasks t ON t.id = s.task_id "
        "WHERE t.status IN ('open', 'progress') AND s.due_date IS NOT NULL AND NOT (typeof(s.done) = 'integer' AND s.done = 1)";
    Args args;
    // A longer lead leaves the read without a bound; more rows come back, but the reminders are
    // the same.
    if (longestLead <= 36500) {
        // "yyyy-MM-dd" texts sort as their dates; a bound of another shape would not, and is not used.
        const std::string bound = addDaysIso(today, longestLead);
        if (bound.size() == 10) {
            // Compares the date part only, so a stored date followed by a time is not lost on the
            // last day of the bound.
            sql += " AND substr(s.due_date, 1, 10) <= ?";
            args.push_back(bound);
        }
    }
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) byId.emplace(tasks[i].id.value_or(0), i);
    const Rows stepRows = db().query(sql, args);
    for (const Row& row : stepRows) {
        const auto it = byId.find(toIntOrZero(row.values()[0]));
        // Tasks and steps come from two separate reads; a step whose task was not in the first is
        // passed over.
        if (it == byId.end()) continue;
        HrTaskStep step;
        step.task_id = it->first;
        step.sort = toIntOrZero(row.values()[1]);
        step.id = optionalId(row.values()[2]);
        step.title = row.values()[3].toText();
        step.due_date = listedText(row.values()[4]);
        // Read again because the query drops only an integer 1; a done value stored as another
        // type is judged here and skipped by hrTaskReminders.
        step.done = toIntOrZero(row.values()[5]) == 1;
        tasks[it->second].steps.push_back(std::move(step));
    }
    // The same step order as listHrTasks, so lines with equal days come out as they would from the
    // full list.
    for (HrTask& task : tasks)
        std::sort(task.steps.begin(), task.steps.end(), [](const HrTaskStep& a, const HrTaskStep& b) {
            return a.sort != b.sort ? a.sort < b.sort : a.id.value_or(0) < b.id.value_or(0);
        });
    return hrTaskReminders(tasks, today);
}

}  // namespace tesvar
