// The payroll computation of a month for 2 000 employees, each with three pay lines, a month of attendance (an
// absence, late days, overtime), a sick leave, an adjustment and a loan instalment, one employee after the
// other as a run computes them (goal: under 3 s), with the statements each employee costs.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "hr/payroll/payroll_service.h"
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

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
