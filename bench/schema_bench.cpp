// ensureSchema on a new file, on a current file through a local gateway (the CREATE statements run and do
// nothing), and on a current file through a remote gateway (only the three versions are read).
#include <benchmark/benchmark.h>

#include <memory>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar {
namespace {

// Passes everything to a local file but reports itself as remote, as the data server's client does.
class RemoteLike : public testing::ForwardingGateway {
public:
    explicit RemoteLike(DataGateway& inner) : ForwardingGateway(inner, "remote-like") {}
    bool isRemote() const override { return true; }
    // Each statement and each batch is one request to the server.
    std::int64_t requests() const { return calls(); }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { body(); }
};

void markModulesCurrent(DataGateway& db) {
    db.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES ('hotel_schema_version', ?), ('clinic_schema_version', ?)",
               {std::to_string(kHotelSchemaVersion), std::to_string(kClinicSchemaVersion)});
}

void BM_EnsureSchemaNewLocalFile(benchmark::State& state) {
    testing::TempFolder folder;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<LocalDatabase>(folder.file("new" + std::to_string(n++) + ".db"),
                                                  LocalDatabase::Options{.separateConnection = true});
        db->open();
        state.ResumeTiming();
        ensureSchema(*db);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnsureSchemaNewLocalFile)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EnsureSchemaCurrentLocalFile(benchmark::State& state) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("current.db"), {.separateConnection = true});
    db.open();
    ensureSchema(db);
    markModulesCurrent(db);
    for (auto _ : state) ensureSchema(db);
}
BENCHMARK(BM_EnsureSchemaCurrentLocalFile)->Unit(benchmark::kMillisecond);

void BM_EnsureSchemaCurrentRemote(benchmark::State& state) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("current.db"), {.separateConnection = true});
    db.open();
    ensureSchema(db);
    markModulesCurrent(db);
    RemoteLike remote(db);
    for (auto _ : state) ensureSchema(remote);
    state.counters["requests_per_call"] =
        benchmark::Counter(static_cast<double>(remote.requests()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnsureSchemaCurrentRemote)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tesvar
