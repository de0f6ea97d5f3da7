/*
 * Runs AttendanceCorrections against the fixture's database and checks both what it returns and
 * the punch, day and audit rows it leaves behind. Each test builds its own company, takes a text
 * snapshot, makes calls that must be refused and compares the snapshot again, then makes the
 * accepted calls and reads the rows back. Refusals are compared by their exact message, or merely
 * as not "ok" where the wording does not matter. The day editor test carries one stored day
 * through its lock states, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "core/format/numbers.h"
#include "hr/attendance/attendance_corrections.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using tesvar::testing::AttendanceCompany;

namespace {

// One company frozen at 2025-03-10 10:00 with a worker whose PIN keeps a leading zero. His weekly
// schedule maps keys 0 to 4 to the day shift and leaves 5 and 6 out. The night shift exists but is
// assigned to nobody here; tests that need it assign it themselves.
struct CorrectionCompany {
    AttendanceCompany company;
    std::int64_t employee = 0;
    std::int64_t dayShift = 0;
    std::int64_t nightShift = 0;
    CorrectionCompany() {
        company.setNow("2025-03-10 10:00:00");
        employee = company.addWorker("E1", "017", "2024-01-01");
        dayShift = company.addShift({.code = "D"});
        nightShift = company.addShift({.code = "N", .start = "22:00", .end = "06:00"});
        const std::int64_t week = company.addWeeklySchedule("W", {{0, dayShift}, {1, dayShift}, {2, dayShift}, {3, dayShift}, {4, dayShift}});
        company.assign(employee, week, "2024-01-01");
    }
    // Flattens punches and days with all their columns, but the audit log only as a row count.
    // Ordering by id keeps two snapshots comparable as strings. A refused call that still wrote an
    // audit row would show up, while edits to other tables such as users or roles do not.
    std::string snapshot() {
        std::string out;
        for (const char* sql : {"SELECT * FROM hr_punches ORDER BY id", "SELECT * FROM hr_attendance ORDER BY id",
                                "SELECT COUNT(*) FROM audit_log"}) {
            for (const Row& r : company.db().query(sql)) {
                for (const Value& v : r.values()) out += v.toText() + "|";
                out += "\n";
            }
        }
        return out;
    }
    // The result is dereferenced unchecked, so the day must already have a row, computed or
    // inserted.
    AttendanceDay storedDay(const std::string& day) { return *company.day(employee, day); }
};

// Turns a call into text: "ok", or the message of a ValidationError. Other exception types pass
// through and fail the test, so comparing with a message checks the type as well as the wording.
std::string outcome(const std::function<void()>& body) {
    try {
        body();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "ok";
}

}  // namespace

TEST(ManualPunch, ClocksAreWholeHoursAndMinutesAndTheDayIsRecomputed) {
    struct Case {
        std::string day;
        std::string clock;
        std::string stored;  // or the refusal
    };
    // The accepted clocks cover a dot as separator, a one-digit hour and both ends of the day,
    // 0:00 and 23:59. The refused ones cover hour 24, minute 75, one-digit minutes, an empty or
    // negative clock and a day missing from the calendar; all share one message.
    const Case cases[] = {
        {"2025-03-03", "7.30", "2025-03-03 07:30:00"}, {"2025-03-03", "17:05", "2025-03-03 17:05:00"},
        {"03/03/2025", "0:00", "2025-03-03 00:00:00"}, {"2025-03-03", "23:59", "2025-03-03 23:59:00"},
        {"2025-03-03", "24:15", "اليوم أو الوقت غير صحيح"}, {"2025-03-03", "7:75", "اليوم أو الوقت غير صحيح"},
        {"2025-03-03", "7:5", "اليوم أو الوقت غير صحيح"},   {"2025-03-03", "", "اليوم أو الوقت غير صحيح"},
        {"2025-02-30", "08:00", "اليوم أو الوقت غير صحيح"}, {"2025-03-03", "-1:00", "اليوم أو الوقت غير صحيح"},
    };
    for (const Case& c : cases) {
        // A new company for each case keeps the single-row check below valid, since no punch of an
        // earlier case is left.
        CorrectionCompany s;
        const AttendanceCorrections corrections(s.company.context());
        const std::string before = s.snapshot();
        const std::string got = outcome([&] { corrections.addManualPunch(s.employee, c.day, c.clock, "نسي البصمة"); });
        // An expected timestamp starts with the 2 of its year and a refusal with an Arabic letter,
        // so the first character picks the branch. A new accepted case must keep to that.
        if (c.stored.front() == '2') {
            ASSERT_EQ(got, "ok") << c.clock;
            const Rows rows = s.company.db().query("SELECT * FROM hr_punches");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().text("punch_time"), c.stored);
            EXPECT_EQ(rows.front().text("device_sn"), "MANUAL");
            EXPECT_EQ(rows.front().text("pin"), "017");
            EXPECT_EQ(rows.front().text("source"), "manual");
            EXPECT_EQ(rows.front().text("reason"), "نسي البصمة");
            // The test never computes attendance itself, so this row proves that adding the punch
            // did.
            EXPECT_TRUE(s.company.day(s.employee, "2025-03-03"));
        } else {
            EXPECT_EQ(got, c.stored) << c.day << " " << c.clock;
            EXPECT_EQ(s.snapshot(), before) << c.clock;
        }
    }
}

// One typed punch writes the day it was typed for, with the punch as its entry: an employee without a schedule
// got two bare «بلا جدول» rows (the day before too) and no entry time. The day before is read again only when
// its own window reaches past midnight, as a night shift's does.
TEST(ManualPunch, OnePunchWritesItsOwnDayWithThePunchAsTheEntry) {
    struct Case {
        const char* name;
        const char* employee;  // "unscheduled", "day" or "night"
        const char* day;
        const char* clock;
        // "none" stands for a day without a row. The count at the end of the loop leaves those
        // entries out, so a day expected to stay empty must be written as "none".
        std::vector<std::pair<std::string, std::string>> rows;  // day → dayText
    };
    const std::vector<Case> cases = {
        {"without a schedule", "unscheduled", "2025-03-04", "09:10",
         {{"2025-03-03", "none"}, {"2025-03-04", "unscheduled 09:10–- 0/0/0/0"}}},
        {"a day shift", "day", "2025-03-04", "08:00", {{"2025-03-03", "none"}, {"2025-03-04", "missing 08:00–- 0/0/0/0"}}},
        {"after midnight, the night shift of the day before", "night", "2025-03-05", "05:50",
         {{"2025-03-04", "missing 05:50–- 0/0/0/0"}, {"2025-03-05", "absent -–- 0/0/0/0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionCompany s;
        const std::int64_t unscheduled = s.company.addWorker("U1", "021", "2024-01-01");
        const std::int64_t night = s.company.addWorker("N1", "031", "2024-01-01");
        // All seven keys get the night shift, so the day before the punch has a shift of its own
        // whose 22:00 to 06:00 span reaches the 05:50 punch. That punch becomes the entry of the
        // 4th, and the 5th, with nothing of its own, is absent.
        std::map<int, std::int64_t> nights;
        for (int d = 0; d < 7; ++d) nights[d] = s.nightShift;
        s.company.assign(night, s.company.addWeeklySchedule("NW", nights), "2024-01-01");
        const std::string who = c.employee;
        const std::int64_t employee = who == "unscheduled" ? unscheduled : who == "night" ? night : s.employee;
        AttendanceCorrections(s.company.context()).addManualPunch(employee, c.day, c.clock, "نسي البصمة");
        for (const auto& [day, text] : c.rows) EXPECT_EQ(s.company.dayText(employee, day), text) << day;
        // Counts the employee's rows over all dates, so a row on a day the case does not list
        // fails too. Without a schedule one row is expected, for the night shift two.
        EXPECT_EQ(s.company.count("hr_attendance", "employee_id = " + std::to_string(employee)),
                  static_cast<std::int64_t>(std::count_if(c.rows.begin(), c.rows.end(), [](const auto& r) { return r.second != "none"; })));
    }
}

TEST(ManualPunch, RefusalsTwiceAndAnEmployeeWithoutPin) {
    CorrectionCompany s;
    const std::int64_t noPin = s.company.addWorker("C9");
    const AttendanceCorrections corrections(s.company.context());
    const std::string before = s.snapshot();
    // A reason made of spaces counts as missing.
    EXPECT_EQ(outcome([&] { corrections.addManualPunch(s.employee, "2025-03-03", "08:00", "  "); }), "سبب الحركة اليدويّة مطلوب");
    EXPECT_EQ(outcome([&] { corrections.addManualPunch(999, "2025-03-03", "08:00", "x"); }), "الموظف غير موجود");
    // Holding hr.view alone is not enough to add a punch; only the refusal matters here, not its
    // text.
    EXPECT_NE(outcome([&] {
                  AttendanceCorrections(s.company.context(std::set<std::string>{"hr.view"})).addManualPunch(s.employee, "2025-03-03", "08:00", "x");
              }),
              "ok");
    EXPECT_EQ(s.snapshot(), before);
    corrections.addManualPunch(noPin, "2025-03-03", "08:00", "x");
    // The repeated punch is accepted without an error but adds no second punch row, while both
    // calls are audited: one punch, two log entries. The worker has no PIN, so his code C9 is
    // stored in its place.
    corrections.addManualPunch(noPin, "2025-03-03", "08:00", "x");
    EXPECT_EQ(s.company.count("hr_punches", "pin = 'C9' AND employee_id = " + std::to_string(noPin)), 1);
    EXPECT_EQ(s.company.count("audit_log", "action = 'hr_punch_manual'"), 2);
}

TEST(PunchExclusion, ExcludedAndRestoredWithTheReasonKept) {
    CorrectionCompany s;
    s.company.addPunches(s.employee, {"2025-03-03 07:55", "2025-03-03 17:05"});
    const AttendanceCorrections corrections(s.company.context());
    s.company.db().execute("UPDATE hr_punches SET employee_id = employee_id");
    // The punch is filled by hand with just its id, employee and time; the id comes from the
    // latest stored punch, the 17:05 one.
    Punch last;
    const Row row = s.company.db().query("SELECT id FROM hr_punches ORDER BY punch_time DESC LIMIT 1").front();
    last.id = toIntOrZero(row["id"]);
    last.employee_id = s.employee;
    last.punch_time = *parsePunchTime("2025-03-03 17:05:00");
    corrections.setPunchIgnored(last, true, std::string("مكرّرة"));
    // With 17:05 excluded the day keeps its 07:55 entry and shows no exit, so the exclusion also
    // recomputed the day.
    EXPECT_NE(s.company.dayText(s.employee, "2025-03-03").find("07:55–-"), std::string::npos);
    // Restoring passes no reason, and the one given at exclusion must stay on the row.
    corrections.setPunchIgnored(last, false, std::nullopt);
    EXPECT_EQ(s.company.count("hr_punches", "ignored = 0 AND reason = 'مكرّرة'"), 1);
    EXPECT_NE(s.company.dayText(s.employee, "2025-03-03").find("17:05"), std::string::npos);
}

TEST(OvertimeApproval, PendingDaysTheQuestionAndTheGuards) {
    CorrectionCompany s;
    std::vector<AttendanceDay> shown(4);
    // Read the three arrays by column: 60 minutes with none approved, 30 already approved in full,
    // no overtime, and 45 unapproved on a day with lock 2. Only the first is pending.
    const std::int64_t ot[] = {60, 30, 0, 45};
    const std::int64_t approved[] = {0, 30, 0, 0};
    const std::int64_t locked[] = {0, 0, 0, 2};
    for (int i = 0; i < 4; ++i) {
        shown[i].employee_id = s.employee;
        shown[i].day = "2025-03-0" + std::to_string(i + 2);
        shown[i].status = "present";
        shown[i].ot_min = ot[i];
        shown[i].ot_approved_min = approved[i];
        shown[i].locked = locked[i];
        // The insert's return value becomes the day's id, tying each in-memory day to its row for
        // the approvals below.
        shown[i].id = s.company.db().execute(
            "INSERT INTO hr_attendance (employee_id, day, status, ot_min, ot_approved_min, locked) VALUES (?, ?, 'present', ?, ?, ?)",
            {s.employee, shown[i].day, ot[i], approved[i], locked[i]});
    }
    const std::vector<AttendanceDay> pending = AttendanceCorrections::pendingOvertime(shown);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(AttendanceCorrections::overtimeQuestion(pending), "اعتماد إضافيّ 1 يوماً — 1:00 ساعة؟");

    const std::string before = s.snapshot();
    // The hr.attendance permission alone does not allow approving overtime.
    EXPECT_NE(outcome([&] { AttendanceCorrections(s.company.context(std::set<std::string>{"hr.attendance"})).approveOvertime(pending); }), "ok");
    s.company.db().execute("INSERT INTO roles (id, name, is_admin) VALUES (50, 'موارد', 0)");
    s.company.db().execute("INSERT OR REPLACE INTO users (id, username, password_hash, role_id) VALUES (1, 'clerk', 'x', 50)");
    // User 1 now has a role that is not admin, and this link makes the pending overtime his own,
    // which he may not approve.
    s.company.db().execute("UPDATE hr_employees SET user_id = 1 WHERE id = ?", {s.employee});
    EXPECT_EQ(outcome([&] { AttendanceCorrections(s.company.context()).approveOvertime(pending); }), "لا تعتمد إجازتك أو إضافيّك بنفسك");
    // The role, user and employee edits above lie outside the snapshot, so it still matches the
    // one taken before them.
    EXPECT_EQ(s.snapshot(), before);
    s.company.db().execute("UPDATE hr_employees SET user_id = NULL");
    // Every day with overtime is approved whole; the posted day and the day without overtime are left alone.
    EXPECT_EQ(AttendanceCorrections(s.company.context()).approveOvertime(shown), 2);
    // The 2 returned above counts the 60-minute day and also the 30-minute day that was already
    // approved in full.
    EXPECT_EQ(queryInt(s.company.db(), "SELECT ot_approved_min FROM hr_attendance WHERE id = ?", {shown[0].id}), 60);
    EXPECT_EQ(queryInt(s.company.db(), "SELECT ot_approved_min FROM hr_attendance WHERE id = ?", {shown[3].id}), 0);
}

// Follows the lock of one day: 0 after computing, 1 after a hand correction, 0 again after
// unlocking, then 2 and 3 as set by a posting.
TEST(DayEditor, CorrectionsAreCheckedLockedAndHandedBack) {
    CorrectionCompany s;
    s.company.addPunches(s.employee, {"2025-03-03 07:55", "2025-03-03 17:05"});
    AttendanceRepository(s.company.context()).computeAttendanceDays("2025-03-03", "2025-03-03");
    const AttendanceDay loaded = s.storedDay("2025-03-03");
    const AttendanceCorrections corrections(s.company.context());
    // The approved overtime of 120 is deliberately above the 90 worked, to show the cap when it is
    // saved.
    const DayCorrection good{.status = "present", .in = "08:10", .out = "17:00", .workedMin = "470", .lateMin = "10",
                             .earlyMin = "0", .otMin = "90", .otApprovedMin = "120", .reason = "تصحيح"};
    struct Case {
        std::string what;
        DayCorrection edit;
        std::string message;
    };
    std::vector<Case> cases;
    // Each refusal starts from the valid correction and changes one field, so the message can only
    // come from that field.
    auto with = [&](std::string what, std::function<void(DayCorrection&)> change, std::string message) {
        DayCorrection e = good;
        change(e);
        cases.push_back({std::move(what), e, std::move(message)});
    };
    with("no reason", [](DayCorrection& e) { e.reason = " "; }, "سبب التصحيح مطلوب");
    with("negative late", [](DayCorrection& e) { e.lateMin = "-30"; }, "قيم الدقائق لا تكون سالبة");
    with("negative worked", [](DayCorrection& e) { e.workedMin = "-1"; }, "قيم الدقائق لا تكون سالبة");
    with("clock 25:99", [](DayCorrection& e) { e.out = "25:99"; }, "الوقت «25:99» بصيغة 08:30");
    with("clock 7.5", [](DayCorrection& e) { e.in = "7.5"; }, "الوقت «7.5» بصيغة 08:30");
    const std::string before = s.snapshot();
    for (const Case& c : cases) EXPECT_EQ(outcome([&] { corrections.saveDayCorrection(loaded, c.edit); }), c.message) << c.what;
    EXPECT_EQ(s.snapshot(), before);

    corrections.saveDayCorrection(loaded, good);
    AttendanceDay saved = s.storedDay("2025-03-03");
    EXPECT_EQ(saved.locked, 1);
    // 120 was typed, but approval cannot exceed the day's overtime, so 90 is stored.
    EXPECT_EQ(saved.ot_approved_min, 90);
    EXPECT_EQ(saved.first_in.value_or(""), "2025-03-03 08:10:00");
    EXPECT_EQ(saved.note.value_or(""), "تصحيح");
    // The computation leaves a corrected day alone.
    AttendanceRepository(s.company.context()).computeAttendanceDays("2025-03-03", "2025-03-03");
    EXPECT_EQ(s.storedDay("2025-03-03").late_min, 10);

    // Out before in is the next morning; a cleared in time is stored as none.
    DayCorrection night = good;
    night.in = "";
    night.out = "02:00";
    corrections.saveDayCorrection(saved, night);
    EXPECT_FALSE(s.storedDay("2025-03-03").first_in);
    DayCorrection late = good;
    late.in = "22:00";
    late.out = "06:00";
    corrections.saveDayCorrection(s.storedDay("2025-03-03"), late);
    // 06:00 is earlier than the 22:00 entry, so it is dated the 4th.
    EXPECT_EQ(s.storedDay("2025-03-03").last_out.value_or(""), "2025-03-04 06:00:00");
    // On a night shift even a clock after the in time is the next day's.
    s.company.db().execute("UPDATE hr_attendance SET shift_id = ? WHERE id = ?", {s.nightShift, saved.id});
    // This edit has no in time to compare 02:00 with; on the night shift it still lands on the
    // next day.
    corrections.saveDayCorrection(s.storedDay("2025-03-03"), night);
    EXPECT_EQ(s.storedDay("2025-03-03").last_out.value_or(""), "2025-03-04 02:00:00");

    corrections.unlockDay(s.storedDay("2025-03-03"));
    EXPECT_EQ(s.storedDay("2025-03-03").locked, 0);
    // Unlocking recomputes from the punches, so the typed 10 late minutes give way to 0.
    EXPECT_EQ(s.storedDay("2025-03-03").late_min, 0);
    EXPECT_EQ(s.company.count("audit_log", "action = 'hr_attendance_unlock'"), 1);

    // Posted by payroll after the screen loaded it: refused, nothing audited.
    const AttendanceDay open = s.storedDay("2025-03-03");
    s.company.db().execute("UPDATE hr_attendance SET locked = 2 WHERE id = ?", {open.id});
    const std::string posted = s.snapshot();
    // The copy passed in still says unlocked, so the refusal must come from the lock stored in the
    // database.
    EXPECT_EQ(outcome([&] { corrections.saveDayCorrection(open, good); }), "اليوم داخلٌ في مسيرٍ مرحَّل");
    // Marked as corrected, the state in which a day can be unlocked, so the stored lock of 2 is
    // what refuses it.
    AttendanceDay corrected = open;
    corrected.locked = 1;
    EXPECT_EQ(outcome([&] { corrections.unlockDay(corrected); }), "اليوم داخلٌ في مسيرٍ مرحَّل");
    EXPECT_EQ(s.snapshot(), posted);

    // A hand-corrected day a posting locked (3) is as closed as an open one it locked (2), whichever the
    // screen last read.
    s.company.db().execute("UPDATE hr_attendance SET locked = 3 WHERE id = ?", {open.id});
    const std::string postedCorrected = s.snapshot();
    // 1 is the stale reading from before the posting, 3 the current one; both must be refused.
    for (const std::int64_t shown : {std::int64_t{1}, std::int64_t{3}}) {
        AttendanceDay day = open;
        day.locked = shown;
        EXPECT_EQ(outcome([&] { corrections.saveDayCorrection(day, good); }), "اليوم داخلٌ في مسيرٍ مرحَّل") << shown;
        EXPECT_EQ(outcome([&] { corrections.unlockDay(day); }), "اليوم داخلٌ في مسيرٍ مرحَّل") << shown;
    }
    EXPECT_EQ(s.snapshot(), postedCorrected);
}
