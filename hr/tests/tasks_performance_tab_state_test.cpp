// The employee file's tab «المهام والأداء» on a real company file: the assignment in force today among past and
// future ones (and the previous one back once it is removed), the removal's right with the file unchanged on a
// refusal, the live-task count, which steps may be ticked, and the results per cycle (goals without a review
// listed as a draft, a cycle with neither left out, a score of 0 shown as "—").
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/file/tasks_performance_tab_state.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// The clock is pinned to 2026-03-10, so every expectation about today is measured from that day.
// The employee starts with no assignment, and the two schedules exist so that neighbouring
// assignments can differ.
struct TabFile {
    HrCompany s;
    std::int64_t salem = 0, day = 0, night = 0;
    TabFile() {
        s.setNow("2026-03-10 09:00:00");
        salem = s.addEmployee({.code = "1", .name = "سالم"});
        day = s.db().execute("INSERT INTO hr_schedules (code, name) VALUES ('D', 'نهاري')");
        night = s.db().execute("INSERT INTO hr_schedules (code, name) VALUES ('N', 'ليلي')");
    }
    // Stores only a start date; the id of the new row is what the removal test hands to the
    // delete.
    std::int64_t assign(std::int64_t schedule, const std::string& from) {
        return s.db().execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, ?, ?)", {salem, schedule, from});
    }
    // Keeps the state's own order, so comparing the result checks the latest-first sorting as well
    // as which rows are left.
    std::vector<std::string> validFroms(const TasksPerformanceTabState& state) {
        std::vector<std::string> out;
        for (const EmployeeScheduleAssignment& a : state.data().schedules) out.push_back(a.validFrom);
        return out;
    }
};

TEST(TasksPerformanceTabState, TheAssignmentInForceToday) {
    struct Case {
        std::vector<std::string> froms;
        std::optional<std::size_t> current;  // in the list, latest first
    };
    // With today at 2026-03-10, the first case lists 2026-04-01 before 2026-01-01; the April one
    // has not begun, so index 1 is in force. In the third case an assignment that starts today
    // already counts, which gives index 0.
    for (const Case& c : std::vector<Case>{{{"2026-01-01", "2026-04-01"}, 1},
                                           {{"2026-04-01"}, std::nullopt},
                                           {{"2026-03-10", "2025-01-01"}, 0},
                                           {{}, std::nullopt}}) {
        TabFile f;
        for (std::size_t i = 0; i < c.froms.size(); ++i) f.assign(i % 2 ? f.night : f.day, c.froms[i]);
        TasksPerformanceTabState state(f.s.context(), f.salem);
        state.reload();
        // Future assignments are listed too; they are only passed over when the current one is
        // chosen.
        EXPECT_EQ(state.data().schedules.size(), c.froms.size());
        EXPECT_EQ(state.currentSchedule(), c.current) << (c.froms.empty() ? "" : c.froms[0]);
    }
}

TEST(TasksPerformanceTabState, RemovingTheCurrentOneBringsBackThePreviousAndNeedsTheAttendanceRight) {
    TabFile f;
    f.assign(f.day, "2025-01-01");
    const std::int64_t current = f.assign(f.night, "2026-02-01");
    f.assign(f.day, "2026-05-01");
    TasksPerformanceTabState state(f.s.context(), f.salem);
    state.reload();
    EXPECT_EQ(f.validFroms(state), (std::vector<std::string>{"2026-05-01", "2026-02-01", "2025-01-01"}));
    EXPECT_EQ(state.data().schedules[1].scheduleName, "ليلي");
    // The index is 1 here and again after the removal, so it is the list of start dates that shows
    // a different row is in force.
    EXPECT_EQ(state.currentSchedule(), 1u);
    EXPECT_EQ(TasksPerformanceTabState::cancelScheduleQuestion(state.data().schedules[1]), "إلغاء إسناد «ليلي» من 2026-02-01؟");

    // Without hr.attendance: refused, nothing removed.
    const HrContext clerk = f.s.context(std::set<std::string>{"hr.view", "hr.employees"});
    TasksPerformanceTabState clerkState(clerk, f.salem);
    EXPECT_FALSE(clerkState.mayCancelSchedule());
    const std::string before = f.s.dump();
    // The delete is called directly, not through the tab, so this shows that the function checks
    // the right itself and does not rely on mayCancelSchedule.
    EXPECT_THROW(deleteEmployeeScheduleAssignment(clerk, current), ValidationError);
    EXPECT_EQ(f.s.dump(), before);

    deleteEmployeeScheduleAssignment(f.s.context(), current);
    state.reload();
    EXPECT_EQ(f.validFroms(state), (std::vector<std::string>{"2026-05-01", "2025-01-01"}));
    EXPECT_EQ(state.currentSchedule(), 1u);  // the one of 2025 is in force again
}

