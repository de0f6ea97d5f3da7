// The two lists of the company's tasks that read less than every step, against the full list on the same
// file: the screen's list with step counts (same tasks, order, counts and percent; a save or a status change
// from it keeps the stored steps), and the reminders, which read only the steps that may be due yet must give
// exactly the lines the rule gives over the whole live list. Rows written directly, as another version or a repair could leave them: done stored as
// text, dates with a time after them or no date at all, lead times of every size, tasks closed or in a
// status no list knows. Each case is compared with hrTaskReminders over listHrTasks on the same file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_repository.h"
#include "hr/tasks/hr_tasks.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Each reminder becomes one text of five fields joined by bars, so two lists compare in one
// equality check that covers their order too. A reminder for the task itself has no step title and
// shows "-", which keeps it apart from a reminder for one of its steps.
std::vector<std::string> reminderLinesOf(const std::vector<HrTaskReminder>& reminders) {
    std::vector<std::string> out;
    for (const HrTaskReminder& r : reminders)
        out.push_back(r.employee_name + "|" + r.task_title + "|" + r.step_title.value_or("-") + "|" + r.due_date + "|" + std::to_string(r.days));
    return out;
}

// An empty company with the clock at 2026-03-10 and one employee; every day count expected below
// is measured from that day. Its helpers insert rows straight into the tables and so get past the
// checks of saveHrTask, which would refuse a lead of -3 days or a date such as 2026-02-30.
struct ReminderFile {
    HrCompany s;
    std::int64_t worker = 0;
    ReminderFile() {
        s.setNow("2026-03-10 09:30:00");
        worker = s.addEmployee({.code = "1", .name = "سالم"});
    }
    // The columns are given as Value so that a case can store a null, a number or a text in any of
    // them. The returned row id is what step() takes as its task.
    std::int64_t task(const std::string& title, const Value& due, const Value& remind, const Value& status) {
        return s.db().execute("INSERT INTO hr_tasks (employee_id, title, due_date, remind_days, status) VALUES (?, ?, ?, ?, ?)",
                              {worker, title, due, remind, status});
    }
    // The sort is the caller's, not the insertion order, so a case can write steps in one order
    // and expect them in another.
    void step(std::int64_t task, int sort, const std::string& title, const Value& due, const Value& done) {
        s.db().execute("INSERT INTO hr_task_steps (task_id, sort, title, due_date, done) VALUES (?, ?, ?, ?, ?)", {task, sort, title, due, done});
    }
};

