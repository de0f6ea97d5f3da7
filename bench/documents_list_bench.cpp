// The documents list on a large company: 1 000 000 sales over three years (about 900 a day), a tenth of them
// on credit with a linked collection, one in fifty with a return. The file is built once in the temporary
// folder and kept for later runs. The figures to watch: the first page of a 30-day period, a page at offset
// 10 000 of a year, the "unpaid" filter over a year, the count and total of the whole selection, and the
// search (which ignores the period) for a number part, a partner name and a text that matches nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "trade/doclist/documents_list.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

// 1 000 000 sales; TESVAR_BENCH_SALES gives another count for the searches' growth (the periods of the
// page figures are those of the million).
int salesCount() {
    const char* given = std::getenv("TESVAR_BENCH_SALES");
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : 1000000;
}
const int kInvoices = salesCount();

std::string companyPath(int invoices) {
    const char* base = std::getenv("TMPDIR");
    // v3: the documents' list keeps their texts; a file built before would list them without.
    return std::string(base && *base ? base : "/tmp") + "/tesvar-documents-list-bench-v3-" + std::to_string(invoices) + ".db";
}

void fill(DataGateway& db, int invoices) {
    db.execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'الرئيسي')");
    db.execute("INSERT INTO partners (id, code, name, kind, mobile) VALUES (1, 'C1', 'زبون أول', 'customer', '0501')");
    db.execute("INSERT INTO journals (id, doc_no, doc_date) VALUES (1, 'R1', '2025-01-01')");
    // Dates from 2023-01-01 on, newest ids latest; every tenth sale on credit and half paid.
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, partner_id, payment_method, net_total, paid_amount,
                              is_posted, status, created_at)
        SELECT 'S' || x, 'sale', date('2023-01-01', '+' || (x / 913) || ' days'), 1, CASE WHEN x % 10 = 0 THEN 1 END,
               CASE WHEN x % 10 = 0 THEN 'credit' ELSE 'cash' END, 100 + x % 50,
               CASE WHEN x % 10 = 0 THEN 50 ELSE 100 + x % 50 END, 1, 'open',
               date('2023-01-01', '+' || (x / 913) || ' days') || 'T10:00:00' FROM n)sql",
               {invoices});
    db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) SELECT id, 1, 20 FROM invoices WHERE id % 20 = 0");
    db.execute(R"sql(INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, source_doc_id, net_total, paid_amount,
                                           is_posted, status)
                     SELECT 'R' || id, 'sale_return', doc_date, 1, id, 10, 0, 1, 'open' FROM invoices WHERE id % 50 = 0)sql");
}

// The company of `invoices` sales, opened once per process.
std::shared_ptr<LocalDatabase> company(int invoices = kInvoices) {
    static std::map<int, std::shared_ptr<LocalDatabase>> open;
    std::shared_ptr<LocalDatabase>& db = open[invoices];
    if (!db) db = [invoices] {
        const std::string path = companyPath(invoices);
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'") != invoices) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                for (const char* table : {"invoice_collections", "invoices", "journals", "partners", "warehouses"})
                    d->execute(std::string("DELETE FROM ") + table);
                fill(*d, invoices);
            });
            d->execute("ANALYZE");
        }
        // The documents written above wait for the text index, as after an upgrade or a large sync: the index
        // takes in one slice here and one more at each search, so the searches below run with nearly every
        // document still listed and compare the texts the list keeps beside them.
        prepareDocumentTextIndex(*d);
        preparePartnerTextIndex(*d);
        // As while the program's background work takes in the lists: a search takes no slice of its own, so
        // the list stays as long through every run.
        setTextIndexUpkeepCheck([](const DataGateway&) { return true; });
        return d;
    }();
    return db;
}

// The last day of the data: 1 000 000 / 913 days after 2023-01-01.
constexpr const char* kLastDay = "2026-01-01";

