// The forms of the dialogs of «الأداء والمهام»: the grade form's proposal and the texts it reads back, the
// cycle's defaults, the cycle table's amber and statuses, the standard goals' rows, the plan's read-only rule,
// and the task editor: no employee refused with everything kept, an ended employee kept as an extra entry, the
// steps carried over by id through a real save, the dialog's ticks and buttons.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Checks the plain functions behind the performance and task dialogs without opening a window.
// Stored records become forms of typed text, the tests edit that text as a user would, and the
// functions turn it back into records, titles, colours and button lists. A form also carries the
// record it came from, so values the user may not or cannot edit survive the way back. One test
// takes the round trip through PerformanceRepository and a database, because step ids exist only
// after a save.
TEST(GradeForm, ProposesTheNextLevelAndReadsTheTypedTexts) {
    struct Case {
        std::vector<std::int64_t> levels;
        std::int64_t proposed;
    };
    // The proposal is the highest level plus one, not the number of grades or the first gap: {3,
    // 7} gives 8, where counting would give 3 and gap filling 1. Without grades it starts at 1.
    for (const Case& c : std::vector<Case>{{{}, 1}, {{3, 7}, 8}, {{1}, 2}}) {
        std::vector<JobGrade> loaded;
        for (const std::int64_t level : c.levels) loaded.push_back(JobGrade{.level = level});
        const GradeForm form = gradeFormFor(std::nullopt, loaded);
        EXPECT_EQ(form.level, std::to_string(c.proposed));
        EXPECT_EQ(form.minSalary, "");  // 0 starts empty
    }
    // A maximum of 0 stands for no limit entered, so it shows as an empty field, while 8000.5 is
    // shown with a thousands comma and two decimals.
    const JobGrade stored{.id = 4, .code = "G5", .name = "أخصائي", .level = 5, .min_salary = 8000.5, .max_salary = 0};
    GradeForm form = gradeFormFor(stored, {});
    EXPECT_EQ(form.minSalary, "8,000.50");
    EXPECT_EQ(form.maxSalary, "");
    EXPECT_EQ(gradeEditorTitle(stored), "درجة G5");
    EXPECT_EQ(gradeEditorTitle(std::nullopt), "درجة وظيفية");

    // Spaces around the level and the commas in the amounts are accepted: " 6 " reads as 6 and
    // "12,000" as 12000.
    form.level = " 6 ";
    form.minSalary = "9,500.25";
    form.maxSalary = "12,000";
    const JobGrade withPay = gradeFromForm(form, true);
    EXPECT_EQ(withPay.level, 6);
    EXPECT_DOUBLE_EQ(withPay.min_salary, 9500.25);
    EXPECT_DOUBLE_EQ(withPay.max_salary, 12000);
    // Without the pay right the typed range is ignored: the stored one goes on.
    const JobGrade withoutPay = gradeFromForm(form, false);
    EXPECT_DOUBLE_EQ(withoutPay.min_salary, 8000.5);
    EXPECT_DOUBLE_EQ(withoutPay.max_salary, 0);
    form.level = "abc";
    EXPECT_EQ(gradeFromForm(form, true).level, 0);  // refused by the save as "المستوى من 1 فأعلى"
}

TEST(GradeForm, RangeAssignmentAndLadderTexts) {
    EXPECT_EQ(gradeRangeText(JobGrade{}), "—");
    // One limit is enough for a range to be shown, and the one not set appears as 0.00. Only when
    // both are 0 is there just a dash.
    EXPECT_EQ(gradeRangeText(JobGrade{.max_salary = 5000}), "0.00 — 5,000.00");
    EXPECT_EQ(gradeDeleteQuestion(JobGrade{.name = "أولى"}), "حذف الدرجة «أولى»؟");
    EXPECT_EQ(assignGradeTitle(3), "درجة لـ 3 موظف");
    // The inactive grade of level 2 is not offered, and the others keep their order and are
    // labelled with level and name.
    const IdNames choices = assignableGrades({JobGrade{.id = 1, .name = "أولى", .level = 1},
                                              JobGrade{.id = 2, .name = "موقوفة", .level = 2, .is_active = false},
                                              JobGrade{.id = 3, .name = "ثالثة", .level = 3}});
    EXPECT_EQ(choices, (IdNames{{1, "1 · أولى"}, {3, "3 · ثالثة"}}));
    EXPECT_EQ(ladderGradeText(GradeLadderRow{}), "—");
    EXPECT_EQ(ladderGradeText(GradeLadderRow{.grade_name = "ثالثة", .grade_level = 3}), "3 · ثالثة");
}

