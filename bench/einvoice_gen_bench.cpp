// The generation of a phase-2 e-invoice into the device chain, signed, for 20-line sales, on a company file
// that already holds 100 000 documents of the device: one thread, and 8 threads on one gateway (the chain
// lock and the file's write lock make them take turns; together they must not be slower). And the
// submission of a generated document to the fake gateway on 127.0.0.1 answering at once.
//
//   tesvar-bench-einvoice-gen
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/secrets/secret_store.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"

namespace {

using namespace tesvar;
using namespace tesvar::testing;

constexpr int kPool = 3000;
constexpr int kLongPool = 300;  // 200-line sales

struct Company {
    CompanyFile file;
    MemorySecretStore store;
    std::vector<std::int64_t> invoices;
    std::vector<std::int64_t> longInvoices;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> nextLong{0};

    TestCertificate certificate = issueCertificate();

    Company() {
        writeCredentialRow(*file.db(), store, linkedRow(certificate), true);
        file.db()->transaction([&] {
            for (int i = 1; i <= 100000; ++i) {
                file.db()->execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, invoice_hash, prev_hash, status, egs) "
                                   "VALUES (?, 'u', ?, 'h', 'p', 'accepted', ?)",
                                   {1000000 + i, i, kDeviceA});
            }
            for (int i = 0; i < kPool; ++i) invoices.push_back(file.addSale(20));
            for (int i = 0; i < kLongPool; ++i) longInvoices.push_back(file.addSale(200));
        });
    }
    std::int64_t take() { return invoices[next++ % invoices.size()]; }
    std::int64_t takeLong() { return longInvoices[nextLong++ % longInvoices.size()]; }
};

Company& company() {
    static Company c;
    return c;
}

void BM_GenerateSignedTwentyLines(benchmark::State& state) {
    Company& c = company();
    ZatcaService service(c.file.db(), phaseTwoSettings(), {.secretStore = &c.store});
    for (auto _ : state) benchmark::DoNotOptimize(service.generateZatcaDocument(c.take()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateSignedTwentyLines)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();
BENCHMARK(BM_GenerateSignedTwentyLines)->Unit(benchmark::kMillisecond)->Iterations(50)->Threads(8)->UseRealTime();

// A 200-line sale read from the file, its e-invoice built, signed and written into the chain.
void BM_GenerateSignedTwoHundredLines(benchmark::State& state) {
    Company& c = company();
    ZatcaService service(c.file.db(), phaseTwoSettings(), {.secretStore = &c.store});
    for (auto _ : state) benchmark::DoNotOptimize(service.generateZatcaDocument(c.takeLong()));
    state.counters["invoices/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("before: 134/s once, 43-55/s when it was found slow; the older code on this machine 77-82/s");
}
BENCHMARK(BM_GenerateSignedTwoHundredLines)->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_SubmitToTheGateway(benchmark::State& state) {
    Company& c = company();
    FakeGateway gateway(c.certificate.pem, "production-secret");
    CurlHttpClient http;
    ZatcaService service(c.file.db(), phaseTwoSettings(),
                         {.secretStore = &c.store, .http = &http, .baseUrl = gateway.baseUrl()});
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 200; ++i) {
        ids.push_back(c.take());
        service.generateZatcaDocument(ids.back());
    }
    std::size_t at = 0;
    for (auto _ : state) {
        // The gateway answers 200: the row turns accepted and the same row is sent again next round.
        benchmark::DoNotOptimize(service.submitZatcaDocument(ids[at++ % ids.size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitToTheGateway)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
