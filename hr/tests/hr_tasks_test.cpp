// HR tasks on a real company file: the progress and status of the step counts (never done with a step open),
// the status machine of the dialog buttons, the refusals (each leaving the file as it was), the step ids kept
// across saves and a stale step id refused, the list order with its one steps read, the reminders, the delete
// batch, the audit texts and a failed save rolled back whole.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_repository.h"
#include "hr/tasks/hr_tasks.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Gives the message of the exception, or an empty text when the action went through, so comparing
// with an expected message also fails if nothing was refused. An exception not derived from
// std::exception passes on to the test itself.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Builds a task in memory only. The first `done` of the steps are ticked, without a done time, so
// the code under test has to supply it.
HrTask taskWith(std::int64_t employee, const std::string& title, int steps = 0, int done = 0) {
    HrTask t;
    t.employee_id = employee;
    t.title = title;
    for (int i = 0; i < steps; ++i) t.steps.push_back({.title = "مرحلة " + std::to_string(i + 1), .done = i < done});
    return t;
}

// The order of the members matters, since they are initialized as declared: the company first,
// then addSalem sets the clock and adds the employee, and only then is the context for repo made.
// A context keeps the time at which it was made, so a repo declared earlier would not stand at
// 2026-03-10.
struct TaskFile {
    HrCompany s;
    std::int64_t salem = 0;
    std::int64_t huda = 0;
    PerformanceRepository repo;
    TaskFile() : salem(addSalem()), repo(s.context()) { huda = s.addEmployee({.code = "2", .name = "هدى"}); }
    std::int64_t addSalem() {
        s.setNow("2026-03-10 09:30:00");
        return s.addEmployee({.code = "1", .name = "سالم"});
    }
    // User 7 is passed so that the tests can find it again on the saved task. The task is taken by
    // reference because the save writes the ids, status and times back into it.
    std::int64_t save(HrTask& t) { return repo.saveHrTask(t, 7); }
};

TEST(HrTaskProgress, TheStatusFollowsTheStepCounts) {
    struct Case {
        int steps, done;
        const char* from;
        std::int64_t progress;
        const char* status;
    };
    // 2 of 3 is 66.7 and rounds to 67, but the ends are held back: 1 of 201 is 0.5 % and shows 1,
    // so begun work does not read as 0, and 199 of 200 is 99.5 % and shows 99, so 100 means all
    // steps done. With no step done, open and progress stay as they are and done falls back to
    // progress. A cancelled task keeps both its status and its stored percent, here 0 and not 33.
    const Case cases[] = {
        {3, 1, "open", 33, "progress"},     {3, 2, "open", 67, "progress"},     {3, 3, "open", 100, "done"},
        {2, 1, "open", 50, "progress"},     {201, 1, "open", 1, "progress"},    {200, 199, "open", 99, "progress"},
        {3, 0, "open", 0, "open"},          {3, 0, "progress", 0, "progress"}, {3, 0, "done", 0, "progress"},
        {3, 2, "done", 67, "progress"},     {3, 1, "cancelled", 0, "cancelled"},
    };
    for (const Case& c : cases) {
        HrTask t = taskWith(1, "مهمة", c.steps, c.done);
        t.status = c.from;
        normalizeHrTaskStatus(t, "2026-03-10T09:30:00");
        EXPECT_EQ(t.status, c.status) << c.done << "/" << c.steps << " from " << c.from;
        EXPECT_EQ(t.progress, c.progress) << c.done << "/" << c.steps << " from " << c.from;
        // The done time is set exactly when the task ends up done, whichever status it came from.
        EXPECT_EQ(t.done_at.has_value(), t.status == std::string("done")) << c.done << "/" << c.steps;
    }
}

// With no steps to count, the stored percent stands; the status done overrides it with 100
// whatever was stored.
TEST(HrTaskProgress, ATaskWithoutStepsKeepsItsPercentUntilDone) {
    HrTask t = taskWith(1, "مهمة");
    t.progress = 40;
    EXPECT_EQ(hrTaskProgress(t), 40);
    t.status = "done";
    EXPECT_EQ(hrTaskProgress(t), 100);
    normalizeHrTaskStatus(t, "2026-03-10T09:30:00");
    EXPECT_EQ(t.done_at, "2026-03-10T09:30:00");
    // Done steps get the save's moment, open ones lose theirs; an earlier done time is kept.
    HrTask s = taskWith(1, "مهمة", 2, 1);
    // Step 1 is open but carries a done time, and step 0 is done with a time before the save, so
    // both rules are tried in one call.
    s.steps[1].done_at = "2026-01-01T00:00:00";
    s.steps[0].done_at = "2026-02-02T10:00:00";
    normalizeHrTaskStatus(s, "2026-03-10T09:30:00");
    EXPECT_EQ(s.steps[0].done_at, "2026-02-02T10:00:00");
    EXPECT_FALSE(s.steps[1].done_at);
}

