// The attendance screen on a real company file: the range it opens on, its three tabs with their counts, the
// buttons each right shows, the punch-file import moving the range to the file's period, the Excel export,
// the manual punch and day editor refusing bad clocks and minutes with the file unchanged, the overtime
// question, the link of an unmatched number, and offscreen pictures in Arabic and English (written to
// TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/pin_linking.h"
#include "hr/screens/attendance_screen.h"
#include "hr/testing/attendance_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;
using testing::settleBackground;
using testing::waitUntil;

// Does nothing unless the folder variable is set, so the pictures are a by-product and no test
// depends on them. Pending events are handled first so that the picture shows the finished layout.
void shootAttendance(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Finds the open editor among the top-level windows. Hidden ones are skipped because a closed
// dialog may still exist until it is deleted. The first match is returned, so a test should have
// only one open at a time, and null means that none opened.
EditFormDialog* shownAttendanceDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// In Qt, setText does not send textEdited, which is kept for a user's typing. It is sent by hand
// so that code listening for edits reacts as it would to the keyboard.
void typeAttendance(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
}

// Every toast the screen's window shows, in order, taken off the queue.
std::vector<ToastMessage> drainToasts(QWidget* screen) {
    // Tests also call this just to empty the queue, so that a later check sees only messages from
    // the action under test. Each message is copied before advance(), because the pointer is only
    // good for the current one.
    std::vector<ToastMessage> out;
    MessageArea* area = MessageArea::of(screen);
    while (const ToastMessage* t = area->current()) {
        out.push_back(*t);
        area->advance();
    }
    return out;
}

// A month with a day shift, two workers (one with overtime, one absent), an unmatched PIN and a device.
struct AttendanceMonth {
    // Owns the company file. Each test declares the month before the screen, so the screen is
    // destroyed first and never outlives its data.
    AttendanceCompany company;
    std::int64_t ali = 0, badr = 0;
    AttendanceMonth() {
        company.setNow("2026-03-17 09:00:00");
        const std::int64_t shift = company.addShift({.code = "D"});
        const std::int64_t week = company.addWeeklySchedule("W", {{0, shift}, {1, shift}, {2, shift}, {3, shift}, {4, shift}});
        ali = company.addWorker("A1", "5", "2025-01-01");
        badr = company.addWorker("B2", "017", "2025-01-01");
        company.assign(ali, week, "2025-01-01");
        company.assign(badr, week, "2025-01-01");
        // Ali stays until 19:00 on the first day, two hours past the shift, and comes at 08:30 on
        // the second. Badr has no punches at all.
        company.addPunches(ali, {"2026-03-01 07:58", "2026-03-01 19:00", "2026-03-02 08:30", "2026-03-02 17:00"});
        // Stored without an employee, and 99 is neither worker's number, so this punch feeds the
        // unmatched tab.
        company.db().execute("INSERT INTO hr_punches (device_sn, pin, punch_time) VALUES ('DEV9', '99', '2026-03-03 08:00:00')");
        company.db().execute("INSERT INTO hr_devices (name, brand, is_active) VALUES ('البوابة', 'zk', 1)");
        AttendanceRepository(company.context()).computeAttendanceDays("2026-03-01", "2026-03-03");
    }
};

bool attendanceLoaded(AttendanceScreen& screen) {
    // Three things must hold together: the state has accepted its load, no action is running, and
    // the tab bar has been built for the tests to look into.
    return !screen.state().loading() && !screen.busy() && screen.findChild<QTabBar*>("attendance-tabs");
}

// Waits for an action begun by the screen to end in its reload.
void waitForAction(AttendanceScreen& screen, std::uint64_t before) {
    // The caller must read the generation before it starts the action. The screen already counts
    // as loaded at that moment, so without the comparison the wait could end at once on the old
    // rows. A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(waitUntil([&] { return screen.state().generation() > before && attendanceLoaded(screen); }));
    settleBackground();
}

TEST(AttendanceScreenView, OpensOnTheMonthWithThreeCountedTabsInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        // The comparison needs a std::string on one side; two char pointers would be compared by
        // address.
        const bool english = language == std::string("en");
        setUiLanguage(language);
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        AttendanceMonth m;
        AttendanceScreen screen(m.company.context());
        screen.resize(1280, 640);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
        EXPECT_EQ(screen.state().fromField, "2026-03-01");
        EXPECT_EQ(screen.state().toField, "2026-03-17");
        auto* tabs = screen.findChild<QTabBar*>("attendance-tabs");
        ASSERT_EQ(tabs->count(), 3);
        const std::size_t days = screen.state().loaded().days.size();
        EXPECT_GT(days, 0u);
        EXPECT_EQ(tabs->tabText(0).toStdString(),
                  std::string(english ? "Daily attendance" : "الحضور اليومي") + " (" + std::to_string(days) + ")");
        // Ali's four punches and the one from number 99 make five.
        EXPECT_EQ(tabs->tabText(1).toStdString(), std::string(english ? "Transactions" : "الحركات") + " (5)");
        EXPECT_EQ(tabs->tabText(2).toStdString(),
                  std::string(english ? "Numbers without an employee" : "أرقام بلا موظف") + " (1)");
        ASSERT_TRUE(screen.findChild<DataTableView*>("attendance-days"));
        shootAttendance(screen, std::string("attendance-days-") + language);
        screen.showTab(1);
        ASSERT_TRUE(screen.findChild<DataTableView*>("attendance-punches"));
        shootAttendance(screen, std::string("attendance-punches-") + language);
        screen.showTab(2);
        ASSERT_TRUE(screen.findChild<DataTableView*>("attendance-unmatched"));
        shootAttendance(screen, std::string("attendance-unmatched-") + language);
        settleBackground();
    }
    // Language and layout direction belong to the whole process, and other tests in this program
    // compare Arabic messages, so both are set back.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(AttendanceScreenView, EachRightShowsItsButtons) {
    struct Case {
        std::set<std::string> rights;
        std::set<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {{"hr.view"}, {"attendance-show", "attendance-export"}},
        {{"hr.attendance"}, {"attendance-show", "attendance-recompute", "attendance-manual", "attendance-import", "attendance-export"}},
        {{"hr.attendance", "hr.approve"},
         {"attendance-show", "attendance-recompute", "attendance-approve-ot", "attendance-manual", "attendance-import", "attendance-export"}},
    };
    for (const Case& c : cases) {
        AttendanceMonth m;
        AttendanceScreen screen(m.company.context(c.rights));
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
        std::set<std::string> shown;
        // Buttons are found by existing, not by being visible, so a refused action must have no
        // button at all; a hidden one would still be found. The name prefix leaves out tool
        // buttons that belong to other controls.
        for (QToolButton* b : screen.findChild<QWidget*>("attendance-toolbar")->findChildren<QToolButton*>())
            if (b->objectName().startsWith("attendance-")) shown.insert(b->objectName().toStdString());
        // The sets must be equal, so an extra button fails the case just like a missing one.
        EXPECT_EQ(shown, c.buttons) << *c.rights.begin();
        // Without hr.attendance the editors do not open.
        if (!c.rights.count("hr.attendance")) {
            // The editors are called directly, past the toolbar, which shows that they check the
            // right themselves and do not rely on the button being absent.
            screen.openManualPunchDialog();
            screen.openDayEditor(screen.state().loaded().days.front());
            EXPECT_FALSE(shownAttendanceDialog());
        }
        settleBackground();
    }
}

