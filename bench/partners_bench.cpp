// Customers and vendors on a large company: 100 000 partners, each with its own ledger account, and 2 000 000
// journal lines over those accounts. The file is built once in the temporary folder and kept for later runs.
// The figures to watch: a partners list page of 100 with its balances, and the partner searches (the list's
// and the top bar's, whose document part is left out here).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/shell/global_search.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

// Times partner lists, counts and searches on a generated company file. company() opens the file
// once per process, refills it when its number of journal lines is not kLines, and hands the same
// connection to each benchmark. listPage(), listCount() and topBar() hold the measured loops; the
// BM_ functions only choose the search text and offset. The data follows from arithmetic on a row
// number, so the searched names and numbers have known matches.
constexpr int kPartners = 100000;
constexpr int kLines = 2000000;

// An unset or empty TMPDIR falls back to /tmp. The file outlives the process and company() checks
// only its line count, so a change to fill() that keeps that count needs a new name here, or the
// old data is used.
std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-partners-bench-v1.db";
}

void fill(DataGateway& db) {
    // This account must get id 1, as the rows below use 1 as parent_id and expect partner x's
    // account at id x + 1. The tables must therefore be empty, with ids starting from 1.
    db.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO accounts (code, name, parent_id, level, nature, category)
        SELECT '121' || printf('%06d', x), 'حساب ' || x, 1, 9, 'debit', 'asset' FROM n)sql",
               {kPartners});
    // The digits of x in base 20 choose the three name parts: x = 43 takes entry 3 of f, then
    // entry 2 of f, then entry 0 of l. That makes 8 000 names, each shared by 12 or 13 partners.
    // One partner in ten is a vendor and one in ten is both. 7919 shares no factor with 100 000
    // 000, so the mobile numbers are distinct.
    db.execute(R"sql(
        WITH RECURSIVE
          n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?),
          f(i, w) AS (VALUES (0,'محمد'),(1,'أحمد'),(2,'علي'),(3,'خالد'),(4,'سعد'),(5,'فهد'),(6,'عبدالله'),(7,'سلمان'),
                             (8,'يوسف'),(9,'إبراهيم'),(10,'عمر'),(11,'ماجد'),(12,'ناصر'),(13,'سامي'),(14,'طارق'),
                             (15,'بندر'),(16,'تركي'),(17,'نايف'),(18,'مشعل'),(19,'راشد')),
          l(i, w) AS (VALUES (0,'القحطاني'),(1,'العتيبي'),(2,'الشمري'),(3,'الدوسري'),(4,'الحربي'),(5,'الزهراني'),
                             (6,'الغامدي'),(7,'المطيري'),(8,'العنزي'),(9,'السبيعي'),(10,'الشهري'),(11,'العمري'),
                             (12,'الأحمدي'),(13,'المالكي'),(14,'الجهني'),(15,'البلوي'),(16,'الرشيدي'),(17,'السلمي'),
                             (18,'الثقفي'),(19,'الهاجري'))
        INSERT INTO partners (code, name, kind, account_id, mobile, phone, city, tax_number, business_name)
        SELECT '121' || printf('%06d', x),
               (SELECT w FROM f WHERE i = x % 20) || ' ' || (SELECT w FROM f WHERE i = (x / 20) % 20) || ' ' ||
                 (SELECT w FROM l WHERE i = (x / 400) % 20),
               CASE x % 10 WHEN 0 THEN 'vendor' WHEN 1 THEN 'both' ELSE 'customer' END,
               x + 1,
               '05' || printf('%08d', (x * 7919) % 100000000),
               CASE WHEN x % 3 = 0 THEN '011' || printf('%07d', x) ELSE NULL END,
               'الرياض', '3' || printf('%013d', x) || '3', CASE WHEN x % 7 = 0 THEN 'مؤسسة ' || x END
        FROM n)sql",
               {kPartners});
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO journals (doc_no, doc_date, source_type, is_auto) SELECT 'J' || x, '2025-01-01', 'journal', 1 FROM n)sql",
               {kLines / 2});
    // 7919 shares no factor with 100 000, so the lines spread evenly, 20 to each partner account.
    // Both the factor and the parity of x decide the side: x = 2 gives account 2 + 15 838 = 15
    // 840, and the other lines of that account also have an even x, so they are debits and its
    // balance is 20 * 10.5 = 210. Accounts reached by an odd x end at -85.
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit)
        SELECT 1 + x / 2, 1 + x % 2, 2 + (x * 7919) % ?, CASE WHEN x % 2 = 0 THEN 10.5 ELSE 0 END,
               CASE WHEN x % 2 = 1 THEN 4.25 ELSE 0 END FROM n)sql",
               {kLines, kPartners});
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM journal_lines") != kLines) {
            std::cerr << "building " << path << " (once)…\n";
            // Deleting and filling are one transaction, so an interrupted build rolls back and the
            // count above still asks for a rebuild next time. Lines and journals go before the
            // accounts they refer to.
            d->transaction([&] {
                for (const char* table : {"journal_lines", "journals", "partners", "accounts"})
                    d->execute(std::string("DELETE FROM ") + table);
                fill(*d);
            });
            preparePartnerTextIndex(*d);
            // ANALYZE comes after the fill, because the query planner's statistics must describe
            // the full tables.
            d->execute("ANALYZE");
        }
        // Prints the plan of a balance query once per process, which shows whether journal lines
        // are found through an index or by a scan.
        for (const Row& r : d->query("EXPLAIN QUERY PLAN SELECT p.id, COALESCE(SUM(jl.debit - jl.credit), 0) FROM partners p "
                                     "LEFT JOIN journal_lines jl ON jl.account_id = p.account_id WHERE p.id IN (1, 2) GROUP BY p.id"))
            std::cerr << "  plan: " << r.text("detail") << "\n";
        return d;
    }();
    return db;
}

