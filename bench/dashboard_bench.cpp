// The home dashboard and the stock balances at size.
//
// Best sellers: the first read of the eight best sellers after the file is opened, over 100 000 and 1 000 000
// items sold.
//
// Dashboard: the sales dashboard's whole load (the ten figures, the eight best-selling items, the overdue
// instalments) on a worker thread, as the home tab runs it, over 1 000 000 invoice lines (100 000 documents
// of ten lines over 5 000 items, one in eight a return, one in fifty a draft). The goal is 500 ms; the eight
// best sellers group every line of the file, which is most of the load.
//
// Balances: one stock balances query per keystroke (the search texts "1", "12", "123", "1234") over 20 000
// items in five warehouses, with and without a warehouse: the whole list, and what the screen reads (the
// list's count and totals and its first page).
//
// The files are built once in the temporary folder and kept for later runs. Each benchmark reports p50_ms
// and p95_ms over its iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/dashboard/sales_dashboard_state.h"
#include "reports/ledger/statement_query_service.h"
#include "bench/call_times.h"

namespace tesvar {
namespace {

template <class Call>
void dashboardTimed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    std::size_t produced = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        produced = call();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["rows"] = static_cast<double>(produced);
}

std::string benchPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name;
}

constexpr int kItems = 5000;
constexpr int kDocuments = 100000;
constexpr int kLinesPerDocument = 10;

std::shared_ptr<LocalDatabase> salesCompany() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = benchPath("tesvar-dashboard-bench-v1.db");
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM invoice_lines") != kDocuments * kLinesPerDocument) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"invoice_lines", "invoices", "stock", "items", "installments"})
                    d->execute(std::string("DELETE FROM ") + table);
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO items (id, code, name, avg_cost, last_cost) "
                           "SELECT x, 'I' || x, 'مادة ' || x, 5 + x % 40, 6 + x % 40 FROM n",
                           {kItems});
                d->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1 + id % 5, 100, avg_cost FROM items");
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value, tax_value, "
                           "net_total, status) "
                           "SELECT x, 'S' || x, CASE WHEN x % 8 = 0 THEN 'sale_return' WHEN x % 9 = 0 THEN 'purchase' "
                           "ELSE 'sale' END, printf('2025-%02d-%02d', 1 + x % 12, 1 + x % 28), 1000, 50, 142.5, 1092.5, "
                           "CASE WHEN x % 50 = 0 THEN 'draft' ELSE 'open' END FROM n",
                           {kDocuments});
                d->execute("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1) "
                           "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total, "
                           "tax_value, cost) "
                           "SELECT 1 + x / ?, 1 + x % ?, 1 + (x * 7) % ?, 2, 2, 50, 115, 15, "
                           "CASE WHEN x % 5 = 0 THEN 0 ELSE 60 END FROM n",
                           {kDocuments * kLinesPerDocument, kLinesPerDocument, kLinesPerDocument, kItems});
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
                           "INSERT INTO installments (plan_id, no, due_date, amount, paid) "
                           "SELECT 1 + x / 12, 1 + x % 12, printf('2025-%02d-15', 1 + x % 12), 100, CASE WHEN x % 3 = 0 THEN 100 ELSE 0 END FROM n");
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

void BM_SalesDashboardLoad1MLines(benchmark::State& state) {
    auto db = salesCompany();
    DataScopes scopes;
    scopes.warehouses = std::set<std::int64_t>{1, 2, 3};
    dashboardTimed(state, [&] {
        // On a worker, as the home tab loads it.
        auto data = std::async(std::launch::async, [&] { return loadSalesDashboardData(db, scopes, "2025-06-15", true); }).get();
        benchmark::DoNotOptimize(data);
        return data.topItems.size() + data.figures.size();
    });
    state.SetLabel("before: 1 235-1 352 ms real at load 14-17 (2 860-3 003 at load 34), the best sellers summing every line");
}
BENCHMARK(BM_SalesDashboardLoad1MLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// The best sellers of a catalogue where every item has sold: `items` items each on two lines of documents of
// ten lines in three branches (one document in eight a return, one in fifty a draft), so the kept totals hold
// a row for nearly every item and branch. Built once per size in the temporary folder.
std::string bestSellersPath(int items) { return benchPath(("tesvar-best-sellers-bench-v1-" + std::to_string(items) + ".db").c_str()); }

void buildBestSellersCompany(int items) {
    const std::string path = bestSellersPath(items);
    LocalDatabase d(path);
    d.open();
    ensureSchema(d);
    const int lines = 2 * items, documents = lines / kLinesPerDocument;
    if (queryInt(d, "SELECT COUNT(*) FROM items") == items && queryInt(d, "SELECT COUNT(*) FROM invoice_lines") == lines) return;
    std::cerr << "building " << path << " (once)…\n";
    d.transaction([&] {
        for (const char* table : {"invoice_lines", "invoices", "items"}) d.execute(std::string("DELETE FROM ") + table);
        d.execute("DELETE FROM _sales_item_totals");
        d.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                  "INSERT INTO items (id, code, name, avg_cost, last_cost) "
                  "SELECT x, 'I' || x, 'مادة ' || x, 5 + x % 40, 6 + x % 40 FROM n",
                  {items});
        d.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                  "INSERT INTO invoices (id, doc_no, kind, doc_date, branch_id, total_before, discount_value, tax_value, "
                  "net_total, status) "
                  "SELECT x, 'S' || x, CASE WHEN x % 8 = 0 THEN 'sale_return' ELSE 'sale' END, "
                  "printf('2025-%02d-%02d', 1 + x % 12, 1 + x % 28), 1 + x % 3, 1000, 50, 142.5, 1092.5, "
                  "CASE WHEN x % 50 = 0 THEN 'draft' ELSE 'open' END FROM n",
                  {documents});
        // Line x sells item 1 + (x * 7919) % items: every item twice, on documents far apart.
        d.execute("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1) "
                  "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total, tax_value, cost) "
                  "SELECT 1 + x / ?, 1 + x % ?, 1 + (x * 7919) % ?, 1 + x % 3, 1 + x % 3, 50, 57.5 * (1 + x % 7), "
                  "7.5 * (1 + x % 7), CASE WHEN x % 5 = 0 THEN 0 ELSE 30 END FROM n",
                  {lines, kLinesPerDocument, kLinesPerDocument, items});
    });
    d.execute("ANALYZE");
}

