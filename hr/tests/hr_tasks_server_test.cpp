// HR tasks saved from two devices, each through its synced gateway to the data server on loopback: a step
// ticked on one device by the id the other device wrote, the steps keeping their ids and the status its
// counts, and the delete of one device removing task and steps on the server. Grades, standard goals, a review
// and the removal of a schedule assignment the same way, each device reading what the other wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"
#include "hr/file/tasks_performance_tab_state.h"
#include "hr/performance/performance_repository.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One device: its synced gateway and the context that the repositories work through. The context's
// audit callback holds a plain pointer to the gateway, so the gateway has to live as long as the
// context is used.
struct TaskDevice {
    std::shared_ptr<SyncedDatabase> gateway;
    HrContext context;
};

// Each device gets its own code and a branch folder named after it, so two of them in one temp
// folder do not mix their files. With the scheduler off, the tests pull the feed themselves before
// a device reads what the other wrote.
TaskDevice taskDeviceOn(TestDataServer& server, testing::TempFolder& folder, testing::ManualClock& time, const std::string& code) {
    SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
    // The code is copied into the callbacks, because the caller passes a temporary string and the
    // gateway may call them after this function has returned.
    options.deviceCode = [code] { return code; };
    const std::filesystem::path where = folder.path() / code;
    options.branchFolder = [where] { return where; };
    options.pause = [](std::chrono::milliseconds) {};
    TaskDevice d;
    d.gateway = std::make_shared<SyncedDatabase>(
        std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    d.gateway->open();
    // Lets the work started by opening finish before the first pull or write of the test.
    d.gateway->waitForBackgroundWork();
    d.context.gateway = d.gateway;
    d.context.hasPermission = [](std::string_view) { return true; };
    d.context.settings = [] { return std::make_shared<const LedgerSettings>(); };
    // The moment is 10:00 UTC, so the local date is 10 March in every zone from UTC-10 to UTC+13.
    d.context.clock = [] { return std::chrono::system_clock::from_time_t(1773136800); };  // 2026-03-10
    DataGateway* db = d.gateway.get();
    // The audit rows go through the device's own gateway and so reach the server with its changes,
    // where the test counts them.
    d.context.audit = [db](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        db->execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES ('2026-03-10', 1, ?, ?, ?, ?)",
                    {std::string(action), std::string(entity), id, std::string(details)});
    };
    return d;
}

TEST(HrTasksOnTheServer, TwoDevicesTickAndEditOneTaskByItsStepIds) {
    TestDataServer server;
    // A plain connection beside the two devices: what it reads is what the server holds, not what
    // a device has in its local copy.
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    // The tables and the seed rows have to stand before the employee is inserted and before either
    // device opens.
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t employee = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('1', 'سالم', 'active')");
    testing::TempFolder folder;
    testing::ManualClock time;
    TaskDevice a = taskDeviceOn(server, folder, time, "HTAA1111HTAA1111HTAA");
    TaskDevice b = taskDeviceOn(server, folder, time, "HTBB2222HTBB2222HTBB");

    HrTask task;
    task.employee_id = employee;
    task.title = "تجهيز المكتب";
    task.steps = {{.title = "الحاسوب"}, {.title = "الهاتف"}, {.title = "البطاقة"}};
    // The save fills the ids of the task and its steps into the object passed in; the step id
    // checked next is the one device B uses to tick.
    const std::int64_t id = PerformanceRepository(a.context).saveHrTask(task, 1);
    ASSERT_TRUE(task.steps[1].id);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_task_steps WHERE task_id = ?", {id}), 3);

    // Without this pull device B would not yet know the task that A has just written.
    b.gateway->pullFeed();
    const HrTask ticked = PerformanceRepository(b.context).setHrTaskStepDone(id, *task.steps[1].id, true);
    // One step of three is 33.3 %, stored as 33, and the first tick moves the task from open to in
    // progress.
    EXPECT_EQ(ticked.status, "progress");
    EXPECT_EQ(ticked.progress, 33);
    EXPECT_EQ(ticked.steps[1].id, task.steps[1].id);

    // Device A edits its older copy of the task: the step B ticked keeps its id, and A's save is by id.
    a.gateway->pullFeed();
    HrTask edited = *PerformanceRepository(a.context).getHrTask(id);
    EXPECT_TRUE(edited.steps[1].done);
    // The removed step is an open one. The ticked step and one open step remain, so the percent
    // rises from 33 to 50 without another tick.
    edited.steps.erase(edited.steps.begin());
    PerformanceRepository(a.context).saveHrTask(edited);
    EXPECT_EQ(queryInt(direct, "SELECT progress FROM hr_tasks WHERE id = ?", {id}), 50);
    // Looking for the original id with done = 1 shows that A's save updated the row B had ticked
    // and did not replace it with a new one.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_task_steps WHERE task_id = ? AND id = ? AND done = 1", {id, *task.steps[1].id}), 1);

    b.gateway->pullFeed();
    PerformanceRepository(b.context).deleteHrTask(id);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_tasks"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_task_steps"), 0);
    // One row for each write: A's first save, B's tick, A's second save and B's delete.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM audit_log WHERE entity = 'hr_task'"), 4);
}

