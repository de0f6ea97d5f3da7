// The onboarding of a device: the certificate request with its key (goal ≥ 200 per second), a whole link
// run of 6 compliance samples against the fake gateway on 127.0.0.1 answering at once (goal under 2 s), and
// the rebuild of 2 000 documents signed with an earlier certificate (goal ≥ 50 per second).
//
//   tesvar-bench-einvoice-onboarding
#include <benchmark/benchmark.h>

#include "core/secrets/secret_store.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/onboarding/csr_request.h"
#include "einvoice/onboarding/device_link_run.h"
#include "einvoice/onboarding/link_lists.h"

namespace {

using namespace tesvar;
using namespace tesvar::testing;

struct Linking {
    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    TestCertificate certificate = issueCertificate();
    FakeGateway gateway{certificate.pem, "production-secret"};
    CurlHttpClient http;
    SettingsMap settings = phaseTwoSettings(kDeviceA);

    ZatcaService service() {
        ZatcaService::Options o;
        o.secretStore = &store;
        o.chainLocks = &locks;
        o.http = &http;
        o.gatewayOrigin = gateway.origin();
        o.hasPermission = [](std::string_view) { return true; };
        return ZatcaService(file.db(), settings, o);
    }
    bool link() {
        LinkRunContext context;
        context.service = [this] { return service(); };
        return runDeviceOnboarding(context, csrProfileFromSettings(settings, true), {}, {}, "123456").ok;
    }
};

void BM_BuildCsrBundle(benchmark::State& state) {
    const CsrProfile profile = csrProfileFromSettings(phaseTwoSettings(kDeviceA));
    for (auto _ : state) benchmark::DoNotOptimize(buildCsrBundle(profile));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildCsrBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeLinkRun(benchmark::State& state) {
    Linking l;
    for (auto _ : state) {
        if (!l.link()) state.SkipWithError("the link run failed");
    }
}
BENCHMARK(BM_WholeLinkRun)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RestampStaleDocuments(benchmark::State& state) {
    Linking l;
    if (!l.link()) {
        state.SkipWithError("the link run failed");
        return;
    }
    DataGateway& db = *l.file.db();
    std::vector<std::int64_t> ids;
    db.transaction([&] {
        for (int i = 0; i < 2000; ++i) ids.push_back(l.file.addSale(1));
    });
    ZatcaService s = l.service();
    for (auto _ : state) {
        state.PauseTiming();
        // Every document stored under an earlier certificate: not final, not signed with the current one.
        db.execute("DELETE FROM zatca_docs");
        db.transaction([&] {
            for (std::int64_t id : ids)
                db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status, xml, qr, egs) VALUES (?, 'u', 'failed', '<old/>', 'x', ?)",
                           {id, std::string(kDeviceA)});
        });
        state.ResumeTiming();
        const RestampResult r = restampPeriodDocuments(s, db, l.settings, std::nullopt, std::nullopt);
        if (r.prepared != 2000) state.SkipWithError("not every document was rebuilt");
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RestampStaleDocuments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
