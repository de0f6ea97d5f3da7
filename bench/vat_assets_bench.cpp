// The VAT return of a quarter holding 200 000 documents and 1 000 000 lines (sales, returns and purchases,
// two rates, document discounts, dollar sales), each put through the e-invoice's arithmetic; and a yearly
// depreciation run over 5 000 assets, one journal of 10 000 lines in one transaction (each iteration runs the
// next year, so every asset is charged).

#include <benchmark/benchmark.h>

#include <string>

#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/assets/fixed_assets.h"
#include "reports/vat/vat_return.h"

namespace {

using namespace tesvar;

constexpr int kInvoices = 200'000;
constexpr int kLinesPerInvoice = 5;
constexpr int kAssets = 5'000;

std::shared_ptr<LocalDatabase> openCompany(const std::string& path) {
    auto db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
    db->open();
    ensureSchema(*db);
    return db;
}

void makeVatCompany(LocalDatabase& db) {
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


void DepreciationRunOf5000Assets(benchmark::State& state) {
    testing::TempFolder folder;
    auto db = openCompany((folder.path() / "assets.db").string());
    db->transaction([&] {
        for (const auto& a : firstRunChartOfAccounts())
            db->execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                        "WHERE code = ?), ?, ?)",
                        {std::string(a.code), std::string(a.name), std::string(a.parentCode), std::string(a.nature),
                         std::string(a.category)});
    });
    db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kAssets) +
                ") INSERT INTO assets (code, name, purchase_date, cost, salvage, life_years, method) SELECT printf('%05d', i), "
                "'أصل ' || i, '2020-01-01', 100000 + i, 0, 50, CASE i % 4 WHEN 0 THEN 'straight' WHEN 1 THEN 'declining' "
                "WHEN 2 THEN 'increasing' ELSE 'revaluation' END FROM n");
    LedgerContext context;
    context.hasPermission = [](std::string_view) { return true; };
    FixedAssetService service(db.get(), context);
    int year = 2025;
    for (auto _ : state) {
        const DepreciationRunResult r = service.runDepreciation(std::to_string(year++) + "-12-31", false, 1);
        if (r.count != kAssets) state.SkipWithError("not every asset was charged");
    }
    state.counters["assets"] = kAssets;
}
BENCHMARK(DepreciationRunOf5000Assets)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
