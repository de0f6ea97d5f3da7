// Saves through the synced gateway over loopback against an in-process data server:
// - one commit of 100 read steps and 50 write steps (time per commit, p50 as a counter);
// - one batch group of 4,500 statements (three pieces applied together);
// - a 20-line sale saved through the synced gateway with its device copy (requests of each kind per save,
//   saves per second), beside the same save on a local company file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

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

// Used both for seeding and for the sale: line n reads and updates item n, so there must be at
// least as many seeded items as lines.
constexpr int kLines = 20;

// Takes the vector by value, so sorting leaves the caller's samples in order. The position is cut
// down to a whole index without interpolation: with 10 samples and p = 0.95, 0.95 × 9 = 8.55 gives
// index 8, the ninth smallest. p must lie between 0 and 1, or the index leaves the vector.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_Commit100Reads50Writes(benchmark::State& state) {
    TestDataServer server;
    ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    std::vector<SqlStatement> fill;
    // Ids 1 to 100 and their texts must match what the read steps below state as their rows.
    for (int i = 1; i <= 100; ++i) fill.push_back({"INSERT INTO t (id, v) VALUES (?, ?)", {i, "value " + std::to_string(i)}});
    db.batch(fill);
    // Each read step carries the rows it expects and each write step its expected count, n = 1.
    // The text is built once and sent on every pass, so it has to stay true after each commit.
    Json steps = Json::array();
    for (int i = 1; i <= 100; ++i)
        steps.push_back({{"sql", "SELECT v FROM t WHERE id = ?"}, {"args", {i}}, {"rows", {{{"v", "value " + std::to_string(i)}}}}});
    // Setting v to itself touches one row but leaves its value alone. A real change would make the
    // rows stated by the first 50 reads wrong from the second commit on.
    for (int i = 1; i <= 50; ++i)
        steps.push_back({{"sql", "UPDATE t SET v = v WHERE id = ?"}, {"args", {i}}, {"n", 1}});
    const std::string text = steps.dump();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The same text goes out each time, but under a fresh request id.
        const CommitResult r = db.commit(text, false, ServerDatabase::newRequestId());
        // The duration is worked out before push_back runs, so growth of the vector is not in the
        // sample.
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A refusal comes back in the result, so it has to be checked here; otherwise the time of
        // refused commits would be reported as a valid figure.
        if (!r.ok) state.SkipWithError("commit refused");
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
}
BENCHMARK(BM_Commit100Reads50Writes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Group4500Statements(benchmark::State& state) {
    TestDataServer server;
    ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    db.execute("CREATE TABLE g (id INTEGER PRIMARY KEY AUTOINCREMENT, a INTEGER, b TEXT)");
    std::vector<SqlStatement> group;
    // The id is left to AUTOINCREMENT and neither a nor b is unique, so the same group can be
    // applied on every pass. Each pass adds 4,500 rows, and the table grows during the run.
    for (int i = 0; i < 4500; ++i) group.push_back({"INSERT INTO g (a, b) VALUES (?, ?)", {i, "line " + std::to_string(i)}});
    for (auto _ : state) db.batch(group);
}
BENCHMARK(BM_Group4500Statements)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A sale of 20 lines: the customer and each item read, the invoice, its lines and the stock of each item.
void saveSale(DataGateway& db, int n) {
    // The number n becomes the document number, so callers pass a different one for each sale in
    // the same database.
    db.transaction(
        [&] {
            db.query("SELECT name FROM partners WHERE id = ?", {1});
            // The value returned by execute is used as the new invoice's id, which every line
            // below refers to.
            const std::int64_t id = db.execute(
                "INSERT INTO invoices (doc_no, kind, doc_date, partner_id) VALUES (?, 'sale', '2026-12-16', 1)",
                {"F-" + std::to_string(n)});
            for (int line = 1; line <= kLines; ++line) {
                // The new stock is computed here from the quantity read, not in SQL, so the update
                // below is right only if nothing changes the row in between. That is why both
                // belong to the same transaction. The first sale reads 1,000,000 and writes
                // 999,999.
                const double qty = queryDouble(db, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {line});
                db.query("SELECT code, name FROM items WHERE id = ?", {line});
                db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty) VALUES (?, ?, ?, 1)", {id, line, line});
                db.execute("UPDATE stock SET qty = ? WHERE item_id = ? AND warehouse_id = 1", {qty - 1, line});
            }
        },
        [] {});
}

void seedSaleData(DataGateway& db) {
    // The tables must exist before the batch below fills them.
    ensureSchema(db);
    std::vector<SqlStatement> seed{{"INSERT INTO partners (id, code, name, kind) VALUES (1, 'C1', 'عميل', 'customer')"},
                                   {"INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')"}};
    // Ids are given explicitly so that item i, its stock row in warehouse 1 and line i of the sale
    // agree. With the two rows above, the batch holds 2 + 2 × 20 = 42 statements.
    for (int i = 1; i <= kLines; ++i) {
        seed.push_back({"INSERT INTO items (id, code, name) VALUES (?, ?, ?)", {i, "A" + std::to_string(i), "صنف " + std::to_string(i)}});
        seed.push_back({"INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 1000000)", {i}});
    }
    db.batch(seed);
}

void BM_SaleSavedThroughSyncedGateway(benchmark::State& state) {
    TestDataServer server;
    FaultProxy proxy(server.port());  // counts the requests
    {
        // Seeding goes straight to the server, so none of it appears in the proxy's counts, and
        // the data is in place before the synced gateway opens.
        ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
        seedSaleData(direct);
    }
    tesvar::testing::TempFolder folder;
    SyncedDatabase::Options options{.scheduler = false};
    options.deviceCode = [] { return std::string("BE0CBE0CBE0CBE0CBE0C"); };
    const fs::path where = folder.path() / "branch";
    options.branchFolder = [where] { return where; };
    SyncedDatabase db(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    db.open();
    db.waitForBackgroundWork();
    saveSale(db, 0);  // the id block and the first catch-up are not part of a save
    // These readings are taken after the warm-up sale and subtracted at the end. If the proxy has
    // seen 300 more requests after 100 saves, the result is 3 per save.
    const auto before = proxy.seen().size();
    const auto commits = proxy.count("/api/commit");
    const auto batches = proxy.count("/api/batch");
    const auto pulls = proxy.count("/api/pull");
    // Number 0 was used by the warm-up sale.
    int n = 1;
    for (auto _ : state) saveSale(db, n++);
    const double saves = static_cast<double>(state.iterations());
    state.counters["requests_per_save"] = static_cast<double>(proxy.seen().size() - before) / saves;
    state.counters["commits_per_save"] = static_cast<double>(proxy.count("/api/commit") - commits) / saves;
    state.counters["groups_per_save"] = static_cast<double>(proxy.count("/api/batch") - batches) / saves;
    state.counters["pulls_per_save"] = static_cast<double>(proxy.count("/api/pull") - pulls) / saves;
    state.counters["saves_per_s"] = benchmark::Counter(saves, benchmark::Counter::kIsRate);
    db.close();
}
BENCHMARK(BM_SaleSavedThroughSyncedGateway)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Runs the same saveSale and seed as the synced benchmark, so the two differ only in the gateway
// behind them. Each call gets a new folder and file, so numbering can start at 1 again without
// meeting earlier invoices.
void BM_SaleSavedOnALocalFile(benchmark::State& state) {
    tesvar::testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    seedSaleData(db);
    int n = 1;
    for (auto _ : state) saveSale(db, n++);
    state.counters["saves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaleSavedOnALocalFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
