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
#include "inventory/stock/stock_rebuild.h"
#include "core/testing/workbook_files.h"

namespace tesvar {
namespace {

constexpr int kLines = 5000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-stock-take-bench.db";
}

// An empty company file with the schema, made anew.
std::shared_ptr<LocalDatabase> freshCompany(const std::string& path) {
    std::remove(path.c_str());
    auto db = std::make_shared<LocalDatabase>(path);
    db->open();
    ensureSchema(*db);
    return db;
}

void BM_CloseStockTake(benchmark::State& state) {
    auto db = freshCompany(companyPath());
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
    auto db = freshCompany(path);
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

// A company of 100 000 items (a barcode each) and one warehouse, for the count-file imports.
std::shared_ptr<LocalDatabase> importCompany(const std::string& path) {
    auto db = freshCompany(path);
    db->transaction([&] {
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
                    "INSERT INTO items (id, code, name, unit1, barcode1, item_type, avg_cost) "
                    "SELECT x, 'I' || x, 'صنف ' || x, 'حبة', '628' || (1000000 + x), 'stock', 4 FROM n");
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 100, 4 FROM items WHERE id % 2 = 0");
    });
    return db;
}

InventoryContext everything() {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.ledger.settings = std::make_shared<LedgerSettings>();
    return context;
}

// One import end to end on the counting screen's state: the counts saved, the file read, matched against
// every item, written with its record, and the session's lines read again.
void runImport(benchmark::State& state, const std::string& path, const std::string& fileName, const std::string& bytes,
               std::size_t expectedItems) {
    auto db = importCompany(path);
    const InventoryContext context = everything();
    StockTakeService service(db.get(), context);
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t take = service.createStockTake(std::nullopt, 1, 1);
        StockTakeSessionState session(db, context, 1, take);
        session.load();
        state.ResumeTiming();
        const auto file = session.readCountFile(fileName, bytes);
        if (!file || !session.applyCountFileImport(*file, true)) {
            state.SkipWithError("the import was refused");
            break;
        }
        if (file->match.itemQuantities.size() != expectedItems) state.SkipWithError("not every item matched");
        benchmark::DoNotOptimize(session.lines().size());
        state.PauseTiming();
        service.deleteStockTake(take);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// A counting device's text file of 50 000 lines (code,quantity), 40 000 distinct codes. Meant to take
// under 3 s end to end.
void BM_ImportCountTextFile(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "628" + std::to_string(1000000 + 1 + (i * 7) % 40000) + "," + std::to_string(1 + i % 5) + "\r\n";
    runImport(state, companyPath() + ".text", "count.txt", text, 40000);
    state.counters["lines"] = 50000;
}
BENCHMARK(BM_ImportCountTextFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// A workbook of 20 000 rows (barcode held as a number, book quantity, count, name) under a header. Meant to
// take under 3 s end to end.
void BM_ImportCountWorkbook(benchmark::State& state) {
    testing::FixtureSheet sheet{"الجرد", {{"الباركود", "الكمية الدفترية", "الكمية المجرودة", "اسم الصنف"}}};
    for (int i = 1; i <= 20000; ++i)
        sheet.rows.push_back({testing::FixtureCell::num("628" + std::to_string(1000000 + i)), testing::FixtureCell::num("100"),
                              testing::FixtureCell::num(std::to_string(i % 9) + ".5"), "صنف " + std::to_string(i)});
    runImport(state, companyPath() + ".book", "جرد.xlsx", testing::workbookBytes({sheet}), 20000);
    state.counters["rows"] = 20000;
}
BENCHMARK(BM_ImportCountWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1 000 000 moves of 10 000 items over 20 warehouses (200 000 balances).
std::shared_ptr<LocalDatabase> movesCompany(const std::string& path) {
    auto db = freshCompany(path);
    db->transaction([&] {
        db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20) "
                    "INSERT INTO warehouses (id, code, name) SELECT x, 'W' || x, 'مستودع ' || x FROM n");
        db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000) "
                    "INSERT INTO items (id, code, name, unit1, item_type) SELECT x, 'I' || x, 'صنف ' || x, 'حبة', 'stock' FROM n");
        db->execute("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 999999) "
                    "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, total_cost) "
                    "SELECT CASE WHEN x % 3 = 0 THEN 'sale' ELSE 'purchase' END, x / 50, date('2024-01-01', '+' || (x / 1000) || ' days'), "
                    "x % 10000 + 1, (x / 10000) % 20 + 1, CASE WHEN x % 3 = 0 THEN 0 ELSE 2 END, CASE WHEN x % 3 = 0 THEN 1 ELSE 0 END, "
                    "4 + x % 7, 0 FROM n");
        // Half the balances exist already, the other half are made by the rebuild.
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT i.id, w.id, 0, 0 FROM items i, warehouses w "
                    "WHERE (i.id + w.id) % 2 = 0");
    });
    return db;
}

// Every balance set to the sum of its moves over 1 000 000 moves. Meant to take under 5 s.
void BM_RebuildStockBalances(benchmark::State& state) {
    auto db = movesCompany(companyPath() + ".moves");
    InventoryContext context = everything();
    std::int64_t pairs = 0;
    for (auto _ : state) {
        pairs = rebuildStockBalanceRows(*db, context).pairs;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["moves"] = 1000000;
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_RebuildStockBalances)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cost replay over the same 1 000 000 moves, weighted and FIFO: reported, no target.
void BM_RecomputeStockCosts(benchmark::State& state) {
    auto db = movesCompany(companyPath() + ".costs");
    InventoryContext context = everything();
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.cost_method"] = state.range(0) ? "fifo" : "weighted";
    context.ledger.settings = settings;
    StockCostRebuild r;
    for (auto _ : state) {
        r = recomputeStockCostRows(*db, context);
        benchmark::DoNotOptimize(r);
    }
    state.counters["layers"] = static_cast<double>(r.layers);
    state.counters["uses"] = static_cast<double>(r.uses);
}
BENCHMARK(BM_RecomputeStockCosts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
