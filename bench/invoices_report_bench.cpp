// The invoices report and one profit tab at size.
//
// Detail view: from the filter to the shown rows of 10 000 documents with 5 lines each (the documents'
// statement with its correlated sums, the line statements of 400 ids, the shown rows and every visible
// cell's text, as the table asks for them, and the totals row). The goal is under 1 s.
//
// Profit: the product tab's one statement over 200 000 sales and return lines (20 000 documents of ten
// lines over 2 000 items).
//
// The files are built once in the temporary folder and kept for later runs. Each benchmark reports p50_ms
// and p95_ms over its iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/general/profit_analysis.h"
#include "reports/invoices/invoices_report.h"

namespace tesvar {
namespace {

template <class Call>
void invoicesBenchTimed(benchmark::State& state, Call&& call) {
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

std::string invoicesBenchPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name;
}

// `documents` sales (one in eight a return) of `lines` lines each over 2 000 items, in 2025.
std::shared_ptr<LocalDatabase> invoicesBenchCompany(const char* name, int documents, int lines) {
    auto d = std::make_shared<LocalDatabase>(invoicesBenchPath(name));
    d->open();
    ensureSchema(*d);
    if (queryInt(*d, "SELECT COUNT(*) FROM invoice_lines") == documents * lines) return d;
    std::cerr << "building " << invoicesBenchPath(name) << " (once)…\n";
    d->transaction([&] {
        for (const char* table : {"invoice_lines", "invoices", "items"}) d->execute(std::string("DELETE FROM ") + table);
        d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
                   "INSERT INTO items (id, code, name, avg_cost, last_cost) "
                   "SELECT x, 'I' || x, 'مادة ' || x, 5 + x % 40, 6 + x % 40 FROM n");
        d->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                   "INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value, tax_value, "
                   "net_total, paid_amount, payment_method, status, created_at) "
                   "SELECT x, 'S' || x, CASE WHEN x % 8 = 0 THEN 'sale_return' ELSE 'sale' END, "
                   "printf('2025-%02d-%02d', 1 + x % 12, 1 + x % 28), 500, 25, 71.25, 546.25, 300, "
                   "CASE WHEN x % 3 = 0 THEN 'credit' ELSE 'cash' END, "
                   "CASE WHEN x % 50 = 0 THEN 'draft' ELSE 'open' END, "
                   "printf('2025-%02d-%02dT10:00:00', 1 + x % 12, 1 + x % 28) FROM n",
                   {documents});
        d->execute("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ? - 1) "
                   "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, unit_name, total, "
                   "tax_value, cost) "
                   "SELECT 1 + x / ?, 1 + x % ?, 1 + (x * 7) % 2000, 2, 2, 50, 'حبة', 115, 15, "
                   "CASE WHEN x % 5 = 0 THEN 0 ELSE 60 END FROM n",
                   {documents * lines, lines, lines});
    });
    d->execute("ANALYZE");
    return d;
}

void BM_InvoicesDetailView10kDocuments(benchmark::State& state) {
    static auto db = invoicesBenchCompany("tesvar-invoices-bench-v1.db", 10000, 5);
    InvoicesReportState report("2025-12-31", [](const std::string&) { return true; });
    report.from = "2025-01-01";
    report.setDetail(true);
    invoicesBenchTimed(state, [&] {
        const unsigned ticket = report.beginLoad();
        report.finishLoad(ticket, loadInvoicesReport(*db, report.query({})));
        const auto shown = report.shownRows();
        const auto columns = report.visibleColumns();
        std::size_t characters = 0;
        for (const auto& row : shown)
            for (const InvoiceReportColumn* c : columns) characters += report.cellText(row, *c).size();
        const auto totals = report.totalsRow();
        benchmark::DoNotOptimize(characters);
        benchmark::DoNotOptimize(totals);
        return shown.size();
    });
}
BENCHMARK(BM_InvoicesDetailView10kDocuments)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProfitByProduct200kLines(benchmark::State& state) {
    static auto db = invoicesBenchCompany("tesvar-profit-bench-v1.db", 20000, 10);
    ReportFilter filter;
    filter.from = "2025-01-01";
    filter.to = "2025-12-31";
    invoicesBenchTimed(state, [&] {
        const ReportRows rows = loadProfitAnalysis(*db, filter, ProfitGrouping::product);
        benchmark::DoNotOptimize(rows);
        return rows.size();
    });
}
BENCHMARK(BM_ProfitByProduct200kLines)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace tesvar
