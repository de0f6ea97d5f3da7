// The cashier's entry on a large company: 100 000 items with one to six EAN-13 barcodes (the catalogue of
// the items benchmark, in its own file kept in the temporary folder for later runs).
//
// Scan to line: a code scanned into the barcode field of the entry row, through the state class — the
// special-code check, the exact look-up, the new line with its unit, price and taxes, the cart's totals and
// the cashier's recovery file written — with 20 and with 200 lines already in the cart; meant to stay under
// 20 ms at p95, the 200-line scan at most three times the 20-line one. The totals are the panel's: the
// figures the sale would store. The code-prefix list of a typed 5-digit text, meant to stay under 30 ms. Each reports p50_ms and
// p95_ms over its iterations. A cart filled with 200 and with 2 000 items through the same wiring.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/catalogue/item_service.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/entry/cashier_hookup.h"
#include "pos/entry/entry_row_state.h"

namespace tesvar {
namespace {

constexpr int kItems = 100000;
constexpr std::size_t kCartLines = 200;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-cashier-entry-bench.db";
}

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
        return d;
    }();
    return db;
}

InventoryContext cashier() {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.ledger.scopes.securityLevel = 9;
    context.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}});
    return context;
}

template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(call());
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

// The till as it is wired: the entry row scans into the cashier screen's state through the hook the till
// uses, and every change reaches the screen (its caches, recovery file and totals).
struct TillWiring {
    std::shared_ptr<LocalDatabase> db = company();
    InventoryContext context = cashier();
    testing::TempFolder folder;
    CashierScreenState screen;
    EntryLookups lookups;
    EntryCart cart;
    std::function<void()> changed;
    CashierAdditions additions;
    EntryEnvironment env;
    std::int64_t now = 0;
    std::int64_t ts = 0;
    EntryHost host;
    // The scan bench also sums the cart as the screen's totals do; the fill goes through the hook alone.
    bool sumsTotals = true;
    double net = 0;
    EntryRowState row;

    static CashierSetup setupFor(DataGateway* db, const InventoryContext& context, const testing::TempFolder& folder) {
        CashierSetup setup;
        setup.gateway = db;
        setup.context = context;
        setup.terminal = "BENCH";
        setup.recoveryFile = folder.file("cart.json");
        return setup;
    }
    TillWiring()
        : screen(setupFor(db.get(), context, folder)),
          lookups(db.get(), context),
          changed(attachEntryToCashier(cart, screen)),
          additions(lookups, cart, entrySettingsFrom(*context.ledger.settings, 1, std::nullopt), {}),
          env(makeEnvironment()),
          host(makeHost()),
          row(lookups, additions, env, host) {}
    EntryEnvironment makeEnvironment() {
        EntryEnvironment e;
        e.now = [this] { return now; };
        return e;
    }
    EntryHost makeHost() {
        EntryHost h;
        h.changed = [this] {
            if (!sumsTotals) {
                changed();
                return;
            }
            net = computeCartFigures(screen.lines(), screen.discountIsAmount(), screen.discountValue(),
                                     screen.roundingAdjustment())
                      .netDue;
            changed();
        };
        return h;
    }
    // The code typed key by key into the barcode field, then Enter.
    void scan(const std::string& code) {
        std::string typed;
        for (char c : code) {
            typed.push_back(c);
            row.textEdited(EntryField::barcode, typed, ts += 5);
        }
        row.enterPressed(EntryField::barcode);
        now += 2000;
    }
};

void BM_ScanToLineWith(benchmark::State& state) {
    TillWiring till;
    const auto held = static_cast<std::size_t>(state.range(0));
    // The lines of other items first.
    const Rows codes = till.db->query("SELECT barcode1 FROM items ORDER BY random() LIMIT 3000");
    for (std::size_t i = 0; i < held; ++i)
        till.additions.addItemToLines(*singleBarcodeMatch(till.lookups.findItemsByBarcode(codes[i].text("barcode1"))));
    std::size_t next = held;
    timed(state, [&] {
        const std::string code = codes[next++ % codes.size()].text("barcode1");
        const auto start = std::chrono::steady_clock::now();
        till.scan(code);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Back to the held lines for the next scan (not timed).
        if (till.cart.lines().size() > held) till.cart.lines().remove(till.cart.lines().size() - 1);
        benchmark::DoNotOptimize(till.net);
        return ms;
    });
}

// A cart filled with 200 and with 2 000 different items, each scanned through the entry row as the till is
// wired: the whole fill should cost about ten times as much for ten times the lines, not a hundred.
void BM_FillACartThroughTheEntry(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const Rows codes = company()->query("SELECT barcode1 FROM items ORDER BY id LIMIT ?", {static_cast<std::int64_t>(lines)});
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<TillWiring>();
        till->sumsTotals = false;
        state.ResumeTiming();
        for (const Row& code : codes) till->scan(code.text("barcode1"));
        state.PauseTiming();
        if (till->cart.lines().size() != lines) state.SkipWithError("a scan added no line");
        till.reset();
        state.ResumeTiming();
    }
}

void BM_CodePrefixList(benchmark::State& state) {
    auto db = company();
    EntryLookups lookups(db.get(), cashier());
    // A prefix that 12 000 first barcodes share, and prefixes of the second to sixth barcodes.
    const std::vector<std::string> prefixes{"62800", "62912", "63055", "63199", "63200", "63377"};
    const std::string prefix = prefixes[static_cast<std::size_t>(state.range(0)) % prefixes.size()];
    timed(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        auto list = lookups.searchItemsByCodePrefix(prefix);
        benchmark::DoNotOptimize(list);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
}

BENCHMARK(BM_ScanToLineWith)->Arg(20)->Arg(kCartLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillACartThroughTheEntry)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePrefixList)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
