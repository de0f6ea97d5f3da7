// The opening's upgrade of an earlier company that kept the statistics of its first days (its steps 22 and 28
// ran ANALYZE on a few rows) and then grew to a ledger of a million journal lines: on a local file, and
// through the data server over loopback after the file was taken as its seed. Each run upgrades a fresh copy
// of the grown file; growing it is not timed.
//   tesvar-bench-earlier-upgrade --benchmark_filter=Local   (or Server)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/testing/earlier_companies.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

constexpr int kJournals = 500000;  // two lines each

// The grown company of that version, made once per process.
const std::string& grownCompany(int version) {
    static testing::TempFolder folder;
    static std::map<int, std::string> made;
    if (const auto it = made.find(version); it != made.end()) return it->second;
    if (std::getenv("TESVAR_SOURCE_DIR") == nullptr) ::setenv("TESVAR_SOURCE_DIR", TESVAR_BENCH_SOURCE_DIR, 0);
    for (const testing::EarlierCompany& company : testing::earlierCompanies()) {
        if (company.version != version) continue;
        const std::string path = folder.file("grown-" + std::to_string(version) + ".db");
        testing::writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        testing::giveFirstDaysStatisticsAndGrow(db, kJournals);
        db.close();
        return made[version] = path;
    }
    throw std::runtime_error("no earlier company at " + std::to_string(version));
}

void BM_UpgradeGrownEarlierCompanyLocal(benchmark::State& state) {
    const std::string& grown = grownCompany(static_cast<int>(state.range(0)));
    testing::TempFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = folder.file("copy.db");
        std::filesystem::copy_file(grown, path, std::filesystem::copy_options::overwrite_existing);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        state.ResumeTiming();
        ensureSchema(db);
        state.PauseTiming();
        if (readSchemaVersion(db) != kCoreSchemaVersion) state.SkipWithError("not upgraded");
        db.close();
        state.ResumeTiming();
    }
    state.counters["journal_lines"] = 2.0 * kJournals;
}
BENCHMARK(BM_UpgradeGrownEarlierCompanyLocal)->Arg(89)->Arg(124)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_UpgradeGrownEarlierCompanyThroughTheServer(benchmark::State& state) {
    const std::string& grown = grownCompany(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        testing::TestDataServer server;
        ServerDatabase db{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};
        db.uploadSeedFile(grown);
        state.ResumeTiming();
        ensureSchema(db);
        state.PauseTiming();
        if (readSchemaVersion(db) != kCoreSchemaVersion) state.SkipWithError("not upgraded");
        db.close();
        state.ResumeTiming();
    }
    state.counters["journal_lines"] = 2.0 * kJournals;
}
BENCHMARK(BM_UpgradeGrownEarlierCompanyThroughTheServer)->Arg(89)->Arg(124)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tesvar
