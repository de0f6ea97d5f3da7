// The employees screen's reload on a staff of 5 000: the HR lookups (departments, jobs, branches, cost centres
// and the employees not ended) and the search of three letters over the active employees, as one list
// reload runs them (goal: under 100 ms together); and each alone.

#include <benchmark/benchmark.h>

#include <memory>

#include "hr/repository/hr_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

testing::HrCompany& staff() {
    static testing::HrCompany* company = [] {
        auto* c = new testing::HrCompany;
        c->addStaff(5000);
        for (int i = 1; i <= 40; ++i) c->addJob("J" + std::to_string(i), "وظيفة " + std::to_string(i));
        for (int i = 1; i <= 10; ++i) c->addBranch("B" + std::to_string(i), "فرع " + std::to_string(i));
        for (int i = 1; i <= 30; ++i) c->addCostCenter("C" + std::to_string(i), "مركز " + std::to_string(i));
        return c;
    }();
    return *company;
}

void BM_EmployeesReload(benchmark::State& state) {
    const HrContext context = staff().context();
    std::size_t shown = 0;
    for (auto _ : state) {
        const HrLookups lookups = loadHrLookups(context);
        const std::vector<Employee> found = HrRepository(context).searchEmployees("active", "أحم");
        shown = found.size() + lookups.employees.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_EmployeesReload)->Unit(benchmark::kMillisecond);

void BM_SearchThreeLetters(benchmark::State& state) {
    const HrContext context = staff().context();
    for (auto _ : state) benchmark::DoNotOptimize(HrRepository(context).searchEmployees("active", "أحم"));
}
BENCHMARK(BM_SearchThreeLetters)->Unit(benchmark::kMillisecond);

void BM_LoadHrLookups(benchmark::State& state) {
    const HrContext context = staff().context();
    for (auto _ : state) benchmark::DoNotOptimize(loadHrLookups(context));
}
BENCHMARK(BM_LoadHrLookups)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