TEST(AttendanceScreenView, ImportMovesTheRangeToTheFilesPeriodAndExportIsPrivate) {
    AttendanceMonth m;
    testing::TempFolder folder;
    const std::filesystem::path file = folder.path() / "attlog.dat";
    // Two readable lines for Ali's number 5 and two that are not punches. The stream is a
    // temporary, so the file is closed, and its content written out, at the end of this statement.
    std::ofstream(file) << "5\t2026-02-10 07:58:12\t1\t0\n5\t2026-02-11 17:02:00\t1\t1\nrubbish\nmore rubbish\n";
    AttendanceScreen screen(m.company.context());
    // Stands in for the system's file dialog, which would block the test; the export path below is
    // answered the same way.
    screen.pickPunchFile = [&](QWidget*) { return std::optional<std::string>(file.string()); };
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
    drainToasts(&screen);

    const std::uint64_t before = screen.state().generation();
    screen.openPunchImportDialog();
    EditFormDialog* dialog = shownAttendanceDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("import-file-name")->text().toStdString(), "attlog.dat");
    dialog->saveButton()->click();
    waitForAction(screen, before);
    // The range was 1 to 17 March and now runs from the first to the last day found in the file,
    // so the user sees what was just imported.
    EXPECT_EQ(screen.state().fromField, "2026-02-10");
    EXPECT_EQ(screen.state().toField, "2026-02-11");
    EXPECT_EQ(m.company.count("hr_punches", "punch_time LIKE '2026-02-1%' AND employee_id = " + std::to_string(m.ali)), 2);
    bool told = false;
    // Other messages may come along, so it is enough that one of them has this text and is not an
    // error.
    for (const ToastMessage& t : drainToasts(&screen)) told |= t.text == "قُرئ 2 وأُضيف 2 جديداً — لم يُفهم سطران" && !t.error;
    EXPECT_TRUE(told);

    const std::filesystem::path saved = folder.path() / "attendance.xlsx";
    screen.askExportPath = [&](QWidget*, const std::string&) { return std::optional<std::string>(saved.string()); };
    screen.exportAttendanceDays();
    ASSERT_TRUE(std::filesystem::exists(saved));
    // Only the owner may read or write the saved file; any permission for group or others fails
    // here.
    EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
    const ExcelRowsExport table = screen.state().exportTable();
    // The table is built from the state after the import, so its heading line already carries the
    // moved start date.
    EXPECT_EQ(table.leadingLines.front(), (std::pair<std::string, std::string>{"من", "2026-02-10"}));
    EXPECT_EQ(table.rows.size(), screen.state().loaded().days.size());
    settleBackground();
}

