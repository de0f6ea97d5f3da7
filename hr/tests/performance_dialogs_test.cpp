// The dialogs of «الأداء والمهام» and the employee file's tab «المهام والأداء» on a real company file: the task
// editor that stays open without an employee and saves once one is chosen; the task dialog that unticks a done
// task's step and reloads the screen when it closes; a refused grade kept in its dialog; the assignment's
// refusal with nothing ticked and the batch once employees are ticked; the plan that stays open when nothing is
// scored and opens read-only in a closed cycle; the tab's "الحالي" and its locked steps; and offscreen pictures
// of the task dialog and the tab in Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/screens/performance_dialogs.h"
#include "hr/screens/performance_screen.h"
#include "hr/screens/tasks_performance_tab.h"
#include "hr/testing/hr_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HrCompany;
using testing::settleBackground;
using testing::waitUntil;

// Returns at once unless TESVAR_SHOT_DIR is set, so an ordinary run writes no picture. Pending
// events run first, because a widget changed a moment ago may still have layout or paint work
// queued that the picture would miss.
void shootDialog(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Has to be called before the action that asks for confirmation: the zero timer fires on the next
// pass of an event loop, which is the confirmation's own loop once it is open. It fires once, and
// clicks nothing when the active modal widget is not a ConfirmDialog.
void answerConfirmYes() {
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
}

// Searches the application's top-level windows, since the openers for grades and tasks are called
// here without using a returned dialog. Hidden dialogs that are not deleted yet are passed over,
// so a null result means no form is on screen; the assignment test relies on that.
EditFormDialog* visibleFormDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for typing by the user.
// The signal is emitted by hand so that code listening for real edits reacts as well.
void typeText(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
}

// Chooses an entry by its visible caption. setCurrentIndex does not emit activated, which Qt keeps
// for a choice by the user, so it is emitted by hand. A missing caption gives index -1, and the
// ASSERT then leaves this helper only; the calling test records the failure and runs on.
void pick(QComboBox* combo, const QString& caption) {
    const int index = combo->findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QCoreApplication::processEvents();
}

// Gives an empty string when no message is showing, so comparing it with an expected text fails
// cleanly instead of reading through a null pointer.
std::string toastText(QWidget* w) {
    const ToastMessage* m = MessageArea::of(w)->current();
    return m ? m->text : std::string();
}

// Two employees, Salem and Huda, in a company whose clock stands at 2026-06-30 10:00. The clock is
// set before anything is added, and the dates expected below are worked out from that day. In the
// tests this object is declared before the screen, so it is destroyed after it.
struct ScreenFile {
    HrCompany s;
    std::int64_t salem = 0, huda = 0;
    ScreenFile() {
        s.setNow("2026-06-30 10:00:00");
        salem = s.addEmployee({.code = "1", .name = "سالم"});
        huda = s.addEmployee({.code = "2", .name = "هدى"});
    }
};

bool screenLoaded(PerformanceScreen& screen) { return !screen.state().loading(); }

TEST(TaskEditorView, StaysOpenWithoutAnEmployeeAndSavesOnceOneIsChosen) {
    ScreenFile f;
    // The second argument is the tab to open on: 0 the ladder, 1 the cycle, 2 the tasks.
    PerformanceScreen screen(f.s.context(), 2);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screenLoaded(screen); }));
    screen.openHrTaskEditor(std::nullopt);
    EditFormDialog* dialog = visibleFormDialog();
    ASSERT_NE(dialog, nullptr);
    // A QPointer turns null when its dialog is deleted. Each later check through the raw pointer
    // comes after ASSERT_TRUE(guard), so a dialog that closed by mistake fails the test instead of
    // being read after deletion.
    QPointer<EditFormDialog> guard(dialog);
    QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    // The fields are told apart by position, the first being the title, so a change in the form's
    // field order changes what the lines below fill in.
    ASSERT_GE(fields.size(), 5);
    typeText(fields[0], QStringLiteral("تجهيز المكتب"));
    // Clicking adds a step row. Events run twice before the row is looked up, so that work queued
    // by the click, and work queued by that work in turn, is done.
    dialog->findChild<QPushButton*>("task-step-add")->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* stepTitle = dialog->findChild<QLineEdit*>("task-step-title");
    ASSERT_TRUE(stepTitle);
    typeText(stepTitle, QStringLiteral("الحاسوب"));

    // The first save has a title and a step but no employee. It must leave three things behind:
    // the open dialog, the message inside that dialog, and an empty hr_tasks table.
    dialog->saveButton()->click();
    settleBackground();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), tesvar::tr(std::string(kTaskEmployeeRequired)));
    EXPECT_EQ(f.s.count("hr_tasks"), 0);
    // The title is looked up afresh instead of through `fields`, which was collected before the
    // step row was added, so the check reads what the form shows now.
    EXPECT_EQ(dialog->findChildren<QLineEdit*>()[0]->text(), QStringLiteral("تجهيز المكتب"));

    // The form's first combo box is the employee's. Only this choice changes between the refused
    // save and the accepted one.
    pick(dialog->findChildren<QComboBox*>()[0], QStringLiteral("هدى"));
    dialog->saveButton()->click();
    // Waiting on the screen's own data covers both halves at once: the task was written, and the
    // screen loaded its list again afterwards.
    ASSERT_TRUE(waitUntil([&] { return screen.state().data().tasks.size() == 1; }));
    const HrTask& saved = screen.state().data().tasks[0];
    EXPECT_EQ(saved.employee_id, f.huda);
    EXPECT_EQ(saved.title, "تجهيز المكتب");
    ASSERT_TRUE(saved.listedSteps);  // the screen's list counts the steps
    EXPECT_EQ(saved.listedSteps->total, 1);
    // No start date was typed, so this is the fixture's day filled in.
    EXPECT_EQ(saved.start_date, "2026-06-30");
    settleBackground();
}

