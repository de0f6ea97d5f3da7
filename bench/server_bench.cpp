// Statement round trips through the data server over loopback against the same statements on a local file.

#include <benchmark/benchmark.h>

#include <memory>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "core/testing/temp_folder.h"
#include "dataserver/testing/test_server.h"

namespace {

using namespace tesvar;

struct Fixture {
    testing::TempFolder folder;
    testing::TestDataServer server;
    LocalDatabase local{folder.file("bench.db")};
    ServerDatabase remote{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};

    Fixture() {
        local.open();
        for (DataGateway* g : {static_cast<DataGateway*>(&local), static_cast<DataGateway*>(&remote)}) {
            g->execute("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, name TEXT, price REAL)");
            std::vector<SqlStatement> rows;
            for (int i = 0; i < 1000; ++i) rows.push_back({"INSERT INTO items (code, name, price) VALUES (?, ?, ?)", {"C" + std::to_string(i), "صنف " + std::to_string(i), i * 1.5}});
            g->batch(rows);
        }
    }
    DataGateway& gateway(int which) { return which == 0 ? static_cast<DataGateway&>(local) : remote; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Select(benchmark::State& state) {
    DataGateway& g = fixture().gateway(static_cast<int>(state.range(0)));
    std::int64_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.query("SELECT id, code, name, price FROM items WHERE id = ?", {id}));
        id = id % 1000 + 1;
    }
    state.SetLabel(state.range(0) == 0 ? "local file" : "data server");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Select)->Arg(0)->Arg(1)->UseRealTime();

void BM_Batch100(benchmark::State& state) {
    DataGateway& g = fixture().gateway(static_cast<int>(state.range(0)));
    std::vector<SqlStatement> batch;
    for (int i = 0; i < 100; ++i) batch.push_back({"UPDATE items SET price = price + ? WHERE id = ?", {0.5, i + 1}});
    for (auto _ : state) g.batch(batch);
    state.SetLabel(state.range(0) == 0 ? "local file" : "data server");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Batch100)->Arg(0)->Arg(1)->UseRealTime();

void BM_Batch4500(benchmark::State& state) {
    DataGateway& g = fixture().gateway(static_cast<int>(state.range(0)));
    std::vector<SqlStatement> batch;
    for (int i = 0; i < 4500; ++i) batch.push_back({"UPDATE items SET price = price + ? WHERE id = ?", {0.5, i % 1000 + 1}});
    for (auto _ : state) g.batch(batch);
    state.SetLabel(state.range(0) == 0 ? "local file" : "data server, 3 grouped requests");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Batch4500)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Execute(benchmark::State& state) {
    DataGateway& g = fixture().gateway(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(g.execute("UPDATE items SET price = price + 1 WHERE id = ?", {7}));
    state.SetLabel(state.range(0) == 0 ? "local file" : "data server");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Execute)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