TEST(HrPerformanceOnTheServer, GradesGoalsReviewsAndAssignmentsFromTwoDevices) {
    TestDataServer server;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    direct.batch(hrSeedStatements(false));
    const std::int64_t salem = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('1', 'سالم', 'active')");
    const std::int64_t huda = direct.execute("INSERT INTO hr_employees (code, name, status) VALUES ('2', 'هدى', 'active')");
    const std::int64_t schedule = direct.execute("INSERT INTO hr_schedules (code, name) VALUES ('D', 'نهاري')");
    direct.execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, ?, '2025-01-01')", {salem, schedule});
    // Two assignments of the same employee: the one from 2026-02-01 is in force on 10 March and
    // its id is kept for the removal further down; the one from 2025-01-01 has to take its place.
    const std::int64_t current =
        direct.execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, ?, '2026-02-01')", {salem, schedule});
    testing::TempFolder folder;
    testing::ManualClock time;
    TaskDevice a = taskDeviceOn(server, folder, time, "HPAA1111HPAA1111HPAA");
    TaskDevice b = taskDeviceOn(server, folder, time, "HPBB2222HPBB2222HPBB");

    JobGrade grade{.code = "G3", .name = "أخصائي", .level = 3, .min_salary = 8000, .max_salary = 12000};
    // The save sets grade.id, which the assignment on the next line needs; the cycle's id is used
    // in the same way by every goal and review below.
    PerformanceRepository(a.context).saveGrade(grade);
    PerformanceRepository(a.context).assignGrade({salem, huda}, grade.id);
    PerformanceCycle cycle{.name = "تقييم 2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
    PerformanceRepository(a.context).savePerformanceCycle(cycle);

    b.gateway->pullFeed();
    const std::vector<GradeLadderRow> ladder = PerformanceRepository(b.context).listGradeLadder();
    // One row for each of the two employees, both holding the grade that device A assigned.
    ASSERT_EQ(ladder.size(), 2u);
    EXPECT_EQ(gradeHolders(ladder, *grade.id), 2);
    // Huda already has goals of 80: the standard goals of 40 skip her and reach Salem, in one transaction.
    PerformanceGoal own{.cycle_id = *cycle.id, .employee_id = huda, .title = "المبيعات", .weight = 80, .score = 4};
    PerformanceRepository(b.context).saveGoal(own);
    // The second employee would come to 80 + 40 = 120 and is skipped by name; the first, with no
    // goals yet, gets 40. A skip is reported in the result and does not fail the call for the
    // others.
    const StandardGoalsResult added =
        PerformanceRepository(b.context).addStandardGoals(*cycle.id, {salem, huda}, {PerformanceGoal{.title = "الحضور", .weight = 40}});
    EXPECT_EQ(added.inserted, 1);
    EXPECT_EQ(added.skipped, std::vector<std::string>{"هدى"});
    // The second employee's own goal and the one standard goal that was added.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_perf_goals WHERE cycle_id = ?", {*cycle.id}), 2);

    a.gateway->pullFeed();
    std::vector<PerformanceGoal> goals = PerformanceRepository(a.context).listPerformanceGoals(*cycle.id, salem);
    ASSERT_EQ(goals.size(), 1u);
    goals[0].score = 5;
    // The goal's score has to be stored before the review is saved, because the review takes its
    // score from the goals.
    PerformanceRepository(a.context).saveGoal(goals[0]);
    PerformanceReview review{.cycle_id = *cycle.id, .employee_id = salem, .strengths = "منضبط"};
    PerformanceRepository(a.context).saveReview(review, 1, true);
    // The review was given no score here. Its one goal of weight 40 scored 5, and the result is 5,
    // not scaled down to 2 for the weight that is missing.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM hr_perf_reviews WHERE employee_id = ? AND status = 'final' AND score = 5", {salem}), 1);

    // Device B removes the assignment in force; device A's tab then shows the earlier one as current.
    b.gateway->pullFeed();
    deleteEmployeeScheduleAssignment(b.context, current);
    a.gateway->pullFeed();
    // The tab reads through device A's context, so it shows B's removal only because of the pull
    // before it.
    TasksPerformanceTabState tab(a.context, salem);
    tab.reload();
    ASSERT_EQ(tab.data().schedules.size(), 1u);
    EXPECT_EQ(tab.data().schedules[0].validFrom, "2025-01-01");
    // An index into the schedules, not an id: after the removal the earlier assignment is the only
    // row and the current one.
    EXPECT_EQ(tab.currentSchedule(), 0u);
    ASSERT_EQ(tab.data().results.size(), 1u);
    // The status is shown as its label in the language of the screen, while the table stores
    // 'final'.
    EXPECT_EQ(TasksPerformanceTabState::resultRow(tab.data().results[0])[4], "نهائي");
}

}  // namespace
}  // namespace tesvar