TEST(TaskDialogView, UnticksADoneTasksStepAndReloadsTheScreenWhenItCloses) {
    for (const char* language : {"ar", "en"}) {
        // Language and layout direction belong to the whole process, so they are set before any
        // widget is built and put back to Arabic after the loop for the tests that follow. Each
        // language also gets a company of its own.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ScreenFile f;
        PerformanceRepository repo(f.s.context());
        HrTask t;
        t.employee_id = f.salem;
        t.title = "تسليم العهدة";
        t.details = "قبل آخر يوم عمل";
        t.due_date = "2026-07-05";
        // Both steps are ticked, and saving alone is enough to make the task "done", as the check
        // below confirms. saveHrTask writes back into `t`, whose status and step ids are used
        // later.
        t.steps = {{.title = "الحاسوب", .due_date = "2026-07-01", .done = true}, {.title = "المفاتيح", .done = true}};
        repo.saveHrTask(t);
        ASSERT_EQ(t.status, "done");
        PerformanceScreen screen(f.s.context(), 2);
        screen.show();
        // The list starts with open tasks only, which would hide this done task, and the wait for
        // one task would then run out.
        screen.setOpenOnly(false);
        ASSERT_TRUE(waitUntil([&] { return screenLoaded(screen) && screen.state().data().tasks.size() == 1; }));
        HrTaskDialog* dialog = screen.openHrTaskDetails(screen.state().data().tasks[0]);
        QPointer<HrTaskDialog> guard(dialog);
        // Buttons are looked up by their Arabic caption in the English round too. A done task
        // offers reopening in place of completion; the pair swaps once a step is unticked.
        EXPECT_TRUE(dialog->button("إعادة فتح"));
        EXPECT_FALSE(dialog->button("منجزة"));
        shootDialog(*dialog, std::string("task-dialog-") + language);
        // The day a step was done keeps its order beside the word before it (isolated, not 05-07-2026).
        bool doneIsolated = false;
        // One matching label is enough. U+2066 opens a left-to-right isolate, which keeps the
        // parts of the date in order inside right-to-left text.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            doneIsolated = doneIsolated || label->text().toStdString().find(tr("أُنجزت") + " \u2066") != std::string::npos;
        EXPECT_TRUE(doneIsolated) << language;

        auto boxes = dialog->findChildren<QCheckBox*>("task-step");
        ASSERT_EQ(boxes.size(), 2);
        ASSERT_TRUE(boxes[1]->isEnabled());
        // Unticking the second of two done steps leaves 1 of 2, so progress falls to 50 % and the
        // status goes from "done" back to "progress".
        boxes[1]->click();
        ASSERT_TRUE(waitUntil([&] { return guard && guard->task().status == "progress"; }));
        // The same id before and after shows that the click updated the existing step instead of
        // deleting and inserting it again.
        EXPECT_EQ(dialog->task().steps[0].id, t.steps[0].id);  // the step ids stay
        EXPECT_EQ(hrTaskProgress(dialog->task()), 50);
        EXPECT_TRUE(dialog->button("منجزة"));

        // The screen holds its own copy of the task, so the wait is for that copy to show the new
        // status once the dialog has closed.
        dialog->button("إغلاق")->click();
        ASSERT_TRUE(waitUntil([&] { return screen.state().data().tasks.size() == 1 && screen.state().data().tasks[0].status == "progress"; }));
        settleBackground();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

TEST(TaskDialogView, AReaderOnlyCloses) {
    ScreenFile f;
    HrTask t;
    t.employee_id = f.salem;
    t.title = "تجديد";
    t.steps = {{.title = "الطلب"}};
    // The task is saved with the fixture's default context, because the screen below gets one that
    // holds only "hr.view".
    PerformanceRepository(f.s.context()).saveHrTask(t);
    PerformanceScreen screen(f.s.context(std::set<std::string>{"hr.view"}), 2);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screenLoaded(screen); }));
    // The two controls are withheld differently: adding stays visible but disabled, while the
    // delete button is not created at all.
    EXPECT_FALSE(screen.findChild<QWidget*>("add-task")->isEnabled());
    EXPECT_FALSE(screen.findChild<QWidget*>("task-delete"));
    HrTaskDialog* dialog = screen.openHrTaskDetails(screen.state().data().tasks[0]);
    EXPECT_FALSE(dialog->findChildren<QCheckBox*>("task-step")[0]->isEnabled());
    EXPECT_FALSE(dialog->button("تعديل"));
    ASSERT_TRUE(dialog->button("إغلاق"));
    dialog->button("إغلاق")->click();
    settleBackground();
}

