// loadSettings on a company with 1 000 settings: the time a company open or a reload after a restore spends
// filling the settings map (the table read, the branch resolution and the snapshot swap).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"

namespace {

void BM_LoadSettings(benchmark::State& state) {
    const auto count = state.range(0);
    tesvar::testing::TempFolder folder;
    auto db = std::make_shared<tesvar::LocalDatabase>(folder.file("bench.db"));
    db->open();
    db->execute("CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)");
    db->execute(
        "CREATE TABLE branches (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL, name TEXT NOT NULL, "
        "is_active INTEGER NOT NULL DEFAULT 1)");
    db->execute("INSERT INTO branches (code, name) VALUES ('RYD', 'الرياض')");
    std::vector<tesvar::SqlStatement> rows;
    for (std::int64_t i = 0; i < count; ++i) {
        rows.emplace_back("INSERT INTO settings (k, v) VALUES (?, ?)",
                          tesvar::Args{"area" + std::to_string(i % 20) + ".key_" + std::to_string(i),
                                       "قيمة الإعداد رقم " + std::to_string(i)});
    }
    db->batch(rows);
    tesvar::SettingsStore store(db, "1A2B3C4D5E6F7A8B9C0D");
    for (auto _ : state) {
        tesvar::loadSettings(store);
        benchmark::DoNotOptimize(store.snapshot());
    }
    state.SetItemsProcessed(state.iterations() * count);
    db->close();
}

}  // namespace

BENCHMARK(BM_LoadSettings)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
