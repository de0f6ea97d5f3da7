/*
 * Reads, removes and ends an employee's schedule assignments, and gathers what the tab shows into
 * one TasksPerformanceTabData. fetch is static and uses no member, so loading stays apart from the
 * state, and its result enters through finishLoad with the ticket that beginLoad gave. The current
 * schedule, the task count and the heading are worked out from data_ on each call, so they follow
 * the last accepted load. Removing or ending an assignment writes to the database and recounts
 * attendance up to today but leaves data_ alone, so the tab needs a new load to show it.
 */
#include "hr/file/tasks_performance_tab_state.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

std::vector<EmployeeScheduleAssignment> listEmployeeScheduleAssignments(const HrContext& context, std::int64_t employeeId) {
    std::vector<EmployeeScheduleAssignment> out;
    // The LEFT JOIN keeps an assignment whose schedule row no longer exists. currentSchedule
    // depends on the descending order of valid_from.
    for (const Row& row : context.db().query("SELECT e.*, s.name AS schedule_name FROM hr_emp_schedule e LEFT JOIN hr_schedules s "
                                             "ON s.id = e.schedule_id WHERE e.employee_id = ? ORDER BY e.valid_from DESC",
                                             {employeeId}))
        out.push_back({row.integer("id"), row.text("valid_from"), row.text("schedule_name"), row.text("valid_to")});
    return out;
}

void deleteEmployeeScheduleAssignment(const HrContext& context, std::int64_t assignmentId) {
    context.requireRight("hr.attendance");
    // Read before the delete, because the audit entry and the recount need the employee and the
    // first day once the row is gone.
    const Rows rows = context.db().query("SELECT employee_id, valid_from FROM hr_emp_schedule WHERE id = ?", {assignmentId});
    // An assignment that is already gone is no error here: nothing is written or audited.
    // endEmployeeScheduleAssignment throws in the same case.
    if (rows.empty()) return;
    // A removal changes what past days pay, so it leaves a trace like ending one does.
    context.db().transaction([&] {
        context.db().execute("DELETE FROM hr_emp_schedule WHERE id = ?", {assignmentId});
        context.writeAudit("hr_schedule_remove", "hr_employee", rows.front().integer("employee_id"), rows.front().text("valid_from"));
    });
    // The days it covered go back to what the schedule before it (or none) says: left as they were, they would
    // keep the absences it made.
    const std::string from = rows.front().text("valid_from").substr(0, 10), today = context.today();
    // An assignment that starts after today has covered no day yet, so there is nothing to
    // recount.
    if (from <= today)
        AttendanceRepository(context).computeAttendanceDays(from, today,
                                                            std::vector<std::int64_t>{rows.front().integer("employee_id")});
}

void endEmployeeScheduleAssignment(const HrContext& context, std::int64_t assignmentId, const std::string& lastDay) {
    context.requireRight("hr.attendance");
    const std::optional<std::string> day = isoDateOrNone(lastDay);
    if (!day) throw ValidationError("آخر يوم للإسناد غير صحيح — اكتبه بالصيغة yyyy-MM-dd");
    const Rows rows = context.db().query("SELECT employee_id, valid_from FROM hr_emp_schedule WHERE id = ?", {assignmentId});
    if (rows.empty()) throw ValidationError("الإسناد غير موجود — حدّث الصفحة");
    const std::string from = rows.front().text("valid_from").substr(0, 10);
    // Both dates are yyyy-MM-dd text, so comparing the text compares the days. A last day equal to
    // the first passes and leaves an assignment of one day.
    if (*day < from) throw ValidationError("آخر يوم للإسناد قبل أول أيامه " + isolateLeftToRight(from));
    const std::int64_t employee = rows.front().integer("employee_id");
    context.db().execute("UPDATE hr_emp_schedule SET valid_to = ? WHERE id = ?", {*day, assignmentId});
    context.writeAudit("hr_schedule_end", "hr_employee", employee, *day);
    // Days after the end already counted under it go back to no schedule, with the absences it made.
    const std::string today = context.today();
    // The last day itself still belongs to the assignment. Ended on 2025-03-10 with today
    // 2025-03-12, the 11th and 12th are recounted; ended today or later, next lies after today and
    // nothing is.
    const std::string next = addDaysIsoDate(*day, 1);
    if (next <= today) AttendanceRepository(context).computeAttendanceDays(next, today, std::vector<std::int64_t>{employee});
}

