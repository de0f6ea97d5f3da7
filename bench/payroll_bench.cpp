// The payroll computation of a month for 2 000 employees, each with three pay lines, a month of attendance (an
// absence, late days, overtime), a sick leave, an adjustment and a loan instalment, one employee after the
// other as a run computes them (goal: under 3 s), with the statements each employee costs; then a run of
// 1 000 employees created and posted, and a run of 10 000 created.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "hr/payroll/payroll_service.h"
#include "hr/settlements/provision_service.h"
#include "hr/settlements/settlement_service.h"
#include "hr/records/employee.h"
#include "hr/testing/payroll_fixture.h"

namespace tesvar {
namespace {

constexpr int kPayrollStaff = 2000;

testing::PayrollCompany& payrollMonth() {
    static testing::PayrollCompany* company = [] {
        auto* c = new testing::PayrollCompany;
        c->addPayrollStaff(kPayrollStaff, "2026-03");
        return c;
    }();
    return *company;
}

void BM_ComputeMonthForTheStaff(benchmark::State& state) {
    testing::PayrollCompany& company = payrollMonth();
    std::vector<Employee> staff;
    for (const Row& r : company.db().query("SELECT * FROM hr_employees ORDER BY code")) staff.push_back(employeeFromRow(r));
    auto counting = std::make_shared<testing::CountingGateway>(company.db());
    HrContext context = company.context();
    context.gateway = counting;
    std::size_t statements = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        counting->reset();
        lines = 0;
        const PayrollService service(context);
        for (const Employee& e : staff) lines += service.computeEmployee(e, "2026-03").lines.size();
        statements = counting->statements();
    }
    state.counters["employees"] = static_cast<double>(staff.size());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["statements_per_employee"] = static_cast<double>(statements) / static_cast<double>(staff.size());
}
BENCHMARK(BM_ComputeMonthForTheStaff)->Unit(benchmark::kMillisecond)->Iterations(3);

// A month's run for 1 000 employees (goal: createRun under 10 s), and the posting of that run: the merged
// salary journal, the instalments marked and the attendance of the month locked in slices of 400.
constexpr int kRunStaff = 1000;

// One company per staff size, built once and kept for the whole program.
testing::PayrollCompany& runMonth(int staff = kRunStaff) {
    static auto* companies = new std::map<int, testing::PayrollCompany*>;
    testing::PayrollCompany*& company = (*companies)[staff];
    if (!company) company = [staff] {
        auto* c = new testing::PayrollCompany;
        c->addPayrollStaff(staff, "2026-04");
        c->addAccount("5101", "الرواتب", "", "expense");
        c->addAccount("5102", "مصروف التأمينات", "", "expense");
        c->addAccount("2201", "التأمينات المستحقة", "", "liability");
        c->setHrSetting("acc.salaries", "5101");
        c->setHrSetting("acc.gosi_expense", "5102");
        c->setHrSetting("acc.gosi_payable", "2201");
        const std::int64_t parent = c->id("1141");
        c->db().transaction([&] {
            for (const Row& r : c->db().query("SELECT id, code FROM hr_employees")) {
                const std::int64_t account = c->db().execute(
                    "INSERT INTO accounts (code, name, parent_id, category, level, is_active) VALUES (?, 'موظف', ?, 'asset', 8, 1)",
                    {"1141" + r.text("code") + "0", parent});
                c->db().execute("UPDATE hr_employees SET account_id = ? WHERE id = ?", {account, r["id"]});
            }
        });
        return c;
    }();
    return *company;
}

void createRunOf(benchmark::State& state, int staff) {
    testing::PayrollCompany& company = runMonth(staff);
    const PayrollService service(company.context());
    std::int64_t employees = 0;
    for (auto _ : state) {
        const std::int64_t run = service.createRun(std::nullopt, std::nullopt, "2026-04").first;
        state.PauseTiming();
        employees = queryInt(company.db(), "SELECT COUNT(*) FROM hr_run_emps WHERE run_id = ?", {run});
        service.deleteRun(run);
        state.ResumeTiming();
    }
    state.counters["employees"] = static_cast<double>(employees);
    // Flat from one staff size to the next when the run grows no faster than the staff.
    state.counters["per_employee"] = benchmark::Counter(static_cast<double>(employees) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CreateRunForTheStaff(benchmark::State& state) {
    createRunOf(state, kRunStaff);
    state.SetLabel("before: 334 ms (0.42-0.52 s on the screen)");
}
BENCHMARK(BM_CreateRunForTheStaff)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same run for ten times the staff (10 000 employees, each with a loan): each employee's instalments are
// found by index, so the run takes about ten times as long, not a hundred.
void BM_CreateRunForTenTimesTheStaff(benchmark::State& state) {
    createRunOf(state, 10 * kRunStaff);
    state.SetLabel("goal about 10x the staff's run; before: 17.1 s (11-22 s on the screen), every loan plan read whole");
}
BENCHMARK(BM_CreateRunForTenTimesTheStaff)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PostRunOfTheStaff(benchmark::State& state) {
    testing::PayrollCompany& company = runMonth();
    const PayrollService service(company.context());
    const std::int64_t run = service.createRun(std::nullopt, std::nullopt, "2026-04").first;
    company.db().execute("UPDATE hr_runs SET status = 'approved' WHERE id = ?", {run});
    std::int64_t lines = 0, locked = 0;
    for (auto _ : state) {
        const std::int64_t journal = service.postRun(run, std::nullopt, "2026-04-30", 1);
        state.PauseTiming();
        lines = queryInt(company.db(), "SELECT COUNT(*) FROM journal_lines WHERE journal_id = ?", {journal});
        locked = queryInt(company.db(), "SELECT COUNT(*) FROM hr_attendance WHERE locked = 2");
        service.unpostRun(run);
        state.ResumeTiming();
    }
    state.counters["journal_lines"] = static_cast<double>(lines);
    state.counters["days_locked"] = static_cast<double>(locked);
    service.deleteRun(run);
}
BENCHMARK(BM_PostRunOfTheStaff)->Unit(benchmark::kMillisecond)->Iterations(2);

// The provisions tab's load of a month not yet posted: every employee's award, leave balance and booked
// provisions. The staff of the runs above (1 000 employees with pay lines, leave, adjustments and loans).
void BM_ProvisionsLoadOfTheStaff(benchmark::State& state) {
    testing::PayrollCompany& company = runMonth();
    const ProvisionService service(company.context());
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto months = service.listProvisionMonths();
        rows = service.computeProvisions("2026-04").size();
        benchmark::DoNotOptimize(months);
    }
    state.counters["employees"] = static_cast<double>(rows);
}
BENCHMARK(BM_ProvisionsLoadOfTheStaff)->Unit(benchmark::kMillisecond)->Iterations(2);

// One settlement computed from the employee's data at the end date.
void BM_ComputeSettlement(benchmark::State& state) {
    testing::PayrollCompany& company = runMonth();
    const SettlementService service(company.context());
    Settlement s;
    s.employee_id = queryInt(company.db(), "SELECT MIN(id) FROM hr_employees");
    s.end_date = "2026-04-30";
    s.notice_given = false;
    for (auto _ : state) {
        service.computeSettlement(s, true);
        benchmark::DoNotOptimize(s.net);
    }
}
BENCHMARK(BM_ComputeSettlement)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