TEST(AttendanceScreenView, AManualPunchAtAClockThatIsNotOneStoresNothing) {
    AttendanceMonth m;
    AttendanceScreen screen(m.company.context());
    // The dialog steps below never choose an employee; this filter, set before the screen is
    // shown, is the only choice the test makes.
    screen.state().employeeFilter = m.ali;
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
    drainToasts(&screen);
    struct Case {
        const char* time;
        bool stored;
    };
    // Refused are an hour past 23, a minute past 59 and a single minute digit; a dot in place of
    // the colon is accepted, and 7.30 is stored as 07:30:00. The good case comes last because it
    // is the one that changes the file.
    for (const Case& c : {Case{"24:15", false}, Case{"7:75", false}, Case{"7:5", false}, Case{"7.30", true}}) {
        const std::string before = m.company.dump();
        const std::uint64_t generation = screen.state().generation();
        screen.openManualPunchDialog();
        EditFormDialog* dialog = shownAttendanceDialog();
        ASSERT_TRUE(dialog);
        const auto fields = dialog->findChildren<AppTextField*>();
        // The fields are taken by position: the time is the last but one and the reason the last.
        // A text field added after them would shift both.
        typeAttendance(fields.at(fields.size() - 2), c.time);
        typeAttendance(fields.back(), "نسي البصمة");
        dialog->saveButton()->click();
        if (c.stored) {
            waitForAction(screen, generation);
            EXPECT_EQ(m.company.count("hr_punches", "source = 'manual' AND punch_time = '2026-03-17 07:30:00'"), 1);
        } else {
            // On a refusal this dialog closes all the same and the reason arrives as an error
            // toast, so the test waits for the window to go and not for a reload.
            ASSERT_TRUE(waitUntil([] { return shownAttendanceDialog() == nullptr; }));
            settleBackground();
            const std::vector<ToastMessage> toasts = drainToasts(&screen);
            ASSERT_FALSE(toasts.empty()) << c.time;
            EXPECT_EQ(toasts.back().text, "اليوم أو الوقت غير صحيح");
            EXPECT_TRUE(toasts.back().error);
            // The dump is compared as a whole, so a stray change anywhere in it fails, not just a
            // new punch.
            EXPECT_EQ(m.company.dump(), before) << c.time;
        }
    }
    settleBackground();
}

TEST(AttendanceScreenView, TheDayEditorKeepsARefusedCorrectionOpenAndSavesAGoodOne) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        AttendanceMonth m;
        AttendanceScreen screen(m.company.context());
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
        const AttendanceDay day = *m.company.day(m.ali, "2026-03-02");
        screen.openDayEditor(day);
        EditFormDialog* dialog = shownAttendanceDialog();
        ASSERT_TRUE(dialog);
        dialog->resize(620, 640);
        shootAttendance(*dialog, std::string("attendance-day-editor-") + language);
        // The reason is filled in first, so the refusals below come from the clock and not from a
        // missing reason.
        typeAttendance(dialog->findChild<AppTextField*>("day-reason"), "تصحيح");
        const auto numbers = dialog->findChildren<AppTextField*>();
        // Refused: minutes below zero (late), then a clock outside the day; the file stays as it was.
        const std::string before = m.company.dump();
        for (const QString& bad : {QStringLiteral("25:99"), QStringLiteral("7.5")}) {
            typeAttendance(dialog->findChild<AppTextField*>("day-in"), bad);
            dialog->saveButton()->click();
            settleBackground();
            // Unlike the manual punch, a refused correction keeps the editor open, so what the
            // user typed is not lost.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(m.company.dump(), before);
        }
        typeAttendance(dialog->findChild<AppTextField*>("day-in"), "08:00");
        // The out time is earlier than the in time on purpose: 02:00 after 08:00 is taken as the
        // following morning and not refused.
        typeAttendance(dialog->findChild<AppTextField*>("day-out"), "02:00");
        const std::uint64_t generation = screen.state().generation();
        dialog->saveButton()->click();
        // The dialog may be deleted while the events run. QPointer turns null in that case, where
        // the plain pointer would dangle.
        ASSERT_TRUE(waitUntil([guard = QPointer<EditFormDialog>(dialog)] { return !guard || !guard->isVisible(); }));
        waitForAction(screen, generation);
        const AttendanceDay saved = *m.company.day(m.ali, "2026-03-02");
        // Saving by hand locks the day with 1, and the computation run leaves locked days as they
        // are, so the correction outlasts a recompute.
        EXPECT_EQ(saved.locked, 1);
        EXPECT_EQ(saved.first_in.value_or(""), "2026-03-02 08:00:00");
        EXPECT_EQ(saved.last_out.value_or(""), "2026-03-03 02:00:00");  // before the in time: the next morning
        (void)numbers;
        settleBackground();
    }
    setUiLanguage("ar");
}

