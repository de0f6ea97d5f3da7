#pragma once
// The state behind the employee file's tab «المهام والأداء»: the employee's work-schedule assignments with the
// one in force today, his HR tasks with their steps, and his results per appraisal cycle. No widgets. A load
// carries a generation number: one overtaken by a later load is dropped, a failed one leaves what was shown.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/performance/performance_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// One assignment of a work schedule to the employee, from its first day until his next assignment begins.
struct EmployeeScheduleAssignment {
    std::int64_t id = 0;
    std::string validFrom;
    std::string scheduleName;  // empty when the schedule row is gone
    std::string validTo;       // the last day it holds when it was ended, empty while it holds on
};

// The employee's assignments, latest first.
std::vector<EmployeeScheduleAssignment> listEmployeeScheduleAssignments(const HrContext& context, std::int64_t employeeId);
// Removes one assignment (the previous one is in force again). Requires hr.attendance; not audited.
void deleteEmployeeScheduleAssignment(const HrContext& context, std::int64_t assignmentId);
// Ends one assignment on its last day ("yyyy-MM-dd", not before its first): the days after it have no schedule
// and make no absences; days already counted after it are counted again. Requires hr.attendance. Refuses a date
// that is not one, or before the assignment's first day, with nothing written.
void endEmployeeScheduleAssignment(const HrContext& context, std::int64_t assignmentId, const std::string& lastDay);

struct EmployeeCycleResult {
    PerformanceCycle cycle;
    std::optional<PerformanceReview> review;
};

struct TasksPerformanceTabData {
    std::vector<EmployeeScheduleAssignment> schedules;
    std::vector<HrTask> tasks;
    std::vector<EmployeeCycleResult> results;
};

class TasksPerformanceTabState {
public:
    TasksPerformanceTabState(HrContext context, std::int64_t employeeId);

    // Schedules, the tasks of every status, then each cycle (latest first) where he has a review or a goal.
    static TasksPerformanceTabData fetch(const HrContext& context, std::int64_t employeeId);
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool finishLoad(LatestLoad::Ticket generation, TasksPerformanceTabData data);
    void reload();

    const TasksPerformanceTabData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    // The assignment in force today: the first (latest) whose first day is not after today.
    std::optional<std::size_t> currentSchedule() const;
    std::int64_t liveTaskCount() const;
    // "المهام (n)" over the live tasks.
    std::string tasksHeading() const;
    bool mayCancelSchedule() const { return context_.allowed("hr.attendance"); }
    bool mayTick(const HrTask& task) const;
    // "إلغاء إسناد «name» من date؟".
    static std::string cancelScheduleQuestion(const EmployeeScheduleAssignment& assignment);
    // The assignment's span as the tab shows it: "from" or "from — to".
    static std::string scheduleSpan(const EmployeeScheduleAssignment& assignment);

    // One result row: cycle, "from — to", score ("—" without one), rating, "نهائي" or "مسودة".
    static std::vector<std::string> resultRow(const EmployeeCycleResult& result);

private:
    HrContext context_;
    std::int64_t employeeId_;
    TasksPerformanceTabData data_;
    LatestLoad loads_;
};

}  // namespace tesvar
