/*
 * Drives the leave request service against a company database filled with one employee, a weekly
 * schedule, a one-day holiday and the seeded leave types. Requests go through the service from
 * draft to approved, rejected, cancelled or deleted, and results are read back through the
 * service's list or by SQL. A refusal is turned into its message text, so that one table of cases
 * can hold both accepted and refused requests. Text dumps of the affected tables, taken before and
 * after, prove that a refused call wrote nothing. The cases within a test share one database, so
 * their order and dates matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "hr/leave/leave_requests.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using tesvar::testing::AttendanceCompany;

namespace {

// Each test builds its own, so numbering starts at 1 and no leave overlaps one from another test.
// The ids are looked up once in the constructor and stay valid, since no test deletes the employee
// or the types.
struct LeaveCompany {
    AttendanceCompany company;
    std::int64_t employee = 0;
    std::int64_t annual = 0;
    std::int64_t sick = 0;
    std::int64_t monthly = 0;
    std::int64_t marriage = 0;

    LeaveCompany() {
        company.setNow("2025-09-30 10:00:00");
        // The types must be in the table before the typeId() calls below look them up by code.
        company.db().batch(hrLeaveTypeSeedStatements(false));
        annual = typeId("ANNUAL");
        sick = typeId("SICK");
        monthly = typeId("MONTHLY");
        marriage = typeId("MARRIAGE");
        // Joined 2024-09-01 on 21 days a year: 2025-09-01 has earned 21.
        employee = company.addWorker("E1", "17", "2024-09-01");
        // A single day inside 2025-09-21 to 2025-09-25, so that span is five calendar days but
        // only four days of annual leave.
        company.addHoliday("2025-09-23", "2025-09-23", "اليوم الوطني");
        const std::int64_t day = company.addShift({.code = "D"});
        // Days 0 to 4 have a shift, and 5 and 6 have none. The expected counts below still include
        // days without a shift: 2025-09-01 to 2025-09-21 is 21 days.
        const std::int64_t week = company.addWeeklySchedule("W", {{0, day}, {1, day}, {2, day}, {3, day}, {4, day}});
        company.assign(employee, week, "2024-09-01");
    }
    std::int64_t typeId(const std::string& code) {
        return queryInt(company.db(), "SELECT id FROM hr_leave_types WHERE code = ?", {code});
    }
    // An id of 0 makes a new request; the id of a stored one makes the save an edit of that row.
    LeaveRequest request(std::int64_t type, const std::string& from, const std::string& to, std::int64_t id = 0) {
        LeaveRequest r;
        r.id = id;
        r.employee_id = employee;
        r.type_id = type;
        r.from_date = from;
        r.to_date = to;
        return r;
    }
    // Covers what a leave call could change: the requests, the number sequences, the count of
    // audit entries and the attendance rows. Rows are ordered so that two dumps of the same data
    // are equal as strings. Users, roles and employees are left out, so a test may change them
    // between two snapshots.
    std::string snapshot() {
        std::string out;
        for (const char* sql : {"SELECT * FROM hr_leaves ORDER BY id", "SELECT * FROM sequences ORDER BY 1",
                                "SELECT COUNT(*) FROM audit_log", "SELECT * FROM hr_attendance ORDER BY id"}) {
            for (const Row& r : company.db().query(sql)) {
                for (const Value& v : r.values()) out += v.toText() + "|";
                out += "\n";
            }
        }
        return out;
    }
    // The id must exist, because the first row of the result is taken without a check.
    std::string status(std::int64_t id) {
        return company.db().query("SELECT status FROM hr_leaves WHERE id = ?", {id}).front().text("status");
    }
};

// Returns the refusal's message, or "ok" when the body ran through. Only ValidationError is
// caught; a database error or any other exception passes on and fails the test.
std::string outcome(const std::function<void()>& body) {
    try {
        body();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "ok";
}

}  // namespace

TEST(LeaveRequests, SavingCountsTheDaysNumbersAndRefusesWithNothingWritten) {
    LeaveCompany s;
    const LeaveRequestService service(s.company.context());
    const std::int64_t first = service.saveLeaveRequest(s.request(s.annual, "2025-09-21", "2025-09-25"));
    const LeaveRequest saved = service.listLeaveRequests("draft").front();
    EXPECT_EQ(saved.doc_no, "1");
    EXPECT_DOUBLE_EQ(saved.days, 4);  // the national day is not counted
    EXPECT_EQ(saved.created_at.value_or(""), "2025-09-30T10:00:00");

    // An edited draft is counted again on its new dates and type.
    LeaveRequest edited = saved;
    edited.type_id = s.sick;
    // Sick leave counts 2025-09-21 to 2025-09-27 as all seven days, the holiday and the days
    // without a shift included. The id is still set in the copy, so the save updates the row and
    // keeps number 1.
    edited.to_date = "2025-09-27";
    EXPECT_EQ(service.saveLeaveRequest(edited), first);
    const LeaveRequest again = service.listLeaveRequests().front();
    EXPECT_DOUBLE_EQ(again.days, 7);
    EXPECT_EQ(again.doc_no, "1");

    // Takes number 2 and is then rejected. It serves twice below: as a request that is no longer a
    // draft, and as one whose dates no longer block others.
    const std::int64_t rejected = service.saveLeaveRequest(s.request(s.annual, "2025-10-05", "2025-10-06"));
    LeaveRequestService(s.company.context()).rejectLeaveRequest(rejected, "لا");
    // A message of "*" accepts any refusal and is used where only the fact of being refused
    // matters.
    struct Case {
        std::string what;
        LeaveRequest request;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // The shared-day case starts on 2025-09-27, which request 1 covers only since its edit; on its
    // first dates, ending 2025-09-25, there would be no overlap. The last two cases use free dates
    // in November, so that an overlap can't be the cause of the refusal.
    const Case cases[] = {
        {"bad start", s.request(s.annual, "2025-02-30", "2025-03-01"), std::nullopt, "بداية الإجازة غير صحيح: 2025-02-30"},
        {"bad end", s.request(s.annual, "2025-03-01", "x"), std::nullopt, "نهاية الإجازة غير صحيح: x"},
        {"end first", s.request(s.annual, "2025-03-05", "2025-03-01"), std::nullopt, "نهاية الإجازة قبل بدايتها"},
        {"one shared day", s.request(s.annual, "2025-09-27", "2025-09-28"), std::nullopt, "تتداخل مع الإجازة 1 (2025-09-21 — 2025-09-27)"},
        {"not a draft", s.request(s.annual, "2025-10-05", "2025-10-06", rejected), std::nullopt, "لا تُعدَّل إلّا الإجازةُ المسودّة"},
        {"no right", s.request(s.annual, "2025-11-01", "2025-11-02"), std::set<std::string>{"hr.attendance"}, "*"},
        {"no type", s.request(4242, "2025-11-01", "2025-11-02"), std::nullopt, "نوع الإجازة غير موجود"},
    };
    const std::string before = s.snapshot();
    for (const Case& c : cases) {
        const std::string got = outcome([&] { LeaveRequestService(s.company.context(c.rights)).saveLeaveRequest(c.request); });
        if (c.message == "*") EXPECT_NE(got, "ok") << c.what;
        else EXPECT_EQ(got, c.message) << c.what;
    }
    EXPECT_EQ(s.snapshot(), before);
    // Overlapping only the rejected request is fine, and numbering goes on where it stopped.
    const std::int64_t third = service.saveLeaveRequest(s.request(s.annual, "2025-10-06", "2025-10-07"));
    // Numbers 1 and 2 are taken, and the seven refused saves used none, so the next is 3. The
    // rejected request holds 2025-10-06 as well, yet doesn't stand in the way.
    EXPECT_EQ(s.company.db().query("SELECT doc_no FROM hr_leaves WHERE id = ?", {third}).front().text("doc_no"), "3");
}

TEST(LeaveRequests, AFailedInsertGivesItsNumberBack) {
    LeaveCompany s;
    // The trigger makes the insert itself fail, after the request has passed its checks, so the
    // error is a DbException and not a ValidationError.
    s.company.db().execute(
        "CREATE TRIGGER fail_leave BEFORE INSERT ON hr_leaves BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const LeaveRequestService service(s.company.context());
    EXPECT_THROW(service.saveLeaveRequest(s.request(s.sick, "2025-09-01", "2025-09-02")), DbException);
    s.company.db().execute("DROP TRIGGER fail_leave");
    const std::int64_t id = service.saveLeaveRequest(s.request(s.sick, "2025-09-01", "2025-09-02"));
    // Number 1 shows that the failed save left no trace in the sequence; had the number been kept,
    // this request would get 2.
    EXPECT_EQ(s.company.db().query("SELECT doc_no FROM hr_leaves WHERE id = ?", {id}).front().text("doc_no"), "1");
}

TEST(LeaveRequests, ApprovalChecksEachRuleWithItsText) {
    LeaveCompany s;
    const LeaveRequestService service(s.company.context());
    s.company.db().execute("UPDATE hr_schedules SET monthly_rest = 4");
    // Three days of March, approved, so one of the four rest days is left for the cases below.
    const std::int64_t rest = service.saveLeaveRequest(s.request(s.monthly, "2025-03-02", "2025-03-04"));
    service.approveLeaveRequest(rest);
    struct Case {
        std::string what;
        std::int64_t type;
        std::string from;
        std::string to;
        std::string message;
    };
    // 2025-09-01 has earned 21 days (2025-09-01 .. 2025-09-21 is 21 days without a holiday).
    const Case cases[] = {
        {"annual over the balance", s.annual, "2025-09-01", "2025-09-22", "الرصيد 21 يوماً لا يكفي 22 يوماً"},
        {"monthly over the rest", s.monthly, "2025-03-20", "2025-03-21", "الراحة الشهرية 4 يوماً — أُخذ منها 3 في \u20682025-03\u2069"},
        {"fixed over its days", s.marriage, "2025-05-01", "2025-05-06", "«إجازة زواج» 5 أيام نظاماً"},
        {"annual exactly the balance", s.annual, "2025-09-01", "2025-09-21", "ok"},
        {"monthly up to the rest", s.monthly, "2025-03-25", "2025-03-25", "ok"},
        {"fixed at its days", s.marriage, "2025-05-01", "2025-05-05", "ok"},
        {"sick has no check", s.sick, "2025-06-01", "2025-08-30", "ok"},
    };
    for (const Case& c : cases) {
        // Saving stands outside outcome(), so it has to succeed even for a request over its limit:
        // these rules are checked at approval, not when the draft is saved.
        const std::int64_t id = service.saveLeaveRequest(s.request(c.type, c.from, c.to));
        EXPECT_EQ(outcome([&] { service.approveLeaveRequest(id); }), c.message) << c.what;
        EXPECT_EQ(s.status(id), c.message == "ok" ? "approved" : "draft") << c.what;
        // A refused request remains a draft and would block its dates; without the delete, the
        // annual request for exactly 21 days would be refused as overlapping.
        if (c.message != "ok") service.deleteLeaveRequest(id);
    }
    // No schedule in force at the start.
    s.company.db().execute("DELETE FROM hr_emp_schedule");
    const std::int64_t none = service.saveLeaveRequest(s.request(s.monthly, "2025-04-01", "2025-04-01"));
    EXPECT_EQ(outcome([&] { service.approveLeaveRequest(none); }), "جدول الموظف بلا راحة شهرية — اضبطها في الجدول");
}

TEST(LeaveRequests, ApproveRejectCancelAndDeleteFollowTheStatusAndTheRight) {
    LeaveCompany s;
    const LeaveRequestService service(s.company.context());
    const std::int64_t id = service.saveLeaveRequest(s.request(s.sick, "2025-09-14", "2025-09-15"));
    const std::string before = s.snapshot();
    // The right to handle leaves doesn't include the right to approve them.
    EXPECT_NE(outcome([&] { LeaveRequestService(s.company.context(std::set<std::string>{"hr.leaves"})).approveLeaveRequest(id); }), "ok");
    // The approver is the employee himself, not an administrator.
    s.company.db().execute("INSERT INTO roles (id, name, is_admin) VALUES (50, 'موارد', 0)");
    // REPLACE makes this work whether or not the company already has a user 1. The service acts as
    // this user, and the next statement ties the employee to the same id.
    s.company.db().execute("INSERT OR REPLACE INTO users (id, username, password_hash, role_id) VALUES (1, 'clerk', 'x', 50)");
    s.company.db().execute("UPDATE hr_employees SET user_id = 1 WHERE id = ?", {s.employee});
    EXPECT_EQ(outcome([&] { service.approveLeaveRequest(id); }), "لا تعتمد إجازتك أو إضافيّك بنفسك");
    EXPECT_EQ(s.snapshot(), before);
    // An administrator may approve his own leave. The service was built before the role changed,
    // so the flag is looked up at the call and not kept from construction.
    s.company.db().execute("UPDATE roles SET is_admin = 1 WHERE id = 50");
    service.approveLeaveRequest(id);
    EXPECT_EQ(s.status(id), "approved");
    // Approval reaches the attendance day as well, and cancelling below takes the leave off it
    // again.
    EXPECT_EQ(s.company.dayText(s.employee, "2025-09-14").substr(0, 5), "leave");

    EXPECT_EQ(outcome([&] { service.approveLeaveRequest(id); }), "الإجازة ليست مسودّة");
    EXPECT_EQ(outcome([&] { service.rejectLeaveRequest(id, "x"); }), "الإجازة ليست مسودّة");
    // An approved leave has to be cancelled first, and only then can it be deleted, as the calls
    // below do.
    EXPECT_EQ(outcome([&] { service.deleteLeaveRequest(id); }), "ألغِ الإجازة المعتمدة قبل حذفها");
    EXPECT_EQ(outcome([&] { service.approveLeaveRequest(999); }), "الإجازة غير موجودة");
    service.cancelLeaveRequest(id);
    EXPECT_EQ(s.status(id), "cancelled");
    EXPECT_NE(s.company.dayText(s.employee, "2025-09-14").substr(0, 5), "leave");
    EXPECT_EQ(outcome([&] { service.cancelLeaveRequest(id); }), "لا تُلغى إلّا الإجازةُ المسودّة أو المعتمدة");
    // Cancelling an id that doesn't exist passes silently, whereas approving one is refused.
    EXPECT_EQ(outcome([&] { service.cancelLeaveRequest(999); }), "ok");
    service.deleteLeaveRequest(id);
    EXPECT_EQ(s.company.count("hr_leaves"), 0);
    // One successful approval, one cancellation and one deletion; the refused calls in between
    // added no such entries.
    EXPECT_EQ(s.company.count("audit_log", "action IN ('hr_leave_approve', 'hr_leave_cancel', 'delete')"), 3);
}
