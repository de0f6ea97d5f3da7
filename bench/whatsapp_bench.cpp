// The outbox worker's daily-cap count (today's sent rows) over an outbox of 100 000 sent rows spread over
// 100 days; goal under 5 ms. The range on the (status, sent_at) index against the plain substr count.
#include <benchmark/benchmark.h>

#include <chrono>

#include "company/messaging/whatsapp_worker.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

// Builds the outbox that both counts read. The home folder is declared before the store, so the
// store is destroyed first, while its file's folder still exists.
struct Outbox {
    testing::TestHome home;
    std::unique_ptr<WhatsAppOutbox> store;
    std::string day;
    Outbox() {
        store = std::make_unique<WhatsAppOutbox>(home.file("wa_outbox.db"));
        // Read once, so that the day asked for and the ages of all rows are measured from the same
        // moment.
        const auto now = std::chrono::system_clock::now();
        day = localIsoDate(now);
        store->database().rawTransaction([&](TransactionGateway& t) {
            for (int i = 0; i < 100'000; ++i) {
                // i % 100 steps back 0 to 99 times 24 hours, which puts 1 000 of the 100 000 rows
                // on each step.
                const std::string at = outboxTimeText(now - std::chrono::hours(24 * (i % 100)));
                t.execute("INSERT INTO wa_outbox (to_no, body, status, created_at, sent_at) VALUES "
                          "('999500000001', 'x', 'sent', ?, ?)",
                          {at, at});
            }
            return 0;
        });
    }
};

// Filled at the first call and shared by both benchmarks, which call it before their timed loops.
Outbox& outbox() {
    static Outbox o;
    return o;
}

void BM_DailyCapCount(benchmark::State& state) {
    auto& o = outbox();
    for (auto _ : state) benchmark::DoNotOptimize(countSentOn(*o.store, o.day));
    state.counters["rows_today"] = static_cast<double>(countSentOn(*o.store, o.day));
}
BENCHMARK(BM_DailyCapCount)->Unit(benchmark::kMillisecond);

// The comparison case: wrapping sent_at in substr hides it from an index range, so every sent row,
// here all 100 000, has its first ten characters compared.
void BM_DailyCapCountBySubstr(benchmark::State& state) {
    auto& o = outbox();
    for (auto _ : state)
        benchmark::DoNotOptimize(queryInt(o.store->database(),
                                          "SELECT COUNT(*) FROM wa_outbox WHERE status = 'sent' AND "
                                          "substr(sent_at, 1, 10) = ?",
                                          {o.day}));
}
BENCHMARK(BM_DailyCapCountBySubstr)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
