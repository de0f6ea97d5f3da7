// The working-hours screen on a real company file: its four tabs, the rights of its buttons, a failed load
// shown in place of the lists, an editor saving through the state, and offscreen pictures of every tab in
// Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/shifts_screen.h"
#include "hr/testing/attendance_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;
using testing::settleBackground;
using testing::waitUntil;

// grab() renders the widget itself, so no visible display is needed, and the .png ending picks the
// image format.
void shoot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The company gives every tab at least one row. The tests count on its size: four shifts, two
// employees and holidays in 2025 only.
struct WorkingHours {
    AttendanceCompany company;
    WorkingHours() {
        const std::int64_t day = company.addShift({.code = "D"});
        const std::int64_t night = company.addShift({.code = "N", .start = "22:00", .end = "06:00"});
        company.addShift({.code = "S", .kind = "split", .start = "08:00", .end = "12:00", .start2 = "16:00", .end2 = "20:00", .breakMin = 0});
        company.addShift({.code = "F", .kind = "flexible", .minMinutes = 450});
        // Days 5 and 6, Friday and Saturday, get no shift.
        const std::int64_t week = company.addWeeklySchedule("W", {{0, day}, {1, day}, {2, day}, {3, day}, {4, day}});
        // Only days 0, 1 and 7 of the 14 have a shift; the editor must still show a row for each
        // of the 14.
        company.addRotatingSchedule("R", 14, "2025-01-05", {{0, night}, {1, night}, {7, day}});
        const std::int64_t ali = company.addWorker("A");
        company.addWorker("B");
        company.assign(ali, week, "2025-01-01");
        company.addHoliday("2025-02-22", "2025-02-22", "يوم التأسيس");
        company.addHoliday("2025-06-06", "2025-06-09", "عيد الأضحى");
        // The kind is set by SQL afterwards, as the addHoliday calls here pass only dates and a
        // name.
        company.db().execute("UPDATE hr_holidays SET kind = 'eid' WHERE name = 'عيد الأضحى'");
        // An exception without a shift is a rest day. Its date must not lie before the fixture's
        // today, 2025-06-10, or the exceptions table would have nothing to show.
        company.addRoster(ali, "2025-06-12", std::nullopt);
    }
};

// Both halves matter: the tests look up child widgets by name right after this, so the tab bar
// must be there as well as the state's lists.
bool loaded(ShiftsScreen& screen) { return !screen.state().loading() && screen.findChild<QTabBar*>("shifts-tabs"); }

TEST(ShiftsScreenView, FourTabsInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, so that its texts and layout
        // are made with them.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        WorkingHours w;
        ShiftsScreen screen(w.company.context());
        screen.resize(1180, 560);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
        EXPECT_EQ(screen.findChild<QTabBar*>("shifts-tabs")->count(), 4);
        EXPECT_EQ(screen.findChild<QTabBar*>("shifts-tabs")->tabText(3).toStdString(),
                  language == std::string("en") ? "Assignment and exceptions" : "الإسناد والاستثناءات");
        // The names stand in tab order, since the tab number is the index.
        const char* tables[] = {"shifts-table", "schedules-table", "holidays-table", "employees-table"};
        for (int tab = 0; tab < 4; ++tab) {
            screen.showTab(tab);
            // Pending events are handled first, so the page just shown is in place for the lookup
            // and the picture.
            QCoreApplication::processEvents();
            auto* table = screen.findChild<DataTableView*>(tables[tab]);
            ASSERT_TRUE(table) << tables[tab];
            EXPECT_GT(table->model()->loadedRows(), 0);
            shoot(screen, std::string("shifts-tab") + std::to_string(tab + 1) + "-" + language);
        }
        // The exceptions share the fourth tab with the employees, which is still the one shown
        // after the loop.
        EXPECT_TRUE(screen.findChild<DataTableView*>("exceptions-table"));
        // Background work ends here while the screen and the company still exist; both are
        // destroyed at the end of this pass.
        settleBackground();
    }
    // Both settings hold for the whole process, so they are put back for the tests that follow.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ShiftsScreenView, WithoutTheRightEverythingIsShownButNothingChanges) {
    WorkingHours w;
    // Only hr.view is granted, so loading works but hr.attendance, which changes need, is missing.
    ShiftsScreen screen(w.company.context(std::set<std::string>{"hr.view"}));
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    EXPECT_FALSE(screen.findChild<QToolButton*>("add-shift")->isEnabled());
    screen.showTab(2);
    EXPECT_FALSE(screen.findChild<QToolButton*>("add-holiday")->isEnabled());
    EXPECT_FALSE(screen.findChild<QToolButton*>("add-fixed-holidays")->isEnabled());
    // The year still changes, and reloads everything.
    const std::uint64_t before = screen.state().generation();
    screen.findChild<QToolButton*>("previous-year")->click();
    // The generation must have moved by exactly one; loaded() alone could still be true of the
    // load before the click.
    ASSERT_TRUE(waitUntil([&] { return screen.state().generation() == before + 1 && loaded(screen); }));
    settleBackground();
    EXPECT_EQ(screen.state().shownYear(), 2024);
    EXPECT_FALSE(screen.findChild<DataTableView*>("holidays-table"));  // no holiday in 2024
    screen.showTab(3);
    // On this tab the action buttons are left out altogether, whereas the first and third tabs
    // show theirs disabled.
    EXPECT_FALSE(screen.findChild<QToolButton*>("assign-schedule"));
    EXPECT_FALSE(screen.findChild<QToolButton*>("day-exception"));
    // Selecting needs no right. It also makes the check below meaningful: with two employees
    // chosen, only the missing right can keep the assignment dialog shut.
    screen.findChild<QToolButton*>("select-all")->click();
    EXPECT_EQ(screen.state().selection().size(), 2u);
    // The editors do not open.
    screen.editShift(std::nullopt);
    screen.openAssignDialog();
    EXPECT_FALSE(QApplication::activeModalWidget());
    settleBackground();
}

