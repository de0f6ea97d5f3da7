// Rows inserted per second through LocalDatabase.batch against the same inserts through the raw SQLite C
// API in one transaction: the gateway's own overhead per statement.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"

namespace {

constexpr const char* kCreate = "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty REAL, code INTEGER)";
// Leaves out id, so SQLite assigns it; without AUTOINCREMENT the numbering starts at 1 again once
// the table is emptied, and each round writes the same rows.
constexpr const char* kInsert = "INSERT INTO t (name, qty, code) VALUES (?, ?, ?)";

void BM_GatewayBatchInsert(benchmark::State& state) {
    const auto rows = state.range(0);
    tesvar::testing::TempFolder folder;
    tesvar::LocalDatabase db(folder.file("bench.db"), {.separateConnection = true});
    db.open();
    db.execute(kCreate);
    // Built once, ahead of the timed loop, so the cost of making the strings and argument lists is
    // not counted.
    std::vector<tesvar::SqlStatement> statements;
    statements.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) {
        statements.emplace_back(kInsert, tesvar::Args{"مادة رقم " + std::to_string(i), 1.5 * double(i), i});
    }
    for (auto _ : state) {
        db.batch(statements);
        // The table is emptied off the clock; otherwise it would grow by 10 000 rows a round and
        // later rounds would insert into a larger file.
        state.PauseTiming();
        db.execute("DELETE FROM t");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    const auto rows = state.range(0);
    tesvar::testing::TempFolder folder;
    sqlite3* db = nullptr;
    sqlite3_open(folder.file("bench.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 8000;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < rows; ++i) names.push_back("مادة رقم " + std::to_string(i));
    for (auto _ : state) {
        // One transaction around the whole round means one commit, not one for each row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // Prepared once a round inside the timed part, then reused for each row.
        sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
        for (std::int64_t i = 0; i < rows; ++i) {
            sqlite3_bind_text(st, 1, names[std::size_t(i)].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, 1.5 * double(i));
            sqlite3_bind_int64(st, 3, i);
            sqlite3_step(st);
            // A stepped statement must be reset before it can be bound again; the old bindings
            // stay, but all three are overwritten.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

// Both benchmarks take the same row count, read as range(0), so their rates compare directly.
BENCHMARK(BM_GatewayBatchInsert)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteInsert)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
