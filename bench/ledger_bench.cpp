// The ledger's two hot paths: posting document journals (each one transaction on a real company file) and
// the balance of an account over a large number of journal lines.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "accounting/ledger/account_service.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/reports/ledger_rows.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"

namespace {

using namespace tesvar;

// Grants every permission asked for, so the posting engine and the account service are not stopped
// by a missing right.
LedgerContext allowAll() {
    LedgerContext c;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

// Each row finds its parent's id by code, so a parent must stand before its children: 1311 needs
// 131 already stored. A parent code that is not found yields NULL, not an error.
void addChart(LocalDatabase& db) {
    const char* rows[][3] = {{"1", "الأصول", ""},       {"13", "النقدية", "1"},   {"131", "الصناديق", "13"},
                             {"1311", "الصندوق", "131"}, {"12", "الذمم", "1"},     {"121", "العملاء", "12"},
                             {"121001", "زبون", "121"},  {"2", "الخصوم", ""},      {"224", "ضريبة المخرجات", "2"},
                             {"4", "الإيرادات", ""},     {"411", "المبيعات", "4"}, {"508", "حسم ممنوح", "4"}};
    for (auto& r : rows)
        db.execute("INSERT INTO accounts (code, name, parent_id) VALUES (?, ?, (SELECT id FROM accounts WHERE code = ?))",
                   {r[0], r[1], r[2]});
}

// Builds the document in memory only; n serves as both id and number, so a new n makes a distinct
// sale. The quantities 1, 2 and 3 at a third of 100 come to 200 before discount and tax, with unit
// prices that have no exact value in cents.
TradeDocument sale(std::int64_t n, std::int64_t item, std::int64_t partner) {
    TradeDocument d;
    d.id = n;
    d.kind = "sale";
    d.doc_no = std::to_string(n);
    d.doc_date = "2025-05-01";
    d.partner_id = partner;
    d.accountsKnown = true;
    d.payment_method = "credit";
    d.discount_rate = 2.5;
    for (int i = 0; i < 3; ++i) {
        DocumentLine l;
        l.item_id = item;
        l.qty = 1 + i;
        l.price = 100.0 / 3;
        l.tax_rate = 15;
        d.lines.push_back(l);
    }
    return d;
}

void BM_PostDocumentJournal(benchmark::State& state) {
    // Declared before the database, so it is destroyed after it and the file is closed before its
    // folder goes.
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"), {.separateConnection = true});
    db.open();
    ensureSchema(db);
    addChart(db);
    auto item = db.execute("INSERT INTO items (code, name) VALUES ('P', 'صنف')");
    // Needs the chart already stored, since the partner's account is looked up by code.
    auto partner = db.execute("INSERT INTO partners (code, name, account_id) VALUES ('C', 'زبون', (SELECT id FROM accounts WHERE code = '121001'))");
    DocumentPostingEngine engine(&db, allowAll());
    // Done once ahead of the loop, so loading the default accounts is not part of the time per
    // journal.
    engine.loadDefaultAccountIds();
    std::int64_t n = 0;
    for (auto _ : state) {
        // The increment gives every iteration a document id not used before in this file. Building
        // the sale is inside the timed part too.
        auto id = engine.postDocumentJournal(sale(++n, item, partner), 1);
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["journals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time also sets the journals/s rate, so waiting for the disk at a commit counts, which CPU
// time would leave out.
BENCHMARK(BM_PostDocumentJournal)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The engine's own cost: 100 journals inside one transaction, as a document save or an import runs it.
void BM_PostDocumentJournalInsideATransaction(benchmark::State& state) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"), {.separateConnection = true});
    db.open();
    ensureSchema(db);
    addChart(db);
    auto item = db.execute("INSERT INTO items (code, name) VALUES ('P', 'صنف')");
    auto partner = db.execute("INSERT INTO partners (code, name, account_id) VALUES ('C', 'زبون', (SELECT id FROM accounts WHERE code = '121001'))");
    DocumentPostingEngine engine(&db, allowAll());
    engine.loadDefaultAccountIds();
    std::int64_t n = 0;
    for (auto _ : state) {
        // One commit is shared by 100 journals, and one iteration is the whole batch: 50 ms shown
        // means 0.5 ms per journal. The rate below therefore multiplies the iterations by 100.
        db.transaction([&] {
            for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(engine.postDocumentJournal(sale(++n, item, partner), 1));
        });
    }
    state.counters["journals/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 100), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostDocumentJournalInsideATransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

// The customers parent over 100 000 journal lines spread on its 200 sub-accounts.
struct BalanceFile {
    // The member order matters: the database path comes from the folder, and the database must be
    // destroyed first.
    testing::TempFolder folder;
    LocalDatabase db{folder.file("balances.db"), {.separateConnection = true}};
    std::int64_t parent = 0;
    BalanceFile() {
        db.open();
        ensureSchema(db);
        addChart(db);
        parent = queryInt(db, "SELECT id FROM accounts WHERE code = '121'");
        // Sub-accounts get the codes 12191000 to 12191199; the leaf benchmark looks up the first
        // by its code.
        std::vector<std::int64_t> accounts;
        for (int i = 0; i < 200; ++i)
            accounts.push_back(db.execute("INSERT INTO accounts (code, name, parent_id) VALUES (?, 'زبون', ?)",
                                          {"1219" + std::to_string(1000 + i), parent}));
        std::vector<SqlStatement> statements;
        for (int j = 0; j < 10000; ++j) {
            statements.emplace_back("INSERT INTO journals (doc_no, doc_date) VALUES (?, '2025-05-01')", Args{std::to_string(j)});
        }
        // The journals go in before the lines that refer to them, and the list is then emptied so
        // that the second batch does not insert them again.
        db.batch(statements);
        statements.clear();
        // Ten lines go to each journal, counting on journal ids running from 1, and the accounts
        // take turns, so each of the 200 gets 500 lines. All are debits of 10.01: 5,005.00 per
        // account and 1,001,000.00 under the parent.
        for (int l = 0; l < 100000; ++l)
            statements.emplace_back("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 1, ?, ?, 0)",
                                    Args{1 + l / 10, accounts[l % accounts.size()], 10.01});
        db.batch(statements);
    }
};

void BM_AccountBalanceOver100kLines(benchmark::State& state) {
    // Filled before the timed loop, and again each time the benchmark function is called.
    BalanceFile file;
    AccountService service(&file.db, allowAll());
    for (auto _ : state) {
        auto totals = service.accountBalancesByIds(file.parent);
        benchmark::DoNotOptimize(totals);
        // Compared in whole cents, because a sum of 10.01 in floating point need not be exact. The
        // parent has no lines of its own, so the total is right only if the sub-accounts are
        // included.
        if (std::llround(totals.debit * 100) != 100100000) state.SkipWithError("wrong balance");
    }
}
BENCHMARK(BM_AccountBalanceOver100kLines)->Unit(benchmark::kMillisecond);

// One sub-account of the same file: 500 of the 100 000 lines.
void BM_LeafBalanceOver100kLines(benchmark::State& state) {
    BalanceFile file;
    AccountService service(&file.db, allowAll());
    auto leaf = queryInt(file.db, "SELECT id FROM accounts WHERE code = '12191000'");
    for (auto _ : state) {
        auto totals = service.accountBalancesByIds(leaf);
        benchmark::DoNotOptimize(totals);
        if (std::llround(totals.debit * 100) != 500500) state.SkipWithError("wrong balance");
    }
}
BENCHMARK(BM_LeafBalanceOver100kLines)->Unit(benchmark::kMicrosecond);

void BM_RolledUpBalancesOver100kLines(benchmark::State& state) {
    BalanceFile file;
    AccountService service(&file.db, allowAll());
    for (auto _ : state) benchmark::DoNotOptimize(service.accountBalancesRolledUp());
}
BENCHMARK(BM_RolledUpBalancesOver100kLines)->Unit(benchmark::kMillisecond);

// A trial balance over 1 000 000 journal lines (100 000 journals over two years, 300 accounts, three
// branches): the sums per account of the period's debits and credits and of what lies before it, in the
// two shapes of the query: every line joined to its journal for the date and branch, and the lines alone
// (they carry their journal's date and branch). Argument 0: all time; 1: one year; 2: one year of one branch.
struct MillionLinesFile {
    // The lines repeat their journal's date and branch by the same formulas, and the two must stay
    // in step or the query shapes would sum different data. Line i = 25 belongs to journal 3,
    // which gives 2024-01-04 and branch 1 in both tables.
    testing::TempFolder folder;
    LocalDatabase db{folder.file("million.db"), {.separateConnection = true}};
    MillionLinesFile() {
        db.open();
        ensureSchema(db);
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO accounts (code, name) SELECT 'A' || i, 'حساب ' || i FROM n");
        db.transaction([&] {
            db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                       "INSERT INTO journals (id, doc_no, doc_date, branch_id) SELECT i, i, "
                       "date('2024-01-01', '+' || (i % 730) || ' days'), 1 + i % 3 FROM n");
            // Each journal balances with five debits and five credits of 10.25. Since 7 and 300
            // share no factor, any 300 consecutive lines reach all 300 accounts, provided the
            // account ids have no gaps.
            db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
                       "INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date, branch_id) "
                       "SELECT 1 + i / 10, 1 + i % 10, (SELECT MIN(id) FROM accounts) + (i * 7) % 300, "
                       "CASE WHEN i % 2 = 0 THEN 10.25 ELSE 0 END, CASE WHEN i % 2 = 1 THEN 10.25 ELSE 0 END, "
                       "date('2024-01-01', '+' || ((1 + i / 10) % 730) || ' days'), 1 + (1 + i / 10) % 3 FROM n");
        });
        // Gives the planner statistics of the filled tables before the trial balance checks which
        // index it picks.
        db.execute("ANALYZE");
    }
};

// Built on first use and kept for the rest of the process, so the benchmarks sharing it must only
// read it.
MillionLinesFile& millionLinesFile() {
    static MillionLinesFile file;
    return file;
}

void BM_TrialBalanceOver1MLines(benchmark::State& state) {
    MillionLinesFile& file = millionLinesFile();
    const bool joined = state.range(0) != 0;
    const int period = static_cast<int>(state.range(1));
    const std::string from = period == 0 ? "" : "2025-01-01", to = period == 0 ? "9999-12-31" : "2025-12-31";
    const std::optional<std::int64_t> branch = period == 2 ? std::optional<std::int64_t>(2) : std::nullopt;
    // The lines alone are the trial balance's own statement; the joined shape is what it replaced.
    SqlStatement statement = trialBalanceSumsStatement(from, to, branch);
    if (joined) {
        // Only the text is replaced; the arguments stay those of the original statement, so ?1, ?2
        // and ?3 must keep meaning start, end and branch. A line's own branch wins unless it is 0
        // or NULL, when the journal's is used.
        statement.sql = "SELECT jl.account_id, COALESCE(SUM(CASE WHEN j.doc_date < ?1 THEN jl.debit ELSE 0 END), 0), "
                        "COALESCE(SUM(CASE WHEN j.doc_date < ?1 THEN jl.credit ELSE 0 END), 0), "
                        "COALESCE(SUM(CASE WHEN j.doc_date >= ?1 THEN jl.debit ELSE 0 END), 0), "
                        "COALESCE(SUM(CASE WHEN j.doc_date >= ?1 THEN jl.credit ELSE 0 END), 0) FROM journal_lines jl "
                        "JOIN journals j ON j.id = jl.journal_id WHERE j.doc_date <= ?2" +
                        std::string(branch ? " AND COALESCE(NULLIF(jl.branch_id, 0), j.branch_id) = ?3" : "") +
                        " GROUP BY jl.account_id";
    } else {
        // The statement reads the covering index alone, never the lines or their journals.
        std::string plan;
        // The plan becomes the run's label. Searching for "journals" finds the journals table but
        // does not match journal_lines.
        for (const Row& r : file.db.query("EXPLAIN QUERY PLAN " + statement.sql, statement.args)) plan += r.text("detail") + "; ";
        state.SetLabel(plan);
        if (plan.find("USING COVERING INDEX ix_jl_account_date_amounts") == std::string::npos ||
            plan.find("journals") != std::string::npos)
            state.SkipWithError(("not from the covering index: " + plan).c_str());
    }
    for (auto _ : state) {
        auto rows = file.db.query(statement.sql, statement.args);
        // Branch 2 holds the journals whose id leaves 1 when divided by 3, thus ten lines of every
        // thirty. Those reach 100 of the 300 accounts; without a branch all 300 appear.
        if (rows.size() != (period == 2 ? 100u : 300u)) state.SkipWithError("wrong number of accounts");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_TrialBalanceOver1MLines)
    ->ArgNames({"joined", "period"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond);

// The rolled-up balances of the accounts tree over the same million lines.
void BM_RolledUpBalancesOver1MLines(benchmark::State& state) {
    // These accounts are inserted without a parent, unlike the 200 sub-accounts of the smaller
    // file.
    MillionLinesFile& file = millionLinesFile();
    AccountService service(&file.db, allowAll());
    for (auto _ : state) benchmark::DoNotOptimize(service.accountBalancesRolledUp());
}
BENCHMARK(BM_RolledUpBalancesOver1MLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
