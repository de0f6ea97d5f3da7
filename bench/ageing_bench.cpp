// The ageing of receivables as its screen loads it: 10 000 customers, each on its own ledger account under
// one parent, with 50 journals each (500 000 journals, a million lines): 40 invoices and 10 receipts per
// customer spread over two years, every journal balanced against the sales account. One grouped query
// reads the journals' nets per account, the settlement and the buckets run in memory. And the statement of
// the customers' parent over 20 000 sub-accounts and 200 000 lines: its opening balance and its lines with
// their running balance, the sub-tree bound as one list.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/ledger/ageing_report_state.h"
#include "reports/ledger/statement_query_service.h"

namespace {

using namespace tesvar;

constexpr int kCustomers = 10'000;
constexpr int kJournalsEach = 50;

struct CustomerLedger {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    CustomerLedger() {
        db = std::make_shared<LocalDatabase>(folder.file("ageing.db"), LocalDatabase::Options{.separateConnection = true});
        db->open();
        ensureSchema(*db);
        db->transaction([&] {
            db->execute("DELETE FROM accounts");
            db->execute("INSERT INTO accounts (id, code, name, level, category) VALUES (1, '12', 'العملاء', 1, 'asset'), "
                        "(2, '41', 'المبيعات', 1, 'revenue')");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO accounts (id, code, name, parent_id, level, category) "
                        "SELECT 100 + i, '12' || printf('%05d', i), 'عميل ' || i, 1, 2, 'asset' FROM n",
                        {std::int64_t{kCustomers}});
            db->execute("INSERT INTO payment_terms (id, name, days) VALUES (1, '30', 30)");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO partners (id, code, name, kind, account_id, payment_term_id) "
                        "SELECT i, 'C' || i, 'عميل ' || i, 'customer', 100 + i, CASE WHEN i % 2 = 0 THEN 1 END FROM n",
                        {std::int64_t{kCustomers}});
            const std::int64_t journals = std::int64_t{kCustomers} * kJournalsEach;
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journals (id, doc_no, doc_date, source_type) SELECT i, i, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days'), "
                        "CASE WHEN ((i - 1) / 10000) % 5 = 4 THEN 'receipt' ELSE 'sale' END FROM n",
                        {journals});
            // Journal i belongs to customer 1 + (i - 1) % 10 000; every fifth of a customer's journals is a receipt.
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 1, 101 + (i - 1) % ?, CASE WHEN ((i - 1) / 10000) % 5 = 4 THEN 0 ELSE 115 END, "
                        "CASE WHEN ((i - 1) / 10000) % 5 = 4 THEN 300 ELSE 0 END, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') "
                        "FROM n",
                        {journals, std::int64_t{kCustomers}});
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 2, 2, CASE WHEN ((i - 1) / 10000) % 5 = 4 THEN 300 ELSE 0 END, CASE WHEN ((i - 1) / 10000) % 5 = 4 THEN 0 ELSE 115 END, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days') FROM n",
                        {journals});
        });
        db->execute("ANALYZE");
    }
};

CustomerLedger& ledger() {
    static CustomerLedger file;
    return file;
}

// The screen's load: every customer as of today, then the rows handed to the screen's state.
void BM_AgeingByPartner10kCustomers(benchmark::State& state) {
    CustomerLedger& file = ledger();
    StatementQueryService service(file.db);
    const std::string asOf = state.range(0) ? "2025-06-30" : "";
    for (auto _ : state) {
        AgeingReportState screen("customer");
        screen.setRows(service.ageingByPartner("customer", asOf));
        benchmark::DoNotOptimize(screen.columnTotal("total"));
        if (screen.rows().size() != static_cast<std::size_t>(kCustomers)) state.SkipWithError("wrong ageing");
    }
    state.SetLabel("goal 500 ms; before: 2.2 s (3.1 s on the screen), 458-474 ms after the covering index");
}
BENCHMARK(BM_AgeingByPartner10kCustomers)->ArgName("asOf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One customer's strip and open documents, as the statement asks for them.
void BM_PartnerAgeingAndOpenItems(benchmark::State& state) {
    CustomerLedger& file = ledger();
    StatementQueryService service(file.db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.partnerAgeingForAccount(5'100, "2025-06-30"));
        benchmark::DoNotOptimize(service.listPartnerOpenItems(5'100, "2025-06-30", "customer"));
    }
    state.SetLabel("before: 147 us real, 127 us CPU");
}
BENCHMARK(BM_PartnerAgeingAndOpenItems)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct ParentLedger {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    ParentLedger() {
        db = std::make_shared<LocalDatabase>(folder.file("statement.db"), LocalDatabase::Options{.separateConnection = true});
        db->open();
        ensureSchema(*db);
        db->transaction([&] {
            db->execute("DELETE FROM accounts");
            db->execute("INSERT INTO accounts (id, code, name, level, category) VALUES (1, '12', 'العملاء', 1, 'asset'), "
                        "(2, '41', 'المبيعات', 1, 'revenue')");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                        "INSERT INTO accounts (id, code, name, parent_id, level, category) "
                        "SELECT 100 + i, '12' || printf('%05d', i), 'عميل ' || i, 1, 2, 'asset' FROM n");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                        "INSERT INTO journals (id, doc_no, doc_date, source_type) SELECT i, i, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days'), 'sale' FROM n");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 1, 101 + (i * 7919) % 20000, 57.5, 0, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') "
                        "FROM n");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 2, 2, 0, 57.5, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') FROM n");
        });
        db->execute("ANALYZE");
    }
};

// The statement of the parent for the year 2025 (about half the lines, the rest in the opening) or for both
// years (every line, no opening).
void BM_ParentStatement20kAccounts200kLines(benchmark::State& state) {
    static ParentLedger file;
    StatementQueryService service(file.db);
    const std::string from = state.range(0) ? "2025-01-01" : "";
    for (auto _ : state) {
        const auto opening = service.accountOpeningBalance(1, from, std::nullopt, std::nullopt);
        const auto lines = service.accountStatementLines(1, std::nullopt, from, std::nullopt, "", opening.second, opening.first);
        benchmark::DoNotOptimize(lines);
        if (lines.empty() || (state.range(0) == 0 && lines.size() != 200000u)) state.SkipWithError("wrong statement");
    }
    state.SetLabel(state.range(0) ? "goal 500 ms; before: 1 005 ms for the year (3.8-4.1 s on the screen)"
                                  : "before: 1 480 ms for every line");
}
BENCHMARK(BM_ParentStatement20kAccounts200kLines)->ArgName("year2025")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
