// The working-hours screen's state: its load and generation, the exceptions window, the selection, the rights,
// and the recompute each change asks for — only the past and today, only what it touched, never a locked day.
#include <gtest/gtest.h>

#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/shifts_screen_state.h"
#include "hr/file/tasks_performance_tab_state.h"
#include "hr/records/hr_rules.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;

// Today is Tuesday 2025-06-10, 10:00. One employee works a day shift every day of the week.
struct Staff {
    AttendanceCompany company;
    std::int64_t day = 0, schedule = 0, ali = 0, omar = 0;
    Staff() {
        day = company.addShift({.code = "D"});
        schedule = company.addWeeklySchedule("W", {{0, day}, {1, day}, {2, day}, {3, day}, {4, day}, {5, day}, {6, day}});
        ali = company.addWorker("A");
        omar = company.addWorker("B");
        company.assign(ali, schedule, "2025-01-01");
        company.assign(omar, schedule, "2025-01-01");
    }
    std::string status(std::int64_t employee, const std::string& d) {
        const auto row = company.day(employee, d);
        return row ? row->status : "none";
    }
};

TEST(ShiftsScreenState, LoadsItsListsAndDropsAnOvertakenLoad) {
    Staff s;
    DataGateway& db = s.company.db();
    for (const char* d : {"2025-06-09", "2025-06-10", "2025-08-09", "2025-08-10"})
        db.execute("INSERT INTO hr_roster (employee_id, day) VALUES (?, ?)", {s.ali, std::string(d)});
    s.company.addHoliday("2024-12-30", "2025-01-02", "رأس السنة");
    ShiftsScreenState state(s.company.context());
    EXPECT_TRUE(state.loading());
    EXPECT_EQ(state.shownYear(), 2025);
    const std::uint64_t first = state.beginLoad();
    const std::uint64_t second = state.beginLoad();
    EXPECT_FALSE(state.finishLoad(first, ShiftsScreenState::fetch(s.company.context(), 2025)));
    EXPECT_TRUE(state.loading());
    ASSERT_TRUE(state.finishLoad(second, ShiftsScreenState::fetch(s.company.context(), state.shownYear())));
    EXPECT_EQ(state.shifts().size(), 1u);
    EXPECT_EQ(state.holidays().size(), 1u);
    ASSERT_EQ(state.roster().size(), 2u);  // today and 60 days ahead; not yesterday, not 61 days ahead
    EXPECT_EQ(state.roster()[1].day, "2025-08-09");
    EXPECT_EQ(state.exceptionRows()[0].cells, (std::vector<std::string>{"2025-06-10", "موظف A", "راحة"}));
    EXPECT_EQ(state.scheduleRows()[0].cells, (std::vector<std::string>{"W", "جدول W", "أسبوعي: 7 أيام عمل", "—", "2", "فعّال"}));
    EXPECT_EQ(state.shiftRows()[0].cells,
              (std::vector<std::string>{"D", "ورديّة D", "ثابت", "08:00 — 17:00", "60", "15", "8:00", "فعّالة"}));
    EXPECT_EQ(state.holidayRows()[0].cells, (std::vector<std::string>{"رأس السنة", "وطنية", "2024-12-30", "2025-01-02", "4"}));

    // A failed load shows its error in place of the lists.
    HrContext closed = s.company.context();
    closed.gateway.reset();
    const std::uint64_t third = state.beginLoad();
    try {
        ShiftsScreenState::fetch(closed, 2025);
        ADD_FAILURE();
    } catch (const DbException& e) {
        EXPECT_TRUE(state.failLoad(third, errorMessageText(e)));
    }
    EXPECT_EQ(state.loadError(), "لا يوجد اتصال بقاعدة البيانات");
}

TEST(ShiftsScreenState, SelectionAndRights) {
    Staff s;
    ShiftsScreenState state(s.company.context(std::set<std::string>{"hr.view"}));
    ASSERT_TRUE(state.finishLoad(state.beginLoad(), ShiftsScreenState::fetch(state.context(), 2025)));
    EXPECT_FALSE(state.canEditAttendance());
    state.toggleAll();
    EXPECT_EQ(state.selection().size(), 2u);
    EXPECT_EQ(state.employeeRows()[0].marked, true);
    state.toggleAll();
    EXPECT_TRUE(state.selection().empty());
    state.toggleEmployee(s.omar);
    EXPECT_EQ(state.assignTitle(), "إسناد جدول — موظف واحد");
    state.toggleAll();
    EXPECT_EQ(state.selection().size(), 2u);
    EXPECT_EQ(state.assignTitle(), "إسناد جدول — موظفان");

    // The actions are refused without hr.attendance and leave the file as it was.
    const std::string before = s.company.dump();
    EXPECT_THROW(ShiftsScreenState::saveHoliday(state.context(), {std::nullopt, "2025-06-01", "", "عطلة"}), ValidationError);
    EXPECT_THROW(ShiftsScreenState::assignSchedule(state.context(), {s.ali}, s.schedule, "2025-06-01"), ValidationError);
    EXPECT_THROW(ShiftsScreenState::saveExceptions(state.context(), {s.ali}, "2025-06-09", std::nullopt, ""), ValidationError);
    EXPECT_THROW(ShiftsScreenState::addFixedHolidays(state.context(), 2025), ValidationError);
    EXPECT_EQ(s.company.dump(), before);
}

