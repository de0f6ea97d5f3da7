// The synced gateway: classifying a statement (200 bytes and 1 MB), the query cache's hit path, and a
// 20-line document save through the synced gateway on loopback beside the same save on a local file, with
// the requests each save costs.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/query_cache.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"

namespace {

using namespace tesvar;

// What the gateway runs on a read it may cache, and on a write it may give a block id.
bool routeRead(const std::string& sql, const Args& args) {
    // The answers are folded with XOR rather than ||, because || would stop at the first true and
    // leave the later tests unrun. The resulting bool carries no routing decision; it only gives
    // the caller one value that depends on every call.
    bool any = SqlClassifier::isWriteStatement(sql);
    any ^= SqlClassifier::requestKey(sql, args).has_value();
    any ^= SqlClassifier::isPureRead(sql);
    any ^= QueryCache::cacheableTables(sql).has_value();
    return any;
}
bool routeWrite(const std::string& sql) {
    bool any = SqlClassifier::isWriteStatement(sql);
    // The row scan sees only the text after the matched target, and runs only when there is a
    // target. The substr copies that tail, so for a megabyte INSERT the copy is part of the
    // measured time.
    if (const auto target = SqlClassifier::blockIdInsertTarget(sql)) any ^= SqlClassifier::multiRowValues(sql.substr(target->matchEnd));
    any ^= SqlClassifier::insertNeedsServerId(sql, std::nullopt, idKeyedTables());
    any ^= SqlClassifier::writeTarget(sql).has_value();
    return any;
}
// Every test, including those that scan the whole text.
bool everyPattern(const std::string& sql, const Args& args) {
    // Both routes run in full before the remaining tests, so isWriteStatement is called twice on
    // the same text and its cost counts twice.
    bool any = routeRead(sql, args) ^ routeWrite(sql);
    any ^= SqlClassifier::hasReturning(sql);
    // Unlike the other lines, this one short-circuits: text that isReadStatement rejects never
    // reaches the hasWriteWords and readsServerOnlyTables scans.
    any ^= SqlClassifier::isReadStatement(sql) && !SqlClassifier::hasWriteWords(sql) && !SqlClassifier::readsServerOnlyTables(sql);
    any ^= SqlClassifier::isServerPassThrough(sql);
    any ^= SqlClassifier::isNonDeterministic(sql);
    any ^= SqlClassifier::containsSelect(sql);
    any ^= SqlClassifier::multiRowValues(sql);
    any ^= SqlClassifier::isUncacheable(sql);
    any ^= SqlClassifier::stripReturning(sql).size() > 0;
    any ^= !SqlClassifier::readTables(sql).empty();
    return any;
}

const std::string& read200() {
    // Built on the first call and returned by reference, so the timed loops neither rebuild nor
    // copy the text.
    static const std::string sql =
        "SELECT i.id, i.code, i.name, u.name AS unit, p.price FROM items i JOIN units u ON u.id = i.unit_id "
        "JOIN item_prices p ON p.item_id = i.id WHERE i.code = ? AND i.active = 1 ORDER BY i.name LIMIT 50";
    return sql;
}
const std::string& insertMegabyte() {
    // The lambda is called on the spot, which lets a loop build a value that is const afterwards
    // and is made only once.
    static const std::string sql = [] {
        std::string s = "INSERT INTO items (code, name) VALUES ";
        while (s.size() < (1u << 20)) s += "('A', 'قلم أزرق ناشف'),";
        // Each row appended above ends in a comma, so the list needs this last row without one to
        // be complete. The size check counts bytes, not characters, and the text passes 1,048,576
        // by no more than one row plus this ending.
        return s + "('B', 'x')";
    }();
    return sql;
}
const std::string& returningMegabyte() {
    static const std::string sql = [] {
        std::string s = "UPDATE items SET a = 1 RETURNING\n";
        while (s.size() < (1u << 20)) s += "  a, b, c, d, e, f, g,\n";
        return s + "  z";
    }();
    return sql;
}

void BM_RouteRead200Bytes(benchmark::State& state) {
    const Args args{Value("A-100")};
    for (auto _ : state) benchmark::DoNotOptimize(routeRead(read200(), args));
}
BENCHMARK(BM_RouteRead200Bytes);

void BM_RouteWrite200Bytes(benchmark::State& state) {
    // The string is made before the loop, so its construction is not timed.
    const std::string sql =
        "INSERT INTO invoice_lines (invoice_id, line_no, item_id, unit_id, qty, price, discount, tax_rate, total, notes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    for (auto _ : state) benchmark::DoNotOptimize(routeWrite(sql));
}
BENCHMARK(BM_RouteWrite200Bytes);

void BM_EveryPattern200Bytes(benchmark::State& state) {
    const Args args{Value("A-100")};
    for (auto _ : state) benchmark::DoNotOptimize(everyPattern(read200(), args));
}
BENCHMARK(BM_EveryPattern200Bytes);

void BM_EveryPatternMegabyte(benchmark::State& state) {
    // Binding the reference here builds the large text before timing starts; calling the function
    // inside the loop would charge the first pass for it.
    const std::string& sql = state.range(0) == 0 ? insertMegabyte() : returningMegabyte();
    for (auto _ : state) benchmark::DoNotOptimize(everyPattern(sql, {}));
    state.SetLabel(state.range(0) == 0 ? "multi-row INSERT" : "multi-line RETURNING");
    // The text is counted once per pass although several tests scan it, so the reported rate is
    // for the whole set of tests, not for a single scan.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sql.size()));
}
BENCHMARK(BM_EveryPatternMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QueryCacheHit(benchmark::State& state) {
    QueryCache cache;
    // All 20 rows share this one column list through the pointer; only the values are held per
    // row.
    auto columns = std::make_shared<Row::Columns>(Row::Columns{"id", "code", "name"});
    Rows rows;
    for (int i = 0; i < 20; ++i) rows.emplace_back(columns, std::vector<Value>{Value(i), Value("C"), Value("صنف")});
    const std::string sql = "SELECT id, code, name FROM units ORDER BY id";
    // The key is worked out once, outside the loop, so the time is that of the lookup alone. The
    // dereference relies on this SELECT being one that gets a key.
    const std::string key = *SqlClassifier::requestKey(sql, {});
    cache.put(key, sql, rows, cache.generation());
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(key));
}
BENCHMARK(BM_QueryCacheHit);

// Member order matters. The proxy needs the server's port and the gateways need the URLs of both,
// so they are declared after them. Destruction runs in reverse, so the gateways go before the
// proxy and server they talk to, and the local database before its folder.
struct SaveFixture {
    testing::TempFolder folder;
    testing::TestDataServer server;
    testing::FaultProxy proxy{server.port()};
    LocalDatabase local{folder.file("bench.db")};
    SyncedDatabase synced{std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
                          SyncedDatabase::Options{.scheduler = false}};
    // The same gateway through a counting proxy, to see what one save costs in requests.
    SyncedDatabase counted{std::make_shared<ServerDatabase>(proxy.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
                           SyncedDatabase::Options{.scheduler = false}};
    // One sequence serves every gateway, so the synced and counted gateways, which write to the
    // same server tables, never insert the same document id.
    std::int64_t nextId = 1;

    SaveFixture() {
        local.open();
        synced.open();
        counted.open();
        // The counted gateway is left out because it reaches the same server and company as the
        // synced one. Running the batch for it too would repeat CREATE TABLE on tables that
        // already exist. The casts give the list a single element type.
        for (DataGateway* g : {static_cast<DataGateway*>(&local), static_cast<DataGateway*>(&synced)}) {
            g->batch({{"CREATE TABLE bench_counters (name TEXT PRIMARY KEY, next_no INTEGER, prefix TEXT)"},
                      {"INSERT INTO bench_counters VALUES ('inv', 1, 'F-')"},
                      {"CREATE TABLE bench_docs (id INTEGER PRIMARY KEY, no TEXT, total REAL)"},
                      {"CREATE TABLE bench_lines (doc_id INTEGER, line INTEGER, item TEXT, qty REAL, price REAL)"}});
        }
    }
    // The shape of a sales invoice: a number from the counter, a header, 20 lines, a total.
    void save(DataGateway& g) {
        g.transaction([&] {
            // Taking and reading the number is one statement. RETURNING sees the row after the
            // update, so one is subtracted: from next_no 1 the row becomes 2, n is 1 and the
            // document is numbered F-1.
            const Rows n = g.query("UPDATE bench_counters SET next_no = next_no + 1 WHERE name = ? RETURNING next_no - 1 AS n, prefix", {"inv"});
            const std::int64_t id = nextId++;
            g.execute("INSERT INTO bench_docs (id, no, total) VALUES (?, ?, 0)", {id, n.at(0).text("prefix") + n.at(0).text("n")});
            for (int line = 1; line <= 20; ++line)
                g.execute("INSERT INTO bench_lines (doc_id, line, item, qty, price) VALUES (?, ?, ?, ?, ?)",
                          {id, line, "صنف " + std::to_string(line), 2.0, 12.5});
            // Each line is 2.0 × 12.5 = 25, so the total is 500. It replaces the 0 the header was
            // inserted with.
            g.execute("UPDATE bench_docs SET total = ? WHERE id = ?", {20 * 25.0, id});
        });
    }
};

SaveFixture& saveFixture() {
    // The library may call a benchmark function several times while it settles the iteration
    // count. A static fixture keeps the server and tables across those calls and both arguments,
    // so rows from earlier runs stay in the tables.
    static SaveFixture f;
    return f;
}

void BM_DocumentSave(benchmark::State& state) {
    SaveFixture& f = saveFixture();
    const bool remote = state.range(0) == 1;
    DataGateway& g = remote ? static_cast<DataGateway&>(f.synced) : f.local;
    // One extra save, outside the timed loop, is counted as the difference between two readings,
    // which leaves out the requests made when the gateway was opened. The timed saves use the
    // gateway that bypasses the proxy, so they neither pay for the extra hop nor change these
    // counts.
    if (remote) {
        const std::size_t reads = f.proxy.count("/api/select");
        const std::size_t writes = f.proxy.count("/api/exec") + f.proxy.count("/api/batch");
        f.save(f.counted);
        state.counters["read requests/save"] = static_cast<double>(f.proxy.count("/api/select") - reads);
        state.counters["write requests/save"] = static_cast<double>(f.proxy.count("/api/exec") + f.proxy.count("/api/batch") - writes);
    }
    for (auto _ : state) f.save(g);
    state.SetLabel(remote ? "synced gateway, loopback" : "local file");
    state.counters["saves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because a save that waits for the server spends little CPU time on the
// benchmark's own thread.
BENCHMARK(BM_DocumentSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