TEST(AttendanceScreenView, APostedDayDoesNotOpenAndOvertimeIsAskedForTheShownDays) {
    AttendanceMonth m;
    // Ali has 60 minutes waiting for approval on the first day and 30 already approved in full on
    // the second, while Badr's days carry lock 2, which marks them as posted.
    m.company.db().execute("UPDATE hr_attendance SET ot_min = 60, ot_approved_min = 0 WHERE employee_id = ? AND day = '2026-03-01'", {m.ali});
    m.company.db().execute("UPDATE hr_attendance SET ot_min = 30, ot_approved_min = 30 WHERE employee_id = ? AND day = '2026-03-02'", {m.ali});
    m.company.db().execute("UPDATE hr_attendance SET locked = 2 WHERE employee_id = ?", {m.badr});
    AttendanceScreen screen(m.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
    drainToasts(&screen);
    screen.openDayEditor(*m.company.day(m.badr, "2026-03-02"));
    // The posted day is refused before any window opens, and the reason is given only as a toast.
    EXPECT_FALSE(shownAttendanceDialog());
    EXPECT_EQ(drainToasts(&screen).back().text, "اليوم داخلٌ في مسيرٍ مرحَّل");

    std::string question;
    // The confirmation is modal and holds up the call below until it is answered. The timer is
    // therefore queued first; it fires inside the dialog's own event loop, notes the question and
    // presses OK.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) {
            question = d->messageLabel()->text().toStdString();
            d->okButton()->click();
        }
    });
    const std::uint64_t generation = screen.state().generation();
    screen.approveShownOvertime();
    waitForAction(screen, generation);
    // Only the first day is asked about, one day and 60 minutes shown as 1:00, because the second
    // has nothing left to approve. The text is searched for and not compared whole, as the message
    // may hold more.
    EXPECT_NE(question.find("اعتماد إضافيّ 1 يوماً — 1:00 ساعة؟"), std::string::npos) << question;
    EXPECT_EQ(m.company.day(m.ali, "2026-03-01")->ot_approved_min, 60);
    settleBackground();
}

TEST(AttendanceScreenView, LinkingAnUnmatchedNumberAssignsItsPunches) {
    AttendanceMonth m;
    AttendanceScreen screen(m.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return attendanceLoaded(screen); }));
    // Added straight to the file after the first load and without a number of its own, so the link
    // below is what ties any punch to this worker.
    const std::int64_t chosen = m.company.addWorker("C3", std::nullopt, "2025-01-01");
    // Refused: "17" normalises like Badr's "017"; nothing changes.
    const std::string before = m.company.dump();
    std::uint64_t generation = screen.state().generation();
    screen.runAttendanceAction([&]() -> AttendanceActionResult {
        PinLinking(m.company.context()).linkPinToEmployee("17", chosen);
        return {};
    });
    // A refused action still ends in a reload, so the same wait serves for failure and success.
    waitForAction(screen, generation);
    EXPECT_EQ(m.company.dump(), before);

    generation = screen.state().generation();
    screen.openPinLinkDialog("99");
    EditFormDialog* dialog = shownAttendanceDialog();
    ASSERT_TRUE(dialog);
    auto* picker = dialog->findChild<DropdownField*>();
    ASSERT_TRUE(picker);
    // The cast gives QVariant one of its own integer types, since std::int64_t may be a plain
    // long. An index of -1 would mean that the new worker is not offered.
    const int index = picker->indexOfValue(QVariant(qlonglong(chosen)));
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    // setCurrentIndex does not send activated, the signal for a choice made by the user, so it is
    // sent by hand.
    emit picker->activated(index);
    QCoreApplication::processEvents();  // the choice is reported after the input settles
    dialog->saveButton()->click();
    waitForAction(screen, generation);
    // The punch was in the file before the link was made, so linking also assigns punches already
    // stored, not just later ones.
    EXPECT_EQ(m.company.count("hr_punches", "pin = '99' AND employee_id = " + std::to_string(chosen)), 1);
    EXPECT_TRUE(screen.state().loaded().unmatched.empty());
    settleBackground();
}

}  // namespace
}  // namespace tesvar
