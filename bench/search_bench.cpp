// Global search on a large company: 100 000 partners and 1 000 000 documents. The file is built once in the
// temporary folder and kept for later runs. Each benchmark is one search as the top bar runs it (both
// queries); the figure to watch is the time per run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/shell/global_search.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"

namespace tesvar {
namespace {

constexpr int kPartners = 100000;
constexpr int kDocuments = 1000000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-search-bench-v1.db";
}

// Names made of 40 first names and 40 family names, phones and numbers spread over their ranges.
void fill(DataGateway& db) {
    db.execute(R"sql(
        WITH RECURSIVE
          n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?),
          f(i, w) AS (VALUES (0,'محمد'),(1,'أحمد'),(2,'علي'),(3,'خالد'),(4,'سعد'),(5,'فهد'),(6,'عبدالله'),(7,'سلمان'),
                             (8,'يوسف'),(9,'إبراهيم'),(10,'عمر'),(11,'ماجد'),(12,'ناصر'),(13,'سامي'),(14,'طارق'),
                             (15,'بندر'),(16,'تركي'),(17,'نايف'),(18,'مشعل'),(19,'راشد'),(20,'حسن'),(21,'حسين'),
                             (22,'زياد'),(23,'وليد'),(24,'هشام'),(25,'منصور'),(26,'عادل'),(27,'جمال'),(28,'كريم'),
                             (29,'نواف'),(30,'مازن'),(31,'رائد'),(32,'صالح'),(33,'عمرو'),(34,'ياسر'),(35,'أنس'),
                             (36,'بدر'),(37,'حمد'),(38,'زيد'),(39,'لؤي')),
          l(i, w) AS (VALUES (0,'القحطاني'),(1,'العتيبي'),(2,'الشمري'),(3,'الدوسري'),(4,'الحربي'),(5,'الزهراني'),
                             (6,'الغامدي'),(7,'المطيري'),(8,'العنزي'),(9,'السبيعي'),(10,'الشهري'),(11,'العمري'),
                             (12,'الأحمدي'),(13,'المالكي'),(14,'الجهني'),(15,'البلوي'),(16,'الرشيدي'),(17,'السلمي'),
                             (18,'الثقفي'),(19,'الهاجري'),(20,'اليامي'),(21,'الفيفي'),(22,'العسيري'),(23,'الشهراني'),
                             (24,'القرني'),(25,'الخالدي'),(26,'النعيمي'),(27,'الكثيري'),(28,'التميمي'),(29,'البقمي'),
                             (30,'الرويلي'),(31,'السهلي'),(32,'الصاعدي'),(33,'الحازمي'),(34,'المري'),(35,'الظفيري'),
                             (36,'العجمي'),(37,'الخثعمي'),(38,'الوادعي'),(39,'الزهيري'))
        INSERT INTO partners (code, name, kind, mobile, phone, city, tax_number, is_active)
        SELECT 'P' || x,
               (SELECT w FROM f WHERE i = x % 40) || ' ' || (SELECT w FROM f WHERE i = (x / 40) % 40) || ' ' ||
                 (SELECT w FROM l WHERE i = (x / 1600) % 40),
               CASE x % 10 WHEN 0 THEN 'vendor' WHEN 1 THEN 'both' ELSE 'customer' END,
               '05' || printf('%08d', (x * 7919) % 100000000),
               CASE WHEN x % 3 = 0 THEN '011' || printf('%07d', x) ELSE NULL END,
               CASE x % 4 WHEN 0 THEN 'الرياض' WHEN 1 THEN 'جدة' WHEN 2 THEN 'الدمام' ELSE '' END,
               '3' || printf('%014d', x),
               CASE WHEN x % 50 = 0 THEN 0 ELSE 1 END
        FROM n)sql",
               {kPartners});
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO invoices (doc_no, kind, doc_date, partner_id, buyer_name, buyer_phone, net_total, branch_id,
                              warehouse_id)
        SELECT printf('%d', x),
               CASE x % 10 WHEN 0 THEN 'purchase' WHEN 1 THEN 'sale_return' WHEN 2 THEN 'transfer' WHEN 3 THEN 'quote'
                           ELSE 'sale' END,
               date('2020-01-01', '+' || (x % 2000) || ' days'),
               CASE WHEN x % 3 = 0 THEN NULL ELSE 1 + (x * 31) % ? END,
               CASE WHEN x % 3 = 0 THEN (SELECT name FROM partners WHERE id = 1 + (x * 17) % ?) ELSE '' END,
               CASE WHEN x % 5 = 0 THEN '05' || printf('%08d', (x * 104729) % 100000000) ELSE '' END,
               (x % 997) * 3.5, 1 + x % 3, 1 + x % 4
        FROM n)sql",
               {kDocuments, kPartners, kPartners});
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM invoices") != kDocuments) {
            std::cerr << "building " << path << " (once)…\n";
            d->execute("DELETE FROM invoices");
            d->execute("DELETE FROM partners");
            d->transaction([&] { fill(*d); });
        }
        // Opening a company works off what was saved since the last search into the text indexes, so the
        // first search finds them up to date (a no-op when the file was built in an earlier run).
        catchUpTextIndexes(*d);
        // The plans, so the figure can be read against the indexes the schema has.
        for (const char* sql :
             {"EXPLAIN QUERY PLAN SELECT id FROM invoices i WHERE i.doc_no = '1001' ORDER BY i.id DESC LIMIT 8",
              "EXPLAIN QUERY PLAN SELECT id FROM invoices i WHERE i.doc_no > '1001' AND i.doc_no < '1002' ORDER BY i.id DESC LIMIT 8",
              "EXPLAIN QUERY PLAN SELECT id FROM invoices i WHERE i.buyer_name LIKE '%x%' AND +i.kind IN ('sale') ORDER BY i.id DESC LIMIT 8",
              "EXPLAIN QUERY PLAN SELECT id FROM partners WHERE is_active = 1 AND (name LIKE '%x%' OR mobile LIKE '%x%') ORDER BY name LIMIT 8"}) {
            for (const Row& r : d->query(sql)) std::cerr << "  plan: " << r.text("detail") << "\n";
        }
        return d;
    }();
    return db;
}