TEST(GradeDialogsView, ARefusedGradeStaysOpenAndTheAssignmentNeedsTickedEmployees) {
    ScreenFile f;
    f.s.addGrade("G5", "أخصائي", 5);
    PerformanceScreen screen(f.s.context(), 0);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screenLoaded(screen); }));
    screen.openGradeEditor(std::nullopt);
    EditFormDialog* dialog = visibleFormDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<EditFormDialog> guard(dialog);
    QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    // The only grade has level 5, so the new form proposes 6.
    EXPECT_EQ(fields[2]->text(), QStringLiteral("6"));  // the next level
    // The spaces around the code are deliberate: " G5 " must be trimmed before it is compared, and
    // the refusal names the trimmed G5. The dump taken before saving shows that the refusal wrote
    // nothing.
    typeText(fields[0], QStringLiteral(" G5 "));
    typeText(fields[1], QStringLiteral("أول"));
    const std::string before = f.s.dump();
    dialog->saveButton()->click();
    settleBackground();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), std::string(kGradeCodeUsed) + "G5");
    EXPECT_EQ(f.s.dump(), before);
    // The correction goes into the same open dialog, with the name and level kept from the first
    // try. The wait for two grades counts G5 and the new G6.
    typeText(dialog->findChildren<QLineEdit*>()[0], QStringLiteral("G6"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.state().data().grades.size() == 2; }));
    settleBackground();

    // With nobody ticked no form opens, so the message appears on the screen itself. The settling
    // above lets the grade dialog finish closing first; otherwise visibleFormDialog could still
    // find it.
    screen.openAssignGradeDialog();
    EXPECT_EQ(visibleFormDialog(), nullptr);
    EXPECT_EQ(toastText(&screen), std::string(kAssignGradeNoneTicked));
    screen.toggleLadderEmployee(f.salem);
    screen.toggleLadderEmployee(f.huda);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.state().selectedEmployees(), (std::set<std::int64_t>{f.salem, f.huda}));
    screen.openAssignGradeDialog();
    dialog = visibleFormDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("درجة لـ 2 موظف"));
    // Entries read level, then name, so the grade just saved as level 6 is "6 · أول".
    pick(dialog->findChildren<QComboBox*>()[0], QStringLiteral("6 · أول"));
    dialog->saveButton()->click();
    // Success shows in two places, the ticks being cleared and the reloaded ladder carrying a
    // grade name, and the wait needs both.
    ASSERT_TRUE(waitUntil([&] { return screen.state().selectedEmployees().empty() && screen.state().data().ladder[0].grade_name; }));
    EXPECT_EQ(f.s.count("hr_employees", "grade_id IS NOT NULL"), 2);
    // Two employees changed but one audit row was written: the assignment is recorded as a single
    // batch.
    EXPECT_EQ(f.s.count("audit_log", "action = 'hr_grade_set'"), 1);
    settleBackground();
}

