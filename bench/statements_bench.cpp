// The final statements over a large company: 1 000 000 journal lines on 2 000 accounts and 200 000 stock moves,
// built for a year of whole months and for a period that starts and ends inside a month, under periodic and
// perpetual inventory, from the ledger totals and from the lines alone; and what the totals' triggers add to
// a posted 20-line sale on that file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "accounting/journals/generated_journals.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "reports/statements/financial_statements_builder.h"

namespace {

using namespace tesvar;

constexpr int kJournals = 250'000;  // four lines each
constexpr int kAccounts = 2'000;
constexpr int kItems = 2'000;
constexpr int kMoves = 200'000;

LedgerContext benchContext(bool perpetual) {
    LedgerContext c;
    auto settings = std::make_shared<LedgerSettings>();
    if (perpetual) (*settings)["system.inventory_method"] = "perpetual";
    c.settings = settings;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

struct BenchCompany {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;

    // TESVAR_BENCH_STATEMENTS_FILE names a file to keep the company in between runs: made when it does not exist.
    BenchCompany() {
        const char* kept = std::getenv("TESVAR_BENCH_STATEMENTS_FILE");
        const std::string path = kept && *kept ? kept : folder.file("company.db");
        const bool made = std::filesystem::exists(path);
        db = std::make_unique<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
        db->open();
        if (made) return;
        ensureSchema(*db);
        // Filled without the triggers, which the upgrade's fill stands in for; they are put back after.
        for (const Row& r : db->query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('journals', 'journal_lines')"))
            db->execute("DROP TRIGGER " + r.text("name"));
        db->transaction([&] {
            for (const auto& a : firstRunChartOfAccounts())
                db->execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                            "WHERE code = ?), ?, ?)",
                            {a.code, a.name, a.parentCode, a.nature, a.category});
            // The rest are leaves: customers, vendors, sales, expenses and cash boxes.
            const char* parents[][3] = {{"121", "asset", "debit"}, {"221", "liability", "credit"}, {"41", "revenue", "credit"},
                                        {"5", "expense", "debit"},  {"131", "asset", "debit"}};
            const auto seeded = queryInt(*db, "SELECT COUNT(*) FROM accounts");
            for (std::int64_t i = seeded; i < kAccounts; ++i) {
                const auto& p = parents[i % 5];
                db->execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                            "WHERE code = ?), ?, ?)",
                            {std::string(p[0]) + std::to_string(100000 + i), "حساب " + std::to_string(i), p[0], p[2], p[1]});
            }
        });
        db->batch({
            {"CREATE TEMP TABLE pool (kind INTEGER, idx INTEGER, account_id INTEGER, PRIMARY KEY (kind, idx))"},
            {"INSERT INTO pool SELECT 0, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category = 'asset' AND "
             "id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
            {"INSERT INTO pool SELECT 1, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category IN ('revenue', "
             "'liability') AND id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
            {"INSERT INTO pool SELECT 2, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category IN ('expense', "
             "'trading') AND id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
            // Two years of journals in the order they were written, as a ledger grows.
            {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kJournals) +
             ") INSERT INTO journals (id, doc_no, doc_date, source_type, is_auto, branch_id) SELECT i, i, date('2024-01-01', '+' || "
             "(i * 730 / " + std::to_string(kJournals + 1) + ") || ' days'), CASE i % 10 WHEN 0 THEN 'purchase' WHEN 1 THEN "
             "'payment' WHEN 2 THEN 'receipt' WHEN 3 THEN 'stock_in' WHEN 4 THEN 'stock_out' WHEN 5 THEN 'manual' ELSE 'sale' END, "
             "1, 1 + i % 3 FROM n"},
            {"CREATE TEMP TABLE pool_size AS SELECT kind, COUNT(*) AS n FROM pool GROUP BY kind"},
            // Four lines a journal: an asset debited and a revenue or liability credited, an expense debited and
            // an asset credited. Most go to the few accounts every sale moves (the cash box, sales, the cost of
            // goods sold, the stock), the rest are spread over the partners' and the other leaves.
            {"WITH k(n, kind, hot) AS (SELECT 1, 0, (SELECT id FROM accounts WHERE code = '1311') UNION ALL SELECT 2, 1, (SELECT id "
             "FROM accounts WHERE code = '411') UNION ALL SELECT 3, 2, (SELECT id FROM accounts WHERE code = '73') UNION ALL SELECT "
             "4, 0, (SELECT id FROM accounts WHERE code = '1232')) INSERT INTO journal_lines (journal_id, line_no, account_id, "
             "debit, credit, doc_date, branch_id) SELECT j.id, k.n, CASE WHEN (j.id * 13 + k.n) % 10 < 6 THEN k.hot ELSE "
             "p.account_id END, CASE WHEN k.n % 2 = 1 THEN ((j.id * 37 + k.n) % 100000) / 100.0 + 1 ELSE 0 END, CASE WHEN k.n % "
             "2 = 0 THEN ((j.id * 37 + k.n - 1) % 100000) / 100.0 + 1 ELSE 0 END, j.doc_date, j.branch_id FROM journals j CROSS "
             "JOIN k JOIN pool_size z ON z.kind = k.kind JOIN pool p ON p.kind = k.kind AND p.idx = (j.id * (7919 + k.n)) % z.n "
             "ORDER BY j.id, k.n"},
            {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kItems) +
             ") INSERT INTO items (code, name, item_type) SELECT 'I' || i, 'مادة ' || i, 'stock' FROM n"},
            {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMoves) +
             ") INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, total_cost) "
             "SELECT 'sale', i, date('2024-01-01', '+' || (i * 730 / " + std::to_string(kMoves + 1) + ") || ' days'), 1 + i * 7 % " +
             std::to_string(kItems) +
             ", 1, CASE WHEN i % 3 = 0 THEN 0 ELSE 5 END, CASE WHEN i % 3 = 0 THEN 4 ELSE 0 END, 10 + i % 7, 0 FROM n"},
            {"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT item_id, 1, SUM(qty_in - qty_out), 12 FROM stock_moves "
             "GROUP BY item_id"},
        });
        rebuildLedgerTotals(*db);
        putTriggersBack();
        db->execute("ANALYZE");
    }

    void putTriggersBack() {
        for (std::string_view sql : postUpgradeIndexStatements()) executeIgnoringErrors(*db, sql);
    }
};

BenchCompany& company() {
    static BenchCompany c;
    return c;
}

// Arguments: perpetual (0/1), from the totals (0/1), whole months (1) or a period inside months (0).
void BM_FinalStatements(benchmark::State& state) {
    const bool perpetual = state.range(0) == 1, totals = state.range(1) == 1, wholeMonths = state.range(2) == 1;
    auto& c = company();
    const std::string from = wholeMonths ? "2025-01-01" : "2025-01-15", to = wholeMonths ? "2025-12-31" : "2025-12-20";
    Cents assets = 0;
    for (auto _ : state) {
        FinancialStatementsBuilder builder(c.db.get(), benchContext(perpetual), {.useLedgerTotals = totals});
        const auto s = builder.buildFinalStatements(from, to);
        assets = s.assetsTotal();
        benchmark::DoNotOptimize(assets);
    }
    state.SetLabel(std::string(perpetual ? "perpetual" : "periodic") + (totals ? ", ledger totals" : ", lines only") +
                   (wholeMonths ? ", 2025" : ", 2025-01-15..2025-12-20"));
    state.counters["journal_lines"] = static_cast<double>(queryInt(*c.db, "SELECT COUNT(*) FROM journal_lines"));
}
BENCHMARK(BM_FinalStatements)
    ->ArgsProduct({{0, 1}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A posted 20-line sale (its journal through the writer of generated journals, one transaction, the file's own
// durability) on the large file, with the totals' triggers (1) and without them (0).
void BM_Sale20Lines(benchmark::State& state) {
    auto& c = company();
    const bool withTriggers = state.range(0) == 1;
    if (!withTriggers)
        for (const Row& r : c.db->query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_lt\\_%' ESCAPE '\\'"))
            c.db->execute("DROP TRIGGER " + r.text("name"));
    LedgerServiceBase base(c.db.get(), benchContext(false));
    const auto cash = queryInt(*c.db, "SELECT id FROM accounts WHERE code = '1311'");
    const auto vat = queryInt(*c.db, "SELECT id FROM accounts WHERE code = '224'");
    // Posted on revenue accounts without sub-accounts, as a save must be.
    const Rows sales = c.db->query("SELECT a.id FROM accounts a WHERE a.category = 'revenue' AND NOT EXISTS (SELECT 1 FROM "
                                   "accounts b WHERE b.parent_id = a.id) ORDER BY a.id LIMIT 18");
    if (sales.size() < 18) {
        state.SkipWithError("fewer than 18 revenue accounts without sub-accounts");
        return;
    }
    GeneratedJournal sale{"2025-06-15", "بيع", "sale", std::nullopt, 1, {}};
    double total = 0;
    for (std::size_t i = 0; i < 18; ++i) {
        sale.lines.push_back({sales[i][std::size_t{0}].intValue(), 0, 10.0 + static_cast<double>(i)});
        total += 10.0 + static_cast<double>(i);
    }
    sale.lines.push_back({vat, 0, total * 0.15});
    sale.lines.push_back({cash, total * 1.15, 0});
    for (auto _ : state) benchmark::DoNotOptimize(writeGeneratedJournal(base, sale, 1).id);
    if (!withTriggers) c.putTriggersBack();
    state.SetLabel(withTriggers ? "with the ledger totals' triggers" : "without them");
}
BENCHMARK(BM_Sale20Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
