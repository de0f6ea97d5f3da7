// Closing a stock take of 5 000 counted lines, each a difference, under a perpetual inventory: the moves,
// layers and balances through the stock engine and one difference journal, in one transaction. Meant to
// take under 2 s. Each iteration opens a fresh session on the file left by the one before (not timed).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/stocktake/stock_take_service.h"
#include "inventory/stocktake/stock_take_states.h"

namespace tesvar {
namespace {

constexpr int kLines = 5000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-stock-take-bench.db";
}

void BM_CloseStockTake(benchmark::State& state) {
    std::remove(companyPath().c_str());
    auto db = std::make_shared<LocalDatabase>(companyPath());
    db->open();
    ensureSchema(*db);
    db->transaction([&] {
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        db->execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون'), ('511', 'فروقات الجرد')");
        db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                    "INSERT INTO items (id, code, name, unit1, item_type, avg_cost) SELECT x, 'I' || x, 'صنف ' || x, 'حبة', 'stock', 4 FROM n",
                    {kLines});
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 100, 4 FROM items");
    });
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["system.inventory_method"] = "perpetual";
    context.ledger.settings = settings;
    StockTakeService service(db.get(), context);
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t take = service.createStockTake(std::nullopt, 1, 1);
        // Every other line a surplus, the rest a shortage.
        db->execute("INSERT INTO stock_take_lines (take_id, item_id, book_qty, counted_qty, unit_cost) "
                    "SELECT ?, s.item_id, s.qty, s.qty + CASE WHEN s.item_id % 2 = 0 THEN 1 ELSE -1 END, s.avg_cost FROM stock s",
                    {take});
        state.ResumeTiming();
        const StockTakeCloseResult r = service.closeStockTake(take, 1);
        benchmark::DoNotOptimize(r);
        if (r.adjustedLines != kLines) state.SkipWithError("not every line was settled");
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_CloseStockTake)->Unit(benchmark::kMillisecond)->Iterations(3);

// One scan on the counting screen of a session with 5 000 lines: the lookup, the count and the reload of
// the screen's lines. Meant to take under 150 ms.
void BM_ScanIntoLargeSession(benchmark::State& state) {
    const std::string path = companyPath() + ".scan";
    std::remove(path.c_str());
    auto db = std::make_shared<LocalDatabase>(path);
    db->open();
    ensureSchema(*db);
    db->transaction([&] {
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                    "INSERT INTO items (id, code, name, unit1, barcode1, item_type, avg_cost) "
                    "SELECT x, 'I' || x, 'صنف ' || x, 'حبة', '628' || x, 'stock', 4 FROM n",
                    {kLines});
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 100, 4 FROM items");
    });
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    StockTakeService service(db.get(), context);
    const std::int64_t take = service.createStockTake(std::nullopt, 1, 1);
    service.insertAllStockItems(take);
    StockTakeSessionState session(db, context, 1, take);
    session.load();
    int n = 0;
    for (auto _ : state) {
        session.scan("628" + std::to_string(1 + (n++ % kLines)));
        benchmark::DoNotOptimize(session.lines().size());
    }
}
BENCHMARK(BM_ScanIntoLargeSession)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