TEST(CycleForms, DefaultsStatusesAndTheAmberOfWeights) {
    // The cycle covers the whole calendar year of the given day, so 2026-03-10 gives January 1 to
    // December 31, 2026.
    const PerformanceCycle fresh = newCycleFor("2026-03-10");
    EXPECT_EQ(fresh.name, "تقييم 2026");
    EXPECT_EQ(fresh.from_date, "2026-01-01");
    EXPECT_EQ(fresh.to_date, "2026-12-31");
    EXPECT_EQ(fresh.status, "open");
    EXPECT_EQ(cycleEditorTitle(std::nullopt), "دورة تقييم");
    EXPECT_EQ(cycleEditorTitle(PerformanceCycle{.id = 2, .name = "2025"}), "دورة 2025");
    EXPECT_EQ(closeCycleQuestion(PerformanceCycle{.name = "تقييم 2026"}), "إغلاق «تقييم 2026»؟ لا تُعدَّل بعده أهدافها.");

    // An empty status is a valid case here: the employee has no plan yet.
    for (const auto& [status, label] : std::vector<std::pair<std::string, std::string>>{{"final", "نهائي"}, {"draft", "مسودة"}, {"", "بلا خطة"}})
        EXPECT_EQ(summaryStatusLabel(status), label) << status;

    struct Amber {
        std::int64_t goals;
        double weight;
        bool amber;
    };
    // Amber needs at least one goal and a sum that is clearly off 100. Being 0.01 off (99.99)
    // still passes and 0.02 off (100.02) does not, which leaves room for rounded weights. No goals
    // at all, {0, 0}, is not amber in this table.
    for (const Amber& a : std::vector<Amber>{{2, 80, true}, {0, 0, false}, {1, 100.005, false}, {1, 100.02, true}, {3, 99.99, false}})
        EXPECT_EQ(summaryWeightAmber(CycleEmployeeSummary{.goal_count = a.goals, .goal_weight = a.weight}), a.amber) << a.weight;
    EXPECT_TRUE(weightsOffHundred(0));  // the plan's line of an employee without goals is amber
}

TEST(CycleForms, StandardGoalRowsAndThePlansReadOnlyRule) {
    // A row counts only if its title has text after trimming, so the blank one is dropped along
    // with its weight of 40. The comma is read as a thousands separator: "1,5" becomes 15, not
    // 1.5. A weight that is no number becomes 0 and its row stays.
    const std::vector<PerformanceGoal> goals =
        standardGoalsFromRows({{"  رضا العملاء ", "1,5"}, {"   ", "40"}, {"الحضور", "abc"}});
    ASSERT_EQ(goals.size(), 2u);
    EXPECT_EQ(goals[0].title, "رضا العملاء");
    EXPECT_DOUBLE_EQ(goals[0].weight, 15);
    EXPECT_DOUBLE_EQ(goals[1].weight, 0);
    // A weight without a title does not make a goal.
    EXPECT_TRUE(standardGoalsFromRows({{"", "60"}, {"", ""}, {"", ""}}).empty());

    const PerformanceCycle open{.status = "open"}, closed{.status = "closed"};
    const PerformanceReview draft{.status = "draft"}, finalReview{.status = "final"};
    struct Case {
        PerformanceCycle cycle;
        std::optional<PerformanceReview> review;
        bool mayEdit;
        bool readOnly;
    };
    // Any one of three things locks the plan: a closed cycle, a final review or a missing right to
    // edit. A missing review does not, since a plan can be started before there is one.
    for (const Case& c : std::vector<Case>{{open, std::nullopt, true, false},
                                           {open, draft, true, false},
                                           {open, finalReview, true, true},
                                           {closed, draft, true, true},
                                           {open, std::nullopt, false, true}})
        EXPECT_EQ(planReadOnly(c.cycle, c.review, c.mayEdit), c.readOnly);

    // A weight of 0 and a missing score both start as empty fields, so the user does not have to
    // delete a zero before typing.
    GoalForm form = goalFormFor(PerformanceGoal{.cycle_id = 1, .employee_id = 2, .title = "هدف", .weight = 0, .note = "ملاحظة"});
    EXPECT_EQ(form.weight, "");
    EXPECT_EQ(form.score, "");
    form.measure = "  ";
    form.weight = "40";
    form.score = " ";
    PerformanceGoal g = goalFromForm(form);
    // Text of spaces only becomes no value at all, not an empty string.
    EXPECT_FALSE(g.measure);
    EXPECT_FALSE(g.score);  // blank: not yet assessed
    EXPECT_DOUBLE_EQ(g.weight, 40);
    EXPECT_EQ(g.note, "ملاحظة");  // the screen never edits it
    form.score = "4.5";
    EXPECT_EQ(goalFromForm(form).score, 4.5);
    EXPECT_EQ(goalScoreText(std::nullopt), "—");
    EXPECT_EQ(goalScoreText(4.25), "4.25");
}