TEST(HrTasks, TheSaveWritesTheTaskItsStepsAndTheAudit) {
    TaskFile f;
    // The input is deliberately untidy: blanks around the title, details of blanks only and a date
    // in Arabic-Indic digits. The row must hold the trimmed title, a null and the date in ASCII
    // digits, because the lists compare due dates as texts.
    HrTask t = taskWith(f.salem, "  تجهيز المكتب ", 3, 2);
    t.details = "  ";
    t.due_date = "٢٠٢٦-٠٣-٢٠";
    const std::int64_t id = f.save(t);
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.status, "progress");
    EXPECT_EQ(t.user_id, 7);
    EXPECT_EQ(t.created_at, "2026-03-10T09:30:00");
    // Read straight from the table, so the check does not depend on how getHrTask turns a row into
    // a task.
    const Row row = f.s.db().query("SELECT * FROM hr_tasks WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row.text("title"), "تجهيز المكتب");
    EXPECT_EQ(row.text("due_date"), "2026-03-20");
    EXPECT_TRUE(row["details"].isNull());
    EXPECT_EQ(row.text("progress"), "67");
    EXPECT_EQ(f.s.count("hr_task_steps", "task_id = " + std::to_string(id) + " AND done = 1 AND done_at = '2026-03-10T09:30:00'"), 2);
    // The audit details are the employee's id, the trimmed title and the percent, 2 of 3 steps
    // giving 67%.
    EXPECT_EQ(f.s.count("audit_log", "action = 'create' AND entity = 'hr_task' AND entity_id = " + std::to_string(id) + " AND details = '" +
                                         std::to_string(f.salem) + " تجهيز المكتب 67%'"),
              1);
    const std::optional<HrTask> read = f.repo.getHrTask(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->employee_name, "سالم");
    ASSERT_EQ(read->steps.size(), 3u);
    // The sort counts from 0 in the order of the vector, so the third step has 2.
    EXPECT_EQ(read->steps[2].sort, 2);
    // An unknown id gives an empty optional, not an exception.
    EXPECT_FALSE(f.repo.getHrTask(id + 100));
}

TEST(HrTasks, EveryRefusalLeavesTheFileAsItWas) {
    TaskFile f;
    HrTask stored = taskWith(f.salem, "قائمة", 1);
    f.save(stored);
    // Without rights of its own a case runs with a context that may save, so the refusal comes
    // from the changed field. Only the last case narrows the rights, and it leaves the task
    // unchanged.
    struct Case {
        const char* name;
        std::function<void(HrTask&)> change;
        std::string message;
        std::optional<std::set<std::string>> rights = std::nullopt;
    };
    // The step date case needs the one step that the stored task was saved with. 2026-13-40 has
    // the form of a date but an impossible month and day, so checking the form would not be
    // enough.
    const Case cases[] = {
        {"blank title", [](HrTask& t) { t.title = "  "; }, std::string(kTaskTitleRequired)},
        {"blank step", [](HrTask& t) { t.steps.push_back({.title = " "}); }, std::string(kTaskStepTitleRequired)},
        {"bad date", [](HrTask& t) { t.start_date = "غدا"; }, "التاريخ غير صحيح: غدا"},
        {"bad step date", [](HrTask& t) { t.steps[0].due_date = "2026-13-40"; }, "التاريخ غير صحيح: 2026-13-40"},
        {"due before start", [](HrTask& t) { t.start_date = "2026-03-10"; t.due_date = "2026-03-09"; }, std::string(kTaskDueBeforeStart)},
        {"remind 91", [](HrTask& t) { t.remind_days = 91; }, std::string(kTaskRemindDaysRange)},
        {"remind -1", [](HrTask& t) { t.remind_days = -1; }, std::string(kTaskRemindDaysRange)},
        {"no right", [](HrTask&) {}, "لا تملك صلاحية: ", std::set<std::string>{"hr.view"}},
    };
    for (const Case& c : cases) {
        const std::string before = f.s.dump();
        PerformanceRepository repo(f.s.context(c.rights));
        HrTask t = stored;
        c.change(t);
        // The task as it was handed in: a refused save must not tidy it either, so the blank title
        // is still two spaces afterwards.
        const HrTask given = t;
        // Only the beginning is compared, because the message about a missing right goes on after
        // the colon. If nothing was refused the text is empty and the comparison fails.
        EXPECT_EQ(refusal([&] { repo.saveHrTask(t); }).substr(0, c.message.size()), c.message) << c.name;
        EXPECT_EQ(t.title, given.title) << c.name;
        EXPECT_EQ(f.s.dump(), before) << c.name;
    }
    // The edges that are accepted: 0 and 90 days, a due date on the start date.
    for (std::int64_t days : {0, 90}) {
        HrTask t = taskWith(f.salem, "حد");
        t.remind_days = days;
        t.start_date = t.due_date = "2026-03-10";
        EXPECT_NO_THROW(f.save(t)) << days;
    }
}