TasksPerformanceTabState::TasksPerformanceTabState(HrContext context, std::int64_t employeeId)
    : context_(std::move(context)), employeeId_(employeeId) {}

TasksPerformanceTabData TasksPerformanceTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    TasksPerformanceTabData data;
    data.schedules = listEmployeeScheduleAssignments(context, employeeId);
    PerformanceRepository repository(context);
    data.tasks = repository.listHrTasks(employeeId, false);
    for (PerformanceCycle& cycle : repository.listPerformanceCycles()) {
        // Reviews and goals are looked up by cycle id, so a cycle without one cannot have a
        // result.
        if (!cycle.id) continue;
        std::optional<PerformanceReview> review = repository.findPerformanceReview(*cycle.id, employeeId);
        // Goals are queried only when there is no review. A cycle with goals alone stays in the
        // results with an empty review.
        if (!review && repository.listPerformanceGoals(*cycle.id, employeeId).empty()) continue;
        // The cycle is moved out of the list being looped over, so this has to stay its last use.
        data.results.push_back({std::move(cycle), std::move(review)});
    }
    return data;
}

bool TasksPerformanceTabState::finishLoad(LatestLoad::Ticket generation, TasksPerformanceTabData data) {
    // False tells the caller that data_ was left as it was because a later load has begun since
    // this ticket was given.
    if (!loads_.isLatest(generation)) return false;
    data_ = std::move(data);
    return true;
}

void TasksPerformanceTabState::reload() {
    // The ticket is taken before the read, so a load begun earlier that finishes later is refused
    // instead of replacing this one's data.
    const std::uint64_t generation = beginLoad();
    try {
        finishLoad(generation, fetch(context_, employeeId_));
    } catch (const std::exception&) {
        // A failed read keeps what the tab shows.
    }
}

std::optional<std::size_t> TasksPerformanceTabState::currentSchedule() const {
    const std::string today = context_.today();
    // The list runs from the latest first day down, so the first assignment already begun decides
    // alone. With one open since January and another from 1 March ended on 10 March, the answer on
    // 12 March is none: the January one does not come back.
    for (std::size_t i = 0; i < data_.schedules.size(); ++i)
        if (data_.schedules[i].validFrom <= today) {
            // One ended before today holds no more: no schedule is in force.
            if (!data_.schedules[i].validTo.empty() && data_.schedules[i].validTo < today) return std::nullopt;
            return i;
        }
    return std::nullopt;
}

std::int64_t TasksPerformanceTabState::liveTaskCount() const {
    // The loaded list also holds closed tasks, so its size would count too many.
    return std::count_if(data_.tasks.begin(), data_.tasks.end(), [](const HrTask& t) { return !isHrTaskClosed(t); });
}

std::string TasksPerformanceTabState::tasksHeading() const { return "المهام (" + std::to_string(liveTaskCount()) + ")"; }

bool TasksPerformanceTabState::mayTick(const HrTask& task) const { return taskTabTickable(task, context_.allowed("hr.employees")); }

std::string TasksPerformanceTabState::cancelScheduleQuestion(const EmployeeScheduleAssignment& a) {
    return "إلغاء إسناد «" + a.scheduleName + "» من " + a.validFrom + "؟";
}

std::string TasksPerformanceTabState::scheduleSpan(const EmployeeScheduleAssignment& a) {
    return a.validTo.empty() ? a.validFrom : a.validFrom + " — " + a.validTo;
}

std::vector<std::string> TasksPerformanceTabState::resultRow(const EmployeeCycleResult& r) {
    // A missing review and a review scored 0 look the same here: both show a dash and take the
    // rating label for 0. A missing review also reads as a draft in the last column.
    const double score = r.review ? r.review->score : 0;
    return {r.cycle.name, r.cycle.from_date + " — " + r.cycle.to_date, score == 0 ? std::string("—") : formatNumberTrimmed(score),
            performanceRatingLabel(score), r.review && r.review->status == "final" ? "نهائي" : "مسودة"};
}

}  // namespace tesvar