void runSearch(benchmark::State& state, const char* text) {
    auto db = company();
    const std::vector<std::string> kinds = {"sale", "sale_return", "quote", "sale_order", "purchase",
                                            "purchase_return", "purchase_order", "transfer", "stock_in", "stock_out"};
    GlobalSearchService service(*db, kinds, std::nullopt, DataScopes{});
    std::size_t found = 0;
    double firstMs = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto results = service.runGlobalSearch(text);
        if (firstMs < 0) firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        found = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(found);
    // The first search after the company opened, against the mean of all.
    state.counters["first_ms"] = firstMs;
}

void BM_CommonName(benchmark::State& s) { runSearch(s, "محمد"); }
void BM_TwoWords(benchmark::State& s) { runSearch(s, "خالد الشمري"); }
void BM_RareName(benchmark::State& s) { runSearch(s, "لؤي الزهيري"); }
void BM_NoMatchWord(benchmark::State& s) { runSearch(s, "غيرموجود"); }
void BM_ExactMobile(benchmark::State& s) { runSearch(s, "0500079190"); }
void BM_DocumentNumber(benchmark::State& s) { runSearch(s, "1001"); }
void BM_LongDocumentNumber(benchmark::State& s) { runSearch(s, "987654"); }
void BM_NoMatchDigits(benchmark::State& s) { runSearch(s, "99999999999"); }
// Two characters, too short for a text index query of their own: the partners named by the trigrams of the
// partners' text index that hold the two letters (and those with a value of two characters), and the
// documents named by the trigrams of the buyers' names and by their names' last two letters (for a common
// pair, the documents newest first until eight match).
// before: every partner was compared with the two letters (goal 50 ms, the first search included).
void BM_TwoLetters(benchmark::State& s) {
    runSearch(s, "مح");
    s.SetLabel("before: 47.4 ms real, 47.4 ms CPU");
}
void BM_TwoLettersOfOneFamilyName(benchmark::State& s) {
    runSearch(s, "ظف");
    s.SetLabel("before: 46.4 ms real, 46.4 ms CPU");
}
void BM_TwoLettersMatchingNothing(benchmark::State& s) {
    runSearch(s, "ضض");
    s.SetLabel("before: 121 ms real, 121 ms CPU");
}
// "05" is in every partner's mobile: too many for the trigram list, so the exact and prefix matches are read
// apart and the rest walked by name until eight match.
// before: every partner was sorted by name (main today: 71-80 ms CPU on this machine).
void BM_TwoDigits(benchmark::State& s) {
    runSearch(s, "05");
    s.SetLabel("before: 71.3 ms real, 67.4 ms CPU (every match sorted by name)");
}

BENCHMARK(BM_CommonName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TwoWords)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RareName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_NoMatchWord)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ExactMobile)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_DocumentNumber)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LongDocumentNumber)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_NoMatchDigits)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TwoLetters)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TwoLettersOfOneFamilyName)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TwoLettersMatchingNothing)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TwoDigits)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
