// A real 20-line cash sale, numbered, stocked, costed and posted by the document service: saved through the
// synced gateway (device copy, id block, per-terminal numbering) against the data server on loopback,
// beside the same save on a local company file. Counters: saves per second and, through the synced
// gateway, the commits, plain groups and requests of each save.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "trade/documents/document_service.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;
namespace fs = std::filesystem;
using tesvar::testing::FaultProxy;
using tesvar::testing::TestDataServer;

constexpr int kSaleLines = 20;
constexpr const char* kBenchDevice = "5A1E5A1E5A1E5A1E5A1E";

// A company file with its accounts, one warehouse and 20 stocked items; per-terminal numbering on.
void makeSaleCompany(const std::string& path) {
    LocalDatabase setup(path, {.separateConnection = true});
    setup.open();
    ensureSchema(setup);
    for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
        setup.execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
    setup.execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
    setup.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'I' || i, 'item ' || i, 'stock', 5 FROM n");
    setup.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
    setup.execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
    setup.close();
}

TradeDocument twentyLineSale() {
    TradeDocument d = newTradeDocument("sale");
    d.doc_date = "2026-01-10";
    d.warehouse_id = 1;
    for (int i = 0; i < kSaleLines; ++i) {
        DocumentLine l;
        l.item_id = i + 1;
        l.item_name = "item";
        l.unit_name = "piece";
        l.qty = 1 + i % 3;
        l.price = 10 + i;
        l.tax_rate = 15;
        d.lines.push_back(l);
    }
    return d;
}

InventoryContext saleContext() {
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["device.code"] = kBenchDevice;
    context.ledger.settings = settings;
    return context;
}

void BM_RealSaleThroughSyncedGateway(benchmark::State& state) {
    TestDataServer server;
    makeSaleCompany(server.companyFile());
    FaultProxy proxy(server.port());  // counts the requests
    tesvar::testing::TempFolder folder;
    SyncedDatabase::Options options{.scheduler = false};
    options.deviceCode = [] { return std::string(kBenchDevice); };
    const fs::path where = folder.path() / "branch";
    options.branchFolder = [where] { return where; };
    SyncedDatabase db(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
    db.open();
    db.waitForBackgroundWork();
    DocumentService service(&db, saleContext());
    {
        TradeDocument first = twentyLineSale();  // the id block and the first catch-up are not part of a save
        service.saveTradeDocument(first, std::nullopt);
    }
    const auto before = proxy.seen().size();
    const auto commits = proxy.count("/api/commit");
    const auto groups = proxy.count("/api/batch");
    for (auto _ : state) {
        TradeDocument d = twentyLineSale();
        service.saveTradeDocument(d, std::nullopt);
    }
    const double saves = static_cast<double>(state.iterations());
    state.counters["saves_per_s"] = benchmark::Counter(saves, benchmark::Counter::kIsRate);
    state.counters["commits_per_save"] = static_cast<double>(proxy.count("/api/commit") - commits) / saves;
    state.counters["groups_per_save"] = static_cast<double>(proxy.count("/api/batch") - groups) / saves;
    state.counters["requests_per_save"] = static_cast<double>(proxy.seen().size() - before) / saves;
    // before: each save opened the copy anew for its rehearsal and the server listed every table at each
    // request (medians of three, same loaded machine).
    state.SetLabel("synced gateway, loopback; before: 43.2 ms real, 11.8 ms CPU, 23.1 saves/s");
    db.close();
}
BENCHMARK(BM_RealSaleThroughSyncedGateway)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_RealSaleOnLocalFile(benchmark::State& state) {
    tesvar::testing::TempFolder folder;
    makeSaleCompany(folder.file("company.db"));
    LocalDatabase db(folder.file("company.db"));
    db.open();
    DocumentService service(&db, saleContext());
    for (auto _ : state) {
        TradeDocument d = twentyLineSale();
        service.saveTradeDocument(d, std::nullopt);
    }
    state.counters["saves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("local file");
}
BENCHMARK(BM_RealSaleOnLocalFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
