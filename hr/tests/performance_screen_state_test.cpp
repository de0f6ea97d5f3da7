// The state of «الأداء والمهام» over one load on a real company file: the ladder's order (grade levels 3, 1,
// none), the selected cycle kept by id and the newest taken when it is gone, the cycle's summary, the open-only
// switch, the tab label's reminder count, and a load overtaken by a later one dropped.
#include <gtest/gtest.h>

#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_screen_state.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

TEST(PerformanceScreenState, OneLoadInItsOrderWithTheCycleKeptById) {
    HrCompany s;
    s.setNow("2026-06-30 10:00:00");
    PerformanceRepository repo(s.context());
    const std::int64_t none = s.addEmployee({.code = "1", .name = "بلا درجة"});
    const std::int64_t senior = s.addEmployee({.code = "2", .name = "أقدم"});
    const std::int64_t junior = s.addEmployee({.code = "3", .name = "أحدث"});
    JobGrade three{.code = "G3", .name = "ثالثة", .level = 3}, one{.code = "G1", .name = "أولى", .level = 1};
    repo.saveGrade(three);
    repo.saveGrade(one);
    repo.assignGrade({senior}, three.id);
    repo.assignGrade({junior}, one.id);
    PerformanceCycle older{.name = "2025", .from_date = "2025-01-01", .to_date = "2025-12-31"};
    PerformanceCycle newer{.name = "2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
    repo.savePerformanceCycle(older);
    repo.savePerformanceCycle(newer);
    PerformanceGoal g{.cycle_id = *older.id, .employee_id = senior, .title = "مبيعات", .weight = 70, .score = 4};
    repo.saveGoal(g);
    HrTask late;
    late.employee_id = none;
    late.title = "تجديد";
    late.due_date = "2026-06-01";
    repo.saveHrTask(late);
    HrTask closed = late;
    closed.id.reset();
    closed.title = "منجزة";
    repo.saveHrTask(closed);
    repo.setHrTaskStatus(closed, "done");

    PerformanceScreenState state(s.context());
    EXPECT_TRUE(state.loading());
    state.reload();
    ASSERT_FALSE(state.loading());
    std::vector<std::int64_t> levels;
    for (const GradeLadderRow& r : state.data().ladder) levels.push_back(r.grade_level);
    EXPECT_EQ(levels, (std::vector<std::int64_t>{3, 1, 0}));
    EXPECT_EQ(state.data().ladder.back().employee_id, none);
    EXPECT_EQ(state.selectedCycle(), newer.id);  // the newest when nothing was chosen
    EXPECT_EQ(state.data().tasks.size(), 1u);
    EXPECT_EQ(state.tasksTabLabel(), "المهام (1)");

    state.selectCycle(*older.id);
    state.setOpenOnly(false);
    state.reload();
    EXPECT_EQ(state.selectedCycle(), older.id);
    EXPECT_EQ(state.data().tasks.size(), 2u);
    ASSERT_EQ(state.data().summary.size(), 3u);
    EXPECT_EQ(state.data().summary[1].employee_id, senior);
    EXPECT_EQ(state.data().summary[1].goal_count, 1);
    EXPECT_DOUBLE_EQ(state.data().summary[1].goal_weight, 70);
    EXPECT_EQ(state.data().summary[1].review_status, "draft");
    EXPECT_EQ(state.data().summary[0].review_status, "");

    // The chosen cycle gone: the newest again.
    s.db().execute("DELETE FROM hr_perf_cycles WHERE id = ?", {*older.id});
    state.reload();
    EXPECT_EQ(state.selectedCycle(), newer.id);

    // A load overtaken by a later one is dropped; the later one's data stays.
    const std::uint64_t first = state.beginLoad();
    const std::uint64_t second = state.beginLoad();
    EXPECT_TRUE(state.finishLoad(second, PerformanceScreenState::fetch(s.context(), newer.id, true)));
    EXPECT_FALSE(state.finishLoad(first, PerformanceScreenLoad{}));
    EXPECT_EQ(state.data().grades.size(), 2u);
    state.toggleEmployee(senior);
    state.toggleEmployee(junior);
    state.toggleEmployee(senior);
    EXPECT_EQ(state.selectedEmployees(), (std::set<std::int64_t>{junior}));
}

}  // namespace
}  // namespace tesvar
