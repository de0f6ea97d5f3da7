// The next fiscal year's file made from a company file of about 200 MB (2 000 accounts, 20 000 stock rows,
// 800 000 journal lines of 2025): the copy taken through SQLite while the file stays open, the emptying, the
// opening journal and the opening stock. Meanwhile a second connection keeps saving small journals into the
// open file; the longest of those saves is reported. And the maintenance tools' journal check on 100 000
// journals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "reports/closing/data_tools.h"
#include "reports/closing/new_file_service.h"

namespace {

using namespace tesvar;

// Generates company files with bulk SQL and times two jobs on them: creating the next year's file
// while another thread writes, and checking journal balances. makeCompany() fills a file and
// rebuilds its ledger totals; bigCompany() keeps one such file for the rollover, whose writer
// thread opens the same path on its own connection. The two threads share an atomic stop flag and
// two plain variables, which are read only after the join.
constexpr int kAccounts = 2'000;
constexpr int kItems = 2'000;
constexpr int kWarehouses = 10;

// Grants every permission asked for, so that no permission check stops the measured work.
LedgerContext benchContext() {
    LedgerContext c;
    c.hasPermission = [](std::string_view) { return true; };
    c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"system.inventory_method", "perpetual"}});
    return c;
}

// The path must name a new file: journals are inserted with explicit ids from 1 and would clash
// with existing rows. `padding` sets the length of each description and so the size of the file.
void makeCompany(const std::string& path, int journals, int padding) {
    LocalDatabase db(path, LocalDatabase::Options{.separateConnection = true});
    db.open();
    ensureSchema(db);
    db.transaction([&] {
        // Parents must come before their children in the chart: the subselect looks the parent up
        // by code at insertion and gives NULL when it is not there yet.
        for (const auto& a : firstRunChartOfAccounts())
            db.execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                       "WHERE code = ?), ?, ?)",
                       {std::string(a.code), std::string(a.name), std::string(a.parentCode), std::string(a.nature),
                        std::string(a.category)});
        const char* parents[][3] = {{"121", "asset", "debit"}, {"221", "liability", "credit"}, {"41", "revenue", "credit"},
                                    {"5", "expense", "debit"},  {"131", "asset", "debit"}};
        // Starts at the number of accounts already present, so the total ends at kAccounts.
        // Parents take turns: i = 500 picks entry 0 and gives code 121100500.
        for (std::int64_t i = queryInt(db, "SELECT COUNT(*) FROM accounts"); i < kAccounts; ++i) {
            const auto& p = parents[i % 5];
            db.execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                       "WHERE code = ?), ?, ?)",
                       {std::string(p[0]) + std::to_string(100000 + i), "حساب " + std::to_string(i), p[0], p[2], p[1]});
        }
    });
    // The count ends the recursion and also spreads the dates: with 200 000 journals, number 100
    // 000 falls 100 000 * 364 / 200 000 = 182 days after 1 January, on 2025-07-02, and the last on
    // 2025-12-31.
    const std::string n = std::to_string(journals);
    // The order matters: pool, the accounts that are no one's parent, must exist before the lines
    // draw from it, journals before their lines, items before stock. Odd lines are debits and even
    // ones credits of the same amount, so journal 1 has 1.37 twice on each side. pool is numbered
    // from 0 so that the modulo by its size hits an existing row. Stock gets 2 000 * 10 = 20 000
    // rows.
    db.batch({
        {"CREATE TEMP TABLE pool AS SELECT ROW_NUMBER() OVER (ORDER BY id) - 1 AS idx, id AS account_id FROM accounts WHERE "
         "id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
         ") INSERT INTO journals (id, doc_no, doc_date, description, source_type, is_auto) SELECT i, i, date('2025-01-01', '+' "
         "|| (i * 364 / " + n + ") || ' days'), printf('%." + std::to_string(padding) + "c', 'x'), 'manual', 0 FROM n"},
        {"WITH k(n) AS (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) INSERT INTO journal_lines "
         "(journal_id, line_no, account_id, debit, credit, doc_date) SELECT j.id, k.n, p.account_id, CASE WHEN k.n % 2 = 1 "
         "THEN ((j.id * 37) % 100000) / 100.0 + 1 ELSE 0 END, CASE WHEN k.n % 2 = 0 THEN ((j.id * 37) % 100000) / 100.0 + 1 "
         "ELSE 0 END, j.doc_date FROM journals j CROSS JOIN k JOIN pool p ON p.idx = (j.id * (7919 + k.n)) % (SELECT "
         "COUNT(*) FROM pool)"},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kItems) +
         ") INSERT INTO items (code, name, item_type) SELECT 'I' || i, 'مادة ' || i, 'stock' FROM n"},
        {"WITH RECURSIVE w(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM w WHERE i < " + std::to_string(kWarehouses) +
         ") INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT items.id, w.i, 5 + items.id % 7, 12.5 FROM items "
         "CROSS JOIN w"},
    });
    rebuildLedgerTotals(db);
    db.close();
}

