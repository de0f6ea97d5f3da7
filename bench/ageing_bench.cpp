// The ageing of receivables as its screen loads it: 1 000 and 10 000 customers, each on its own ledger account
// under one parent, with 50 journals each (for 10 000, 500 000 journals and a million lines): 40 invoices and
// 10 receipts per customer spread over two years, every journal balanced against the sales account. And the
// statement of the customers' parent over 2 000 and 20 000 sub-accounts with 20 000 and 200 000 lines: its
// opening balance and its lines with their running balance, the sub-tree bound as one list. Each also as the
// first call on a connection just opened to the file (cold: nothing of the file in the connection's cache).
// And what the user waits for on the statement screen: its first load until the first page is shown, and
// the whole statement a print or export reads, each on a file opened afresh.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/call_times.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "reports/ledger/account_statement_state.h"
#include "reports/ledger/ageing_report_state.h"
#include "reports/ledger/statement_query_service.h"

namespace {

using namespace tesvar;

constexpr int kJournalsEach = 50;

// The call timed alone: on the fixture's warm connection, or as the first call on a connection opened to
// the file for it.
template <class Call>
void timeCalls(benchmark::State& state, const std::shared_ptr<LocalDatabase>& warm, const std::string& path, bool cold,
               Call call) {
    for (auto _ : state) {
        std::shared_ptr<LocalDatabase> db = warm;
        if (cold) {
            db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
            db->open();
        }
        const auto start = std::chrono::steady_clock::now();
        call(db);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (cold) db->close();
    }
}

struct CustomerLedger {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    std::string path;
    explicit CustomerLedger(int customers) {
        path = folder.file("ageing.db");
        db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
        db->open();
        ensureSchema(*db);
        db->transaction([&] {
            db->execute("DELETE FROM accounts");
            db->execute("INSERT INTO accounts (id, code, name, level, category) VALUES (1, '12', 'العملاء', 1, 'asset'), "
                        "(2, '41', 'المبيعات', 1, 'revenue')");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO accounts (id, code, name, parent_id, level, category) "
                        "SELECT 100 + i, '12' || printf('%05d', i), 'عميل ' || i, 1, 2, 'asset' FROM n",
                        {std::int64_t{customers}});
            db->execute("INSERT INTO payment_terms (id, name, days) VALUES (1, '30', 30)");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO partners (id, code, name, kind, account_id, payment_term_id) "
                        "SELECT i, 'C' || i, 'عميل ' || i, 'customer', 100 + i, CASE WHEN i % 2 = 0 THEN 1 END FROM n",
                        {std::int64_t{customers}});
            const std::int64_t journals = std::int64_t{customers} * kJournalsEach;
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journals (id, doc_no, doc_date, source_type) SELECT i, i, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days'), "
                        "CASE WHEN ((i - 1) / ?) % 5 = 4 THEN 'receipt' ELSE 'sale' END FROM n",
                        {journals, std::int64_t{customers}});
            // Journal i belongs to customer 1 + (i - 1) % customers; every fifth of a customer's journals is a receipt.
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 1, 101 + (i - 1) % ?, CASE WHEN ((i - 1) / ?) % 5 = 4 THEN 0 ELSE 115 END, "
                        "CASE WHEN ((i - 1) / ?) % 5 = 4 THEN 300 ELSE 0 END, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') "
                        "FROM n",
                        {journals, std::int64_t{customers}, std::int64_t{customers}, std::int64_t{customers}});
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 2, 2, CASE WHEN ((i - 1) / ?) % 5 = 4 THEN 300 ELSE 0 END, CASE WHEN ((i - 1) / ?) % 5 = 4 THEN 0 ELSE 115 END, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days') FROM n",
                        {journals, std::int64_t{customers}, std::int64_t{customers}});
        });
        db->execute("ANALYZE");
    }
};

CustomerLedger& ledger(int customers) {
    static std::map<int, std::unique_ptr<CustomerLedger>> files;
    auto& file = files[customers];
    if (!file) file = std::make_unique<CustomerLedger>(customers);
    return *file;
}

