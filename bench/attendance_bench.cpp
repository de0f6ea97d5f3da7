// The attendance computation run for 1 000 employees over one month with four punches a day (124 000 punches,
// 31 000 days): the first run, which writes every day (goal: under 5 s), and a rerun over unchanged data,
// which writes nothing (goal: under 2 s); the evaluation of one day; and the punch range query the run makes,
// on 1 000 000 punch rows, with its plan as the label.
// The annual leave balances of 2 000 active employees as the balances tab loads them, each with a contract, two
// adjustments and three approved leaves (goal: under 300 ms).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/leave/leave_balance.h"
#include "hr/testing/attendance_fixture.h"

namespace tesvar {
namespace {

// Times attendance and leave code on companies built by the AttendanceCompany fixture, before any
// timed loop starts. The two month benchmarks share one company and its hr_attendance rows, so
// each puts that table in the state it needs before it measures. The punch range and leave
// benchmarks fill companies of their own, and the one-day evaluation works on values in memory.
// The companies are held through static pointers and not deleted, so repeated calls of a benchmark
// reuse the data.
constexpr int kStaff = 1000;

testing::AttendanceCompany& month() {
    static testing::AttendanceCompany* company = [] {
        auto* c = new testing::AttendanceCompany;
        // Past the end of May 2025, so every day computed below already lies behind the fixture's
        // time.
        c->setNow("2025-06-10 10:00:00");
        const std::int64_t day = c->addShift({.code = "D"});
        // All seven weekdays carry the shift, so no date of the month is without a plan.
        const std::int64_t week = c->addWeeklySchedule("W", {{0, day}, {1, day}, {2, day}, {3, day}, {4, day}, {5, day}, {6, day}});
        std::vector<SqlStatement> rows;
        for (int e = 1; e <= kStaff; ++e) {
            const std::int64_t id = c->addWorker("E" + std::to_string(e));
            c->assign(id, week, "2025-01-01");
            for (int d = 1; d <= 31; ++d) {
                char date[16];
                // The zero padding keeps text order equal to date order: "2025-05-09" sorts before
                // "2025-05-10".
                std::snprintf(date, sizeof date, "2025-05-%02d", d);
                for (const char* t : {" 07:55:10", " 12:01:00", " 12:59:00", " 17:07:30"})
                    rows.emplace_back("INSERT INTO hr_punches (device_sn, pin, punch_time, employee_id) VALUES ('B', ?, ?, ?)",
                                      Args{std::to_string(e), std::string(date) + t, id});
            }
        }
        c->db().batch(rows);
        return c;
    }();
    return *company;
}

void BM_ComputeMonthFirstRun(benchmark::State& state) {
    testing::AttendanceCompany& company = month();
    std::int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the second and third passes would find the days already written and
        // measure a rerun. The pause keeps the delete out of the time.
        company.db().execute("DELETE FROM hr_attendance");
        state.ResumeTiming();
        written = AttendanceRepository(company.context()).computeAttendanceDays("2025-05-01", "2025-05-31");
    }
    state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_ComputeMonthFirstRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComputeMonthRerun(benchmark::State& state) {
    testing::AttendanceCompany& company = month();
    // Untimed pass that fills the days, so the loop measures a rerun even when a filter leaves the
    // first-run benchmark out.
    AttendanceRepository(company.context()).computeAttendanceDays("2025-05-01", "2025-05-31");
    std::int64_t written = 0;
    for (auto _ : state) written = AttendanceRepository(company.context()).computeAttendanceDays("2025-05-01", "2025-05-31");
    state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_ComputeMonthRerun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EvaluateDay(benchmark::State& state) {
    const PlannedDay plan{*parseDayStart("2025-05-05"), WorkShift{.id = 1, .code = "D", .name = "D"}, "work"};
    std::vector<LocalSeconds> punches;
    // The first and last punches belong to the neighbouring dates, so the evaluation gets more
    // than the four punches of May 5.
    for (const char* t : {"2025-05-04 17:02:00", "2025-05-05 07:55:10", "2025-05-05 12:01:00", "2025-05-05 12:59:00",
                          "2025-05-05 17:07:30", "2025-05-06 07:58:00"})
        punches.push_back(*parsePunchTime(t));
    for (auto _ : state) benchmark::DoNotOptimize(evaluateAttendanceDay(plan, punches, std::nullopt, std::nullopt));
}
BENCHMARK(BM_EvaluateDay);

testing::AttendanceCompany* fillMillionPunches(bool timeIndex) {
    {
        auto* c = new testing::AttendanceCompany;
        // Dropped before the insert, so the rows are never entered in it.
        if (!timeIndex) c->db().execute("DROP INDEX ix_hr_punch_time");
        // Punch i falls i * 191 seconds after the start of 2020, so the million rows reach January
        // 2026. Employees take turns: i = 1000 gives pin 0 and employee 1 again.
        c->db().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) INSERT INTO hr_punches "
            "(device_sn, pin, punch_time, employee_id) SELECT 'S', i % 1000, strftime('%Y-%m-%d %H:%M:%S', '2020-01-01', '+' "
            "|| (i * 191) || ' seconds'), 1 + i % 1000 FROM n");
        return c;
    }
}

// With the time index (the schema's), and as files were before it: the (employee, time) index alone.
void BM_PunchRangeQuery(benchmark::State& state) {
    static testing::AttendanceCompany* withIndex = fillMillionPunches(true);
    static testing::AttendanceCompany* without = nullptr;
    // Built only when the argument 0 is run. The argument must be 0 or 1, since any other value
    // would select this pointer without filling it.
    if (state.range(0) == 0 && !without) without = fillMillionPunches(false);
    DataGateway& db = (state.range(0) == 1 ? withIndex : without)->db();
    const char* sql =
        "SELECT employee_id, punch_time FROM hr_punches WHERE ignored = 0 AND employee_id IS NOT NULL AND punch_time >= ? "
        "AND punch_time < ?";
    // The bounds compare as text and the upper one is excluded, so February 1 is the last day
    // inside: 32 days, about 14 475 punches.
    const Args range{std::string("2021-01-01"), std::string("2021-02-02")};
    std::string plan;
    for (const Row& r : db.query(std::string("EXPLAIN QUERY PLAN ") + sql, range)) plan += r.text("detail") + "; ";
    std::size_t rows = 0;
    for (auto _ : state) rows = db.query(sql, range).size();
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(plan);
}
BENCHMARK(BM_PunchRangeQuery)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

testing::AttendanceCompany* leaveStaff() {
    auto* c = new testing::AttendanceCompany;
    DataGateway& db = c->db();
    // Takes the annual type with the lowest id; 0 means there is none and one is added.
    std::int64_t annual = queryInt(db, "SELECT id FROM hr_leave_types WHERE rule = 'annual' ORDER BY id LIMIT 1");
    if (annual == 0) annual = db.execute("INSERT INTO hr_leave_types (code, name, rule, days) VALUES ('BENCH_ANNUAL', 'سنوية', 'annual', 21)");
    // One transaction around all 14 000 inserts, seven for each employee, instead of a commit for
    // each.
    db.transaction([&] {
        for (int e = 1; e <= 2000; ++e) {
            // Years run from 2010 to 2023, months from 01 to 09 and days from 10 to 28, so every
            // date exists, even in February. Employee 1 gets 2011-02-11.
            const std::string join = "20" + std::to_string(10 + e % 14) + "-0" + std::to_string(1 + e % 9) + "-" +
                                     std::to_string(10 + e % 19);
            const std::int64_t id = db.execute("INSERT INTO hr_employees (code, name, status, join_date) VALUES (?, ?, 'active', ?)",
                                               {"L" + std::to_string(e), "موظف " + std::to_string(e), join});
            db.execute("INSERT INTO hr_contracts (employee_id, status, start_date, leave_days) VALUES (?, 'active', ?, ?)",
                       {id, join, static_cast<std::int64_t>(21 + e % 10)});
            for (const char* day : {"2024-01-01", "2025-01-01"})
                db.execute("INSERT INTO hr_leave_adjust (employee_id, type_id, day, days, note) VALUES (?, ?, ?, 2.5, 'x')",
                           {id, annual, std::string(day)});
            // Each leave spans seven calendar days but stores 5 as its days: 2024-03-03 ends on
            // 2024-03-09. The start is bound twice, once for each date column.
            for (const char* from : {"2024-03-03", "2024-11-10", "2025-07-01"})
                db.execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, days, status) VALUES (?, ?, ?, "
                           "date(?, '+6 days'), 5, 'approved')",
                           {id, annual, std::string(from), std::string(from)});
        }
    });
    return c;
}

void BM_ActiveEmployeesBrief(benchmark::State& state) {
    static testing::AttendanceCompany* company = leaveStaff();
    const LeaveBalanceService service(company->context());
    std::size_t rows = 0;
    // A fixed date keeps runs comparable; the leave of July 2025 starts after it.
    for (auto _ : state) rows = service.activeEmployeesBrief(std::string("2025-06-10")).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ActiveEmployeesBrief)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
