// The VAT return of a quarter holding 200 000 documents and 1 000 000 lines (sales, returns and purchases,
// two rates, document discounts, dollar sales), each put through the e-invoice's arithmetic; and a yearly
// depreciation run over 5 000 assets, one journal of 10 000 lines in one transaction (each iteration runs the
// next year, so every asset is charged).
//
// The VAT return of a year of 100 000 and of 1 000 000 documents (five lines each), with its workbook and its
// printout, reports the memory it held at its peak: heap_peak_mb counts what the program allocated beyond what
// it held before the return (every operator new of the process is counted), rss_growth_mb how far the process's
// high-water mark rose. The year's files are built once in the temporary folder and kept for later runs.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/assets/fixed_assets.h"
#include "reports/vat/vat_return.h"

// Every allocation of the process, counted by its usable size: what is held now and the most held since the
// last reset.
namespace {
// Both counters are atomic because allocations can come from several threads; held rises and falls
// with live blocks, while peak only rises between resets.
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Takes the block from malloc and books the size malloc really gave it, which may exceed the size
// asked for. Release reads that same figure back from the block, so the held count returns to
// where it stood once a block is freed.
void* countedAllocation(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhausted memory, while
    // operator new must give a valid pointer even for size 0; so one byte is asked for instead.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // fetch_add returns the count before the addition, so the size is added once more to get the
    // total with this block in it: 1000 held and a block of 24 give 1000 back and 1024 as now.
    const std::int64_t now = heldBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                             static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the value another thread stored, so the loop ends either
    // when this total is recorded or when a higher one already stands. Relaxed order is enough,
    // since the number guards no other data.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void countedRelease(void* p) noexcept {
    if (!p) return;
    // The size has to be read before the free, because afterwards the pointer no longer names a
    // block.
    heldBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

// The new and delete forms are replaced together: each release reads the size malloc gave and
// hands the block to free, so it must have come from malloc. Memory a C library takes by calling
// malloc itself does not pass here and shows only in the resident size.
void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { countedRelease(p); }
void operator delete[](void* p) noexcept { countedRelease(p); }
// The size the compiler passes is ignored; the amount subtracted has to be the usable size that
// was added, not the size requested.
void operator delete(void* p, std::size_t) noexcept { countedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { countedRelease(p); }

namespace {

using namespace tesvar;

constexpr int kInvoices = 200'000;
constexpr int kLinesPerInvoice = 5;
constexpr int kAssets = 5'000;

// The schema is ensured on every opening, so a file just created and one kept from an earlier run
// are both ready for queries when this returns.
std::shared_ptr<LocalDatabase> openCompany(const std::string& path) {
    auto db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
    db->open();
    ensureSchema(*db);
    return db;
}

// The kind follows from the number: of every 50 documents 40 are sales, 5 sale returns, 1 a
// purchase return (i % 50 = 9) and 4 purchases. Adding i % 91 days to 1 April gives 1 April to 30
// June, so every document falls in the quarter. Every seventh has a discount of 50, and its head
// adds up as 500 - 50 + 40.5 = 490.5; every eleventh adds 10 of extra value, and every 97th
// carries the rate 3.75.
void makeVatCompany(LocalDatabase& db) {
    // The order matters: the lines are selected from the invoices already inserted, five for each,
    // and ANALYZE comes last so that the planner's statistics describe the filled tables.
    db.batch({
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kInvoices) +
         ") INSERT INTO invoices (id, doc_no, kind, doc_date, status, rate, total_before, discount_value, extra_value, "
         "tax_value, tax2_value, net_total) SELECT i, i, CASE WHEN i % 10 < 8 THEN 'sale' WHEN i % 10 = 8 THEN "
         "'sale_return' WHEN i % 50 = 9 THEN 'purchase_return' ELSE 'purchase' END, date('2025-04-01', '+' || (i % 91) || "
         "' days'), 'posted', CASE WHEN i % 97 = 0 THEN 3.75 ELSE 1 END, 500, CASE WHEN i % 7 = 0 THEN 50 ELSE 0 END, "
         "CASE WHEN i % 11 = 0 THEN 10 ELSE 0 END, CASE WHEN i % 7 = 0 THEN 40.5 ELSE 45 END, 0, "
         "CASE WHEN i % 7 = 0 THEN 490.5 ELSE 545 END + CASE WHEN i % 11 = 0 THEN 10 ELSE 0 END FROM n"},
        {"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(kLinesPerInvoice) +
         ") INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, discount_value, tax_rate, tax_value, total) "
         "SELECT i.id, n.k, 1, 1, 100, 0, CASE WHEN n.k = 5 THEN 0 ELSE 15 END, CASE WHEN n.k = 5 THEN 0 WHEN i.id % 7 = 0 "
         "THEN 13.5 ELSE 15 END / 1.0 * CASE WHEN n.k = 5 THEN 0 ELSE 0.75 END, 100 + CASE WHEN n.k = 5 THEN 0 WHEN i.id % 7 "
         "= 0 THEN 10.125 ELSE 11.25 END FROM invoices i CROSS JOIN n"},
        {"ANALYZE"},
    });
}

void VatReturnOfAQuarter(benchmark::State& state) {
    // Static, so that a repeated call reuses the company instead of building a million lines
    // again. The folder is declared before the database and is therefore destroyed after it, once
    // the database object has let go of its file.
    static testing::TempFolder folder;
    static std::shared_ptr<LocalDatabase> db = [] {
        auto d = openCompany((folder.path() / "vat.db").string());
        makeVatCompany(*d);
        return d;
    }();
    VatReturnService service(db, std::make_shared<LedgerSettings>());
    for (auto _ : state) {
        const VatReturn r = service.computeVatReturn("2025-04-01", "2025-06-30", "الربع الثاني 2025");
        benchmark::DoNotOptimize(r.salesTotal);
    }
    state.counters["documents"] = kInvoices;
    state.counters["lines"] = kInvoices * kLinesPerInvoice;
}
BENCHMARK(VatReturnOfAQuarter)->Unit(benchmark::kMillisecond)->Iterations(3);

// An unset and an empty TMPDIR both fall back to /tmp; with TMPDIR=/var/tmp the name a.db gives
// /var/tmp/a.db.
std::string benchPath(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so a difference of two
// readings shows only growth beyond the highest point the process had reached before.
long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A year of sales, returns and purchases, five lines each, spread evenly over 2025; kept between runs.
std::shared_ptr<LocalDatabase> vatYear(std::int64_t documents) {
    // Each document count has its own file. The reuse test below compares nothing but the number
    // of invoices, so a file whose data was made by other rules is still reused as long as its
    // name and count match; changed rules need a new suffix.
    const std::string path = benchPath("tesvar-vat-year-" + std::to_string(documents) + "-v1.db");
    auto db = openCompany(path);
    // A new file counts 0 and is filled; a file with any other count is emptied and filled again.
    if (queryInt(*db, "SELECT COUNT(*) FROM invoices") != documents) {
        std::cerr << "building " << path << " (once)…\n";
        // The day offset is an integer division by documents + 1, which keeps the last document
        // inside the year: for 100 000 documents, 100 000 × 365 / 100 001 gives 364, which is 31
        // December, whereas dividing by 100 000 would give 365 and the first day of 2026.
        db->batch({
            {"DELETE FROM invoice_lines"},
            {"DELETE FROM invoices"},
            {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO invoices (id, doc_no, "
             "kind, doc_date, status, rate, total_before, discount_value, extra_value, tax_value, tax2_value, net_total) "
             "SELECT i, i, CASE WHEN i % 10 < 8 THEN 'sale' WHEN i % 10 = 8 THEN 'sale_return' WHEN i % 50 = 9 THEN "
             "'purchase_return' ELSE 'purchase' END, date('2025-01-01', '+' || ((i * 365) / ?) || ' days'), 'posted', "
             "CASE WHEN i % 97 = 0 THEN 3.75 ELSE 1 END, 500, CASE WHEN i % 7 = 0 THEN 50 ELSE 0 END, CASE WHEN i % 11 = 0 "
             "THEN 10 ELSE 0 END, CASE WHEN i % 7 = 0 THEN 40.5 ELSE 45 END, 0, CASE WHEN i % 7 = 0 THEN 490.5 ELSE 545 END "
             "+ CASE WHEN i % 11 = 0 THEN 10 ELSE 0 END FROM n",
             {documents, documents + 1}},
            {"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 5) INSERT INTO invoice_lines "
             "(invoice_id, line_no, item_id, qty, price, discount_value, tax_rate, tax_value, total) SELECT i.id, n.k, 1, 1, "
             "100, 0, CASE WHEN n.k = 5 THEN 0 ELSE 15 END, CASE WHEN n.k = 5 THEN 0 WHEN i.id % 7 = 0 THEN 10.125 ELSE "
             "11.25 END, 100 + CASE WHEN n.k = 5 THEN 0 WHEN i.id % 7 = 0 THEN 10.125 ELSE 11.25 END FROM invoices i "
             "CROSS JOIN n"},
            {"ANALYZE"},
        });
    }
    return db;
}

// The year's return, its workbook and its printout, as the screen's export and print make them.
void VatReturnOfAYearPeakMemory(benchmark::State& state) {
    const std::int64_t documents = state.range(0);
    auto db = vatYear(documents);
    VatReturnService service(db, std::make_shared<LedgerSettings>());
    double heapPeakMb = 0, rssGrowthMb = 0;
    Halalas sales = 0;
    for (auto _ : state) {
        const long rssBefore = maxRssKb();
        // Resetting the peak to what is held now drops the peaks of building the data and of
        // earlier runs; the difference from heldBefore then starts at zero and belongs to this
        // iteration alone.
        peakBytes.store(heldBytes.load());
        const std::int64_t heldBefore = heldBytes.load();
        const VatReturn r = service.computeVatReturn("2025-01-01", "2025-12-31", "السنة 2025");
        // The return, the workbook, its encoded bytes and the printout all stay alive to the end
        // of the iteration, so the peak includes them held side by side.
        const auto workbook = vatReturnWorkbook(vatReturnFacts(r, LedgerSettings{}), vatReturnSections(r));
        const auto bytes = encodeWorkbookRtl(workbook);
        const PrintableReport printout = vatReturnPrintout(r);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(printout.rows.size());
        sales = r.salesTotal;
        // A period without documents would report a small peak that measures nothing, so it is
        // turned into an error.
        if (r.salesCount + r.saleReturnCount + r.purchasesCount == 0) state.SkipWithError("an empty return");
        heapPeakMb = std::max(heapPeakMb, static_cast<double>(peakBytes.load() - heldBefore) / (1024.0 * 1024.0));
        rssGrowthMb = std::max(rssGrowthMb, static_cast<double>(maxRssKb() - rssBefore) / 1024.0);
    }
    state.counters["documents"] = static_cast<double>(documents);
    state.counters["heap_peak_mb"] = heapPeakMb;
    state.counters["rss_growth_mb"] = rssGrowthMb;
    state.counters["sales_riyals"] = fromHalalas(sales);
    state.SetLabel(documents >= 1'000'000 ? "goal: no growth with the period; before: heap peak 1 672 MB, RSS growth 1 298 MB"
                                          : "goal: no growth with the period; before: heap peak 156.2 MB");
}
// The smaller year runs first in the same process, so the resident growth of the larger one counts
// only what goes beyond the mark the smaller one left.
BENCHMARK(VatReturnOfAYearPeakMemory)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void DepreciationRunOf5000Assets(benchmark::State& state) {
    testing::TempFolder folder;
    auto db = openCompany((folder.path() / "assets.db").string());
    // The parent is looked up by code among the rows already inserted, so the chart has to list a
    // parent before its children; a code that finds no row gives a null parent_id.
    db->transaction([&] {
        for (const auto& a : firstRunChartOfAccounts())
            db->execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                        "WHERE code = ?), ?, ?)",
                        {std::string(a.code), std::string(a.name), std::string(a.parentCode), std::string(a.nature),
                         std::string(a.category)});
    });
    // i % 4 spreads the four methods evenly, 1 250 assets each. A life of 50 years from 2020
    // leaves every run of this benchmark well inside it.
    db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kAssets) +
                ") INSERT INTO assets (code, name, purchase_date, cost, salvage, life_years, method) SELECT printf('%05d', i), "
                "'أصل ' || i, '2020-01-01', 100000 + i, 0, 50, CASE i % 4 WHEN 0 THEN 'straight' WHEN 1 THEN 'declining' "
                "WHEN 2 THEN 'increasing' ELSE 'revaluation' END FROM n");
    LedgerContext context;
    context.hasPermission = [](std::string_view) { return true; };
    // The service gets a plain pointer; db is declared earlier and so outlives it.
    FixedAssetService service(db.get(), context);
    // Kept outside the loop, so the five iterations end on 31 December of 2025 to 2029 and none
    // repeats a year.
    int year = 2025;
    for (auto _ : state) {
        const DepreciationRunResult r = service.runDepreciation(std::to_string(year++) + "-12-31", false, 1);
        // A run that charges fewer assets does less work, and its time would not be comparable.
        if (r.count != kAssets) state.SkipWithError("not every asset was charged");
    }
    state.counters["assets"] = kAssets;
}
// The count is fixed because every iteration moves on by one year; a count chosen by the library
// could run past the life of the assets.
BENCHMARK(DepreciationRunOf5000Assets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