TEST(TaskEditorForm, ANewTaskNeedsAnEmployeeAndKeepsWhatWasTyped) {
    const TaskEditorForm fresh = taskEditorFor(std::nullopt, {{5, "سالم"}}, "2026-03-10");
    // Nobody is preselected, even with a single employee on offer, so the choice has to be made on
    // purpose.
    EXPECT_FALSE(fresh.employeeId);
    EXPECT_EQ(fresh.start, "2026-03-10");
    EXPECT_EQ(fresh.remind, "2");
    EXPECT_EQ(fresh.task.priority, "normal");
    EXPECT_EQ(fresh.task.status, "open");

    TaskEditorForm form = fresh;
    form.title = "تجهيز المكتب";
    addTaskStepRow(form);
    form.steps.back().title = "الحاسوب";
    try {
        taskFromEditor(form);
        // Reached only if no exception came; it then fails the test instead of letting it pass
        // unnoticed.
        FAIL() << "saved without an employee";
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kTaskEmployeeRequired);
    }
    EXPECT_EQ(form.title, "تجهيز المكتب");  // nothing typed is lost
    form.employeeId = 5;
    // Only whole numbers are read: "2.5" gives 0, not 2, and so does "abc". Spaces are trimmed,
    // and -1 is passed on as it is, so this step does not check the range.
    for (const auto& [typed, days] : std::vector<std::pair<std::string, std::int64_t>>{{"2.5", 0}, {" 7 ", 7}, {"abc", 0}, {"-1", -1}}) {
        form.remind = typed;
        EXPECT_EQ(taskFromEditor(form).remind_days, days) << typed;
    }
    addTaskStepRow(form);  // a blank row is dropped
    const HrTask t = taskFromEditor(form);
    EXPECT_EQ(t.employee_id, 5);
    // The form holds only the chosen id; the name comes from the matching entry in its employee
    // list.
    EXPECT_EQ(t.employee_name, "سالم");
    ASSERT_EQ(t.steps.size(), 1u);
    EXPECT_EQ(t.steps[0].title, "الحاسوب");
}