TEST(ShiftsScreenState, EditorsReadTheirFields) {
    EXPECT_EQ(ShiftsScreenState::readTimeField("", 480), 480);
    EXPECT_EQ(ShiftsScreenState::readTimeField(" 24:00 ", 480), 0);
    try {
        ShiftsScreenState::readTimeField(" 25:00 ", 480);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "الوقت «25:00» بصيغة 08:30");
    }
    EXPECT_EQ(ShiftsScreenState::hoursToMinutes("7.5"), 450);
    EXPECT_EQ(ShiftsScreenState::hoursToMinutes("0.0083"), 0);
    EXPECT_EQ(ShiftsScreenState::hoursToMinutes("0.00834"), 1);  // half a minute rounds away from zero
    EXPECT_EQ(ShiftsScreenState::hoursToMinutes(""), 0);
    EXPECT_EQ(ShiftsScreenState::minutesAsHoursField(480), "8.0");
    EXPECT_EQ(ShiftsScreenState::minutesAsHoursField(0), "");
    EXPECT_EQ(ShiftsScreenState::scheduleDayRowCount(false, "abc"), 7);
    EXPECT_EQ(ShiftsScreenState::scheduleDayRowCount(false, "0"), 1);
    EXPECT_EQ(ShiftsScreenState::scheduleDayRowCount(false, "63"), 62);
    EXPECT_EQ(ShiftsScreenState::scheduleDayLabel(true, 5), "الجمعة");
    EXPECT_EQ(ShiftsScreenState::scheduleDayLabel(false, 5), "اليوم 6");

    // A rotating 7-day schedule without a readable start is saved as a weekly one; days past the cycle go.
    WorkSchedule s = initWorkSchedule({.code = " R ", .name = "r"});
    for (int d = 0; d < 14; ++d) s.days[d] = 1;
    const WorkSchedule read = ShiftsScreenState::scheduleFromEditor(s, false, "7", "غداً", "");
    EXPECT_TRUE(isWeeklySchedule(read));
    EXPECT_EQ(read.days.size(), 7u);
    EXPECT_EQ(read.code, "R");
    EXPECT_EQ(ShiftsScreenState::scheduleFromEditor(s, false, "14", "5/1/2025", "3").start_date, "2025-01-05");

    Staff staff;
    ShiftsScreenState state(staff.company.context());
    ASSERT_TRUE(state.finishLoad(state.beginLoad(), ShiftsScreenState::fetch(state.context(), 2025)));
    const WorkSchedule fresh = state.newSchedule();
    EXPECT_EQ(fresh.days.at(0), staff.day);
    EXPECT_EQ(fresh.days.at(5), std::nullopt);
    EXPECT_EQ(fresh.days.at(6), staff.day);
}

TEST(ShiftsScreenState, HolidayChangesRecomputeTheirPastDays) {
    Staff s;
    const HrContext context = s.company.context();
    AttendanceRepository(context).computeAttendanceDays("2025-06-01", "2025-06-09");
    EXPECT_EQ(s.status(s.ali, "2025-06-03"), "absent");
    s.company.db().execute("UPDATE hr_attendance SET locked = 2 WHERE employee_id = ? AND day = '2025-06-04'", {s.omar});

    ShiftsScreenState::saveHoliday(context, {std::nullopt, "2025-06-03", "2025-06-12", "عطلة"});
    EXPECT_EQ(s.status(s.ali, "2025-06-03"), "holiday");
    EXPECT_EQ(s.status(s.ali, "2025-06-09"), "holiday");
    EXPECT_EQ(s.status(s.ali, "2025-06-11"), "none");   // the future is never written
    EXPECT_EQ(s.status(s.omar, "2025-06-04"), "absent");  // a locked day stays

    // Moved: the days it left lose it, the days it reached gain it.
    const std::int64_t id = AttendanceRepository(context).listHolidays(2025).at(0).id.value();
    ShiftsScreenState::saveHoliday(context, {id, "2025-06-01", "2025-06-02", "عطلة"});
    EXPECT_EQ(s.status(s.ali, "2025-06-03"), "absent");
    EXPECT_EQ(s.status(s.ali, "2025-06-01"), "holiday");
    ShiftsScreenState::deleteHoliday(context, id);
    EXPECT_EQ(s.status(s.ali, "2025-06-01"), "absent");

    EXPECT_EQ(ShiftsScreenState::addFixedHolidays(context, 2025), "أُضيف 2 من العطل الثابتة");
    EXPECT_EQ(s.status(s.ali, "2025-02-22"), "holiday");
    EXPECT_EQ(s.status(s.ali, "2025-02-21"), "none");
    EXPECT_EQ(ShiftsScreenState::addFixedHolidays(context, 2025), "أُضيف 0 من العطل الثابتة");
}