// The screen's load: every customer as of today (or as of 2025-06-30, half a year before the last journals),
// then the rows handed to the screen's state.
void BM_AgeingByPartner(benchmark::State& state) {
    const int customers = static_cast<int>(state.range(0));
    CustomerLedger& file = ledger(customers);
    const std::string asOf = state.range(1) ? "2025-06-30" : "";
    timeCalls(state, file.db, file.path, state.range(2) != 0, [&](const std::shared_ptr<LocalDatabase>& db) {
        StatementQueryService service(db);
        AgeingReportState screen("customer");
        screen.setRows(service.ageingByPartner("customer", asOf));
        benchmark::DoNotOptimize(screen.columnTotal("total"));
        if (screen.rows().size() != static_cast<std::size_t>(customers)) state.SkipWithError("wrong ageing");
    });
    // Before the balance and the young journals alone were read: 1 000 customers 35-43 ms, 10 000 401-708 ms
    // (as of today 454-708, as of the date 401-403, cold or warm). Before each payment term read its own young
    // months and every young line was passed once: 10 000 as of the date 161-222 ms, cold or warm.
    state.SetLabel(customers == 10'000 ? "goal 200 ms, first call included" : "");
}
BENCHMARK(BM_AgeingByPartner)
    ->ArgNames({"customers", "asOf", "cold"})
    ->ArgsProduct({{1'000, 10'000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// One customer's strip and open documents, as the statement asks for them.
void BM_PartnerAgeingAndOpenItems(benchmark::State& state) {
    CustomerLedger& file = ledger(10'000);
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
    std::string path;
    ParentLedger(std::int64_t accounts, std::int64_t lines) {
        path = folder.file("statement.db");
        db = std::make_shared<LocalDatabase>(path, LocalDatabase::Options{.separateConnection = true});
        db->open();
        ensureSchema(*db);
        db->transaction([&] {
            db->execute("DELETE FROM accounts");
            db->execute("INSERT INTO accounts (id, code, name, level, category) VALUES (1, '12', 'العملاء', 1, 'asset'), "
                        "(2, '41', 'المبيعات', 1, 'revenue')");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO accounts (id, code, name, parent_id, level, category) "
                        "SELECT 100 + i, '12' || printf('%05d', i), 'عميل ' || i, 1, 2, 'asset' FROM n",
                        {accounts});
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journals (id, doc_no, doc_date, source_type) SELECT i, i, "
                        "date('2024-01-01', '+' || ((i * 37) % 730) || ' days'), 'sale' FROM n",
                        {lines});
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 1, 101 + (i * 7919) % ?, 57.5, 0, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') "
                        "FROM n",
                        {lines, accounts});
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date) "
                        "SELECT i, 2, 2, 0, 57.5, date('2024-01-01', '+' || ((i * 37) % 730) || ' days') FROM n",
                        {lines});
        });
        db->execute("ANALYZE");
    }
};

ParentLedger& parentLedger(std::int64_t accounts) {
    static std::map<std::int64_t, std::unique_ptr<ParentLedger>> files;
    auto& file = files[accounts];
    if (!file) file = std::make_unique<ParentLedger>(accounts, accounts * 10);
    return *file;
}

