// The stock card of a busy item: 50 000 moves of one item over three years in five warehouses, each from a
// sale or purchase with its lines, beside as many moves of another item on the same documents. The file is
// built once in the temporary folder and kept for later runs.
//
// Each benchmark is what opening the card costs: the item, the opening balance and the period's totals over
// the whole period, the first page of rows with their documents, and the stock rows. The first page is meant
// to open in under 300 ms. Besides the mean, every benchmark reports p50_ms and p95_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/warehouses/item_movement.h"

namespace tesvar {
namespace {

constexpr int kMoves = 50000;
constexpr std::int64_t kItem = 1;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-stock-card-bench-v2.db";
}

void fill(DataGateway& db) {
    db.execute("INSERT INTO items (id, code, name, unit1) VALUES (1, '1', 'أرز بسمتي', 'كيس'), (2, '2', 'سكر', 'كيس')");
    db.execute("INSERT INTO partners (id, code, name) VALUES (1, 'C1', 'مؤسسة النور'), (2, 'V1', 'مورد الحبوب')");
    db.execute(
        "WITH RECURSIVE w(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM w WHERE x < 5) "
        "INSERT INTO warehouses (id, code, name) SELECT x, x, 'مستودع ' || x FROM w");
    // One document a move: every third a purchase, the others sales, dated over 1 095 days.
    db.execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
        "INSERT INTO invoices (id, doc_no, kind, doc_date, partner_id, warehouse_id) "
        "SELECT x, 'D-' || x, CASE WHEN x % 3 = 0 THEN 'purchase' ELSE 'sale' END, "
        "date('2023-01-01', '+' || (x * 1095 / ?) || ' days'), CASE WHEN x % 3 = 0 THEN 2 ELSE 1 END, 1 + x % 5 FROM n",
        {kMoves, kMoves});
    db.execute(
        "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price) "
        "SELECT id, 1, 1, 2, 'كيس', 1, 2, 30 FROM invoices UNION ALL "
        "SELECT id, 2, 2, 1, 'كيس', 1, 1, 12 FROM invoices");
    db.execute(
        "INSERT INTO stock_moves (doc_type, doc_id, line_no, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost) "
        "SELECT i.kind, i.id, l.line_no, i.doc_date, l.item_id, i.warehouse_id, CASE WHEN i.kind = 'purchase' THEN 3 * l.base_qty ELSE 0 END, "
        "CASE WHEN i.kind = 'sale' THEN l.base_qty ELSE 0 END, 20 FROM invoices i JOIN invoice_lines l ON l.invoice_id = i.id "
        "ORDER BY i.doc_date, i.id, l.line_no");
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT item_id, warehouse_id, SUM(qty_in - qty_out), 20 "
               "FROM stock_moves GROUP BY item_id, warehouse_id");
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM stock_moves WHERE item_id = 1") != kMoves) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"stock", "stock_moves", "invoice_lines", "invoices", "warehouses", "partners", "items"})
                    d->execute(std::string("DELETE FROM ") + table);
                fill(*d);
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

InventoryContext clerk(IdScope warehouses = std::nullopt) {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.warehouses = std::move(warehouses);
    return context;
}

template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rows = call();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["rows"] = static_cast<double>(rows);
}

// Opening the card: everything the first frame after the load shows.
void openCard(benchmark::State& state, const std::string& from, const std::string& to, IdScope warehouses = std::nullopt) {
    auto db = company();
    const InventoryContext context = clerk(std::move(warehouses));
    ItemStockCardState::Request request{.generation = 1, .itemId = kItem, .from = from, .to = to};
    timed(state, [&] {
        ItemStockCardState::Snapshot s = ItemStockCardState::fetch(db.get(), context, request);
        benchmark::DoNotOptimize(s);
        return s.moves.size();
    });
}

// The next page deep in the period, after the 40 000th move.
void BM_StockCardPageDeepInThePeriod(benchmark::State& state) {
    auto db = company();
    ItemMovementService movement(db.get(), clerk());
    const Row at = db->query("SELECT doc_date, id FROM stock_moves WHERE item_id = 1 ORDER BY doc_date, id LIMIT 1 OFFSET 40000").front();
    const StockCardCursor cursor{at.text("doc_date"), toIntOrZero(at["id"].loose())};
    timed(state, [&] {
        auto page = movement.stockCardMoves(kItem, "", "", cursor, ItemStockCardState::kPageSize);
        benchmark::DoNotOptimize(page);
        return page.size();
    });
}

void BM_StockCardWholeHistory(benchmark::State& s) { openCard(s, "", ""); }
// A company that keeps a second currency which none of the item's documents uses: the currency columns are
// decided by looking at every move of the period.
void BM_StockCardWholeHistoryWithASecondCurrency(benchmark::State& s) {
    company()->execute("INSERT INTO currencies (code, name, is_base) VALUES ('USD', 'دولار', 0)");
    openCard(s, "", "");
    company()->execute("DELETE FROM currencies WHERE code = 'USD'");
}
void BM_StockCardOneYear(benchmark::State& s) { openCard(s, "2025-01-01", "2025-12-31"); }
void BM_StockCardTwoWarehousesOfFive(benchmark::State& s) { openCard(s, "", "", std::set<std::int64_t>{2, 4}); }

BENCHMARK(BM_StockCardWholeHistory)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StockCardWholeHistoryWithASecondCurrency)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StockCardOneYear)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StockCardTwoWarehousesOfFive)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StockCardPageDeepInThePeriod)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
