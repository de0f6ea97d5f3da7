// The items list on a large company: 100 000 items, 1 000 000 stock moves over 20 000 documents, a stock
// row per item in each of two warehouses, and 20 000 invoice lines. The file is built once in the temporary
// folder and kept for later runs.
//
// Each benchmark is one page as the list loads it: the screen's reload (first page by code with the count of
// matching items) and the first page by code alone (both meant to stay under 100 ms), by name, by movement
// (with the move counts of every item kept between first pages, and what counting them costs), and a later
// page by movement (read from the order the first page kept). Besides the mean, every benchmark reports
// p50_ms and p95_ms over its iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/catalogue/items_list_screen_state.h"
#include "inventory/catalogue/items_pages.h"
#include "bench/call_times.h"

namespace tesvar {
namespace {

constexpr int kItems = 100000;
constexpr int kMoves = 1000000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-items-list-bench-v1.db";
}

// The catalogue: `items` items with a price and a stock row in each of two warehouses.
void fillCatalogue(DataGateway& db, int items) {
    db.execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الرئيسي'), ('2', 'الفرع')");
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO items (code, name, barcode1, avg_cost, min_qty)
        SELECT x, 'مادة ' || x || ' ' || (x % 97), '628' || printf('%010d', (x * 7919) % 10000000000), (x % 97) * 0.75, x % 7
        FROM n)sql",
               {items});
    db.execute("INSERT INTO item_prices (item_id, level, price) SELECT id, 1, 10 + id % 50 FROM items");
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT i.id, w.id, i.id % 40, 2 FROM items i, warehouses w");
}

void fill(DataGateway& db) {
    fillCatalogue(db, kItems);
    // Moves spread unevenly: a few items move often, most rarely; ten lines per document.
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost)
        SELECT CASE WHEN x % 2 = 0 THEN 'sale' ELSE 'purchase' END, x / 10, '2026-01-01',
               1 + ((x * x) % ?), 1 + x % 2, CASE WHEN x % 2 = 1 THEN 1 ELSE 0 END, CASE WHEN x % 2 = 0 THEN 1 ELSE 0 END, 2
        FROM n)sql",
               {kMoves, kItems});
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000)
        INSERT INTO invoices (doc_no, kind, doc_date) SELECT x, 'sale', '2026-01-01' FROM n)sql");
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000)
        INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty) SELECT 1 + x % 2000, x, 1 + (x * 31) % ?, 1 FROM n)sql",
               {kItems});
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM items") != kItems || queryInt(*d, "SELECT COUNT(*) FROM stock_moves") != kMoves) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"invoice_lines", "invoices", "stock_moves", "stock", "item_prices", "items", "warehouses"})
                    d->execute(std::string("DELETE FROM ") + table);
                fill(*d);
            });
            d->execute("ANALYZE");
        }
        InventoryContext context;
        ItemService(d.get(), context).prepareTextIndex();
        return d;
    }();
    return db;
}

InventoryContext clerk() {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.ledger.scopes.securityLevel = 9;
    return context;
}

template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = call();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["rows"] = static_cast<double>(found);
}

void firstPage(benchmark::State& state, const char* sort) {
    ItemsPages pages(*company(), clerk());
    timed(state, [&] {
        pages.setQuery({}, sort);
        auto page = pages.loadItemsListPage(0, ItemsPages::kPageSize);
        benchmark::DoNotOptimize(page);
        return page.size();
    });
}

void BM_FirstPageByCode(benchmark::State& state) { firstPage(state, "code"); }
// before: every item was sorted by name for the page, 22.0 ms real (77.8 ms on a loaded machine).
void BM_FirstPageByName(benchmark::State& state) {
    firstPage(state, "name");
    state.SetLabel("before: 22.0 ms real, 22.0 ms CPU");
}
// The first page by movement once the counts of every item are kept (the first list opened computes them).
void BM_FirstPageByMoves(benchmark::State& state) {
    countItemMoves(*company(), std::nullopt);
    firstPage(state, "moves");
}

// What that first computation costs: the moves of every item counted.
void BM_CountAllItemMoves(benchmark::State& state) {
    timed(state, [&] {
        auto counts = countItemMoves(*company(), std::nullopt);
        benchmark::DoNotOptimize(counts);
        return counts.size();
    });
}

void BM_LaterPageByMoves(benchmark::State& state) {
    ItemsPages pages(*company(), clerk());
    pages.setQuery({}, "moves");
    pages.loadItemsListPage(0, ItemsPages::kPageSize);
    int offset = ItemsPages::kPageSize;
    timed(state, [&] {
        auto page = pages.loadItemsListPage(offset, ItemsPages::kPageSize);
        offset = offset + ItemsPages::kPageSize >= kItems ? ItemsPages::kPageSize : offset + ItemsPages::kPageSize;
        benchmark::DoNotOptimize(page);
        return page.size();
    });
}

void BM_FirstPageSearched(benchmark::State& state) {
    ItemsPages pages(*company(), clerk());
    timed(state, [&] {
        pages.setQuery({.text = "مادة 12"}, "code");
        auto page = pages.loadItemsListPage(0, ItemsPages::kPageSize);
        benchmark::DoNotOptimize(page);
        return page.size();
    });
}

// What the screen does on opening: the first page by code with the count of matching items.
void BM_ListReloadByCode(benchmark::State& state) {
    ItemsListScreenState list(company(), clerk());
    timed(state, [&] {
        list.reloadItemsList();
        return list.rows().size();
    });
}