TEST(ShiftsScreenView, AFailedLoadShowsItsError) {
    WorkingHours w;
    HrContext closed = w.company.context();
    // Only this copy of the context loses its gateway; the company keeps its own.
    closed.gateway.reset();
    ShiftsScreen screen(closed);
    screen.show();
    // The wait is for the error view itself, since an ended load alone would not tell failure from
    // success.
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<EmptyStateView*>("shifts-load-error") != nullptr; }));
    EXPECT_EQ(screen.findChild<EmptyStateView*>("shifts-load-error")->textLabel()->text().toStdString(),
              "لا يوجد اتصال بقاعدة البيانات");
    settleBackground();
}

TEST(ShiftsScreenView, EditorsOfSchedulesAndAssignments) {
    WorkingHours w;
    ShiftsScreen screen(w.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    // A rotating schedule shows one day row per day of its cycle.
    screen.editSchedule(screen.state().schedules().at(0));
    // The editor is found as the active modal window, so editSchedule must return while its dialog
    // is still open.
    auto* dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    dialog->resize(600, 900);
    QCoreApplication::processEvents();
    shoot(*dialog, "schedule-editor");
    // Fourteen day rows and at least one more dropdown make 15; a 7-day editor would fall well
    // short.
    EXPECT_GE(dialog->findChildren<DropdownField*>().size(), 15);
    // The dialog must be gone before the next step, which expects no modal window at all.
    dialog->reject();
    settleBackground();
    // Without a selection the assignment asks for employees first.
    screen.openAssignDialog();
    EXPECT_FALSE(QApplication::activeModalWidget());
    screen.state().toggleAll();
    screen.openAssignDialog();
    dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "إسناد جدول — موظفان");
    // Saved without a schedule: refused, nothing written, the dialog stays.
    const std::int64_t before = w.company.count("hr_emp_schedule");
    dialog->saveButton()->click();
    // Letting background work finish first means a write started by the button would show up in
    // the count.
    settleBackground();
    EXPECT_EQ(w.company.count("hr_emp_schedule"), before);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    settleBackground();
}

TEST(ShiftsScreenView, TheShiftEditorSavesAndReloads) {
    WorkingHours w;
    ShiftsScreen screen(w.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    screen.editShift(std::nullopt);
    auto* dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    // The fields are taken by position: code, name, start, end. A text field added before them in
    // the dialog shifts these indexes.
    const auto fields = dialog->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 4);
    fields[0]->setText("E");
    // In Qt setText does not send textEdited, which stands for typing by the user, so the test
    // sends it for each field.
    emit fields[0]->textEdited("E");
    fields[1]->setText("مسائي");
    emit fields[1]->textEdited("مسائي");
    // The dot form is accepted here too: 14 * 60 = 840 is stored, and 22:00 gives 1320.
    fields[2]->setText("14.00");
    emit fields[2]->textEdited("14.00");
    fields[3]->setText("22:00");
    emit fields[3]->textEdited("22:00");
    dialog->resize(620, 720);
    QCoreApplication::processEvents();
    shoot(*dialog, "shift-editor");
    dialog->saveButton()->click();
    // Four shifts come from the fixture, so a fifth appears only once the save is done and the
    // lists are loaded again.
    ASSERT_TRUE(waitUntil([&] { return screen.state().shifts().size() == 5; }));
    const Row row = w.company.db().query("SELECT * FROM hr_shifts WHERE code = 'E'").at(0);
    EXPECT_EQ(row.text("start_min"), "840");
    EXPECT_EQ(row.text("end_min"), "1320");
    settleBackground();
}

// The shift card closed by Escape with a name typed asks the kit's question and keeps the card as typed.
TEST(ShiftsScreenView, EscapeOnAShiftCardWithTypedTextAsksFirst) {
    WorkingHours w;
    ShiftsScreen screen(w.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    screen.editShift(std::nullopt);
    // QPointer turns null when the dialog is deleted, so the checks after closing never touch a
    // dead object.
    QPointer<EditFormDialog> dialog = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    const auto fields = dialog->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 2);
    // Real key events make the field report typing by itself, so no signal is sent by hand here.
    QTest::keyClicks(fields[1], QStringLiteral("Evening"));
    int asked = 0;
    // askLeave stands in for the question and its answer decides: false keeps the card open, true
    // lets it close.
    dialog->askLeave = [&](const std::string& message) {
        ++asked;
        // The question as the user sees it, over the card.
        LeaveWorkDialog question(dialog, message);
        // show() returns at once, where exec() would wait for an answer nobody gives.
        question.show();
        QCoreApplication::processEvents();
        shoot(question, "shift-card-leave-question");
        return false;
    };
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(fields[1]->text(), QStringLiteral("Evening"));
    dialog->askLeave = [](const std::string&) { return true; };
    QTest::keyClick(dialog, Qt::Key_Escape);
    settleBackground();
    // Closed may mean hidden or already deleted; either one passes.
    EXPECT_FALSE(dialog && dialog->isVisible());
}

}  // namespace
}  // namespace tesvar
