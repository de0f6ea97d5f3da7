// The report engine and one general report at size.
//
// Redraw: what the generic report screen computes each time it draws the vouchers report of 3 000 rows in two
// groups with a net line: the display rows with their group totals, and the footer's totals. The goal is under
// 10 ms a redraw.
//
// Products: the products report's one statement over a year of 200 000 sales and return lines (20 000
// documents of ten lines over 2 000 items, one in eight a return), with the on-hand column per item. The file
// is built once in the temporary folder and kept for later runs.
//
// Each benchmark reports p50_ms and p95_ms over its iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/engine/generic_report.h"
#include "reports/general/general_reports.h"

namespace tesvar {
namespace {

template <class Call>
void reportsTimed(benchmark::State& state, Call&& call) {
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

void BM_GroupedRedraw3000(benchmark::State& state) {
    const ReportDefinition d = vouchersReport();
    ReportRows rows;
    for (int i = 0; i < 3000; ++i) {
        const bool receipt = i % 3 != 0;
        const std::string amount = formatAmount(1000.0 + i * 3.25);
        rows.push_back({"2025-03-" + std::to_string(1 + i % 28), std::to_string(i + 1), std::to_string(5000 + i),
                        receipt ? "قبض" : "صرف", "زبون رقم " + std::to_string(i % 97), "الصندوق الرئيسي", "تحصيل دفعة",
                        "—", receipt ? amount : "", receipt ? "" : amount, std::to_string(i + 1)});
    }
    const auto visible = visibleReportColumns(d, true);
    reportsTimed(state, [&] {
        auto shown = reportDisplayRows(d, visible, rows);
        auto totals = reportTotals(d, visible, rows);
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(totals);
        return shown.size();
    });
}
BENCHMARK(BM_GroupedRedraw3000)->Unit(benchmark::kMillisecond)->Iterations(200);

constexpr int kBenchItems = 2000;
constexpr int kBenchDocuments = 20000;
constexpr int kBenchLinesPerDocument = 10;

std::string reportsBenchPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-reports-bench-v1.db";
}

std::shared_ptr<LocalDatabase> productsCompany() {
    static std::shared_ptr<LocalDatabase> db = [] {
        auto d = std::make_shared<LocalDatabase>(reportsBenchPath());
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM invoice_lines") != kBenchDocuments * kBenchLinesPerDocument) {
            std::cerr << "building " << reportsBenchPath() << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"invoice_lines", "invoices", "stock", "items"})
                    d->execute(std::string("DELETE FROM ") + table);
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO items (id, code, name, avg_cost, last_cost) "
                           "SELECT x, 'I' || x, 'مادة ' || x, 5 + x % 40, 6 + x % 40 FROM n",
                           {kBenchItems});
                d->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 100, avg_cost FROM items");
                d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value, tax_value, "
                           "net_total, status, created_at) "
                           "SELECT x, 'S' || x, CASE WHEN x % 8 = 0 THEN 'sale_return' ELSE 'sale' END, "
                           "printf('2025-%02d-%02d', 1 + x % 12, 1 + x % 28), 1000, 50, 142.5, 1092.5, "
                           "CASE WHEN x % 50 = 0 THEN 'draft' ELSE 'open' END, "
                           "printf('2025-%02d-%02dT10:00:00', 1 + x % 12, 1 + x % 28) FROM n",
                           {kBenchDocuments});
                d->execute("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1) "
                           "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total, "
                           "tax_value, cost) "
                           "SELECT 1 + x / ?, 1 + x % ?, 1 + (x * 7) % ?, 2, 2, 50, 115, 15, "
                           "CASE WHEN x % 5 = 0 THEN 0 ELSE 60 END FROM n",
                           {kBenchDocuments * kBenchLinesPerDocument, kBenchLinesPerDocument, kBenchLinesPerDocument,
                            kBenchItems});
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

void BM_ProductsLoader200kLines(benchmark::State& state) {
    auto db = productsCompany();
    const ReportDefinition d = productsReport();
    ReportFilter filter;
    filter.from = "2025-01-01";
    filter.to = "2025-12-31";
    reportsTimed(state, [&] {
        auto rows = d.loader(*db, filter);
        benchmark::DoNotOptimize(rows);
        return rows.size();
    });
}
BENCHMARK(BM_ProductsLoader200kLines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tesvar
