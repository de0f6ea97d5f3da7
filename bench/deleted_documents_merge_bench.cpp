// The merge of a device that deleted purchases while it worked apart, on a company of 100 000 and of
// 1 000 000 purchases (×1 and ×10 back to back in one run): one upload deleting one purchase and its journal,
// merged by an in-process data server on loopback. The merge looks for the rows that still hang on each deleted
// record through every column of the row dependencies; each is an index search, so a delete costs the same
// at either size (goal: ×10 documents ≤ ×1.5 per delete). Before the columns holding a document's id were
// indexed: 6 ms per delete at 100 000, 75–116 ms at 1 000 000 (it scanned invoices.journal_id).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/server_common.h"
#include "dataserver/testing/test_server.h"

namespace {

using namespace tesvar;
using Json = tesvar::dataserver::Json;
using tesvar::testing::TestDataServer;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// `purchases` purchases, each with its own journal of two lines, written into the server's file directly.
void fill(const TestDataServer& server, int purchases) {
    LocalDatabase file(server.companyFile());
    file.open();
    file.transaction([&] {
        file.execute(R"sql(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO journals (id, doc_no, doc_date, source_type, source_id, total_debit, total_credit)
            SELECT x, x, '2026-01-01', 'purchase', x, 100, 100 FROM n)sql",
                     {purchases});
        file.execute(R"sql(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date)
            SELECT x, 1, 1, 100, 0, '2026-01-01' FROM n UNION ALL SELECT x, 2, 2, 0, 100, '2026-01-01' FROM n)sql",
                     {purchases});
        file.execute(R"sql(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO invoices (id, doc_no, kind, doc_date, journal_id, net_total, status)
            SELECT x, 'P' || x, 'purchase', '2026-01-01', x, 100, 'posted' FROM n)sql",
                     {purchases});
    });
    file.close();
}

Json rowOf(ServerDatabase& db, const char* table, std::int64_t id) {
    const Rows rows = db.query(std::string("SELECT * FROM ") + table + " WHERE id = ?", {id});
    return rows.empty() ? Json(nullptr) : dataserver::rowToJson(rows.front());
}

void BM_MergeOfADeletedPurchase(benchmark::State& state) {
    const int purchases = static_cast<int>(state.range(0));
    TestDataServer server;
    ServerDatabase db(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    ensureSchema(db);
    fill(server, purchases);
    std::int64_t next = 1;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t id = next;
        next += 97;
        Json changes = Json::array();
        Json lines = Json::array();
        for (const Row& r : db.query("SELECT * FROM journal_lines WHERE journal_id = ?", {id}))
            changes.push_back({{"t", "journal_lines"}, {"pk", {{"id", r["id"].intValue()}}}, {"base", dataserver::rowToJson(r)}, {"row", nullptr}});
        changes.push_back({{"t", "journals"}, {"pk", {{"id", id}}}, {"base", rowOf(db, "journals", id)}, {"row", nullptr}});
        changes.push_back({{"t", "invoices"}, {"pk", {{"id", id}}}, {"base", rowOf(db, "invoices", id)}, {"row", nullptr}});
        const std::string body =
            Json({{"device", "BENCH"}, {"sync_id", "DEL-" + std::to_string(id)}, {"changes", changes}}).dump();
        const double cpuBefore = cpuSeconds();
        state.ResumeTiming();
        db.postJsonUnslotted("/api/sync", body, std::chrono::seconds(300));
        state.PauseTiming();
        cpu += cpuSeconds() - cpuBefore;
        if (!db.query("SELECT 1 FROM invoices WHERE id = ?", {id}).empty()) state.SkipWithError("the purchase was not deleted");
        state.ResumeTiming();
    }
    // The server runs in this process: its CPU is counted with the client's.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MergeOfADeletedPurchase)->Arg(100000)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
