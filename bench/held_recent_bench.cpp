// The cashier's held orders and recent invoices on a large company: 300 000 sales, returns and quotations
// over 3 000 shifts (one file kept in the temporary folder for later runs).
//
// Hold and resume of a 200-line cart: the hold written in one transaction with its recovery-file mark, the
// order read back, put into the cart and its recovery file, and removed. The recent invoices' one query: the
// latest 60 of the open shift, of the whole branch, and with a typed search. Each reports p50_ms and p95_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/held/held_orders.h"
#include "pos/recent/recent_invoices.h"

namespace tesvar {
namespace {

constexpr int kDocuments = 300000;
constexpr std::size_t kCartLines = 200;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-held-recent-bench.db";
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM invoices") != kDocuments) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                d->execute("DELETE FROM invoices");
                d->execute(R"sql(
                    WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
                    INSERT INTO invoices (doc_no, kind, doc_date, net_total, shift_id, buyer_name, buyer_phone,
                                          created_at, payment_method)
                    SELECT 'S' || x,
                           CASE WHEN x % 20 = 0 THEN 'sale_return' WHEN x % 15 = 0 THEN 'quote'
                                WHEN x % 50 = 1 THEN 'purchase' ELSE 'sale' END,
                           '2026-03-07', 10 + x % 300, 1 + x / 100,
                           CASE WHEN x % 3 = 0 THEN 'زبون ' || (x % 997) ELSE '' END,
                           CASE WHEN x % 4 = 0 THEN '05' || (10000000 + x) ELSE '' END,
                           '2026-03-07T10:00:00', 'cash'
                    FROM n)sql",
                           {kDocuments});
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(call());
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_HoldAndResume200Lines(benchmark::State& state) {
    auto db = company();
    testing::TempFolder folder;
    CashierSetup setup;
    setup.gateway = db.get();
    setup.context.ledger.settings = std::make_shared<LedgerSettings>();
    setup.terminal = "BENCH";
    setup.recoveryFile = folder.path() / "cart.json";
    CashierScreenState cart(setup);
    HeldOrderService service(db.get());
    std::vector<DocumentLine> lines;
    for (std::size_t i = 0; i < kCartLines; ++i) {
        DocumentLine l;
        l.item_id = static_cast<std::int64_t>(i + 1);
        l.item_name = "صنف " + std::to_string(i);
        l.qty = 1 + i % 3;
        l.price = 5 + i;
        l.tax_rate = 15;
        l.serial = "A" + std::to_string(i) + ", B" + std::to_string(i);
        lines.push_back(l);
    }
    timed(state, [&] {
        cart.replaceLines(lines);
        const auto start = std::chrono::steady_clock::now();
        const auto id = holdCart(cart, service, "طاولة", std::nullopt);
        const auto order = service.readHeldOrder(*id);
        resumeHeldOrder(cart, service, *order);
        const double ms = since(start);
        benchmark::DoNotOptimize(cart.lines().size());
        return ms;
    });
}

void BM_RecentInvoices(benchmark::State& state) {
    auto db = company();
    RecentInvoicesQuery query;
    query.shiftId = 1500;
    query.shiftOnly = state.range(0) == 0;
    if (state.range(0) == 2) query.search = "0510";
    const DataScopes scopes;
    timed(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        const auto rows = loadRecentInvoices(db.get(), scopes, query);
        const double ms = since(start);
        benchmark::DoNotOptimize(rows.size());
        return ms;
    });
}

BENCHMARK(BM_HoldAndResume200Lines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// 0: the open shift, 1: the whole branch, 2: a typed search over the branch.
BENCHMARK(BM_RecentInvoices)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
