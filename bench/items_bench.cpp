// The item catalogue on a large company: 100 000 items with Arabic names of two to five words and one to
// six EAN-13 barcodes, seven level prices and two unit prices each. The file is built once in the temporary
// folder and kept for later runs.
//
// Each benchmark is one call as a picker or a cashier makes it: the text search with the picker's limit,
// and the exact lookup of a scanned code. Besides the mean, every benchmark reports p50_ms and p95_ms over
// its iterations: the search is meant to stay under 50 ms at p95, the exact lookup under 1 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {
namespace {

constexpr int kItems = 100000;
constexpr int kPickerLimit = 200;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-items-bench-v2.db";
}

// Names from 50 grocery and hardware words; barcodes 628 + ten digits spread by a multiplier, one to six of
// them per item; prices on every level and two unit prices.
void fill(DataGateway& db) {
    db.execute(R"sql(
        WITH RECURSIVE
          n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?),
          w(i, t) AS (VALUES (0,'حديد'),(1,'زيت'),(2,'أرز'),(3,'سكر'),(4,'دقيق'),(5,'شاي'),(6,'قهوة'),(7,'حليب'),
                             (8,'ماء'),(9,'عصير'),(10,'صابون'),(11,'شامبو'),(12,'معجون'),(13,'أسنان'),(14,'خبز'),
                             (15,'جبن'),(16,'لبن'),(17,'زبدة'),(18,'عسل'),(19,'تمر'),(20,'ملح'),(21,'فلفل'),
                             (22,'كمون'),(23,'قرفة'),(24,'هيل'),(25,'زعفران'),(26,'بسكويت'),(27,'شوكولاتة'),
                             (28,'كيك'),(29,'مكرونة'),(30,'صلصة'),(31,'طماطم'),(32,'بصل'),(33,'ثوم'),(34,'بطاطس'),
                             (35,'جزر'),(36,'خيار'),(37,'تفاح'),(38,'برتقال'),(39,'موز'),(40,'عنب'),(41,'فراولة'),
                             (42,'مانجو'),(43,'مسامير'),(44,'ليمون'),(45,'نعناع'),(46,'أسمنت'),(47,'كابل'),
                             (48,'مفك'),(49,'مطرقة'))
        INSERT INTO items (code, name, name_lat, group_id, unit2, factor2, barcode1, barcode2, barcode3, barcode4,
                           barcode5, barcode6, avg_cost, last_cost, security_level)
        SELECT x,
               (SELECT t FROM w WHERE i = x % 50) || ' ' || (SELECT t FROM w WHERE i = (x / 50) % 50) ||
                 CASE WHEN x % 4 >= 1 THEN ' ' || (SELECT t FROM w WHERE i = (x / 7) % 50) ELSE '' END ||
                 CASE WHEN x % 4 >= 2 THEN ' ' || (SELECT t FROM w WHERE i = (x / 13) % 50) ELSE '' END ||
                 CASE WHEN x % 4 = 3 THEN ' ' || (SELECT t FROM w WHERE i = (x / 29) % 50) ELSE '' END,
               CASE WHEN x % 3 = 0 THEN 'Item ' || x ELSE NULL END,
               1 + x % 20, 'كرتونة', 12,
               '628' || printf('%010d', (x * 7919) % 10000000000),
               CASE WHEN x % 6 >= 1 THEN '629' || printf('%010d', (x * 104729) % 10000000000) END,
               CASE WHEN x % 6 >= 2 THEN '630' || printf('%010d', (x * 15485863) % 10000000000) END,
               CASE WHEN x % 6 >= 3 THEN '631' || printf('%010d', (x * 32452843) % 10000000000) END,
               CASE WHEN x % 6 >= 4 THEN '632' || printf('%010d', (x * 49979687) % 10000000000) END,
               CASE WHEN x % 6 = 5 THEN '633' || printf('%010d', (x * 67867967) % 10000000000) END,
               (x % 97) * 0.75, (x % 89) * 0.8, CASE WHEN x % 100 = 0 THEN 5 ELSE 0 END
        FROM n)sql",
               {kItems});
    db.execute("INSERT INTO item_prices (item_id, level, price) SELECT id, l.level, 10 + (id % 50) + l.level "
               "FROM items, (SELECT 1 AS level UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
               "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7) l");
    db.execute("INSERT INTO item_unit_prices (item_id, unit_no, level, price) SELECT id, 2, l.level, 120 + id % 50 "
               "FROM items, (SELECT 1 AS level UNION ALL SELECT 2) l");
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        if (queryInt(*d, "SELECT COUNT(*) FROM items") != kItems) {
            std::cerr << "building " << path << " (once)…\n";
            d->transaction([&] {
                d->execute("DELETE FROM item_unit_prices");
                d->execute("DELETE FROM item_prices");
                d->execute("DELETE FROM items");
                fill(*d);
            });
            d->execute("ANALYZE");
        }
        // The items written above are noted for the text index; the first search after a bulk import reads
        // them all into it once. That one-time step is not what the figures are about.
        InventoryContext context;
        ItemService(d.get(), context).prepareTextIndex();
        return d;
    }();
    return db;
}

InventoryContext signedInClerk() {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.ledger.scopes.securityLevel = 9;
    return context;
}

// Runs one call per iteration, timing each, and reports the median and the 95th percentile.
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
    state.counters["results"] = static_cast<double>(found);
}

void runSearch(benchmark::State& state, const char* text) {
    ItemService service(company().get(), signedInClerk());
    timed(state, [&] {
        auto items = service.searchItems({.text = text, .limit = kPickerLimit});
        benchmark::DoNotOptimize(items);
        return items.size();
    });
}

void runBarcode(benchmark::State& state, const std::string& code) {
    ItemService service(company().get(), signedInClerk());
    timed(state, [&] {
        auto matches = service.findItemsByBarcode(code);
        benchmark::DoNotOptimize(matches);
        return matches.items.size();
    });
}

// One common three-letter word, two words in reverse order, a fragment of a barcode, a word no item has,
// a two-digit text (too short for the text index: names and codes are compared one by one).
void BM_SearchCommonWord(benchmark::State& s) { runSearch(s, "زيت"); }
void BM_SearchTwoWords(benchmark::State& s) { runSearch(s, "زعفران حديد"); }
void BM_SearchBarcodeFragment(benchmark::State& s) { runSearch(s, "6280000791"); }
void BM_SearchNoMatch(benchmark::State& s) { runSearch(s, "غيرموجود"); }
void BM_SearchShortDigits(benchmark::State& s) { runSearch(s, "12"); }
// One letter that most names hold, and two letters no item has: the short text at its two extremes.
void BM_SearchOneLetter(benchmark::State& s) { runSearch(s, "ب"); }
void BM_SearchShortNoMatch(benchmark::State& s) { runSearch(s, "ظظ"); }
// A code the lookup finds as barcode1, one it finds as barcode6, and one nobody carries.
void BM_BarcodeFirstColumn(benchmark::State& s) { runBarcode(s, "628" + std::string("0000079190")); }
void BM_BarcodeSixthColumn(benchmark::State& s) {
    const auto v = queryScalar(*company(), "SELECT barcode6 FROM items WHERE barcode6 IS NOT NULL LIMIT 1");
    runBarcode(s, v ? v->toText() : "");
}
void BM_BarcodeUnknown(benchmark::State& s) { runBarcode(s, "9999999999999"); }

BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchTwoWords)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchBarcodeFragment)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchShortDigits)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchOneLetter)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchShortNoMatch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BarcodeFirstColumn)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_BarcodeSixthColumn)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_BarcodeUnknown)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
