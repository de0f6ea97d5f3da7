// Draining the e-invoice queue: 200 prepared 20-line documents waiting, sent by one batch to the fake
// gateway on 127.0.0.1 answering at once and after 300 ms. Documents per second, and the time each document
// takes beyond the gateway's own latency (the batch sends one after the other, in chain order).
//
//   tesvar-bench-einvoice-queue
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "einvoice/queue/tests/queue_fixture.h"

namespace {

using namespace tesvar;
using namespace tesvar::testing;

constexpr int kWaiting = 200;

// The linked company of the queue's tests with 200 documents prepared once; every run sends them again.
struct Company : LinkedCompany {
    Company() {
        ZatcaQueue queue = make();
        for (int i = 0; i < kWaiting; ++i)
            if (!queue.prepareZatcaDocument(file.addSale(20))) throw std::runtime_error("not prepared");
    }
    ZatcaQueue make() { return ZatcaQueue(file.db(), settings, options()); }
};

Company& company() {
    static Company c;
    return c;
}

void BM_DrainWaitingDocuments(benchmark::State& state) {
    Company& c = company();
    const auto latency = std::chrono::milliseconds(state.range(0));
    c.gateway.setLatency(latency);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The same stored documents wait again: sent as they are, nothing is generated.
        c.file.db()->execute("UPDATE zatca_docs SET status = 'ready'");
        ZatcaQueue queue = c.make();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const BulkSendResult result = queue.sendWaitingZatcaDocuments();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.sent != kWaiting) state.SkipWithError("not every document was accepted");
    }
    const double documents = static_cast<double>(kWaiting) * static_cast<double>(state.iterations());
    state.counters["docs_per_s"] = documents / seconds;
    state.counters["ms_per_doc_over_latency"] = seconds * 1000.0 / documents - static_cast<double>(latency.count());
    c.gateway.setLatency(std::chrono::milliseconds(0));
}
BENCHMARK(BM_DrainWaitingDocuments)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrainWaitingDocuments)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