TEST(HrTasks, TheDialogButtonsMoveTheStatus) {
    TaskFile f;
    HrTask t = taskWith(f.salem, "أوراق", 3, 1);
    f.save(t);
    f.s.setNow("2026-03-11 08:00:00");
    PerformanceRepository repo(f.s.context());  // the clock of a context stands where it was made
    // Closing the task ticks the two steps still open, as the steps decide the percent; all three
    // then have a done time, and the task gets the moment of this context, not of the first save.
    repo.setHrTaskStatus(t, "done");
    EXPECT_EQ(t.status, "done");
    EXPECT_EQ(t.progress, 100);
    EXPECT_EQ(t.done_at, "2026-03-11T08:00:00");
    EXPECT_EQ(f.s.count("hr_task_steps", "done = 1 AND done_at IS NOT NULL"), 3);
    // Unticking one step reopens the task and clears its done time.
    t = repo.setHrTaskStepDone(*t.id, *t.steps[2].id, false);
    EXPECT_EQ(t.status, "progress");
    EXPECT_EQ(t.progress, 67);
    EXPECT_FALSE(t.done_at);
    // Re-opening a task whose steps are all done brings it straight back to done.
    repo.setHrTaskStatus(t, "done");
    // The request for progress does not hold: 3 of 3 steps done leads the status back to done.
    // Only unticking a step reopens such a task.
    repo.setHrTaskStatus(t, "progress");
    EXPECT_EQ(t.status, "done");
    // A task without steps: re-opened from done it is in progress at 100 %; cancelling keeps its percent.
    HrTask plain = taskWith(f.salem, "بلا مراحل");
    repo.saveHrTask(plain);
    EXPECT_EQ(plain.progress, 0);
    repo.setHrTaskStatus(plain, "done");
    // With no steps there is nothing to count again, so the 100 left by done stays while the
    // status moves back.
    repo.setHrTaskStatus(plain, "progress");
    EXPECT_EQ(plain.status, "progress");
    EXPECT_EQ(plain.progress, 100);
    repo.setHrTaskStatus(plain, "cancelled");
    EXPECT_EQ(repo.getHrTask(*plain.id)->status, "cancelled");
    EXPECT_EQ(repo.getHrTask(*plain.id)->progress, 100);
    // Removing every step keeps the status and the last percent.
    HrTask half = taskWith(f.salem, "نصف", 2, 1);
    repo.saveHrTask(half);
    // Steps cleared from a fully loaded task are really removed. The 50 from 1 of 2 remains as the
    // stored percent, which from now on is not recomputed.
    half.steps.clear();
    repo.saveHrTask(half);
    EXPECT_EQ(half.status, "progress");
    EXPECT_EQ(repo.getHrTask(*half.id)->progress, 50);
}

