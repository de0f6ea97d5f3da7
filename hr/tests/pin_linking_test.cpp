/*
 * Links a device number to an employee and checks what that does to punches waiting without one.
 * Punches go straight into hr_punches, linkPinToEmployee runs, and the punches, attendance days
 * and audit rows are read back. A number that already leads to someone else is refused with
 * nothing written; an accepted one assigns the waiting punches and recomputes the days they touch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/pin_linking.h"
#include "hr/testing/attendance_fixture.h"

using namespace tesvar;
using tesvar::testing::AttendanceCompany;

namespace {

struct LinkCompany {
    AttendanceCompany company;
    std::int64_t a = 0;
    LinkCompany() {
        company.setNow("2025-03-10 10:00:00");
        a = company.addWorker("A1", std::nullopt, "2024-01-01");
        const std::int64_t shift = company.addShift({.code = "D"});
        week = company.addWeeklySchedule("W", {{0, shift}, {1, shift}, {2, shift}, {3, shift}, {4, shift}});
        company.assign(a, week, "2024-01-01");
    }
    // Declared after the constructor that sets it, yet not reset: member initialisers run before
    // the constructor's body.
    std::int64_t week = 0;
    // Leaves employee_id out of the insert, so the punches wait as null until a link assigns them.
    void unmatched(const std::string& pin, const std::vector<std::string>& times) {
        for (const std::string& t : times)
            company.db().execute("INSERT INTO hr_punches (device_sn, pin, punch_time, source) VALUES ('DEV', ?, ?, 'zk')", {pin, t});
    }
    // Joins all that a link may change into one text; rows are ordered by id so that two equal
    // states compare equal.
    std::string snapshot() {
        std::string out;
        for (const char* sql : {"SELECT * FROM hr_punches ORDER BY id", "SELECT id, device_pin FROM hr_employees ORDER BY id",
                                "SELECT * FROM hr_attendance ORDER BY id", "SELECT COUNT(*) FROM audit_log"}) {
            for (const Row& r : company.db().query(sql)) {
                for (const Value& v : r.values()) out += v.toText() + "|";
                out += "\n";
            }
        }
        return out;
    }
};

// Only ValidationError becomes text; any other exception escapes and fails the test.
std::string linkOutcome(const std::function<void()>& body) {
    try {
        body();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "ok";
}

}  // namespace

TEST(PinLinking, ANumberAnotherEmployeeResolvesToIsRefused) {
    struct Case {
        std::string what;
        std::optional<std::string> otherPin;
        std::string otherCode;
        std::string pin;
        std::string message;
    };
    // Numbers match without their leading zeros, so 017 and 17 are the same. A code stands in for
    // the number only when the employee has no pin: code 17 blocks the link by itself, but not
    // behind pin 90. The message repeats the number as typed, spaces included.
    const Case cases[] = {
        {"same pin", "17", "B1", "17", "الرقم 17 مضبوطٌ للموظف B"},
        {"leading zero", "017", "B1", "17", "الرقم 17 مضبوطٌ للموظف B"},
        {"code without pin", std::nullopt, "17", " 017 ", "الرقم  017  مضبوطٌ للموظف B"},
        {"code behind a pin of its own", "90", "17", "17", "ok"},
        {"other number", "18", "B1", "17", "ok"},
    };
    for (const Case& c : cases) {
        LinkCompany s;
        const std::int64_t b = s.company.addWorker(c.otherCode, c.otherPin);
        s.company.db().execute("UPDATE hr_employees SET name = 'B' WHERE id = ?", {b});
        s.unmatched("17", {"2025-03-03 07:55:00"});
        const std::string before = s.snapshot();
        EXPECT_EQ(linkOutcome([&] { PinLinking(s.company.context()).linkPinToEmployee(c.pin, s.a); }), c.message) << c.what;
        if (c.message != "ok") EXPECT_EQ(s.snapshot(), before) << c.what;
        else EXPECT_EQ(s.company.count("hr_punches", "employee_id = " + std::to_string(s.a)), 1) << c.what;
    }
}

TEST(PinLinking, EveryEmployeeWhosePunchesWereAssignedIsRecomputedFromHisFirstPunch) {
    LinkCompany s;
    s.unmatched("55", {"2025-03-04 07:58:00", "2025-03-04 17:02:00"});
    // D's code was added after these punches came in: they resolve now too.
    s.unmatched("C9", {"2025-03-02 08:00:00", "2025-03-02 17:00:00", "2025-03-05 08:00:00"});
    const std::int64_t d = s.company.addWorker("C9", std::nullopt, "2024-01-01");
    s.company.assign(d, s.week, "2024-01-01");
    // Linking 55 also assigns other waiting punches that resolve by now, so D's come along through
    // the code C9, and each employee is returned with the day of his earliest punch.
    const std::vector<AssignedPunches> assigned = PinLinking(s.company.context()).linkPinToEmployee("55", s.a);
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[0].employeeId, s.a);
    EXPECT_EQ(assigned[0].firstDay, "2025-03-04");
    EXPECT_EQ(assigned[1].employeeId, d);
    EXPECT_EQ(assigned[1].firstDay, "2025-03-02");
    EXPECT_EQ(s.company.dayText(s.a, "2025-03-04").substr(0, 7), "present");
    EXPECT_EQ(s.company.dayText(d, "2025-03-02").substr(0, 7), "present");
    // D's last punch is on 2025-03-05, so a row for the 9th can only come from recomputing onward.
    EXPECT_NE(s.company.dayText(d, "2025-03-09"), "none");  // recomputed up to today
    EXPECT_EQ(s.company.count("hr_punches", "employee_id IS NULL"), 0);
    EXPECT_EQ(s.company.count("audit_log", "action = 'hr_pin_link'"), 1);
    // A second run finds nothing left to assign.
    EXPECT_TRUE(PinLinking(s.company.context()).assignUnmatchedPunches().empty());
    EXPECT_NE(linkOutcome([&] { PinLinking(s.company.context(std::set<std::string>{"hr.view"})).linkPinToEmployee("77", s.a); }), "ok");
}
