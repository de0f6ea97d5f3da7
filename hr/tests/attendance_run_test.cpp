// The computation run: the plan's precedence, cycle days and employment dates, the overlap cut kept per
// employee, the "today" rule on an injected clock, comparison before writing, locked rows, and two runs over the
// same days at once. The date tables run under two time zones, one with a summer-time change in the month.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar {
namespace {

using testing::AttendanceCompany;

// Turns a caught exception into text for a failure message. Rethrowing is the only standard way
// back to the concrete type, and DbException is caught first so that its cause is printed too
// instead of what() alone. The pointer must not be null, which the caller checks.
std::string errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const DbException& db) {
        return std::string(db.what()) + " — " + db.cause().value_or("");
    } catch (const std::exception& other) {
        return other.what();
    }
}

// Sets the process time zone for the length of one test and puts the old one back afterwards.
// Stored times are plain wall-clock text, so the expected values in these tests are the same in
// both zones; a result that shifts with the zone fails in one of the two runs.
class AttendanceRun : public ::testing::TestWithParam<const char*> {
protected:
    AttendanceRun() {
        const char* old = std::getenv("TZ");
        // The value is copied because the setenv below may overwrite the storage that getenv
        // points to.
        if (old) oldZone_ = old;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    ~AttendanceRun() override {
        if (oldZone_) setenv("TZ", oldZone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which is restored with unsetenv; a TZ set to an empty
    // string is a different state and is kept as such.
    std::optional<std::string> oldZone_;
};

INSTANTIATE_TEST_SUITE_P(Zones, AttendanceRun, ::testing::Values("Asia/Riyadh", "Europe/Berlin"));

struct Week {
    std::int64_t day, night, schedule;
};

// Sunday night shift, Monday to Thursday day shift, Friday and Saturday rest.
Week nightSundayWeek(AttendanceCompany& company) {
    Week w;
    w.day = company.addShift({.code = "D"});
    // The end lies before the start, so the shift finishes on the next morning while its row stays
    // on the day it began.
    w.night = company.addShift({.code = "N", .start = "22:00", .end = "06:00"});
    // Weekday keys count from 0 for Sunday. Keys 5 and 6 are left out, and a weekday without an
    // entry is planned as rest.
    w.schedule = company.addWeeklySchedule("W", {{0, w.night}, {1, w.day}, {2, w.day}, {3, w.day}, {4, w.day}});
    return w;
}

TEST_P(AttendanceRun, NightShiftCutStaysWithItsEmployee) {
    AttendanceCompany company;
    company.setNow("2025-03-04 09:00:00");
    const Week w = nightSundayWeek(company);
    const std::int64_t dayOnly = company.addWeeklySchedule("DD", {{0, w.day}, {1, w.day}, {2, w.day}});
    const std::int64_t a = company.addWorker("A"), b = company.addWorker("B");
    company.assign(a, w.schedule, "2025-01-01");
    company.assign(b, dayOnly, "2025-01-01");
    company.addPunches(a, {"2025-03-02 21:50", "2025-03-03 06:45", "2025-03-03 07:55", "2025-03-03 17:05"});
    company.addPunches(b, {"2025-03-03 06:30", "2025-03-03 15:00"});
    AttendanceRepository repository(company.context());

    // Two employees times two days. The result counts the rows written, and a day without punches
    // counts too, because it is stored as absent.
    EXPECT_EQ(repository.computeAttendanceDays("2025-03-02", "2025-03-03", std::vector<std::int64_t>{a, b}), 4);
    // From 21:50 to 06:45 is 535 minutes, and 475 remain after a 60-minute break. The last figure
    // is the 45 minutes worked past 06:00.
    EXPECT_EQ(company.dayText(a, "2025-03-02"), "present 21:50–06:45 475/0/0/45");
    // The 06:45 punch fell to Sunday's shift, so Monday opens at 07:55. The 550 minutes up to
    // 17:05 less 60 give 490, and the five minutes past the end earn no overtime.
    EXPECT_EQ(company.dayText(a, "2025-03-03"), "present 07:55–17:05 490/0/0/0");
    // A's night cut at 07:00 must not reach B, whose 06:30 punch opens his day.
    EXPECT_EQ(company.dayText(b, "2025-03-03"), "present 06:30–15:00 450/0/120/0");
    EXPECT_EQ(company.dayText(b, "2025-03-02"), "absent -–- 0/0/0/0");
    EXPECT_EQ(company.dayText(a, "2025-03-01"), "none");  // the extra plan days are never written
    EXPECT_EQ(company.dayText(a, "2025-03-04"), "none");
    EXPECT_EQ(company.day(a, "2025-03-02")->shift_id, w.night);
    // Nothing changed between the two calls, so the comparison finds each row equal and writes
    // none.
    EXPECT_EQ(repository.computeAttendanceDays("2025-03-02", "2025-03-03", std::vector<std::int64_t>{a, b}), 0);
}

TEST_P(AttendanceRun, NightShiftBeforeARestDayAndAcrossSummerTime) {
    AttendanceCompany company;
    company.setNow("2025-04-10 09:00:00");
    const std::int64_t night = company.addShift({.code = "N", .start = "22:00", .end = "06:00"});
    // Saturday night (2025-03-29, the night Berlin moves its clocks), then a rest Sunday.
    const std::int64_t schedule = company.addWeeklySchedule("S", {{6, night}});
    const std::int64_t a = company.addWorker("A");
    company.assign(a, schedule, "2025-01-01");
    // The 07:30 punch comes before the 08:00 cut and closes the night shift; the punch at exactly
    // 08:00 already belongs to Sunday.
    company.addPunches(a, {"2025-03-29 21:58", "2025-03-30 06:02", "2025-03-30 07:30", "2025-03-30 08:00", "2025-03-30 12:00"});
    AttendanceRepository repository(company.context());
    repository.computeAttendanceDays("2025-03-29", "2025-03-30");
    // Minutes are counted on the wall clock the punches were stored in.
    EXPECT_EQ(company.dayText(a, "2025-03-29"), "present 21:58–07:30 512/0/0/90");
    // The rest day counts from the cut at 08:00 (06:00 + 2 hours, before the window's 10:00).
    EXPECT_EQ(company.dayText(a, "2025-03-30"), "rest 08:00–12:00 240/0/0/240");
}

TEST_P(AttendanceRun, PlanPrecedence) {
    AttendanceCompany company;
    company.setNow("2025-06-30 23:00:00");
    const Week w = nightSundayWeek(company);
    const std::int64_t a = company.addWorker("A");
    const std::int64_t second = company.addWeeklySchedule("X", {{0, w.day}, {1, w.day}, {2, w.day}, {3, w.day}, {4, w.day}, {5, w.day}, {6, w.day}});
    company.assign(a, w.schedule, "2025-06-02");
    // The latest assignment that has begun is the one in force. Friday 2025-06-20 shows it: the
    // first schedule rests on Fridays, this one works.
    company.assign(a, second, "2025-06-15");
    // Schedule 999 matches neither schedule created here. From 2025-06-25 the plan must give
    // "unscheduled" and not fall back to the assignment before it.
    company.db().execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, 999, '2025-06-25')", {a});
    company.addHoliday("2025-06-03", "2025-06-04");
    // The leave overlaps the holiday on 2025-06-04, where the holiday wins; on 2025-06-05 only the
    // leave is left to decide, against the roster entry below.
    company.addApprovedLeave(a, "2025-06-04", "2025-06-05");
    company.addRoster(a, "2025-06-03", w.day);          // a shift beats the holiday
    company.addRoster(a, "2025-06-09", std::nullopt);   // Monday off
    company.addRoster(a, "2025-06-05", std::nullopt);   // the leave still wins
    AttendanceRepository repository(company.context());
    const AttendancePlan plan = repository.buildAttendancePlan({a, 4242}, "2025-06-01", "2025-06-26");
    // An unknown employee gets no entry at all, not an empty one, so a caller has to look before
    // reading with at().
    EXPECT_FALSE(plan.count(4242));
    const auto& days = plan.at(a);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2025-06-01", "unscheduled"},  // before the first assignment
        {"2025-06-02", "work D"},       {"2025-06-03", "work D"},  {"2025-06-04", "holiday"},
        {"2025-06-05", "leave"},        {"2025-06-06", "rest"},    {"2025-06-08", "work N"},
        {"2025-06-09", "rest"},         {"2025-06-14", "rest"},    {"2025-06-15", "work D"},
        {"2025-06-20", "work D"},       {"2025-06-25", "unscheduled"},  // an assignment to a schedule that is gone
    };
    for (const auto& [day, kind] : expected) {
        const PlannedDay& p = days.at(day);
        // The shift code is added only when the day carries a shift, so a plain "rest" or "leave"
        // also proves that no shift was left on that day.
        EXPECT_EQ(p.kind + (p.shift ? " " + p.shift->code : ""), kind) << day;
    }
}

TEST_P(AttendanceRun, RotatingCycleAndEmploymentDates) {
    AttendanceCompany company;
    company.setNow("2025-01-31 23:00:00");
    const std::int64_t d = company.addShift({.code = "D"});
    // Fourteen days from Monday 2025-01-06: work on day 0 and day 13 only.
    const std::int64_t rotating = company.addRotatingSchedule("R", 14, "2025-01-06", {{0, d}, {13, d}});
    const std::int64_t a = company.addWorker("A");
    const std::int64_t b = company.addWorker("B", std::nullopt, "2025-01-10", "2025-01-12");
    company.assign(a, rotating, "2025-01-01");
    company.assign(b, rotating, "2025-01-01");
    AttendanceRepository repository(company.context());
    const AttendancePlan plan = repository.buildAttendancePlan({a}, "2025-01-05", "2025-01-20");
    EXPECT_EQ(plan.at(a).at("2025-01-05").kind, "work");  // day 13 of the cycle before
    EXPECT_EQ(plan.at(a).at("2025-01-06").kind, "work");
    EXPECT_EQ(plan.at(a).at("2025-01-07").kind, "rest");
    EXPECT_EQ(plan.at(a).at("2025-01-20").kind, "work");

    // Seeded on a day that the rotation makes a working day. If the run ignored the employment
    // dates, this row would turn into an absence.
    company.db().execute("INSERT INTO hr_attendance (employee_id, day, status) VALUES (?, '2025-01-05', 'present')", {b});
    repository.computeAttendanceDays("2025-01-01", "2025-01-15");
    // Both employment dates are included: the 10th, 11th and 12th are written, nothing before or
    // after.
    EXPECT_EQ(company.count("hr_attendance", "employee_id = " + std::to_string(b) + " AND day <> '2025-01-05'"), 3);
    EXPECT_EQ(company.dayText(b, "2025-01-10"), "rest -–- 0/0/0/0");
    EXPECT_EQ(company.dayText(b, "2025-01-05"), "present -–- 0/0/0/0");  // outside his employment: left as it was
    EXPECT_EQ(company.count("hr_attendance", "employee_id = " + std::to_string(a)), 15);
}

TEST_P(AttendanceRun, TodayWaitsForTheWindowAndTheFutureIsNeverWritten) {
    AttendanceCompany company;
    const std::int64_t d = company.addShift({.code = "D"});
    const std::int64_t schedule = company.addWeeklySchedule("W", {{0, d}, {1, d}, {2, d}, {3, d}, {4, d}, {5, d}, {6, d}});
    const std::int64_t a = company.addWorker("A"), b = company.addWorker("B");
    company.assign(a, schedule, "2025-01-01");
    company.assign(b, schedule, "2025-01-01");
    company.addPunches(b, {"2025-06-10 07:58"});
    // Each run takes a fresh context and repository after the clock has moved, so the same day can
    // be computed at two different hours.
    const auto run = [&](const std::string& now) {
        company.setNow(now);
        return AttendanceRepository(company.context()).computeAttendanceDays("2025-06-10", "2025-06-10");
    };
    // Only B is written. His open punch is already a fact at 10:00, while A, without punches, may
    // still come and must not be called absent yet.
    EXPECT_EQ(run("2025-06-10 10:00:00"), 1);
    EXPECT_EQ(company.dayText(a, "2025-06-10"), "none");
    EXPECT_EQ(company.dayText(b, "2025-06-10"), "missing 07:58–- 0/0/0/0");
    // Now the window has closed and A becomes absent. B's row compares equal, so the count is
    // again one.
    EXPECT_EQ(run("2025-06-10 21:01:00"), 1);
    EXPECT_EQ(company.dayText(a, "2025-06-10"), "absent -–- 0/0/0/0");
    company.setNow("2025-06-10 21:01:00");
    // A range that lies wholly in the future is no error; it simply writes nothing.
    EXPECT_EQ(AttendanceRepository(company.context()).computeAttendanceDays("2025-06-11", "2025-06-30"), 0);
    // Dates need two-digit months and days; "2025-6-1" is refused, not corrected.
    EXPECT_THROW(AttendanceRepository(company.context()).computeAttendanceDays("2025-6-1", "2025-06-30"), ValidationError);
}

TEST_P(AttendanceRun, ComparesKeepsApprovalsNotesAndLocks) {
    AttendanceCompany company;
    company.setNow("2025-06-20 12:00:00");
    const std::int64_t d = company.addShift({.code = "D"});
    const std::int64_t schedule = company.addWeeklySchedule("W", {{0, d}, {1, d}, {2, d}, {3, d}, {4, d}, {5, d}, {6, d}});
    const std::int64_t a = company.addWorker("A");
    company.assign(a, schedule, "2025-01-01");
    // Leaving at 17:40 gives 40 minutes of overtime on the first day; the other two days end at
    // 17:00 with none.
    company.addPunches(a, {"2025-06-10 08:00", "2025-06-10 17:40", "2025-06-11 08:00", "2025-06-11 17:00",
                           "2025-06-12 08:00", "2025-06-12 17:00"});
    AttendanceRepository repository(company.context());
    EXPECT_EQ(repository.computeAttendanceDays("2025-06-10", "2025-06-12"), 3);
    DataGateway& db = company.db();
    db.execute("UPDATE hr_attendance SET ot_approved_min = 60, note = 'موافَق' WHERE day = '2025-06-10'");
    // 999 is a figure the punches cannot produce, so any rewrite of this locked day would show.
    db.execute("UPDATE hr_attendance SET locked = 1, status = 'present', worked_min = 999 WHERE day = '2025-06-11'");
    // With no overtime on this day, the 5 approved minutes would be capped to 0 if the run touched
    // the row.
    db.execute("UPDATE hr_attendance SET locked = 2, ot_approved_min = 5 WHERE day = '2025-06-12'");
    // 60 approved of 40 worked over: capped at 40 on the next write; locked days stay as they are.
    EXPECT_EQ(repository.computeAttendanceDays("2025-06-10", "2025-06-12"), 1);
    EXPECT_EQ(company.day(a, "2025-06-10")->ot_approved_min, 40);
    EXPECT_EQ(company.day(a, "2025-06-10")->note, "موافَق");
    EXPECT_EQ(company.day(a, "2025-06-11")->worked_min, 999);
    EXPECT_EQ(company.day(a, "2025-06-12")->ot_approved_min, 5);
    // After the cap the stored row equals the computed one, so the correction is written once and
    // not on each run.
    EXPECT_EQ(repository.computeAttendanceDays("2025-06-10", "2025-06-12"), 0);
}

// Counts the batches the run hands to the file.
class BatchCountingGateway : public testing::ForwardingGateway {
public:
    explicit BatchCountingGateway(DataGateway& inner) : ForwardingGateway(inner, "test") {}
    void batch(const std::vector<SqlStatement>& statements) override {
        // The size is noted before forwarding, so a batch that fails further down is recorded as
        // well.
        sizes.push_back(statements.size());
        ForwardingGateway::batch(statements);
    }
    std::vector<std::size_t> sizes;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { inner().transaction(body); }
};

TEST(AttendanceRunBatches, WritesInBatchesOfThreeHundred) {
    AttendanceCompany company;
    company.setNow("2025-06-30 23:00:00");
    // 25 workers times 30 days make 750 rows, split as 300, 300 and the remaining 150. Days
    // without a schedule are stored too, so no shifts are needed here.
    for (int i = 0; i < 25; ++i) company.addWorker("E" + std::to_string(i));  // unscheduled, 30 days each
    HrContext context = company.context();
    auto counting = std::make_shared<BatchCountingGateway>(company.db());
    context.gateway = counting;
    EXPECT_EQ(AttendanceRepository(context).computeAttendanceDays("2025-06-01", "2025-06-30"), 750);
    EXPECT_EQ(counting->sizes, (std::vector<std::size_t>{300, 300, 150}));
}

TEST(AttendanceRunConcurrency, TwoGatewaysOnOneFileBothFinish) {
    AttendanceCompany company;
    company.setNow("2025-06-30 23:00:00");
    const std::int64_t d = company.addShift({.code = "D"});
    const std::int64_t schedule = company.addWeeklySchedule("W", {{0, d}, {1, d}, {2, d}, {3, d}, {4, d}, {5, d}, {6, d}});
    std::vector<std::int64_t> staff;
    for (int i = 0; i < 40; ++i) {
        staff.push_back(company.addWorker("E" + std::to_string(i)));
        company.assign(staff.back(), schedule, "2025-01-01");
        // 1 + i % 9 stays between 1 and 9, which keeps the hand-written leading zero valid: worker
        // 0 gets the 1st, worker 8 the 9th and worker 9 the 1st again.
        company.addPunches(staff.back(), {"2025-06-0" + std::to_string(1 + i % 9) + " 08:00", "2025-06-0" + std::to_string(1 + i % 9) + " 17:00"});
    }
    // This is a working day without punches for worker 3, so either run would make it absent if it
    // passed over the lock.
    company.db().execute("INSERT INTO hr_attendance (employee_id, day, status, locked, note) VALUES (?, '2025-06-15', 'leave', 1, 'يدوي')",
                         {staff[3]});
    std::vector<std::shared_ptr<LocalDatabase>> gateways;
    for (int i = 0; i < 2; ++i)
    {
        // Each gateway has its own connection, so the two runs really compete for the file instead
        // of taking turns on a shared one.
        gateways.push_back(std::make_shared<LocalDatabase>(company.path(), LocalDatabase::Options{.separateConnection = true}));
        gateways.back()->open();
    }
    // Both vectors get their full size before the threads start. Each thread then writes only its
    // own element, and nothing is reallocated under the other.
    std::vector<std::exception_ptr> errors(2);
    std::vector<std::int64_t> written(2);
    {
        std::vector<std::thread> runs;
        for (int i = 0; i < 2; ++i)
            runs.emplace_back([&, i] {
                // An exception that leaves a thread's function ends the whole process, so it is
                // kept here and reported after the join.
                try {
                    HrContext context = company.context();
                    context.gateway = gateways[i];
                    written[i] = AttendanceRepository(context).computeAttendanceDays("2025-06-01", "2025-06-30");
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            });
        // The threads hold references to locals of this test, and a std::thread destroyed while
        // joinable ends the program, so both are joined before anything is read.
        for (std::thread& t : runs) t.join();
    }
    for (const std::exception_ptr& e : errors)
        if (e) ADD_FAILURE() << errorText(e);
    // One row for each worker and day, 1200 in all: two runs over the same days leave neither gaps
    // nor duplicates.
    EXPECT_EQ(company.count("hr_attendance"), 40 * 30);
    EXPECT_EQ(company.dayText(staff[3], "2025-06-15"), "leave -–- 0/0/0/0");
    EXPECT_EQ(company.day(staff[3], "2025-06-15")->locked, 1);
    EXPECT_EQ(company.dayText(staff[0], "2025-06-01"), "present 08:00–17:00 480/0/0/0");
    // A third run finds nothing to change, so the competing runs left the same result as a single
    // one would.
    EXPECT_EQ(AttendanceRepository(company.context()).computeAttendanceDays("2025-06-01", "2025-06-30"), 0);
}

}  // namespace
}  // namespace tesvar
