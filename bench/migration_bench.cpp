// Migration speed: documents per second from a 50 000-invoice source into a local company file and into a
// company on the data server behind the synced gateway, and the reconciliation with the integrity check on
// the result.
//   tesvar-bench-migration [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "accounting/migration/integrity_check.h"
#include "accounting/migration/migration_engine.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"

using namespace tesvar;

namespace {

// Times the migration of sales documents into two kinds of target, and the checks on a finished
// result. emptyCompany() makes a file with the schema alone, and sourceOf() copies it and fills
// the copy. A source is named by its document count, so benchmarks with the same count read the
// same file. Building the source and preparing the targets happen outside the loop or while timing
// is paused.
testing::TempFolder& folder() {
    static testing::TempFolder f;
    return f;
}

// An empty company file, made once and copied for every run.
const std::string& emptyCompany() {
    static const std::string path = [] {
        const std::string p = folder().file("empty.db");
        LocalDatabase db(p, {.separateConnection = true});
        db.open();
        ensureSchema(db);
        // Closed before the path is handed out, because copy_file copies bytes and needs a
        // database at rest.
        db.close();
        return p;
    }();
    return path;
}

// A source of `count` sales, each with two lines, two stock moves and a journal of three lines.
std::string sourceOf(int count) {
    const std::string p = folder().file("source-" + std::to_string(count) + ".db");
    if (std::filesystem::exists(p)) return p;
    std::filesystem::copy_file(emptyCompany(), p);
    LocalDatabase db(p, {.separateConnection = true});
    db.open();
    // One transaction holds ten statements per document, 500 000 for 50 000 invoices; committing
    // each on its own would make the build far slower.
    db.transaction([&] {
        db.execute("INSERT INTO accounts (id, code, name) VALUES (1, '11', 'النقدية'), (2, '41', 'المبيعات'), (3, '22', 'الضريبة')");
        db.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        db.execute("INSERT INTO partners (id, code, name) VALUES (1, 'C1', 'عميل')");
        for (int i = 1; i <= 50; ++i) db.execute("INSERT INTO items (id, code, name) VALUES (?, ?, ?)", {i, "I" + std::to_string(i), "مادة"});
        for (int i = 1; i <= count; ++i) {
            const std::string no = std::to_string(i);
            // The month needs two digits: i = 8 gives 8 % 12 + 1 = 9 with a leading zero, so
            // 2025-09-15; i = 9 gives 10 without one; i = 12 starts again at 01.
            const std::string date = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
            const std::int64_t inv = db.execute(
                "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, warehouse_id, net_total, tax_value, created_at) "
                "VALUES (?, 'sale', ?, 1, 1, 115, 15, ?)",
                {no, date, date + "T10:00:" + no});
            for (int l = 0; l < 2; ++l) {
                // Items are picked in a ring of 50, so the id stays within the rows inserted above
                // and the two lines of a document differ: i = 49 gives items 50 and 1.
                const std::int64_t item = (i + l) % 50 + 1;
                const std::int64_t line = db.execute(
                    "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, total) VALUES (?, ?, ?, 1, 50, 50)", {inv, l + 1, item});
                db.execute("INSERT INTO stock_moves (doc_type, doc_id, line_id, doc_date, item_id, warehouse_id, qty_out) VALUES "
                           "('sale', ?, ?, ?, ?, 1, 1)",
                           {inv, line, date, item});
            }
            // The journal balances: 115 debit on account 1 against 100 credit on account 2 and 15
            // on account 3, which are the invoice's two lines of 50 and its tax.
            const std::int64_t j = db.execute(
                "INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto, total_debit, total_credit, created_at) "
                "VALUES (?, ?, 'sale', ?, 1, 115, 115, ?)",
                {"S" + no, date, inv, date + "T10:00:" + no});
            db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit) VALUES (?, 1, 1, 115)", {j});
            db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, credit) VALUES (?, 2, 2, 100)", {j});
            db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, credit) VALUES (?, 3, 3, 15)", {j});
            // Invoice and journal point at each other. The journal needs the invoice's id as
            // source_id, so the link back can be set only after both rows exist.
            db.execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {j, inv});
        }
    });
    db.close();
    return p;
}

// Limits a run to the invoices group with balances off, so the time can be divided by the number
// of documents.
MigrationOptions documentsOnly() {
    MigrationOptions o;
    o.allowed = true;
    o.balances = false;
    o.documentGroups = {"invoices"};
    return o;
}

void BM_MigrateIntoLocalFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = sourceOf(count);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each iteration a target of its own; copy_file throws when the
        // destination exists.
        const std::string target = folder().file("target-" + std::to_string(count) + "-" + std::to_string(++run) + ".db");
        std::filesystem::copy_file(emptyCompany(), target);
        LocalDatabase db(target);
        db.open();
        state.ResumeTiming();
        const MigrationResult r = runMigration(db, "", source, documentsOnly(), {});
        state.PauseTiming();
        if (r.invoices != count) state.SkipWithError("not every document was copied");
        db.close();
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);  // documents per second
}
// One iteration migrates the whole source, so 20 s of wall-clock time would show as 2 500 items
// per second. Real time is used because waiting for the disk takes no CPU time.
BENCHMARK(BM_MigrateIntoLocalFile)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MigrateIntoSyncedServer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = sourceOf(count);
    testing::TestHome home;
    for (auto _ : state) {
        state.PauseTiming();
        testing::TestDataServer server;
        // The gateway is declared after the server, so it is destroyed first, while the server
        // still exists.
        auto gateway = gatewayForProfile({.mode = DbMode::remote,
                                          .baseUrl = server.url(),
                                          .apiKey = testing::TestDataServer::kKey,
                                          .company = testing::TestDataServer::kCompany});
        gateway->open();
        ensureSchema(*gateway);
        state.ResumeTiming();
        const MigrationResult r = runMigration(*gateway, "", source, documentsOnly(), {});
        state.PauseTiming();
        if (r.invoices != count) state.SkipWithError("not every document was copied");
        gateway->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MigrateIntoSyncedServer)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The checks a run makes before it commits, on the result of a 50 000-document run: the fresh source counts
// of the reconciliation and the three integrity queries (before and after).
void BM_ReconcileAndCheckResult(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string sourcePath = sourceOf(count);
    const std::string target = folder().file("checked-" + std::to_string(count) + ".db");
    if (!std::filesystem::exists(target)) {
        std::filesystem::copy_file(emptyCompany(), target);
        LocalDatabase db(target);
        db.open();
        runMigration(db, "", sourcePath, documentsOnly(), {});
        db.close();
    }
    LocalDatabase db(target);
    db.open();
    auto source = openMigrationSource(sourcePath);
    for (auto _ : state) {
        // A new engine and result for each iteration, so that the tally registered in one pass
        // does not pile up in the next.
        MigrationEngine engine(db);
        engine.tally("invoices", "الفواتير", "invoices", "kind IN (?, ?, ?, ?)", {"sale", "sale_return", "purchase", "purchase_return"});
        MigrationResult result;
        // The integrity queries run twice per iteration, before and after the reconciliation, so
        // the figure holds their cost twice.
        const IntegrityFindings before = runIntegrityQueries(db);
        reconcileMigration(engine, *source, result);
        const auto warnings = newIntegrityFindings(before, runIntegrityQueries(db));
        benchmark::DoNotOptimize(warnings);
    }
    source->close();
    db.close();
}
BENCHMARK(BM_ReconcileAndCheckResult)->Arg(50000)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