// The search of the items list as the first act after the company file is opened, on a catalogue of 100 000
// and of 1 000 000 items (built once each, without moves): the first page alone, and the screen's reload (the
// first page and the count of matching items). The file is opened afresh for every iteration.
std::string cataloguePath(int items) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-items-search-bench-v1-" + std::to_string(items) + ".db";
}

std::shared_ptr<LocalDatabase> openCatalogue(int items) {
    auto d = std::make_shared<LocalDatabase>(cataloguePath(items));
    d->open();
    ensureSchema(*d);
    if (queryInt(*d, "SELECT COUNT(*) FROM items") != items) {
        std::cerr << "building " << cataloguePath(items) << " (once)…\n";
        d->transaction([&] {
            for (const char* table : {"stock", "item_prices", "items", "warehouses"}) d->execute(std::string("DELETE FROM ") + table);
            fillCatalogue(*d, items);
        });
        d->execute("ANALYZE");
        ItemService(d.get(), InventoryContext{}).prepareTextIndex();
    }
    return d;
}

template <class Call>
void firstCallTimed(benchmark::State& state, Call&& call) {
    const int items = static_cast<int>(state.range(0));
    openCatalogue(items);
    std::vector<double> ms;
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = openCatalogue(items);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        found = call(db);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    reportCallTimes(state, std::move(ms));
    state.counters["rows"] = static_cast<double>(found);
}

void BM_SearchedFirstPageFirstCall(benchmark::State& state) {
    firstCallTimed(state, [](const std::shared_ptr<LocalDatabase>& db) {
        ItemsPages pages(*db, clerk());
        pages.setQuery({.text = "مادة 12"}, "code");
        return pages.loadItemsListPage(0, ItemsPages::kPageSize).size();
    });
    state.SetLabel(state.range(0) == kItems ? "goal 50 ms; before: 97 ms (max 103), the common word read from the text index"
                                            : "before: 1 209 ms (max 1 509)");
}

void BM_SearchedListReloadFirstCall(benchmark::State& state) {
    firstCallTimed(state, [](const std::shared_ptr<LocalDatabase>& db) {
        ItemsListScreenState list(db, clerk());
        list.applySearch("مادة 12");
        return list.rows().size();
    });
    state.SetLabel(state.range(0) == kItems ? "before: 173 ms (max 196)" : "before: 2 327 ms (max 2 801)");
}

// The first page of 10 items by code where those ten items carry a company's whole history: `lines` sale lines
// spread over them (with the document's stock move beside each line), on a catalogue of 1 000 items, at 20 000
// and at 200 000 lines back to back. Each item's number of documents is read for the page, as the file keeps it:
// goal ×10 history ≤ ×1.5 for the same page and under 50 ms. Before the counts were kept it counted every move
// of each shown item: 21.8 ms at 20 000 lines, 306–319 ms at 200 000, 1.87 s at 1 000 000.
std::shared_ptr<LocalDatabase> movedCompany(int lines) {
    static std::map<int, std::shared_ptr<LocalDatabase>> made;
    auto& d = made[lines];
    if (d) return d;
    const char* base = std::getenv("TMPDIR");
    const std::string path = std::string(base && *base ? base : "/tmp") + "/tesvar-items-moved-bench-v1-" + std::to_string(lines) + ".db";
    d = std::make_shared<LocalDatabase>(path);
    d->open();
    ensureSchema(*d);
    if (queryInt(*d, "SELECT COUNT(*) FROM invoice_lines") != lines) {
        std::cerr << "building " << path << " (once)…\n";
        d->transaction([&] {
            for (const char* table : {"invoice_lines", "invoices", "stock_moves", "stock", "item_prices", "items", "warehouses"})
                d->execute(std::string("DELETE FROM ") + table);
            fillCatalogue(*d, 1000);
            // Ten lines a sale, each of one of the ten first items by code.
            d->execute(R"sql(
                WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
                INSERT INTO invoices (id, doc_no, kind, doc_date) SELECT x, x, 'sale', '2026-01-01' FROM n)sql",
                       {lines / 10});
            d->execute(R"sql(
                WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1)
                INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty)
                SELECT 1 + x / 10, 1 + x % 10, (SELECT id FROM items WHERE code = CAST(1 + x % 10 AS TEXT)), 1 FROM n)sql",
                       {lines});
            d->execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_out, unit_cost) "
                       "SELECT 'sale', l.invoice_id, '2026-01-01', l.item_id, 1, 1, 2 FROM invoice_lines l");
        });
    }
    return d;
}

void BM_FirstPageOfTenMovedItems(benchmark::State& state) {
    const auto db = movedCompany(static_cast<int>(state.range(0)));
    ItemsPages pages(*db, clerk());
    timed(state, [&] {
        pages.setQuery({}, "code");
        auto page = pages.loadItemsListPage(0, 10);
        benchmark::DoNotOptimize(page);
        if (page.empty() || pages.moves(*page.front().id) != state.range(0) / 10) state.SkipWithError("the page's counts are wrong");
        return page.size();
    });
}
BENCHMARK(BM_FirstPageOfTenMovedItems)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK(BM_SearchedFirstPageFirstCall)->Arg(kItems)->Arg(10 * kItems)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchedListReloadFirstCall)->Arg(kItems)->Arg(10 * kItems)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_ListReloadByCode)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPageByCode)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPageByName)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPageSearched)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPageByMoves)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CountAllItemMoves)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LaterPageByMoves)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
