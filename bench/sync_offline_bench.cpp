// Work done offline and sent back, against an in-process data server on loopback:
// - the replay of 10 000 and of 100 000 rows changed offline: net changes worked out from the baseline and
//   the copy, sent in parts of 2 000 and merged by the server in one transaction (whole time per replay,
//   and the peak resident memory it added);
// - the server's merge alone: one upload of 2 000 new rows, changes per second.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"

namespace {

using namespace tesvar;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using tesvar::testing::FaultProxy;
using tesvar::testing::TestDataServer;

// The key is text supplied by the caller, so neither benchmark needs an id from the server to
// insert a row.
constexpr const char* kTable = "CREATE TABLE IF NOT EXISTS bench_rows (k TEXT PRIMARY KEY, v TEXT, n INTEGER, amount REAL)";

long peakKib() {
    // The value is the process's high-water mark, which never falls. A difference of two readings
    // is therefore zero when the work stayed under an earlier peak, and it includes the data
    // server, which runs in this same process.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReplayOfflineRows(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    double seconds = 0;
    long addedKib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TestDataServer server;
        FaultProxy proxy(server.port());
        {
            // The table is created straight on the server, past the proxy and before the synced
            // gateway opens.
            ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
            ensureSchema(direct);
            direct.execute(kTable);
        }
        tesvar::testing::TempFolder folder;
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [] { return std::string("BENCH0000BENCH0000BE"); };
        const fs::path where = folder.path() / "copies";
        // The path is captured by value, so the callback does not depend on the local variable.
        options.branchFolder = [where] { return where; };
        // Waits requested through this hook return at once, so they add nothing to the replay
        // time.
        options.pause = [](std::chrono::milliseconds) {};
        SyncedDatabase db(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db.open();
        // Work started by open must finish before the proxy begins dropping requests below, or it
        // would be cut off halfway.
        db.waitForBackgroundWork();
        proxy.rule([](const FaultProxy::Request&, std::size_t) { return FaultProxy::Action::dropBeforeForwarding; });
        try {
            // The table is still empty, so this changes no row. It is sent to run into the dropped
            // connection, and the failure is expected, hence the empty handler.
            db.execute("UPDATE bench_rows SET n = n WHERE k = ''");
        } catch (const DbException&) {
        }
        db.transaction([&] {
            for (int i = 0; i < rows; ++i)
                db.execute("INSERT INTO bench_rows (k, v, n, amount) VALUES (?, ?, ?, ?)",
                           {"row-" + std::to_string(i), "offline value " + std::to_string(i), i, i * 1.25});
        });
        // Requests must pass again before the replay starts, since the rule above drops every one.
        proxy.rule({});
        // Read after the offline inserts, so the memory they needed is already in the peak and is
        // not charged to the replay.
        const long before = peakKib();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!db.reconnectAndReplay()) state.SkipWithError("the replay did not finish");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        addedKib = peakKib() - before;
        db.close();
        state.ResumeTiming();
    }
    state.counters["seconds"] = seconds;
    state.counters["rows_per_s"] = rows / seconds;
    state.counters["peak_added_MiB"] = static_cast<double>(addedKib) / 1024.0;
}
// With a single iteration per size, the seconds and addedKib variables, which each pass
// overwrites, describe the whole run.
BENCHMARK(BM_ReplayOfflineRows)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerMerge2000(benchmark::State& state) {
    TestDataServer server;
    ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    db.execute(kTable);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json changes = Json::array();
        for (int i = 0; i < 2000; ++i) {
            const std::string k = "r" + std::to_string(round) + "-" + std::to_string(i);
            // The round number keeps keys apart between passes: r0-0 to r0-1999, then r1-0
            // onwards. Every change is thus a new row, which is why its base is null. Restarting
            // at 0 is harmless because each call of this function has its own server.
            changes.push_back({{"t", "bench_rows"}, {"pk", {{"k", k}}}, {"base", nullptr},
                               {"row", {{"k", k}, {"v", "value"}, {"n", i}, {"amount", i * 0.5}}}});
        }
        // The sync_id also changes with the round. Serializing happens while timing is paused, so
        // the measured part is the request and the server's handling of it.
        const std::string body = Json({{"device", "BENCH"}, {"sync_id", "BENCH-" + std::to_string(round)}, {"changes", changes}}).dump();
        ++round;
        state.ResumeTiming();
        db.postJsonUnslotted("/api/sync", body, std::chrono::seconds(300));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ServerMerge2000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