// One page as the partners list reads it: the partners of the page, then their balances.
void listPage(benchmark::State& state, const char* text, std::int64_t offset) {
    auto db = company();
    PartnerService service(db.get());
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto page = service.searchPartners("customer", text, 9, 101, offset);
        std::vector<std::int64_t> ids;
        for (const auto& p : page) ids.push_back(*p.id);
        // When nothing matches, ids is empty and this call is still made and timed.
        auto balances = service.loadPartnerBalances(ids);
        rows = page.size();
        benchmark::DoNotOptimize(balances);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void listCount(benchmark::State& state, const char* text) {
    auto db = company();
    PartnerService service(db.get());
    for (auto _ : state) benchmark::DoNotOptimize(service.countPartners("customer", 9, text));
}

// The top bar's partner search alone: no document kind is open to this user.
void topBar(benchmark::State& state, const char* text) {
    auto db = company();
    GlobalSearchService service(*db, {}, std::nullopt, DataScopes{});
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = service.runGlobalSearch(text);
        found = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(found);
}

void BM_ListFirstPage(benchmark::State& s) { listPage(s, "", 0); }
// About 90 000 partners are customers or both, so this offset still lands inside the list and
// shows the cost of skipping rows.
void BM_ListPageAt50000(benchmark::State& s) { listPage(s, "", 50000); }
void BM_ListSearchName(benchmark::State& s) { listPage(s, "خالد الشمري", 0); }
void BM_ListSearchNoMatch(benchmark::State& s) { listPage(s, "غيرموجود", 0); }
void BM_ListCountAll(benchmark::State& s) { listCount(s, ""); }
// This name is entry 0 of f. A first name with x % 20 = 0 also has x % 10 = 0, so its bearers are
// vendors; partners of another kind carry it only as their second name.
void BM_ListCountName(benchmark::State& s) { listCount(s, "محمد"); }
void BM_TopBarCommonName(benchmark::State& s) { topBar(s, "محمد"); }
void BM_TopBarTwoWords(benchmark::State& s) { topBar(s, "خالد الشمري"); }
void BM_TopBarNoMatchName(benchmark::State& s) { topBar(s, "غيرموجود"); }
void BM_TopBarNoMatchNumber(benchmark::State& s) { topBar(s, "99999999999"); }
// This is the mobile of partner 10: 10 * 7919 = 79 190, padded to eight digits after 05. The code
// searched below belongs to partner 4 321.
void BM_TopBarMobile(benchmark::State& s) { topBar(s, "0500079190"); }
void BM_TopBarCode(benchmark::State& s) { topBar(s, "121004321"); }
void BM_TopBarTwoLetters(benchmark::State& s) { topBar(s, "زز"); }

// MinTime lets the library repeat a benchmark until it has run for half a second, entering the
// function several times; the static in company() keeps those entries from opening the file again.
BENCHMARK(BM_ListFirstPage)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListPageAt50000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListSearchName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListSearchNoMatch)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListCountAll)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListCountName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarCommonName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarTwoWords)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarNoMatchName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarNoMatchNumber)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarMobile)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarCode)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TopBarTwoLetters)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