TEST(HrTaskReminderList, SameLinesAsTheRuleOverTheWholeLiveList) {
    // The expected lines are written out as well as compared with the full rule, so a mistake
    // shared by both ways of building the list still fails.
    struct Case {
        const char* name;
        std::function<void(ReminderFile&)> arrange;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"task and steps within and beyond the lead",
         [](ReminderFile& f) {
             // A lead of 3 days from 10 March reaches 13 March inclusive: the steps 2 and 3 days
             // away are listed, the one 4 days away is not, nor is the task itself at 10 days.
             const std::int64_t t = f.task("تقرير", "2026-03-20", 3, "open");
             f.step(t, 0, "مسودة", "2026-03-12", 0);
             f.step(t, 1, "مراجعة", "2026-03-13", 0);
             f.step(t, 2, "نشر", "2026-03-14", 0);
         },
         {"سالم|تقرير|مسودة|2026-03-12|2", "سالم|تقرير|مراجعة|2026-03-13|3"}},
        {"done as an integer, as text and as another number",
         [](ReminderFile& f) {
             // With no due date on the task, only its steps can give lines. Both the number 1 and
             // the text "1" count as done; 2 and a word do not, so those two steps are still
             // reminded.
             const std::int64_t t = f.task("عقد", Value(), 5, "progress");
             f.step(t, 0, "أ", "2026-03-11", 1);
             f.step(t, 1, "ب", "2026-03-11", "1");
             f.step(t, 2, "ج", "2026-03-11", 2);
             f.step(t, 3, "د", "2026-03-11", "نعم");
         },
         {"سالم|عقد|ج|2026-03-11|1", "سالم|عقد|د|2026-03-11|1"}},
        {"a time after the date, a date that is none, an empty text",
         [](ReminderFile& f) {
             // Only the date part is counted, so 23:00 today is 0 days away and passes a lead of
             // 0, while the line keeps the stored text with its time. 30 February, an empty text
             // and a word give no line and must not stop the others from being read.
             const std::int64_t t = f.task("ملف", "2026-03-10T23:00", 0, "open");
             f.step(t, 0, "وقت", "2026-03-10 08:00", 0);
             f.step(t, 1, "خطأ", "2026-02-30", 0);
             f.step(t, 2, "فارغ", "", 0);
             f.step(t, 3, "نص", "غداً", 0);
         },
         {"سالم|ملف|-|2026-03-10T23:00|0", "سالم|ملف|وقت|2026-03-10 08:00|0"}},
        {"closed tasks and a status of no list give nothing",
         [](ReminderFile& f) {
             // The tasks and their open steps are all nine days overdue, so the status alone keeps
             // them out.
             f.step(f.task("منجزة", "2026-03-01", 2, "done"), 0, "س", "2026-03-01", 0);
             f.step(f.task("ملغاة", "2026-03-01", 2, "cancelled"), 0, "س", "2026-03-01", 0);
             f.step(f.task("موقوفة", "2026-03-01", 2, "paused"), 0, "س", "2026-03-01", 0);
         },
         {}},
        {"each task's own lead, the longest far from the others",
         [](ReminderFile& f) {
             // 1 April is 22 days away: beyond a lead of 1, within a lead of 90. The narrowed read
             // therefore has to reach as far as the longest lead, and the shorter one must still
             // be applied to its own task. The step five days late is listed in spite of its
             // negative lead.
             f.step(f.task("قصيرة", Value(), 1, "open"), 0, "بعيدة", "2026-04-01", 0);
             f.step(f.task("طويلة", Value(), 90, "open"), 0, "بعيدة", "2026-04-01", 0);
             f.step(f.task("سالبة", Value(), -3, "open"), 0, "متأخرة", "2026-03-05", 0);
         },
         {"سالم|سالبة|متأخرة|2026-03-05|-5", "سالم|طويلة|بعيدة|2026-04-01|22"}},
        {"a lead beyond any calendar reads every dated step",
         [](ReminderFile& f) {
             // 2 to the power 40 days added to today is no calendar date, so the cutoff must not
             // wrap or fail and lose the step; 63119 is the true count of days to 2199-01-01.
             f.step(f.task("أبدية", Value(), std::int64_t{1} << 40, "open"), 0, "بعد قرن", "2199-01-01", 0);
         },
         {"سالم|أبدية|بعد قرن|2199-01-01|63119"}},
        {"order: most overdue first, the list's order among equals, steps by their order",
         [](ReminderFile& f) {
             // Written in the reverse of the expected order: the later due task first, and its
             // step of sort 2 before the one of sort 1. The three steps due today tie at 0 days,
             // so the task due on the 8th comes before the one due on the 9th, then sort decides.
             const std::int64_t late = f.task("ب", "2026-03-09", 2, "open");
             f.step(late, 2, "ثالثة", "2026-03-10", 0);
             f.step(late, 1, "ثانية", "2026-03-10", 0);
             const std::int64_t early = f.task("أ", "2026-03-08", 2, "open");
             f.step(early, 0, "أولى", "2026-03-10", 0);
         },
         {"سالم|أ|-|2026-03-08|-2", "سالم|ب|-|2026-03-09|-1", "سالم|أ|أولى|2026-03-10|0", "سالم|ب|ثانية|2026-03-10|0",
          "سالم|ب|ثالثة|2026-03-10|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so no rows carry over into the next one.
        ReminderFile f;
        c.arrange(f);
        PerformanceRepository repo(f.s.context());
        const std::vector<std::string> lines = reminderLinesOf(repo.listHrTaskReminders());
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(lines, reminderLinesOf(hrTaskReminders(repo.listHrTasks(std::nullopt, true), f.s.context().today())));
    }
}

TEST(HrTaskCountedList, SameTasksOrderCountsAndPercentAsTheFullList) {
    ReminderFile f;
    const std::int64_t other = f.s.addEmployee({.code = "2", .name = "هدى"});
    // No steps at all: the counted list must still carry a count, with a total of 0.
    const std::int64_t none = f.task("بلا مراحل", "2026-04-01", 2, "open");
    (void)none;
    const std::int64_t half = f.task("نصف", "2026-03-20", 2, "progress");
    for (int k = 0; k < 4; ++k) f.step(half, k, "م" + std::to_string(k), Value(), k < 2 ? 1 : 0);
    // 199 of 200 is 99.5 %, the edge where plain rounding would show an unfinished task as 100.
    // The single transaction spares 200 separate commits.
    const std::int64_t most = f.task("تكاد", Value(), 2, "progress");
    f.s.db().transaction([&] {
        for (int k = 0; k < 200; ++k) f.step(most, k, "م", Value(), k < 199 ? 1 : 0);
    });
    const std::int64_t closed = f.task("منجزة", "2026-01-01", 2, "done");
    f.step(closed, 0, "م", Value(), 1);
    // A done value that is a word: the counting query has to judge it as the full read does, or
    // the percent differs.
    f.step(f.task("نص", Value(), 2, "open"), 0, "م", Value(), "نعم");
    f.s.db().execute("INSERT INTO hr_tasks (employee_id, title, status, progress) VALUES (?, 'ملغاة', 'cancelled', 30)", {other});
    // The order's ties, and due dates compared as texts by their bytes (a number lands in the column as text).
    f.task("موعد مكرر ١", "2026-03-20", 2, "open");
    f.task("موعد مكرر ٢", "2026-03-20", 2, "open");
    // By bytes "20260101" sorts after "2026-03-20", because the hyphen is below the digits, and
    // "1" sorts before every year here. An order that compared numbers or parsed dates would
    // differ.
    f.task("رقم", std::int64_t{20260101}, 2, "open");
    f.task("عشري", 5.5, 2, "progress");
    f.task("بلا موعد", Value(), 2, "open");
    f.task("حالة أخرى", "2025-01-01", 2, "paused");
    f.task("بعد الأرقام", "1", 2, "open");
    PerformanceRepository repo(f.s.context());
    for (const bool openOnly : {false, true}) {
        SCOPED_TRACE(openOnly ? "live only" : "all");
        const std::vector<HrTask> full = repo.listHrTasks(std::nullopt, openOnly);
        const std::vector<HrTask> counted = repo.listHrTasksWithStepCounts(openOnly);
        // Stops the test on a different size, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(counted.size(), full.size());
        for (std::size_t i = 0; i < full.size(); ++i) {
            SCOPED_TRACE(full[i].title);
            EXPECT_EQ(counted[i].id, full[i].id) << counted[i].title;
            EXPECT_EQ(counted[i].employee_name, full[i].employee_name);
            EXPECT_EQ(counted[i].status, full[i].status);
            EXPECT_EQ(counted[i].due_date, full[i].due_date);
            // The counted list leaves the steps empty and carries the count in listedSteps
            // instead, so the percent compared below comes from two different sources.
            EXPECT_TRUE(counted[i].steps.empty());
            ASSERT_TRUE(counted[i].listedSteps);
            EXPECT_EQ(counted[i].listedSteps->total, static_cast<std::int64_t>(full[i].steps.size()));
            EXPECT_EQ(hrTaskProgress(counted[i]), hrTaskProgress(full[i]));
        }
    }
}

TEST(HrTaskCountedList, ASaveOrStatusFromTheListKeepsTheStoredSteps) {
    ReminderFile f;
    PerformanceRepository repo(f.s.context());
    HrTask t;
    t.employee_id = f.worker;
    t.title = "تسليم";
    t.steps = {{.title = "الحاسوب", .done = true}, {.title = "المفاتيح", .note = "نسختان"}};
    repo.saveHrTask(t);

    // The listed task has an empty steps vector. Were that taken as "no steps", this save would
    // delete both stored steps, as it does for a task whose steps were cleared by hand;
    // listedSteps marks the difference.
    HrTask listed = repo.listHrTasksWithStepCounts().at(0);
    listed.title = "تسليم العهدة";
    repo.saveHrTask(listed);
    std::optional<HrTask> stored = repo.getHrTask(*t.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "تسليم العهدة");
    ASSERT_EQ(stored->steps.size(), 2u);
    // The same id shows that the row was kept, not deleted and written again.
    EXPECT_EQ(stored->steps[0].id, t.steps[0].id);
    EXPECT_EQ(stored->steps[1].note, "نسختان");
    EXPECT_EQ(stored->status, "progress");

    HrTask again = repo.listHrTasksWithStepCounts().at(0);
    repo.setHrTaskStatus(again, "done");
    stored = repo.getHrTask(*t.id);
    ASSERT_EQ(stored->steps.size(), 2u);
    EXPECT_TRUE(stored->steps[1].done);  // every stored step ticked, none dropped
    EXPECT_EQ(stored->status, "done");
    // After the status change the caller's object holds the stored steps and no longer a mere
    // count, so it can be edited and saved like a task read by getHrTask.
    EXPECT_EQ(again.steps.size(), 2u);
    EXPECT_FALSE(again.listedSteps);
}

}  // namespace
}  // namespace tesvar