void page(benchmark::State& state, const char* from, const char* filter, int offset) {
    auto db = company();
    std::size_t rows = 0;
    for (auto _ : state) {
        const Rows r = loadDocumentListPage(*db, {}, "sale", from, kLastDay, "", filter, 101, offset);
        rows = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void summary(benchmark::State& state, const char* from, const char* filter) {
    auto db = company();
    std::int64_t count = 0;
    for (auto _ : state) {
        const auto s = loadDocumentListSummary(*db, {}, "sale", from, kLastDay, "", filter);
        count = s.count;
        benchmark::DoNotOptimize(s);
    }
    state.counters["count"] = static_cast<double>(count);
}

void BM_FirstPage30Days(benchmark::State& s) { page(s, "2025-12-02", "all", 0); }
void BM_PageAtOffset10000OfAYear(benchmark::State& s) { page(s, "2025-01-01", "all", 10000); }
void BM_UnpaidFirstPageOfAYear(benchmark::State& s) { page(s, "2025-01-01", "unpaid", 0); }
void BM_Summary30Days(benchmark::State& s) { summary(s, "2025-12-02", "all"); }
void BM_SummaryUnpaidOfAYear(benchmark::State& s) { summary(s, "2025-01-01", "unpaid"); }
// The page with its count and total, as the list asks them at each search: the waiting documents the text
// finds are compared once, then the count and total, then the page. first_ms is the first search of the
// process, on a file just opened. before: the figure of the earlier query, measured the same way.
void search(benchmark::State& state, const char* text, const char* before = nullptr, int invoices = kInvoices) {
    auto db = company(invoices);
    // The documents still listed for the text index.
    const std::int64_t waitingDocuments = queryInt(*db, "SELECT COUNT(*) FROM search_invoices_pending");
    std::size_t rows = 0;
    double firstMs = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<DocumentSearchWaiting> waiting = readDocumentSearchWaiting(*db, text);
        const DocumentSearchWaiting* read = waiting ? &*waiting : nullptr;
        const auto s = loadDocumentListSummary(*db, {}, "sale", "", "", text, "all", read);
        const Rows r = loadDocumentListPage(*db, {}, "sale", "", "", text, "all", 101, 0, read);
        if (firstMs < 0)
            firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        rows = r.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["first_ms"] = firstMs;
    state.counters["waiting"] = static_cast<double>(waitingDocuments);
    if (before) state.SetLabel(std::string("goal 50 ms; before: ") + before);
}
// The page alone, without the count and total: the partner's 100 000 sales match, and only the page's 101
// rows have their computed columns worked out.
void BM_SearchPartnerNamePageOnly(benchmark::State& state) {
    auto db = company();
    std::size_t rows = 0;
    for (auto _ : state) {
        const Rows r = loadDocumentListPage(*db, {}, "sale", "", "", "زبون أول", "all", 101, 0);
        rows = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel("before: 605 ms real, 171 ms CPU");
}
void BM_SearchNumberMatchingNothing(benchmark::State& s) { search(s, "ZZZ9"); }
void BM_SearchPartOfANumber(benchmark::State& s) { search(s, "99999"); }
// The partner's 100 000 sales are walked newest first as far as the page, and counted and summed from the
// index of documents by partner.
void BM_SearchPartnerName(benchmark::State& s) {
    search(s, "زبون أول", "1089 ms real, 351 ms CPU (every match read, sorted and summed from the documents)");
}

// The partner-name search with 100 000 and then 1 000 000 sales waiting for the text index, back to back: the
// waiting documents' plain numbers cannot hold a name in Arabic, so neither count is compared one by one.
void BM_SearchPartnerNameWaiting(benchmark::State& s) {
    search(s, "زبون أول", "94-117 ms at 1 000 000 waiting, linear in the documents waiting", static_cast<int>(s.range(0)));
}

// A plain number part with 100 000 and then 1 000 000 sales waiting, back to back: every waiting text is
// compared, once for the page and its count and total (19 found of the million, 1 of the 100 000).
void BM_SearchPartOfANumberWaiting(benchmark::State& s) {
    search(s, "99999", "92-104 ms at 1 000 000 waiting: the waiting texts compared for the page, then again for the count",
           static_cast<int>(s.range(0)));
}

BENCHMARK(BM_FirstPage30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAtOffset10000OfAYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpaidFirstPageOfAYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryUnpaidOfAYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNumberMatchingNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPartOfANumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPartnerName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPartnerNamePageOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPartnerNameWaiting)->ArgName("sales")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPartOfANumberWaiting)->ArgName("sales")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