TEST(TasksPerformanceTabState, LiveTasksAndWhichStepsMayBeTicked) {
    TabFile f;
    PerformanceRepository repo(f.s.context());
    // The second step is always left open, so firstDone decides between a task not begun and one
    // under way. The task is returned after the save so that the same object can be handed to
    // setHrTaskStatus.
    const auto task = [&](const std::string& title, bool firstDone) {
        HrTask t;
        t.employee_id = f.salem;
        t.title = title;
        t.steps = {{.title = "أ", .done = firstDone}, {.title = "ب"}};
        repo.saveHrTask(t);
        return t;
    };
    task("جديدة", false);
    task("جارية", true);
    HrTask done = task("منتهية", true);
    repo.setHrTaskStatus(done, "done");
    // A task of another employee: four tasks are saved in all, and the three listed below show
    // that this one is kept out.
    HrTask other;
    other.employee_id = f.s.addEmployee({.code = "2", .name = "هدى"});
    other.title = "لغيره";
    repo.saveHrTask(other);

    TasksPerformanceTabState state(f.s.context(), f.salem);
    state.reload();
    ASSERT_EQ(state.data().tasks.size(), 3u);
    EXPECT_EQ(state.liveTaskCount(), 2);
    EXPECT_EQ(state.tasksHeading(), "المهام (2)");
    EXPECT_EQ(state.data().tasks.back().status, "done");  // live ones first
    EXPECT_TRUE(state.mayTick(state.data().tasks[0]));
    EXPECT_FALSE(state.mayTick(state.data().tasks[2]));  // a done task is not unticked here

    // A live task like the one that could be ticked above is refused to a reader who holds hr.view
    // alone.
    TasksPerformanceTabState reader(f.s.context(std::set<std::string>{"hr.view"}), f.salem);
    reader.reload();
    EXPECT_FALSE(reader.mayTick(reader.data().tasks[0]));
}

TEST(TasksPerformanceTabState, ResultsPerCycle) {
    TabFile f;
    PerformanceRepository repo(f.s.context());
    PerformanceCycle y2024{.name = "2024", .from_date = "2024-01-01", .to_date = "2024-12-31"};
    PerformanceCycle y2025{.name = "2025", .from_date = "2025-01-01", .to_date = "2025-12-31"};
    PerformanceCycle y2026{.name = "2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
    // Looping over pointers lets each save fill in the id of the cycle itself; with copies, the
    // later *y2024.id and *y2026.id would dereference empty optionals.
    for (PerformanceCycle* c : {&y2024, &y2025, &y2026}) repo.savePerformanceCycle(*c);
    // 2026: goals only (standard goals write no review); 2025: nothing; 2024: a final review of 4.4.
    repo.addStandardGoals(*y2026.id, {f.salem}, {PerformanceGoal{.title = "رضا العملاء", .weight = 100}});
    // The weights add up to 100, so the expected score is (60 × 4 + 40 × 5) / 100 = 4.4. Both
    // goals are saved before the review, which is given no score of its own here.
    PerformanceGoal a{.cycle_id = *y2024.id, .employee_id = f.salem, .title = "مبيعات", .weight = 60, .score = 4};
    PerformanceGoal b{.cycle_id = *y2024.id, .employee_id = f.salem, .title = "حضور", .weight = 40, .score = 5};
    repo.saveGoal(a);
    repo.saveGoal(b);
    PerformanceReview review{.cycle_id = *y2024.id, .employee_id = f.salem};
    repo.saveReview(review, std::nullopt, true);

    TasksPerformanceTabState state(f.s.context(), f.salem);
    state.reload();
    ASSERT_EQ(state.data().results.size(), 2u);
    EXPECT_EQ(TasksPerformanceTabState::resultRow(state.data().results[0]),
              (std::vector<std::string>{"2026", "2026-01-01 — 2026-12-31", "—", "—", "مسودة"}));
    EXPECT_EQ(TasksPerformanceTabState::resultRow(state.data().results[1]),
              (std::vector<std::string>{"2024", "2024-01-01 — 2024-12-31", "4.4", "جيد جداً", "نهائي"}));
    // A draft review of score 0 shows "—" for both.
    EXPECT_EQ(TasksPerformanceTabState::resultRow({y2025, PerformanceReview{.score = 0, .status = "draft"}})[2], "—");
    EXPECT_EQ(TasksPerformanceTabState::resultRow({y2025, PerformanceReview{.score = 0, .status = "draft"}})[3], "—");
}

}  // namespace
}  // namespace tesvar
