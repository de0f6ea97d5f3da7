// Opening an up-to-date company file end to end: gateway, schema check, date check, device code, settings
// and unit names, as the boot does it.

#include <benchmark/benchmark.h>

#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "database/setup/company_open.h"
#include "database/testing/temp_folder.h"

namespace {

class BenchHost : public tesvar::CompanyHost {
public:
    tesvar::SettingsStore& settingsStore() override { return store; }
    std::optional<tesvar::DatabaseProfile> profile() const override { return current; }
    void setProfile(const tesvar::DatabaseProfile& p) override { current = p; }
    bool isBooting() const override { return false; }
    void setBootStep(const std::string& text) override { step = text; }
    std::string bootStep() const override { return step; }
    void enterLoginStage() override {}

    tesvar::SettingsStore store;
    std::optional<tesvar::DatabaseProfile> current;
    std::string step;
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
