// ensureSchema on a new file, on a current file through a local gateway (the CREATE statements run and do
// nothing), and on a current file through a remote gateway (only the three versions are read).
#include <benchmark/benchmark.h>

#include <memory>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

// Passes everything to a local file but reports itself as remote, as the data server's client does.
class RemoteLike : public DataGateway {
public:
    explicit RemoteLike(DataGateway& inner) : inner_(inner) {}
    Rows query(std::string_view sql, const Args& args = {}) override { ++requests; return inner_.query(sql, args); }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override { ++requests; return inner_.execute(sql, args); }
    void batch(const std::vector<SqlStatement>& statements) override { ++requests; inner_.batch(statements); }
    void open() override {}
    void close() override {}
    bool ping() override { return true; }
    std::string describe() const override { return "remote-like"; }
    bool isRemote() const override { return true; }
    std::int64_t requests = 0;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>&) override { body(); }

private:
    DataGateway& inner_;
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
        benchmark::Counter(static_cast<double>(remote.requests), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnsureSchemaCurrentRemote)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tesvar
