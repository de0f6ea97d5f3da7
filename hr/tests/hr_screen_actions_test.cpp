// What the HR screens' states now hold for their views, on a real company file and without widgets: the
// status and kind rules the views colour and lay out by, the leave request's actions from saving to
// cancelling with the right each needs, the settings tab's department saved and deleted, the recomputation
// of the attendance range refused without its right, and an employee's government readiness read for a file
// that is gone.
#include <gtest/gtest.h>

#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "hr/attendance/attendance_screen_state.h"
#include "hr/attendance/shifts_screen_state.h"
#include "hr/compliance/compliance_screen_state.h"
#include "hr/contracts/contract_states.h"
#include "hr/file/file_tab_states.h"
#include "hr/leave/leave_tabs_state.h"
#include "hr/loans/leaves_loans_screen_state.h"
#include "hr/organisation/hr_settings_state.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using tesvar::testing::AttendanceCompany;

namespace {

// Reads the status from the table rather than from a screen state, so the tests see what was
// really stored.
std::string leaveStatusOf(AttendanceCompany& company, std::int64_t leaveId) {
    return company.db().query("SELECT status FROM hr_leaves WHERE id = ?", {leaveId}).at(0).text("status");
}

// Turns an action's outcome into text: the exception's message, or "accepted" when nothing was
// thrown. Callers only check that the result is not "accepted", so any standard exception counts
// as a refusal; that is why they also look at the table afterwards.
std::string hrActionRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

// These rules need neither a company nor a database: each takes a bare status, kind or record, so
// a table of values is enough.
TEST(HrScreenActions, StatusAndKindRules) {
    using LeaveTone = LeaveTabsState::StatusTone;
    struct LeaveCase {
        const char* status;
        LeaveTone tone;
    };
    // Rejected and cancelled requests share one tone, and a draft has no special one.
    for (const LeaveCase& c : {LeaveCase{"approved", LeaveTone::approved}, LeaveCase{"rejected", LeaveTone::refused},
                               LeaveCase{"cancelled", LeaveTone::refused}, LeaveCase{"draft", LeaveTone::plain}})
        EXPECT_EQ(LeaveTabsState::statusTone(c.status), c.tone) << c.status;

    using DayTone = AttendanceScreenState::StatusTone;
    struct DayCase {
        const char* status;
        DayTone tone;
    };
    // Leave and holiday are days without a tone of their own, unlike absence, a missing punch or
    // presence.
    for (const DayCase& c : {DayCase{"absent", DayTone::absent}, DayCase{"missing", DayTone::missing}, DayCase{"present", DayTone::present},
                             DayCase{"leave", DayTone::plain}, DayCase{"holiday", DayTone::plain}})
        EXPECT_EQ(AttendanceScreenState::statusTone(c.status), c.tone) << c.status;

    // The shift editor's fields by kind: times, second period, break, daily hours.
    struct ShiftCase {
        const char* kind;
        bool timed, second, breakMinutes, hours;
    };
    // A split shift has a second period and no break field, since the gap between its periods
    // separates the work. A flexible shift takes both times and daily hours, open and remote ones
    // only the hours, and a day off none of the four.
    for (const ShiftCase& c : {ShiftCase{"fixed", true, false, true, false}, ShiftCase{"split", true, true, false, false},
                               ShiftCase{"flexible", true, false, true, true}, ShiftCase{"open", false, false, false, true},
                               ShiftCase{"remote", false, false, false, true}, ShiftCase{"off", false, false, false, false}}) {
        EXPECT_EQ(ShiftsScreenState::shiftIsTimed(c.kind), c.timed) << c.kind;
        EXPECT_EQ(ShiftsScreenState::shiftHasSecondPeriod(c.kind), c.second) << c.kind;
        EXPECT_EQ(ShiftsScreenState::shiftHasBreak(c.kind), c.breakMinutes) << c.kind;
        EXPECT_EQ(ShiftsScreenState::shiftNeedsDailyHours(c.kind), c.hours) << c.kind;
    }

    MonthlyAdjustment earning, deduction;
    earning.kind = "earning";
    deduction.kind = "deduction";
    EXPECT_EQ(LeavesLoansScreenState::kindLabel(earning), "استحقاق");
    EXPECT_EQ(LeavesLoansScreenState::kindLabel(deduction), "استقطاع");

    // A contract with no status and one stored as "none" must lead to the same choice in the
    // editor; any other status, such as "documented", is passed on as it is.
    EmploymentContract contract;
    EXPECT_EQ(ContractEditorState::qiwaStatusChoice(contract), "");
    contract.qiwa_status = "none";
    EXPECT_EQ(ContractEditorState::qiwaStatusChoice(contract), "");
    contract.qiwa_status = "documented";
    EXPECT_EQ(ContractEditorState::qiwaStatusChoice(contract), "documented");

    PerformanceCycle cycle;
    cycle.status = "open";
    EXPECT_TRUE(cycleIsOpen(cycle));
    cycle.status = "closed";
    EXPECT_FALSE(cycleIsOpen(cycle));
    // A review that does not exist yet counts as not final, just as a draft does, so callers need
    // no separate test for a missing one.
    PerformanceReview review;
    review.status = "draft";
    EXPECT_FALSE(reviewIsFinal(std::nullopt));
    EXPECT_FALSE(reviewIsFinal(review));
    review.status = "final";
    EXPECT_TRUE(reviewIsFinal(review));

    // An email address is laid out left to right even in the Arabic interface; a mobile contact
    // does not ask for that here.
    EmployeeContact email, phone;
    email.kind = "email";
    phone.kind = "mobile";
    EXPECT_TRUE(ContactsProofsTabState::readsLeftToRight(email));
    EXPECT_FALSE(ContactsProofsTabState::readsLeftToRight(phone));
}

// A request saved, approved and cancelled through the tab's actions; approving needs hr.approve and a draft
// opens for editing only with hr.leaves.
TEST(HrScreenActions, LeaveRequestFromDraftToCancelled) {
    AttendanceCompany company;
    // The clock is fixed so that the result does not depend on the real date. It stands five days
    // before the leave begins.
    company.setNow("2025-09-30 10:00:00");
    // The leave types have to be seeded first, because the ANNUAL row is looked up by its code
    // just below.
    company.db().batch(hrLeaveTypeSeedStatements(false));
    const std::int64_t employee = company.addWorker("E1", "17", "2024-09-01");
    const std::int64_t annual = queryInt(company.db(), "SELECT id FROM hr_leave_types WHERE code = 'ANNUAL'");
    // Called without a set, context() gives rights enough for each action here. A context built
    // with a set is used below to try a single right alone.
    const HrContext context = company.context();

    LeaveRequest request;
    request.employee_id = employee;
    request.type_id = annual;
    request.from_date = "2025-10-05";
    request.to_date = "2025-10-06";
    LeaveTabsState::saveLeaveRequest(context, request);
    // The request just saved is the only row in the table, so its id can be read without a
    // condition.
    const std::int64_t id = queryInt(company.db(), "SELECT id FROM hr_leaves");
    // Both end dates count: 5 to 6 October is 2 days, not 1.
    EXPECT_DOUBLE_EQ(LeaveTabsState::countLeaveDays(context, annual, "2025-10-05", "2025-10-06"), 2);

    // Only the id and status are filled in, which is all this check of opensForEditing needs; the
    // stored row remains a draft while this copy changes.
    LeaveRequest stored;
    stored.id = id;
    stored.status = "draft";
    EXPECT_TRUE(LeaveTabsState(context).opensForEditing(stored));
    // The right to approve does not include the right to edit.
    EXPECT_FALSE(LeaveTabsState(company.context(std::set<std::string>{"hr.approve"})).opensForEditing(stored));
    // Once approved, the request stays closed even to a user who may edit drafts.
    stored.status = "approved";
    EXPECT_FALSE(LeaveTabsState(context).opensForEditing(stored));

    EXPECT_NE(hrActionRefusal([&] { LeaveTabsState::approveRequest(company.context(std::set<std::string>{"hr.leaves"}), id); }), "accepted");
    // The status is read again to show that the refused approval changed nothing. It also leaves
    // the draft that the permitted approval needs.
    EXPECT_EQ(leaveStatusOf(company, id), "draft");
    LeaveTabsState::approveRequest(context, id);
    EXPECT_EQ(leaveStatusOf(company, id), "approved");
    // Cancelling starts from the approved state here, and the row stays in the table with a new
    // status instead of being deleted.
    LeaveTabsState::cancelRequest(context, id);
    EXPECT_EQ(leaveStatusOf(company, id), "cancelled");
}

TEST(HrScreenActions, DepartmentSavedAndDeleted) {
    AttendanceCompany company;
    const HrContext context = company.context();
    Department department;
    department.code = "D9";
    department.name = "المختبر";
    // Saving returns the new id and also writes it into the department passed in, so the caller's
    // record is the stored one from then on.
    const std::int64_t id = HrSettingsState::saveDepartment(context, department);
    EXPECT_EQ(department.id, id);
    EXPECT_EQ(company.db().query("SELECT name FROM hr_departments WHERE id = ?", {id}).at(0).text("name"), "المختبر");
    // Without hr.settings nothing is deleted.
    EXPECT_NE(hrActionRefusal([&] { HrSettingsState::deleteDepartment(company.context(std::set<std::string>{"hr.employees"}), id); }), "accepted");
    // The exception alone would not prove that the row survived, so it is counted before the
    // permitted deletion.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_departments WHERE id = ?", {id}), 1);
    HrSettingsState::deleteDepartment(context, id);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_departments WHERE id = ?", {id}), 0);
}

// The recomputation is refused without hr.attendance, and covers only the employee the filter names.
TEST(HrScreenActions, RecomputationNeedsTheAttendanceRightAndKeepsToTheFilter) {
    AttendanceCompany company;
    company.setNow("2025-09-30 10:00:00");
    const std::int64_t shown = company.addWorker("E1", "17", "2025-01-01");
    // The second employee is there to be left out: without someone outside the filter, the last
    // count could not show that the filter is respected.
    company.addWorker("E2", "18", "2025-01-01");
    const std::int64_t day = company.addShift({.code = "D"});
    // Each pair joins a weekday number to a shift. All seven days are given, so the tested range
    // has no day without a shift, whichever weekdays it falls on.
    const std::int64_t week = company.addWeeklySchedule("W", {{0, day}, {1, day}, {2, day}, {3, day}, {4, day}, {5, day}, {6, day}});
    company.assign(shown, week, "2025-01-01");
    // Both ends belong to the range: 1 to 3 June for one employee makes 3 attendance rows.
    AttendanceFilters range;
    range.from = "2025-06-01";
    range.to = "2025-06-03";
    range.employeeId = shown;
    EXPECT_NE(hrActionRefusal([&] { (void)AttendanceScreenState::recomputeDays(company.context(std::set<std::string>{"hr.employees"}), range); }),
              "accepted");
    // No rows yet means that the refusal came before any writing, and that the setup above left
    // none that would blur the next count.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance"), 0);
    const std::int64_t n = AttendanceScreenState::recomputeDays(company.context(), range);
    EXPECT_EQ(n, 3);
    // The number returned must match the rows really written, not merely the days asked for.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance"), n);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance WHERE employee_id <> ?", {shown}), 0);
}

TEST(HrScreenActions, GovernmentReadinessOfAFileThatIsGone) {
    AttendanceCompany company;
    const std::int64_t employee = company.addWorker("E1", "17", "2025-01-01");
    // The existing employee is checked first, so that the empty answer below is known to come from
    // the missing file and not from a reader that finds nothing for anyone.
    EXPECT_FALSE(loadEmployeeGovernmentReadiness(company.context(), employee).empty());
    // The company has one employee, so an id 100 higher belongs to nobody. The answer is an empty
    // list, not an exception.
    EXPECT_TRUE(loadEmployeeGovernmentReadiness(company.context(), employee + 100).empty());
    const std::vector<GovReadinessRow> rows = loadGovernmentReadiness(company.context());
    // ASSERT ends the test here if the count is wrong, so that rows[0] is not read from an empty
    // list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].employee.code, "E1");
}

// The file tabs' writes: a pay line whose reason is only spaces is stored without one, and a custody item is
// saved, returned and deleted through the tab's actions.
TEST(HrScreenActions, PayLineAndCustodyThroughTheTabs) {
    AttendanceCompany company;
    const std::int64_t employee = company.addWorker("E1", "17", "2025-01-01");
    const HrContext context = company.context();

    // The amount is passed as text, as typed in the form. The reason of spaces is stored as no
    // note, while the next line's reason only loses its outer spaces.
    PayTabState::addPayLine(context, employee, company.payItemId("BASIC"), "2025-02-01", "   ", "6000");
    PayTabState::addPayLine(context, employee, company.payItemId("HOUSING"), "2025-02-01", " زيادة ", "1500");
    const std::vector<EmployeePayLine> lines = PayTabState::fetch(context, employee).lines;
    ASSERT_EQ(lines.size(), 2u);
    // Lines are recognised by their item code because the test does not rely on the order in which
    // fetch returns them. The size check above keeps the loop from passing on an empty list.
    for (const EmployeePayLine& line : lines) {
        if (line.item_code == "BASIC") EXPECT_EQ(line.note, std::nullopt);
        if (line.item_code == "HOUSING") EXPECT_EQ(line.note, "زيادة");
    }

    CustodyItem item;
    item.employee_id = employee;
    item.description = "حاسب محمول";
    item.value = 3000;
    item.given_date = "2025-02-01";
    // The first save writes the new id into the item. With that id set, the second save updates
    // the same row instead of adding another.
    CustodyTabState::save(context, item);
    // The id is optional and is dereferenced for the deletion below, so the test stops here if it
    // was not filled in.
    ASSERT_TRUE(item.id);
    item.returned_date = "2025-03-01";
    CustodyTabState::save(context, item);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_custody WHERE returned_date = '2025-03-01'"), 1);
    CustodyTabState::remove(context, *item.id);
    // Only one id was removed, so an empty table also proves that the second save did not leave an
    // extra row.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_custody"), 0);
}
