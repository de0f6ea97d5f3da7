// Opening an up-to-date company file end to end: gateway, schema check, date check, device code, settings
// and unit names, as the boot does it.

#include <benchmark/benchmark.h>

#include "database/gateway/data_gateway.h"
#include "company/opening/company_open.h"
#include "company/testing/company_host.h"
#include "core/testing/temp_folder.h"

namespace {

// Opening from a screen, not at boot: no time limits.
struct BenchHost : tesvar::testing::TestCompanyHost {
    BenchHost() : TestCompanyHost(false) {}
};

tesvar::CompanyOpening quietOpening() {
    tesvar::CompanyOpening o;
    o.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
    o.rememberProfile = [](const tesvar::DatabaseProfile&) {};
    return o;
}

void BM_OpenUpToDateCompanyFile(benchmark::State& state) {
    tesvar::testing::TempFolder folder;
    const tesvar::DatabaseProfile profile{.path = folder.file("company.db"), .title = "bench", .year = 2026};
    {
        BenchHost host;
        tesvar::openCompanyDatabase(host, profile, true, {.managerPassword = "x"}, quietOpening());
        host.store.gateway()->close();
    }
    for (auto _ : state) {
        BenchHost host;
        tesvar::openCompanyDatabase(host, profile, false, {}, quietOpening());
        state.PauseTiming();
        host.store.gateway()->close();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_OpenUpToDateCompanyFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