// The first best sellers after the company file is opened (the home tab's first load), the file opened
// afresh for every iteration; the catalogue's size is the argument.
void BM_BestSellersFirstCall(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    buildBestSellersCompany(items);
    std::vector<double> ms;
    std::size_t produced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_shared<LocalDatabase>(bestSellersPath(items));
        db->open();
        ensureSchema(*db);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const Rows top = StatementQueryService(db).salesByItemWithProfit(8);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        produced = top.size();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    reportCallTimes(state, std::move(ms));
    state.counters["rows"] = static_cast<double>(produced);
    state.SetLabel(items == 100000 ? "goal 200 ms; before: 214 ms (max 220), every figure of every item summed"
                                   : "before: 2 885 ms (max 3 655)");
}
BENCHMARK(BM_BestSellersFirstCall)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kStockItems = 20000;
constexpr int kWarehouses = 5;

std::shared_ptr<LocalDatabase> stockCompany() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = benchPath("tesvar-balances-bench-v1.db");
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM stock") != kStockItems * kWarehouses) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"stock", "items", "warehouses"}) d->execute(std::string("DELETE FROM ") + table);
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO warehouses (id, code, name) SELECT x, 'W' || x, 'مستودع ' || x FROM n",
                           {kWarehouses});
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO items (id, code, name, avg_cost) SELECT x, printf('%06d', x), 'مادة رقم ' || x, 5 FROM n",
                           {kStockItems});
                d->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT i.id, w.id, 1 + (i.id + w.id) % 30, 5 "
                           "FROM items i, warehouses w");
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

void BM_StockBalancesPerKeystroke(benchmark::State& state) {
    auto db = stockCompany();
    StatementQueryService service(db);
    const std::optional<std::int64_t> warehouse = state.range(0) ? std::optional<std::int64_t>(2) : std::nullopt;
    const std::vector<std::string> typed = {"1", "12", "123", "1234"};
    std::size_t i = 0;
    dashboardTimed(state, [&] {
        const Rows rows = service.queryStockBalances(typed[i++ % typed.size()], warehouse);
        return rows.size();
    });
    state.SetLabel("the whole list, as a printout reads it; before: p95 252 ms");
}
BENCHMARK(BM_StockBalancesPerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the screen reads per keystroke: the list's count and totals and its first page of 200 rows.
void BM_StockBalancesFirstPagePerKeystroke(benchmark::State& state) {
    auto db = stockCompany();
    StatementQueryService service(db);
    const std::optional<std::int64_t> warehouse = state.range(0) ? std::optional<std::int64_t>(2) : std::nullopt;
    const std::vector<std::string> typed = {"1", "12", "123", "1234"};
    std::size_t i = 0;
    dashboardTimed(state, [&] {
        const std::string& text = typed[i++ % typed.size()];
        const StockBalancesSummary summary = service.queryStockBalancesSummary(text, warehouse);
        const Rows rows = service.queryStockBalancesPage(text, warehouse, 0, 200);
        benchmark::DoNotOptimize(summary);
        return rows.size();
    });
    state.SetLabel("goal p95 50 ms; before: p95 252 ms reading the whole list per keystroke");
}
BENCHMARK(BM_StockBalancesFirstPagePerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tesvar