TEST(ShiftsScreenState, ExceptionsAndAssignmentsRecomputeTheirEmployees) {
    Staff s;
    const HrContext context = s.company.context();
    AttendanceRepository(context).computeAttendanceDays("2025-06-01", "2025-06-09");
    // An exception for yesterday: only the chosen employee's yesterday.
    ShiftsScreenState::saveExceptions(context, {s.ali}, "2025-06-09", std::nullopt, "  ");
    EXPECT_EQ(s.status(s.ali, "2025-06-09"), "rest");
    EXPECT_EQ(s.status(s.omar, "2025-06-09"), "absent");
    EXPECT_TRUE(s.company.db().query("SELECT note FROM hr_roster").at(0)["note"].isNull());
    const std::int64_t exception = queryInt(s.company.db(), "SELECT id FROM hr_roster");
    ShiftsScreenState::deleteException(context, exception);
    EXPECT_EQ(s.status(s.ali, "2025-06-09"), "absent");

    // An assignment from a past date: the chosen employees from that date to today; from tomorrow nothing.
    const std::int64_t rest = s.company.addWeeklySchedule("REST", {});
    EXPECT_EQ(ShiftsScreenState::assignSchedule(context, {s.omar}, rest, "2025-06-05"), "أُسند الجدول");
    EXPECT_EQ(s.status(s.omar, "2025-06-05"), "rest");
    EXPECT_EQ(s.status(s.omar, "2025-06-10"), "rest");
    EXPECT_EQ(s.status(s.omar, "2025-06-04"), "absent");
    EXPECT_EQ(s.status(s.ali, "2025-06-05"), "absent");
    const std::string before = s.company.dump();
    ShiftsScreenState::assignSchedule(context, {s.ali}, rest, "2025-06-11");
    EXPECT_EQ(s.status(s.ali, "2025-06-05"), "absent");
    EXPECT_EQ(s.company.count("hr_attendance"), 9 * 2 + 1);
    (void)before;
}

// A company that starts on the system mid-month: a schedule given today from the 1st makes no absences of the
// days before today unless the clerk counts them; removing the assignment takes back what it made.
TEST(ShiftsScreenState, ADayBeforeTheAssignmentWasMadeIsNoAbsenceUnlessTheClerkSaysSo) {
    AttendanceCompany company;
    const std::int64_t shift = company.addShift({.code = "D"});
    const std::int64_t week =
        company.addWeeklySchedule("W", {{0, shift}, {1, shift}, {2, shift}, {3, shift}, {4, shift}, {5, shift}, {6, shift}});
    const std::int64_t sara = company.addWorker("S"), hind = company.addWorker("H");
    company.addPunches(sara, {"2025-06-03 08:00", "2025-06-03 17:00"});
    const HrContext context = company.context();  // today 2025-06-10
    const auto status = [&company](std::int64_t employee, const std::string& d) {
        const auto row = company.day(employee, d);
        return row ? row->status : std::string("none");
    };

    ShiftsScreenState::assignSchedule(context, {sara}, week, "2025-06-01");
    EXPECT_EQ(status(sara, "2025-06-02"), "unscheduled");
    EXPECT_EQ(status(sara, "2025-06-09"), "unscheduled");
    EXPECT_EQ(status(sara, "2025-06-03"), "present") << "a day worked still counts";
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id = ? AND status = 'absent'", {sara}), 0);
    // Later days are the schedule's as before: an evening recompute of today without punches is absent.
    AttendanceRepository(context).computeAttendanceDays("2025-06-10", "2025-06-10", std::vector<std::int64_t>{sara});
    EXPECT_NE(status(sara, "2025-06-10"), "unscheduled");

    ShiftsScreenState::assignSchedule(context, {hind}, week, "2025-06-01", true);
    EXPECT_EQ(status(hind, "2025-06-02"), "absent");
    EXPECT_EQ(status(hind, "2025-06-09"), "absent");

    // Removing it: the days go back to no schedule, the absences it made are gone.
    const std::int64_t assignment = queryInt(company.db(), "SELECT id FROM hr_emp_schedule WHERE employee_id = ?", {hind});
    deleteEmployeeScheduleAssignment(context, assignment);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'hr_schedule_remove' AND entity = 'hr_employee' "
                                     "AND entity_id = ? AND details = '2025-06-01'",
                       {hind}),
              1)
        << "the removal leaves its trace";
    EXPECT_EQ(status(hind, "2025-06-02"), "unscheduled");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id = ? AND status = 'absent'", {hind}), 0);
}

