// The trial balance as its screen computes it: the query of the statement query service, the roll-up of the
// account tree and the display rows of the grouped view, on a chart of 2 000 accounts (five main accounts,
// 100 groups, 1 895 leaves) over 1 000 000 and over 200 000 journal lines spread on two years and three
// branches. Arguments: the period (0: the year 2025, 1: 2025-02-15 to 2025-11-20, cut inside its months), the
// branch (0: all, 2: one of three active branches), and the form (0: month totals and cut months from the
// lines, as the service runs it; 1: the one-pass statement that joins every line to its journal). The first
// call after the file is opened is measured on 100 000 and 1 000 000 lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/ledger/trial_balance_state.h"
#include "bench/trial_balance_ledger.h"
#include "bench/call_times.h"

namespace {

using namespace tesvar;

struct LedgerOfLines {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    std::string path() const { return folder.file("ledger.db"); }
    explicit LedgerOfLines(int lines) {
        db = std::make_shared<LocalDatabase>(path(), LocalDatabase::Options{.separateConnection = true});
        db->open();
        ensureSchema(*db);
        fillTrialBalanceLedger(*db, lines);
        db->execute("ANALYZE");
    }
};

LedgerOfLines& ledger(int lines) {
    static std::map<int, std::unique_ptr<LedgerOfLines>> files;
    auto& file = files[lines];
    if (!file) file = std::make_unique<LedgerOfLines>(lines);
    return *file;
}

void trialBalance(benchmark::State& state, int lines) {
    LedgerOfLines& file = ledger(lines);
    const bool cut = state.range(0) != 0;
    const std::optional<std::int64_t> branch = state.range(1) ? std::optional<std::int64_t>(state.range(1)) : std::nullopt;
    const bool onePass = state.range(2) != 0;
    const std::string from = cut ? "2025-02-15" : "2025-01-01", to = cut ? "2025-11-20" : "2025-12-31";
    StatementQueryService service(file.db);
    for (auto _ : state) {
        TrialBalanceState screen("2025-12-31");
        screen.from = from;
        screen.to = to;
        if (onePass) {
            const SqlStatement s = trialBalanceQueryStatement(branch, from, to);
            std::vector<LedgerRow> rows;
            for (const Row& r : file.db->query(s.sql, s.args)) rows.push_back(trialBalanceRowFigures(r));
            screen.setRows(std::move(rows));
        } else {
            screen.setRows(service.loadTrialBalanceRows(branch, from, to));
        }
        const auto shown = screen.displayRows();
        benchmark::DoNotOptimize(shown);
        if (screen.rows().size() != 2000u || !screen.balanced()) state.SkipWithError("wrong trial balance");
    }
    if (lines >= 1'000'000 && state.range(1) == 0 && state.range(2) == 0)
        state.SetLabel(cut ? "goal 100 ms; before: 137 ms for a period cut inside months"
                           : "goal 100 ms and 100x hledger; before: 110 ms for the year");
}

void BM_TrialBalance1MLines(benchmark::State& state) { trialBalance(state, 1'000'000); }

// The two halves apart, for the year of all branches: the service's query alone, and the roll-up with the
// display rows alone.
void BM_TrialBalance1MLinesQueryOnly(benchmark::State& state) {
    LedgerOfLines& file = ledger(1'000'000);
    StatementQueryService service(file.db);
    for (auto _ : state) benchmark::DoNotOptimize(service.loadTrialBalanceRows(std::nullopt, "2025-01-01", "2025-12-31"));
}
void BM_TrialBalanceRollUpAndDisplayRows(benchmark::State& state) {
    LedgerOfLines& file = ledger(1'000'000);
    const auto rows = StatementQueryService(file.db).loadTrialBalanceRows(std::nullopt, "2025-01-01", "2025-12-31");
    for (auto _ : state) {
        TrialBalanceState screen("2025-12-31");
        screen.setRows(rows);
        benchmark::DoNotOptimize(screen.displayRows());
    }
}
BENCHMARK(BM_TrialBalance1MLinesQueryOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrialBalanceRollUpAndDisplayRows)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_TrialBalance200kLines(benchmark::State& state) { trialBalance(state, 200'000); }

// The screen's whole computation for the year of all branches (and for a period cut inside its months) as
// the first act after the company file is opened, over 100 000 and 1 000 000 lines: the file is opened
// afresh for every iteration.
void BM_TrialBalanceFirstCall(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const bool cut = state.range(1) != 0;
    const std::string path = ledger(lines).path();
    const std::string from = cut ? "2025-02-15" : "2025-01-01", to = cut ? "2025-11-20" : "2025-12-31";
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
        db->open();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TrialBalanceState screen("2025-12-31");
        screen.from = from;
        screen.to = to;
        screen.setRows(StatementQueryService(db).loadTrialBalanceRows(std::nullopt, from, to));
        const auto shown = screen.displayRows();
        benchmark::DoNotOptimize(shown);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (screen.rows().size() != 2000u || !screen.balanced()) state.SkipWithError("wrong trial balance");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    reportCallTimes(state, std::move(ms));
    if (lines == 1'000'000)
        state.SetLabel(cut ? "before: p50 124 ms, max 150 ms"
                           : "goal 100 ms; before: p50 71-80 ms, max 133 ms, the month of the to-date from its lines");
    else
        state.SetLabel(cut ? "before: p50 103 ms, max 105 ms" : "before: p50 98 ms, max 103 ms");
}
BENCHMARK(BM_TrialBalanceFirstCall)
    ->ArgNames({"lines", "cut"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

BENCHMARK(BM_TrialBalance1MLines)
    ->ArgNames({"cut", "branch", "onePass"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 2, 0})
    ->Args({1, 2, 0})
    ->Args({0, 0, 1})
    ->Args({1, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TrialBalance200kLines)
    ->ArgNames({"cut", "branch", "onePass"})
    ->Args({0, 0, 0})
    ->Args({1, 2, 0})
    ->Args({1, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