// The statement of the parent for the year 2025 (about half the lines, the rest in the opening) or for both
// years (every line, no opening): 2 000 accounts and 20 000 lines, or 20 000 and 200 000.
void BM_ParentStatement(benchmark::State& state) {
    const std::int64_t accounts = state.range(0), lines = accounts * 10;
    ParentLedger* file = &parentLedger(accounts);
    const std::string from = state.range(1) ? "2025-01-01" : "";
    timeCalls(state, file->db, file->path, state.range(2) != 0, [&](const std::shared_ptr<LocalDatabase>& db) {
        StatementQueryService service(db);
        const auto opening = service.accountOpeningBalance(1, from, std::nullopt, std::nullopt);
        const auto rows = service.accountStatementLines(1, std::nullopt, from, std::nullopt, "", opening.second, opening.first);
        benchmark::DoNotOptimize(rows);
        if (rows.empty() || (state.range(1) == 0 && rows.size() != static_cast<std::size_t>(lines)))
            state.SkipWithError("wrong statement");
    });
    // Before the statement's lines were typed (each a list of named cells): 20 000 accounts, 2025, 222-231 ms.
    state.SetLabel(accounts == 20'000 && state.range(1) ? "goal 200 ms, first call included" : "");
}
BENCHMARK(BM_ParentStatement)
    ->ArgNames({"accounts", "year2025", "cold"})
    ->ArgsProduct({{2'000, 20'000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The statement of 2025 with its running balance also in dollars, a rate a week over the two years: each line
// takes the rate of its journal's day.
void BM_ParentStatementInDollars(benchmark::State& state) {
    const std::int64_t accounts = state.range(0);
    ParentLedger& file = parentLedger(accounts);
    static std::map<std::int64_t, std::int64_t> dollars;  // the dollar's id in each file
    std::int64_t& usd = dollars[accounts];
    if (!usd) {
        usd = file.db->execute("INSERT INTO currencies (code, name, symbol, rate) VALUES ('USD', 'دولار', '$', 3.75)");
        file.db->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 104) "
                         "INSERT INTO currency_rates (currency_id, on_date, rate) "
                         "SELECT ?, date('2024-01-01', '+' || (i * 7) || ' days'), 3.7 + i / 1000.0 FROM n",
                         {usd});
    }
    timeCalls(state, file.db, file.path, false, [&](const std::shared_ptr<LocalDatabase>& db) {
        StatementQueryService service(db);
        const auto opening = service.accountOpeningBalance(1, "2025-01-01", std::nullopt, usd);
        const auto rows = service.accountStatementLines(1, std::nullopt, "2025-01-01", usd, "", opening.second, opening.first);
        benchmark::DoNotOptimize(rows);
        if (rows.empty() || !rows.back().fx) state.SkipWithError("wrong statement");
    });
}
BENCHMARK(BM_ParentStatementInDollars)
    ->ArgNames({"accounts"})
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The same statement as a screen shows it first: its first page of 200 lines, with the opening and the
// period's totals summed from the month totals and the index.
void BM_ParentStatementFirstPage(benchmark::State& state) {
    const std::int64_t accounts = state.range(0), lines = accounts * 10;
    ParentLedger* file = &parentLedger(accounts);
    const std::string from = state.range(1) ? "2025-01-01" : "";
    timeCalls(state, file->db, file->path, state.range(2) != 0, [&](const std::shared_ptr<LocalDatabase>& db) {
        StatementQueryService service(db);
        const auto page = service.accountStatementPage(1, std::nullopt, from, "", std::nullopt, 200);
        benchmark::DoNotOptimize(page);
        if (page.lines.size() < 200 || !page.next || (state.range(1) == 0 && page.debit != 57.5 * lines))
            state.SkipWithError("wrong statement");
    });
    state.SetLabel(accounts == 20'000 && state.range(1) ? "goal 200 ms, first call included" : "");
}
BENCHMARK(BM_ParentStatementFirstPage)
    ->ArgNames({"accounts", "year2025", "cold"})
    ->ArgsProduct({{2'000, 20'000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The screen's load of the parent's statement for 2025 (to its last day, or to 20 November as a statement
// "to today" is), as its worker and its refresh run it: the load (the first page, or with `whole` every
// line), handed to the state, the shown lines taken and the rows the table first draws turned into texts.
// The file is opened afresh for every call.
void parentStatementScreenLoad(benchmark::State& state, bool whole) {
    const std::int64_t accounts = state.range(0);
    const std::string to = state.range(1) ? "2025-11-20" : "2025-12-31";
    ParentLedger& file = parentLedger(accounts);
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_shared<LocalDatabase>(file.path, LocalDatabase::Options{.separateConnection = true});
        db->open();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        StatementQueryService service(db);
        AccountStatementState screen(to);
        screen.setAccount({1, "12", "العملاء"});
        screen.setLoad(whole ? loadAccountStatement(service, 1, std::nullopt, screen.from, screen.to, std::nullopt)
                             : loadAccountStatementFirstPage(service, 1, std::nullopt, screen.from, screen.to));
        const auto shown = screen.shownIndexes();
        for (std::size_t i = 0; i < std::min<std::size_t>(shown.size(), 40); ++i)
            benchmark::DoNotOptimize(AccountStatementState::lineCells(screen.lines()[shown[i]], false));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (shown.empty() || whole == screen.hasMore() || screen.periodDebit() <= 0) state.SkipWithError("wrong statement");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    reportCallTimes(state, std::move(ms));
}

void BM_ParentStatementScreenFirstPage(benchmark::State& state) {
    parentStatementScreenLoad(state, false);
    // Before the screen read a page at a time it read every line: see BM_ParentStatementScreenWhole.
    state.SetLabel(state.range(0) == 20'000 ? "goal 200 ms, first call included" : "");
}
BENCHMARK(BM_ParentStatementScreenFirstPage)
    ->ArgNames({"accounts", "toToday"})
    ->ArgsProduct({{2'000, 20'000}, {0, 1}})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// What a print or an export of the same statement reads, and what the screen read before it showed pages.
// Before the statement's lines were typed (each a list of named cells): 20 000 accounts p50 232-238 ms.
void BM_ParentStatementScreenWhole(benchmark::State& state) {
    parentStatementScreenLoad(state, true);
    state.SetLabel(state.range(0) == 20'000 ? "goal 200 ms" : "");
}
BENCHMARK(BM_ParentStatementScreenWhole)
    ->ArgNames({"accounts", "toToday"})
    ->ArgsProduct({{2'000, 20'000}, {0, 1}})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// The page the table reads as the user scrolls on: the third page of the year, on the open file.
void BM_ParentStatementNextPage(benchmark::State& state) {
    ParentLedger& file = parentLedger(state.range(0));
    StatementQueryService service(file.db);
    auto first = service.accountStatementPage(1, std::nullopt, "2025-01-01", "2025-12-31", std::nullopt, kStatementPageLines);
    const auto second = service.accountStatementPage(1, std::nullopt, "2025-01-01", "2025-12-31", first.next, kStatementPageLines);
    // As the screen asks for it: the balance goes on from its last loaded line.
    const double before = second.lines.back().balance;
    for (auto _ : state) {
        const auto page = service.accountStatementPage(1, std::nullopt, "2025-01-01", "2025-12-31", second.next,
                                                       kStatementPageLines, before);
        if (page.lines.size() < static_cast<std::size_t>(kStatementPageLines)) state.SkipWithError("wrong page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ParentStatementNextPage)->ArgNames({"accounts"})->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The parent's statement of 2025 over 20 000 sub-accounts as the first call of a process: this program run
// again for each round (`--first-statement-call <file>`), which opens the file and times the statement's first
// call, opening balance and lines, with nothing of the process warmed by a call before. Goal: below 200 ms in
// every round (its slowest, max_ms), as a repeated call is. Measured (taskset -c 9, a shared machine at load
// 20): p50 274 ms, max 311 ms, beside 216 ms for a repeated call and 219 ms for the first call on a connection
// just opened in the same run; on a calmer moment 215–230 ms beside 155 and 171. The difference is the
// memory the process touches for the first time (some 33 000 page faults, 130 MB: the query's rows, the
// lines built from them, the connection's page cache); a second call in the same process reuses it. Neither
// the schema's read nor the statements' preparation weighs: an opening balance asked first (30 ms with
// them) leaves the lines' first call as slow. Since the lines are built as the rows are read (no row held
// whole), the call touches 28 100 pages first in place of 32 060; the call run alone on one file, the two
// builds taking turns six times (taskset -c 9, load 7-12): first call 195-205 ms, was 221-234 ms; and the
// six calls after it in the same process 141-171 ms, were 161-198 ms.
// This bench keeps glibc's own heap settings; under the program's (keepFreedHeapPages, as GLIBC_TUNABLES
// glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=16777216) a first call touches 26 480 pages,
// was 29 860, p50 196-201 ms, was 213-218 ms, and a repeated call is as before (177-184 ms). Under glibc's
// own settings, in this bench's process (its heap grown by the files it made), a repeated call is slower:
// 182-197 ms, was 161-172, glibc handing the lines' freed memory back after each call (20 000 to 30 000
// pages faulted again per call). page_faults gives the pages touched.
// Since the query's rows are read as views of the cells where SQLite holds them (no row copied whole), each
// line is kept small as it is read and made once, in its order, where it ends up, the order's keys are kept in
// chunks that never move, and the lines' memory is asked for in large pages, the call touches 14 900-15 600
// pages first in place of 28 100; the two builds taking turns, ten rounds each, seven times (taskset -c 13,
// load 1-2, on a machine where other jobs came and went): p50 153-194 ms, max 157-197 ms (one round of 70 at
// 252 ms, in a run of p50 173 ms), were p50 177-209 ms, max 199-212 ms. The first call alone
// (--first-statement-call), the two builds taking turns twenty times while a build ran on other cores: p50
// 186 ms, max 224 ms, were 208 ms and 257 ms.
// Run: taskset -c 13 build/bench/tesvar-bench-ageing --benchmark_filter=FirstCallOfAProcess
constexpr const char* kFirstCallFlag = "--first-statement-call";

// The memory pages the process has touched for the first time so far (its minor page faults).
long firstTouchedPages() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt;
}

double parentStatementCall(const std::shared_ptr<LocalDatabase>& db) {
    const auto start = std::chrono::steady_clock::now();
    StatementQueryService service(db);
    const auto opening = service.accountOpeningBalance(1, "2025-01-01", std::nullopt, std::nullopt);
    const auto rows = service.accountStatementLines(1, std::nullopt, "2025-01-01", std::nullopt, "", opening.second, opening.first);
    benchmark::DoNotOptimize(rows);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return rows.empty() ? -1 : ms;
}

void BM_ParentStatementFirstCallOfAProcess(benchmark::State& state) {
    ParentLedger& file = parentLedger(state.range(0));
    std::vector<double> ms;
    double faults = 0;
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + kFirstCallFlag + " '" + file.path + "'";
        FILE* child = ::popen(command.c_str(), "r");
        char text[64] = {0};
        const bool read = child && std::fgets(text, sizeof text, child) != nullptr;
        const int status = child ? ::pclose(child) : -1;
        char* rest = text;
        const double call = read ? std::strtod(text, &rest) : -1;
        faults += read ? std::strtod(rest, nullptr) : 0;
        if (status != 0 || call <= 0) {
            state.SkipWithError("the child process gave no time");
            break;
        }
        ms.push_back(call);
        state.SetIterationTime(call / 1000);
    }
    // The pages the call touched for the first time, on average over the rounds.
    state.counters["page_faults"] = ms.empty() ? 0.0 : faults / static_cast<double>(ms.size());
    reportCallTimes(state, std::move(ms));
    state.SetLabel("goal 200 ms in every round");
}
BENCHMARK(BM_ParentStatementFirstCallOfAProcess)
    ->ArgNames({"accounts"})
    ->Arg(20'000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kFirstCallFlag) {
        auto db = std::make_shared<LocalDatabase>(argv[2], LocalDatabase::Options{.separateConnection = true});
        db->open();
        const long before = firstTouchedPages();
        const double ms = parentStatementCall(db);
        std::printf("%.3f %ld\n", ms, firstTouchedPages() - before);
        db->close();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
