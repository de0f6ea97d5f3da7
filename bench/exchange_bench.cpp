// The items import of a new company: 10 000 rows, each a new item with a level-1 price and opening stock, on
// a company file and over the data server on 127.0.0.1. The counters say how many batches the run sent and
// how many statements a batch held, so a change that splits or merges batches shows beside the time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "company/opening/company_seed.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/testing/temp_folder.h"
#include "database/testing/forwarding_gateway.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "reports/exchange/import_run.h"

namespace tesvar {
namespace {

// Passes every call on and counts the round trips a run makes.
class CountingGateway : public testing::StandInGateway {
public:
    // runItemsImport builds a new one for each run, so the counts start at zero and belong to that
    // run alone.
    explicit CountingGateway(DataGateway& inner) : StandInGateway(inner) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        ++queries;
        // Naming the base class matters: an unqualified call would resolve to this override again
        // and recurse without end.
        return ForwardingGateway::query(sql, args);
    }
    // A condition an act states is one more read.
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override {
        ++queries;
        return ForwardingGateway::queryCondition(sql, args, act);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        ++executes;
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        // Counted before the call goes on, so a batch that throws is in the numbers too. One batch
        // of 300 statements adds 1 here and 300 to batchedStatements, and the average per batch
        // comes from those two.
        ++batches;
        batchedStatements += statements.size();
        ForwardingGateway::batch(statements);
    }

    // Atomic, so calls arriving on more than one thread are counted without a data race. They are
    // read once the import has returned.
    std::atomic<std::int64_t> queries{0}, executes{0}, batches{0}, batchedStatements{0};
};

// Row i takes its number from 100000 + i, so no two rows share a number, name or barcode and none
// of them repeats an earlier item: row 0 is 100000 with barcode 628100000, row 9999 is 109999 with
// barcode 628109999.
std::vector<std::vector<std::string>> itemRowsWithOpeningStock(int count) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100000 + i);
        rows.push_back({n, "مادة " + n, "المجموعة العامة", "قطعة", "628" + n, "4.5", "", "15", "2", "12", "11.5", ""});
    }
    return rows;
}

// Copies the company's stored settings into the context and answers yes to each permission asked,
// so no row is refused for a missing right. The gateway must already hold the settings table.
InventoryContext everyRight(DataGateway& gateway) {
    InventoryContext c;
    auto settings = std::make_shared<LedgerSettings>();
    for (const Row& r : gateway.query("SELECT k, v FROM settings")) (*settings)[r.text("k")] = r.text("v");
    c.ledger.settings = settings;
    c.ledger.hasPermission = [](std::string_view) { return true; };
    return c;
}

// Must be entered with the timer paused and leaves it paused again; both callers rely on this when
// they close the database and then resume. Only runMasterDataImport lies between the two timer
// calls, so building the rows, the context and the counters stays out of the measured time.
void runItemsImport(benchmark::State& state, DataGateway& gateway, int count) {
    CountingGateway counting(gateway);
    ImportRunInput input;
    input.kind = ImportKind::items;
    input.rows = itemRowsWithOpeningStock(count);
    input.gateway = &counting;
    // Read through the plain gateway and not the counting one, so this settings query does not
    // appear in the run's query count.
    input.context = everyRight(gateway);
    input.userId = 1;
    input.openingWarehouseId = 3;
    state.ResumeTiming();
    const ImportOutcome outcome = runMasterDataImport(std::move(input));
    state.PauseTiming();
    // A run can end without an error and still have refused rows, so the counters are checked as
    // well: for 10 000 rows, ok must be 10 000 and failed 0. A faster time from importing less is
    // then reported as an error, not as a gain.
    if (outcome.error) state.SkipWithError(outcome.error->c_str());
    else if (outcome.counters.ok != count || outcome.counters.failed != 0) state.SkipWithError("not every row was imported");
    state.counters["batches"] = static_cast<double>(counting.batches.load());
    // A run that sent no batch shows 0 here instead of the result of dividing zero by zero. With
    // 40 batches and 10 000 statements it shows 250.
    state.counters["statements_per_batch"] =
        counting.batches ? static_cast<double>(counting.batchedStatements.load()) / static_cast<double>(counting.batches.load()) : 0;
    state.counters["queries"] = static_cast<double>(counting.queries.load());
}

// The schema comes first because the seed writes its rows into the tables that ensureSchema
// creates.
void seedNewCompany(DataGateway& gateway) {
    ensureSchema(gateway);
    CompanyValues values;
    values.managerPassword = "Manager#2026";
    seedCompanyData(gateway, values);
}

void BM_ItemsImportOnFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The number in the name gives each pass its own file (company-1.db, company-2.db), so no
        // pass imports into a company that already holds the items.
        LocalDatabase db(folder.file("company-" + std::to_string(++run) + ".db"));
        db.open();
        seedNewCompany(db);
        runItemsImport(state, db, count);
        db.close();
        // The timer has to be running when the pass ends, since the next one starts by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// Wall-clock time is used, so waiting for the disk counts and not just the processor time of this
// thread.
BENCHMARK(BM_ItemsImportOnFile)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemsImportOverDataServer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TestHome home;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets its own server. It is declared before the gateway and so destroyed after
        // it, which keeps it alive for as long as the client exists.
        testing::TestDataServer server;
        auto gateway = gatewayForProfile({.mode = DbMode::remote,
                                          .baseUrl = server.url(),
                                          .apiKey = testing::TestDataServer::kKey,
                                          .company = testing::TestDataServer::kCompany});
        gateway->open();
        seedNewCompany(*gateway);
        runItemsImport(state, *gateway, count);
        gateway->close();
        state.ResumeTiming();
    }
    // Makes the reported items per second mean imported rows, not whole runs.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ItemsImportOverDataServer)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