TEST(HrTasks, StepsKeepTheirIdsAndAStaleIdIsRefused) {
    TaskFile f;
    HrTask t = taskWith(f.salem, "نقل", 3);
    f.save(t);
    // Copied before the edits, because the erase below shifts the third step to index 1 and drops
    // the second.
    const std::int64_t first = *t.steps[0].id, second = *t.steps[1].id, third = *t.steps[2].id;
    t.steps[0].title = "الحاسوب";
    t.steps.erase(t.steps.begin() + 1);
    // A step without an id is inserted as new, while those with an id of this task are updated in
    // place.
    t.steps.push_back({.title = "الهاتف"});
    f.save(t);
    const HrTask read = *f.repo.getHrTask(*t.id);
    ASSERT_EQ(read.steps.size(), 3u);
    EXPECT_EQ(read.steps[0].id, first);
    EXPECT_EQ(read.steps[0].title, "الحاسوب");
    EXPECT_EQ(read.steps[1].id, third);
    // The sort is numbered again from the vector, closing the gap: the step that had 2 now has 1
    // and keeps its id.
    EXPECT_EQ(read.steps[1].sort, 1);
    EXPECT_EQ(read.steps[2].id, t.steps[2].id);
    EXPECT_EQ(f.s.count("hr_task_steps", "id = " + std::to_string(second)), 0);
    // Ticking by a kept id reaches the same step; a removed id writes nothing and says so.
    EXPECT_EQ(f.repo.setHrTaskStepDone(*t.id, third, true).steps[1].id, third);
    const std::string before = f.s.dump();
    // Two different refusals: a step that was removed from an existing task, then a task id that
    // does not exist, reported as such although the step id given with it is a real one. Neither
    // writes anything.
    EXPECT_EQ(refusal([&] { f.repo.setHrTaskStepDone(*t.id, second, true); }), kTaskStepNotFound);
    EXPECT_EQ(refusal([&] { f.repo.setHrTaskStepDone(*t.id + 50, first, true); }), kTaskNotFound);
    EXPECT_EQ(f.s.dump(), before);
    // A step id of another task is saved as a new step of this one, never moved over.
    HrTask other = taskWith(f.huda, "أخرى", 1);
    // The id given here belongs to the first task. Trusting it would take the step away from that
    // task, so the save gives this one a new id and the first task still has its three steps.
    other.steps[0].id = first;
    f.save(other);
    EXPECT_NE(other.steps[0].id, first);
    EXPECT_EQ(f.repo.getHrTask(*t.id)->steps.size(), 3u);
}

TEST(HrTasks, AFailedSaveRollsBackTaskAndSteps) {
    TaskFile f;
    HrTask t = taskWith(f.salem, "قديمة", 2);
    f.save(t);
    // The trigger makes the database itself refuse one step by its title, a failure that no check
    // before the writing can foresee. The same save also changes the title and ticks a step, and
    // both have to be undone with it. The dump is taken after the trigger exists, so the trigger
    // is no difference.
    f.s.db().execute(
        "CREATE TRIGGER refuse_step BEFORE INSERT ON hr_task_steps WHEN NEW.title = 'خطأ' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string before = f.s.dump();
    HrTask changed = t;
    changed.title = "جديدة";
    changed.steps[0].done = true;
    changed.steps.push_back({.title = "خطأ"});
    EXPECT_THROW(f.save(changed), DbException);
    EXPECT_EQ(f.s.dump(), before);
    // The caller's object keeps its edits, and the step that was not stored has no id, so a second
    // save would still insert it as new.
    EXPECT_EQ(changed.title, "جديدة");
    EXPECT_FALSE(changed.steps[2].id);
}

TEST(HrTasks, TheListOrdersLiveTasksFirstAndJoinsTheirSteps) {
    TaskFile f;
    // Each task is saved as open and moved by setHrTaskStatus afterwards, the way the dialog does
    // it. The tasks are added below in an order that differs from the expected one.
    auto add = [&](std::int64_t employee, const char* title, std::optional<std::string> due, const char* status, int steps = 0) {
        HrTask t = taskWith(employee, title, steps);
        t.due_date = due;
        f.save(t);
        if (std::string(status) != "open") f.repo.setHrTaskStatus(t, status);
        return *t.id;
    };
    add(f.salem, "مغلقة بلا موعد", std::nullopt, "done");
    add(f.salem, "بلا موعد", std::nullopt, "open", 2);
    add(f.huda, "متأخرة", "2026-03-01", "open", 1);
    add(f.salem, "ملغاة", "2026-01-01", "cancelled");
    add(f.salem, "لاحقة", "2026-04-01", "progress");
    std::vector<std::string> titles;
    std::vector<HrTask> all = f.repo.listHrTasks();
    for (const HrTask& t : all) titles.push_back(t.title);
    // Live tasks come first by due date, with the one without a date last among them; the closed
    // ones follow by the same rule. So the task cancelled with a due date in January stands behind
    // a live one without any date.
    EXPECT_EQ(titles, (std::vector<std::string>{"متأخرة", "لاحقة", "بلا موعد", "ملغاة", "مغلقة بلا موعد"}));
    EXPECT_EQ(all[0].employee_name, "هدى");
    // The counts 1 and 2 show that the steps read together reached their own tasks and were not
    // mixed.
    EXPECT_EQ(all[0].steps.size(), 1u);
    EXPECT_EQ(all[2].steps.size(), 2u);
    titles.clear();
    // Both filters at once: one employee and live tasks only, which leaves out the other
    // employee's overdue task and the two closed ones.
    for (const HrTask& t : f.repo.listHrTasks(f.salem, true)) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"لاحقة", "بلا موعد"}));
    EXPECT_TRUE(f.repo.listHrTasks(f.huda + 100).empty());
}