TEST(TaskEditorForm, AnEndedEmployeeStaysAndStepsKeepTheirIdsThroughASave) {
    HrCompany s;
    s.setNow("2026-03-10 09:00:00");
    const std::int64_t salem = s.addEmployee({.code = "1", .name = "سالم"});
    const std::int64_t huda = s.addEmployee({.code = "2", .name = "هدى"});
    PerformanceRepository repo(s.context());
    HrTask task;
    task.employee_id = salem;
    task.title = "تسليم العهدة";
    task.steps = {{.title = "الحاسوب", .done = true, .note = "بالشاحن"}, {.title = "المفاتيح"}};
    // Saving fills in the task's id, which the lines below rely on to load it again.
    repo.saveHrTask(task);
    s.db().execute("UPDATE hr_employees SET status = 'ended' WHERE id = ?", {salem});
    // Loaded again after the save because the steps get their ids from the database; the copy in
    // memory was built without them.
    const HrTask stored = *repo.getHrTask(*task.id);

    // The lookups offer only employees not ended: Salem is added back under the task's name.
    TaskEditorForm form = taskEditorFor(stored, {{huda, "هدى"}}, "2026-03-10");
    EXPECT_EQ(form.employeeId, salem);
    EXPECT_EQ(form.employees, (IdNames{{huda, "هدى"}, {salem, "سالم"}}));
    // Renames the second step, removes the first and adds a third. The rename comes first because
    // the erase moves the second step to index 0.
    form.steps[1].title = "المفاتيح والبطاقة";
    form.steps.erase(form.steps.begin());
    addTaskStepRow(form);
    form.steps.back().title = "الإخلاء";
    HrTask toSave = taskFromEditor(form);
    EXPECT_EQ(toSave.employee_id, salem);
    repo.saveHrTask(toSave);

    const HrTask after = *repo.getHrTask(*task.id);
    EXPECT_EQ(after.employee_id, salem);
    ASSERT_EQ(after.steps.size(), 2u);
    // The id travels with the form row, not with its position: the step that was second is now
    // first and still updates its own database row, where matching by position would have
    // overwritten the removed one.
    EXPECT_EQ(after.steps[0].id, stored.steps[1].id);  // the same row, renamed
    EXPECT_EQ(after.steps[0].title, "المفاتيح والبطاقة");
    EXPECT_EQ(after.steps[1].title, "الإخلاء");
    EXPECT_EQ(s.count("hr_task_steps", "id = " + std::to_string(*stored.steps[0].id)), 0);  // the removed one is gone
}

TEST(TaskDialogRules, TicksAndButtonsByStatusAndRight) {
    // dialogTick and tabTick are separate because the two places differ for a done task. The
    // button lists are compared in order, and the close button is last in each of them.
    struct Case {
        std::string status;
        bool mayEdit;
        bool dialogTick;
        bool tabTick;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases{
        {"open", true, true, true, {"إلغاء المهمة", "منجزة", "تعديل", "إغلاق"}},
        {"progress", true, true, true, {"إلغاء المهمة", "منجزة", "تعديل", "إغلاق"}},
        {"done", true, true, false, {"إعادة فتح", "تعديل", "إغلاق"}},  // a done task is unticked in the dialog only
        {"cancelled", true, false, false, {"إعادة فتح", "تعديل", "إغلاق"}},
        {"open", false, false, false, {"إغلاق"}},
    };
    for (const Case& c : cases) {
        HrTask t;
        t.status = c.status;
        EXPECT_EQ(taskDialogTickable(t, c.mayEdit), c.dialogTick) << c.status;
        EXPECT_EQ(taskTabTickable(t, c.mayEdit), c.tabTick) << c.status;
        EXPECT_EQ(taskDialogButtons(t, c.mayEdit), c.buttons) << c.status;
    }
    EXPECT_EQ(taskButtonStatus("إلغاء المهمة"), "cancelled");
    EXPECT_EQ(taskButtonStatus("منجزة"), "done");
    // Reopening leads to "progress", not back to "open", whether the task was done or cancelled.
    EXPECT_EQ(taskButtonStatus("إعادة فتح"), "progress");
    // A button that changes no status gives an empty result, which tells the caller to handle it
    // in another way.
    EXPECT_FALSE(taskButtonStatus("تعديل"));

    HrTask t;
    t.steps = {{.title = "أ", .done = true}, {.title = "ب"}, {.title = "ج"}};
    // Done steps over all steps: one of the three is ticked. A task without steps gives "0 / 0".
    EXPECT_EQ(taskStepCountText(t), "1 / 3");
    EXPECT_EQ(taskStepCountText(HrTask{}), "0 / 0");
    t.due_date = "2026-03-01";
    // Due on March 1 and looked at on March 10, the task is overdue and therefore red.
    EXPECT_EQ(taskDueColor(t, "2026-03-10"), std::string(kPerformanceRed));
    t.status = "done";
    EXPECT_FALSE(taskDueColor(t, "2026-03-10"));  // no colour once closed
    EXPECT_EQ(taskPriorityColor("high"), std::string(kPerformanceAmber));
    EXPECT_EQ(taskPriorityColor("urgent"), std::string(kPerformanceRed));
    EXPECT_FALSE(taskPriorityColor("normal"));
}

}  // namespace
}  // namespace tesvar
