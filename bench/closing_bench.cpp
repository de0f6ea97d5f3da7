// The year close of 2025, periodic inventory, on a company of 1 000 000 journal lines over two years, 2 000
// accounts and 200 000 stock moves: the closing-stock journal, the close journal and the lock in one unit, on
// the company file and on the same company served by the data server on 127.0.0.1. Each run closes the year
// afresh (the previous run's close is taken away first, outside the timing).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "reports/closing/year_close.h"

namespace {

using namespace tesvar;

// Builds a deterministic ledger with SQL, where amounts, dates and accounts all follow from the
// row number, and times closeFiscalYear on it. companyFile() makes or finds the file once per
// process, and both benchmarks start from it: one closes it in place, the other closes a copy
// placed in the test server's data folder. Both go through runCloses, which takes away any earlier
// close with the clock paused and then times the service. The last close of a benchmark stays in
// its file, so undoClose has to come before a close, not after it.
constexpr int kJournals = 250'000;  // four lines each
constexpr int kAccounts = 2'000;
constexpr int kItems = 2'000;
// 7 shares no factor with 2 000, so the item formula 1 + i * 7 % kItems spreads the moves evenly,
// 100 to each item. About a third of them issue 4 and the others receive 5, which leaves every
// item with positive stock.
constexpr int kMoves = 200'000;

LedgerContext benchContext() {
    LedgerContext c;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

// The ledger the statements are measured on, made once in a file.
void makeCompany(const std::string& path) {
    LocalDatabase db(path, LocalDatabase::Options{.separateConnection = true});
    db.open();
    ensureSchema(db);
    // Taken off before the bulk load so that no trigger fires for the 250 000 journals and their
    // million lines.
    for (const Row& r : db.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('journals', 'journal_lines')"))
        db.execute("DROP TRIGGER " + r.text("name"));
    db.transaction([&] {
        // The parent is looked up by code while inserting, so a parent has to come before its
        // children in the chart; a code not found yet would leave parent_id NULL.
        for (const auto& a : firstRunChartOfAccounts())
            db.execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                       "WHERE code = ?), ?, ?)",
                       {std::string(a.code), std::string(a.name), std::string(a.parentCode), std::string(a.nature),
                        std::string(a.category)});
        const char* parents[][3] = {{"121", "asset", "debit"}, {"221", "liability", "credit"}, {"41", "revenue", "credit"},
                                    {"5", "expense", "debit"},  {"131", "asset", "debit"}};
        const auto seeded = queryInt(db, "SELECT COUNT(*) FROM accounts");
        // Tops the chart up to kAccounts, whatever number of accounts is there already, in turn
        // under the five parents. For i = 1002, i % 5 is 2, so the account gets code 41101002
        // under 41, with category revenue and nature credit.
        for (std::int64_t i = seeded; i < kAccounts; ++i) {
            const auto& p = parents[i % 5];
            db.execute("INSERT INTO accounts (code, name, parent_id, nature, category) VALUES (?, ?, (SELECT id FROM accounts "
                       "WHERE code = ?), ?, ?)",
                       {std::string(p[0]) + std::to_string(100000 + i), "حساب " + std::to_string(i), p[0], p[2], p[1]});
        }
    });
    // The order matters: pool numbers the leaf accounts of each kind from 0, and the lines pick
    // from it by remainder. Day offsets run from 0 to 729, so dates go from 2024-01-01 to
    // 2025-12-30. Six lines in ten go to the kind's fixed hot account. An even line repeats the
    // amount of the line before it as credit, which balances every journal: journal 1 has debit
    // 1.38, credit 1.38, debit 1.40, credit 1.40. The temporary tables exist on this connection
    // only.
    db.batch({
        {"CREATE TEMP TABLE pool (kind INTEGER, idx INTEGER, account_id INTEGER, PRIMARY KEY (kind, idx))"},
        {"INSERT INTO pool SELECT 0, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category = 'asset' AND "
         "id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
        {"INSERT INTO pool SELECT 1, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category IN ('revenue', "
         "'liability') AND id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
        {"INSERT INTO pool SELECT 2, ROW_NUMBER() OVER (ORDER BY id) - 1, id FROM accounts WHERE category IN ('expense', "
         "'trading') AND id NOT IN (SELECT parent_id FROM accounts WHERE parent_id IS NOT NULL)"},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kJournals) +
         ") INSERT INTO journals (id, doc_no, doc_date, source_type, is_auto, branch_id) SELECT i, i, date('2024-01-01', '+' || "
         "(i * 730 / " + std::to_string(kJournals + 1) + ") || ' days'), CASE i % 10 WHEN 0 THEN 'purchase' WHEN 1 THEN "
         "'payment' WHEN 2 THEN 'receipt' WHEN 3 THEN 'stock_in' WHEN 4 THEN 'stock_out' WHEN 5 THEN 'manual' ELSE 'sale' END, "
         "1, 1 + i % 3 FROM n"},
        {"CREATE TEMP TABLE pool_size AS SELECT kind, COUNT(*) AS n FROM pool GROUP BY kind"},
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
         std::to_string(kItems) + ", 1, CASE WHEN i % 3 = 0 THEN 0 ELSE 5 END, CASE WHEN i % 3 = 0 THEN 4 ELSE 0 END, 10 + i % 7, 0 FROM n"},
        {"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT item_id, 1, SUM(qty_in - qty_out), 12 FROM stock_moves "
         "GROUP BY item_id"},
    });
    // Runs once the lines are complete, because no trigger has followed the inserts.
    rebuildLedgerTotals(db);
    for (std::string_view sql : postUpgradeIndexStatements()) executeIgnoringErrors(db, sql);
    // Comes last so that the planner's statistics describe the full tables and the indexes just
    // added.
    db.execute("ANALYZE");
    db.close();
}

// The company file, made once per process (TESVAR_BENCH_CLOSING_FILE keeps it between runs).
const std::string& companyFile() {
    static testing::TempFolder folder;
    static const std::string path = [] {
        const char* kept = std::getenv("TESVAR_BENCH_CLOSING_FILE");
        // An unset or empty variable falls back to the temporary folder. A kept file that exists
        // is used as it stands, so after a change to the sizes above it has to be deleted to be
        // built again.
        const std::string p = kept && *kept ? kept : folder.file("company.db");
        if (!std::filesystem::exists(p)) makeCompany(p);
        return p;
    }();
    return path;
}

void undoClose(DataGateway& db) {
    // The lines go first, since they are found through their journals. The lock date goes too, or
    // the year would still count as locked when it is closed again.
    db.batch({{"DELETE FROM journal_lines WHERE journal_id IN (SELECT id FROM journals WHERE source_type IN ('year_close', "
               "'closing_stock'))"},
              {"DELETE FROM journals WHERE source_type IN ('year_close', 'closing_stock')"},
              {"DELETE FROM settings WHERE k = 'system.lock_date'"}});
}

void runCloses(benchmark::State& state, DataGateway& db) {
    std::string message;
    for (auto _ : state) {
        state.PauseTiming();
        undoClose(db);
        state.ResumeTiming();
        LedgerMaintenanceService service(&db, benchContext());
        const ToolRunResult r = service.closeFiscalYear("2025-01-01", "2025-12-31", 1);
        if (!r.ok) state.SkipWithError(r.message.c_str());
        message = r.message;
    }
    // Counted after the last close, so the figure includes the lines which that close wrote.
    state.counters["journal_lines"] = static_cast<double>(queryInt(db, "SELECT COUNT(*) FROM journal_lines"));
}

void BM_YearCloseOnFile(benchmark::State& state) {
    LocalDatabase db(companyFile());
    db.open();
    runCloses(state, db);
    state.SetLabel("company file, periodic, 2025");
}
BENCHMARK(BM_YearCloseOnFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_YearCloseOnServer(benchmark::State& state) {
    testing::TestDataServer server;
    std::filesystem::create_directories(server.dataFolder());
    // Works on a copy, so the closes made through the server leave the shared file alone. The copy
    // has to be in place before the database is opened through the server.
    std::filesystem::copy_file(companyFile(), server.companyFile(), std::filesystem::copy_options::overwrite_existing);
    ServerDatabase db(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    db.open();
    runCloses(state, db);
    state.SetLabel("data server on 127.0.0.1, periodic, 2025");
}
BENCHMARK(BM_YearCloseOnServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