TEST(HrTasks, RemindersListLateAndNearTasksAndStepsMostOverdueFirst) {
    TaskFile f;  // today 2026-03-10
    // The dates lie on both sides of each lead. With a lead of 0 today is listed and tomorrow is
    // not; with a lead of 2 the 12th, 2 days away, is listed and the 13th, 3 days away, is not.
    struct Case {
        const char* title;
        std::optional<std::string> due;
        std::int64_t remind;
        std::optional<std::string> stepDue;
        bool stepDone = false;
        const char* status = "open";
    };
    const Case cases[] = {
        {"اليوم بلا مهلة", "2026-03-10", 0, std::nullopt},
        {"غداً بلا مهلة", "2026-03-11", 0, std::nullopt},
        {"متأخرة", "2026-03-05", 2, std::nullopt},
        {"خلال المهلة", "2026-03-12", 2, std::nullopt},
        {"بعد المهلة", "2026-03-13", 2, std::nullopt},
        {"مرحلة قريبة", std::nullopt, 3, "2026-03-12"},
        {"مرحلة منجزة", std::nullopt, 3, "2026-03-08", true},
        {"منجزة متأخرة", "2026-03-01", 2, std::nullopt, false, "done"},
    };
    for (const Case& c : cases) {
        HrTask t = taskWith(f.salem, c.title);
        t.due_date = c.due;
        t.remind_days = c.remind;
        if (c.stepDue) t.steps.push_back({.title = "تسليم", .due_date = c.stepDue, .done = c.stepDone});
        // A second step that stays open and has no date. Without it the task whose only step is
        // done would be closed by its count, and the case would test the closed status, not the
        // ticked step.
        if (c.stepDue) t.steps.push_back({.title = "مراجعة"});
        f.save(t);
        if (std::string(c.status) != "open") f.repo.setHrTaskStatus(t, c.status);
    }
    std::vector<std::string> lines;
    for (const HrTaskReminder& r : f.repo.listHrTaskReminders())
        lines.push_back(r.task_title + "|" + r.step_title.value_or("") + "|" + r.due_date + "|" + std::to_string(r.days));
    // The two lines at 2 days tie and keep the order of the list, where the task with a due date
    // stands before the one without.
    EXPECT_EQ(lines, (std::vector<std::string>{"متأخرة||2026-03-05|-5", "اليوم بلا مهلة||2026-03-10|0",
                                               "خلال المهلة||2026-03-12|2", "مرحلة قريبة|تسليم|2026-03-12|2"}));
}

TEST(HrTasks, TheDeleteRemovesTaskAndStepsInOneBatchWithItsAudit) {
    TaskFile f;
    HrTask gone = taskWith(f.salem, "تحذف", 2);
    HrTask kept = taskWith(f.salem, "تبقى", 1);
    f.save(gone);
    f.save(kept);
    const std::string before = f.s.dump();
    // May view but not edit: the delete has to be refused before anything is written, which the
    // equal dump confirms.
    PerformanceRepository viewer(f.s.context(std::set<std::string>{"hr.view"}));
    EXPECT_FALSE(refusal([&] { viewer.deleteHrTask(*gone.id); }).empty());
    EXPECT_EQ(f.s.dump(), before);
    f.repo.deleteHrTask(*gone.id);
    EXPECT_EQ(f.s.count("hr_tasks"), 1);
    // The one step left is that of the kept task, so the delete took only the steps of its own
    // task.
    EXPECT_EQ(f.s.count("hr_task_steps"), 1);
    EXPECT_EQ(f.s.count("audit_log", "action = 'delete' AND entity = 'hr_task' AND entity_id = " + std::to_string(*gone.id)), 1);
}

}  // namespace
}  // namespace tesvar