TEST(PlanDialogView, StaysOpenWhenNothingIsScoredAndIsReadOnlyInAClosedCycle) {
    ScreenFile f;
    PerformanceRepository repo(f.s.context());
    PerformanceCycle c{.name = "تقييم 2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
    repo.savePerformanceCycle(c);
    // The goal has a weight but no score. The weight of 40 turns the summary amber, and the
    // missing score is what makes approval fail.
    PerformanceGoal g{.cycle_id = *c.id, .employee_id = f.salem, .title = "رضا العملاء", .weight = 40};
    repo.saveGoal(g);
    PerformanceScreen screen(f.s.context(), 1);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screenLoaded(screen); }));
    PerformancePlanDialog* plan = screen.openPerformancePlan(f.salem, "سالم");
    ASSERT_TRUE(plan);
    QPointer<PerformancePlanDialog> guard(plan);
    ASSERT_TRUE(waitUntil([&] { return plan->loaded(); }));
    EXPECT_FALSE(plan->readOnly());
    auto* summary = plan->findChild<QLabel*>("plan-summary");
    EXPECT_TRUE(summary->styleSheet().contains(QString::fromLatin1(kPerformanceAmber)));  // 40 %, not 100
    // The note is put straight into the dialog's state before the refused approval, then saved
    // after it, which shows that the refusal did not lose it.
    plan->strengths() = "منضبط";
    // Queued before approve(), which asks for confirmation; the refusal tested here comes after
    // the user has said yes.
    answerConfirmYes();
    plan->approve();
    settleBackground();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(toastText(plan), std::string(kReviewNothingScored));
    EXPECT_EQ(f.s.count("hr_perf_reviews", "status = 'final'"), 0);
    // Saving notes needs no scored goal, unlike approval. review() is checked for null before it
    // is read, as there may be no review loaded yet.
    plan->saveNotes();
    ASSERT_TRUE(waitUntil([&] { return plan->review() && plan->review()->strengths == "منضبط"; }));
    plan->findChild<QPushButton*>("plan-close")->click();
    settleBackground();

    // The cycle is closed through the repository, not through the screen, so the screen has to be
    // told to reload before it can show the closed state.
    repo.closePerformanceCycle(*c.id);
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return screen.selectedCycleRecord() && screen.selectedCycleRecord()->status == "closed"; }));
    QCoreApplication::processEvents();
    // In a closed cycle the editing controls are absent, not merely disabled, and the plan opened
    // below follows the same rule. Events run first so that the rebuilt screen is the one
    // searched.
    EXPECT_FALSE(screen.findChild<QWidget*>("standard-goals"));
    EXPECT_FALSE(screen.findChild<QWidget*>("close-cycle"));
    plan = screen.openPerformancePlan(f.salem, "سالم");
    ASSERT_TRUE(waitUntil([&] { return plan->loaded(); }));
    EXPECT_TRUE(plan->readOnly());
    EXPECT_FALSE(plan->findChild<QWidget*>("plan-approve"));
    EXPECT_FALSE(plan->findChild<QWidget*>("add-goal"));
    plan->findChild<QPushButton*>("plan-close")->click();
    settleBackground();
}

TEST(TasksPerformanceTabView, MarksTheCurrentAssignmentAndLocksADoneTasksSteps) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ScreenFile f;
        const std::int64_t day = f.s.db().execute("INSERT INTO hr_schedules (code, name) VALUES ('D', 'نهاري')");
        // Two assignments around the fixture's day of 2026-06-30: the one from 2026-01-01 is in
        // force, the one from 2026-09-01 has not begun. Both are listed, but only one may carry
        // the current mark.
        for (const char* from : {"2026-01-01", "2026-09-01"})
            f.s.db().execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, ?, ?)", {f.salem, day, std::string(from)});
        PerformanceRepository repo(f.s.context());
        HrTask live;
        live.employee_id = f.salem;
        live.title = "تجهيز المكتب";
        live.due_date = "2026-07-02";
        live.steps = {{.title = "الحاسوب", .done = true}, {.title = "الهاتف"}};
        repo.saveHrTask(live);
        // The copy is taken after saving, so it carries the ids of the stored task and steps. They
        // are cleared to make the second save insert a new task instead of overwriting the first.
        HrTask done = live;
        done.id.reset();
        for (HrTaskStep& s : done.steps) s.id.reset();
        done.title = "تسليم البطاقة";
        repo.saveHrTask(done);
        repo.setHrTaskStatus(done, "done");

        TasksPerformanceTab tab(f.s.context(), f.salem, QColor("#1B6E4B"));
        tab.resize(900, 640);
        tab.show();
        ASSERT_TRUE(waitUntil([&] { return tab.loaded(); }));
        QCoreApplication::processEvents();
        auto* schedules = tab.findChild<WeightedTable*>("schedules-table");
        ASSERT_TRUE(schedules);
        EXPECT_EQ(schedules->rowCount(), 2);
        EXPECT_EQ(tab.findChildren<QLabel*>("schedule-current").size(), 1);
        // Two tasks with two steps each give four boxes, the live task's first: index 1 is its
        // unticked step, index 3 the second step of the done task.
        const auto steps = tab.findChildren<QCheckBox*>("tab-task-step");
        ASSERT_EQ(steps.size(), 4);
        EXPECT_TRUE(steps[1]->isEnabled());
        EXPECT_FALSE(steps[3]->isEnabled());  // the done task's steps stay as they are
        shootDialog(tab, std::string("tasks-performance-tab-") + language);

        // This was the live task's last open step, so ticking it completes the task, and the count
        // of live tasks drops from one to zero.
        steps[1]->click();
        ASSERT_TRUE(waitUntil([&] { return tab.state().data().tasks[0].status == "done"; }));
        EXPECT_EQ(tab.state().liveTaskCount(), 0);
        settleBackground();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