const std::string& bigCompany() {
    // The folder is declared before the path because the initialiser below builds the file in it.
    // The 200 000 descriptions of 420 characters add about 84 MB of text.
    static testing::TempFolder folder;
    static const std::string path = [] {
        const std::string p = folder.file("company.db");
        makeCompany(p, 200'000, 420);
        return p;
    }();
    return path;
}

void BM_YearRolloverOf200MbFile(benchmark::State& state) {
    const std::string& path = bigCompany();
    testing::TempFolder out;
    LocalDatabase open(path);
    open.open();
    double longestSaveMs = 0, saves = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string target = out.file("year-" + std::to_string(run++) + ".db");
        std::atomic<bool> stop{false};
        double longest = 0;
        int count = 0;
        // Saves go on while the copy is taken: another connection writes small journals into the open file.
        std::thread writer([&] {
            LocalDatabase other(path, LocalDatabase::Options{.separateConnection = true});
            other.open();
            while (!stop.load()) {
                // The clock starts before the transaction, so time spent waiting for a lock counts
                // as part of the save.
                const auto t0 = std::chrono::steady_clock::now();
                other.transaction([&] {
                    const auto id = other.execute(
                        "INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('w', '2025-12-30', 'manual')");
                    other.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 1, 1, 1, 0)", {id});
                    other.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 2, 2, 0, 1)", {id});
                });
                longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                ++count;
            }
            other.close();
        });
        // An exception must not leave this scope while the thread is joinable, as the std::thread
        // destructor would end the program. Once it is caught, the stop and join below still run.
        try {
            // Each step's time since the start, for the log.
            const auto start = std::chrono::steady_clock::now();
            createYearFile(open, benchContext(), {target, 2026, false, 1}, [&](std::string_view step) {
                std::fprintf(stderr, "  %s at %.0f ms\n", std::string(step).c_str(),
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            });
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        stop = true;
        writer.join();
        // The worst save over all iterations is kept, while the number of saves is summed and
        // later divided by the runs: 300 saves in 2 runs show as 150.
        longestSaveMs = std::max(longestSaveMs, longest);
        saves += count;
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["longest_save_ms"] = longestSaveMs;
    state.counters["saves_meanwhile"] = saves / std::max(1, run);
}
BENCHMARK(BM_YearRolloverOf200MbFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CheckJournalBalances100k(benchmark::State& state) {
    testing::TempFolder folder;
    const std::string path = folder.file("journals.db");
    makeCompany(path, 100'000, 0);
    LocalDatabase db(path);
    db.open();
    InventoryContext context;
    context.ledger = benchContext();
    DataToolsService tools(&db, context);
    // The file holds 400 000 lines in balanced journals and was built before the loop, so only the
    // check is timed.
    for (auto _ : state) benchmark::DoNotOptimize(tools.checkJournalBalances());
    state.counters["journals"] = 100'000;
}
BENCHMARK(BM_CheckJournalBalances100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
