// The web-lead import at its bound: 40 full pages of 500 rows from the fake sheet web app over TLS on
// 127.0.0.1 into a fresh company file (goal: the whole run under 20 s).
#include <benchmark/benchmark.h>

#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_store.h"
#include "crm/testing/crm_fixture.h"
#include "crm/testing/fake_lead_feed.h"

namespace tesvar {
namespace {

void BM_WebLeadImportFortyPages(benchmark::State& state) {
    testing::TempFolder folder;
    testing::FakeLeadFeed feed(folder.path(), "bench-token");
    feed.generateRows(40 * 500 + 1);
    MemorySecretStore secrets;
    const SettingsVault vault("BENCHDEVICEBENCHDEVI", secrets);
    const auto http = std::make_shared<CurlHttpClient>();
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<testing::CrmCompany>();
        LeadStore store(company->crmContext(), vault, http, {.caFile = feed.caFile()});
        store.saveLeadSheetLink(feed.url(), "bench-token", 15);
        state.ResumeTiming();
        const LeadImportSummary summary = store.importLeadsFromSheet();
        if (summary.inserted != 20000 || summary.pages != 40) state.SkipWithError("the import did not take 40 full pages");
        state.PauseTiming();
        company.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = 20000;
}
BENCHMARK(BM_WebLeadImportFortyPages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