// An assignment ended on a day holds until it: the days after it have no schedule, so those without punches are
// no absences, and those already counted absent under it are counted again.
TEST(ShiftsScreenState, AnEndedAssignmentMakesNoAbsencesAfterItsLastDay) {
    AttendanceCompany company;
    const std::int64_t shift = company.addShift({.code = "D"});
    const std::int64_t week =
        company.addWeeklySchedule("W", {{0, shift}, {1, shift}, {2, shift}, {3, shift}, {4, shift}, {5, shift}, {6, shift}});
    const std::int64_t hind = company.addWorker("H");
    const HrContext context = company.context();  // today 2025-06-10
    const auto status = [&company](std::int64_t employee, const std::string& d) {
        const auto row = company.day(employee, d);
        return row ? row->status : std::string("none");
    };
    ShiftsScreenState::assignSchedule(context, {hind}, week, "2025-06-01", true);
    ASSERT_EQ(status(hind, "2025-06-06"), "absent");
    const std::int64_t assignment = queryInt(company.db(), "SELECT id FROM hr_emp_schedule WHERE employee_id = ?", {hind});

    const std::string before = company.dump();
    for (const char* bad : {"غداً", "2025-05-31"})
        EXPECT_THROW(endEmployeeScheduleAssignment(context, assignment, bad), ValidationError) << bad;
    EXPECT_THROW(endEmployeeScheduleAssignment(company.context(std::set<std::string>{"hr.view"}), assignment, "2025-06-05"), ValidationError);
    EXPECT_EQ(company.dump(), before) << "a refusal writes nothing";

    endEmployeeScheduleAssignment(context, assignment, "2025-06-05");
    EXPECT_EQ(status(hind, "2025-06-05"), "absent") << "its last day is still its own";
    for (const char* after : {"2025-06-06", "2025-06-09", "2025-06-10"}) EXPECT_EQ(status(hind, after), "unscheduled") << after;
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id = ? AND status = 'absent'", {hind}), 5);

    // The employee file shows its span, and no schedule in force today.
    TasksPerformanceTabState tab(context, hind);
    tab.reload();
    ASSERT_EQ(tab.data().schedules.size(), 1u);
    EXPECT_EQ(TasksPerformanceTabState::scheduleSpan(tab.data().schedules[0]), "2025-06-01 — 2025-06-05");
    EXPECT_FALSE(tab.currentSchedule());

    // Assigned again from the same day, it holds on without an end.
    ShiftsScreenState::assignSchedule(context, {hind}, week, "2025-06-01", true);
    EXPECT_EQ(status(hind, "2025-06-09"), "absent");
}

TEST(ShiftsScreenState, AScheduleSaveRecomputesItsEmployeesThisMonth) {
    Staff s;
    const HrContext context = s.company.context();
    // Omar moved onto a second schedule on 2025-05-20; Ali follows the first one since January.
    const std::int64_t second = s.company.addWeeklySchedule("V", {{0, s.day}, {1, s.day}, {2, s.day}, {3, s.day}, {4, s.day}, {5, s.day}, {6, s.day}});
    s.company.assign(s.omar, second, "2025-05-20");
    AttendanceRepository(context).computeAttendanceDays("2025-05-25", "2025-06-09");
    EXPECT_EQ(s.status(s.omar, "2025-06-07"), "absent");

    WorkSchedule edited = AttendanceRepository(context).listWorkSchedules().at(0);
    ASSERT_EQ(edited.code, "V");
    edited.days[6] = std::nullopt;  // Saturdays off
    const std::string toast = ShiftsScreenState::saveSchedule(context, edited);
    EXPECT_EQ(toast, "حُفظ الجدول وأُعيدت معالجة أيام 1 موظفاً منذ \u2066" "2025-06-01\u2069");
    EXPECT_EQ(s.status(s.omar, "2025-06-07"), "rest");
    EXPECT_EQ(s.status(s.omar, "2025-05-31"), "absent");  // earlier months are left to the attendance screen
    EXPECT_EQ(s.status(s.ali, "2025-06-07"), "absent");
    // A schedule nobody follows saves without a recompute.
    WorkSchedule lonely = initWorkSchedule({.code = "L", .name = "l"});
    EXPECT_EQ(ShiftsScreenState::saveSchedule(context, lonely), "");
}

}  // namespace
}  // namespace tesvar
