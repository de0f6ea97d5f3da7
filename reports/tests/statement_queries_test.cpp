// The statement query service on real company files: the trial balance (its one-pass form and its arguments,
// the period edges, the effective branch, every account with movement counted once) read from the month
// totals and the cut months exactly as the one-pass form reads it, the cash and bank accounts, the account
// sub-tree, the sales by item with their profit and the stock value of the user's warehouses.

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/branch_scope.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar {
namespace {

using testing::LedgerFile;
using testing::LedgerLine;

std::vector<std::string> argTexts(const Args& args) {
    std::vector<std::string> out;
    for (const auto& a : args) out.push_back(a.toText());
    return out;
}

// With both dates and a branch there are eight arguments, the branch being the seventh, before the
// last to-date. Without a from-date three to-dates remain, without a to-date four from-dates, and
// with no dates the branch alone.
TEST(TrialBalanceQuery, ArgumentsFollowThePlaceholdersInOrder) {
    struct Case {
        std::optional<std::int64_t> branch;
        std::string from, to;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {5, "2025-01-01", "2025-12-31",
         {"2025-01-01", "2025-01-01", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31", "5", "2025-12-31"}},
        {std::nullopt, "2025-01-01", "2025-12-31",
         {"2025-01-01", "2025-01-01", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31", "2025-12-31"}},
        {std::nullopt, "", "2025-12-31", {"2025-12-31", "2025-12-31", "2025-12-31"}},
        {std::nullopt, "2025-01-01", "", {"2025-01-01", "2025-01-01", "2025-01-01", "2025-01-01"}},
        {7, "", "", {"7"}},
    };
    for (const auto& c : cases) {
        const SqlStatement s = trialBalanceQueryStatement(c.branch, c.from, c.to);
        EXPECT_EQ(argTexts(s.args), c.args) << c.from << ".." << c.to;
        // Arguments are bound by position, so a placeholder that went away with a date while its
        // argument stayed would shift the rest; the count catches that.
        std::size_t marks = 0;
        for (char ch : s.sql) marks += ch == '?';
        EXPECT_EQ(marks, c.args.size());
    }
    // Without a from-date nothing is opening.
    EXPECT_NE(trialBalanceQueryStatement(std::nullopt, "", "2025-12-31").sql.find("CASE WHEN 0 THEN"), std::string::npos);
}

// The sums are in halalas: opening debit and credit, then period debit and credit. 10000 + 5000
// gives 150.00 debit and 0 + 20000 gives 200.00 credit; the closing figure is the net on one side
// only, so 50.00 in credit and zero in debit.
TEST(TrialBalanceQuery, CurrentAndFinalFiguresFollowFromTheSums) {
    Row account(std::make_shared<Row::Columns>(Row::Columns{"id", "code", "name", "parent_id", "category", "nature", "level"}),
                {Value(std::int64_t{1}), Value("1"), Value("a"), Value(), Value("asset"), Value("debit"), Value(std::int64_t{1})});
    const LedgerRow row = trialBalanceRowFigures(account, TrialBalanceSums{10000, 0, 5000, 20000});
    const auto f = [&](const char* k) { return toDoubleOrZero(ledgerRowValue(row, k)); };
    EXPECT_DOUBLE_EQ(f("cur_d"), 150);
    EXPECT_DOUBLE_EQ(f("cur_c"), 200);
    EXPECT_DOUBLE_EQ(f("end_d"), 0);
    EXPECT_DOUBLE_EQ(f("end_c"), 50);
}

// A small chart: cash 1311 under 131 under 13 under 1, capital 21, sales 41, expenses 51.
class TrialBalanceFile : public ::testing::Test {
protected:
    void SetUp() override {
        file.account("1", "", 1, "asset");
        file.account("13", "1", 2, "asset");
        file.account("131", "13", 3, "asset");
        file.account("1311", "131", 4, "asset");
        file.account("2", "", 1, "equity");
        file.account("21", "2", 2, "equity");
        file.account("4", "", 1, "revenue");
        file.account("41", "4", 2, "revenue");
        file.account("5", "", 1, "expense");
        file.account("51", "5", 2, "expense");
    }
    // Keys the rows by account code. The service is made anew on each call, so nothing it might
    // hold carries over when a test changes the branches in between.
    std::map<std::string, LedgerRow> load(std::optional<std::int64_t> branch, const std::string& from, const std::string& to) {
        StatementQueryService service(file.gateway());
        std::map<std::string, LedgerRow> out;
        for (auto& r : service.loadTrialBalanceRows(branch, from, to)) out[ledgerRowValue(r, "code").toText()] = r;
        return out;
    }
    // A missing account gives -1, which differs from the zero of a listed account without
    // movement, so a test expecting 0 fails if the row is gone.
    static double fig(const std::map<std::string, LedgerRow>& rows, const std::string& code, const char* key) {
        auto it = rows.find(code);
        return it == rows.end() ? -1 : toDoubleOrZero(ledgerRowValue(it->second, key));
    }
    LedgerFile file;
};

// The amounts are powers of ten, so the digits of a sum tell which of the four journals went into
// it. From 2 March without an end, the opening is 1 + 10 = 11 and the period 100 + 1000 = 1100.
TEST_F(TrialBalanceFile, ADayCountsAsOpeningInThePeriodOrNowhere) {
    file.journal("2025-02-28", {{"1311", 1, 0}, {"21", 0, 1}});
    file.journal("2025-03-01", {{"1311", 10, 0}, {"41", 0, 10}});
    file.journal("2025-03-31", {{"1311", 100, 0}, {"41", 0, 100}});
    file.journal("2025-04-01", {{"1311", 1000, 0}, {"41", 0, 1000}});
    struct Case {
        std::string from, to;
        double openD, perD;
    };
    const Case cases[] = {
        {"2025-03-01", "2025-03-31", 1, 110},  // the day before is opening, the day after nowhere
        {"", "2025-03-31", 0, 111},            // no from-date: nothing is opening
        {"", "", 0, 1111},                     // no dates: every line
        {"2025-03-02", "", 11, 1100},          // no to-date: no end
        {"2025-01-01", "2025-12-31", 0, 1111},
        {"2025-03-31", "2025-03-31", 11, 100},
        {"2025-04-01", "2025-03-01", 11, 0},  // reversed: the one-pass statement, nothing in the period
    };
    for (const auto& c : cases) {
        const auto rows = load(std::nullopt, c.from, c.to);
        EXPECT_DOUBLE_EQ(fig(rows, "1311", "open_d"), c.openD) << c.from << ".." << c.to;
        EXPECT_DOUBLE_EQ(fig(rows, "1311", "per_d"), c.perD) << c.from << ".." << c.to;
    }
}

// A journal line is given as account, debit, credit and its own branch; the last argument is the
// branch of the journal. The amounts double, 100, 200 and 400, so a sum shows which journals are
// in it.
TEST_F(TrialBalanceFile, ALineBelongsToItsOwnBranchElseToItsJournals) {
    file.branch(2, true);
    file.branch(3, true);
    file.journal("2025-05-01", {{"1311", 100, 0, 0}, {"41", 0, 100, 0}}, 3);  // line 0 on journal 3 → 3
    file.journal("2025-05-02", {{"1311", 200, 0, 2}, {"41", 0, 200, 2}}, 3);  // line 2 on journal 3 → 2
    file.journal("2025-05-03", {{"1311", 400, 0, 0}, {"41", 0, 400, 0}}, 0);  // both 0 → no branch
    const std::string from = "2025-01-01", to = "2025-12-31";
    EXPECT_DOUBLE_EQ(fig(load(3, from, to), "1311", "per_d"), 100);
    EXPECT_DOUBLE_EQ(fig(load(2, from, to), "1311", "per_d"), 200);
    EXPECT_DOUBLE_EQ(fig(load(std::nullopt, from, to), "1311", "per_d"), 700);
    // The company's only active branch needs no filter: lines without a branch still count.
    file.db().execute("UPDATE branches SET is_active = 0 WHERE id = 2");
    StatementQueryService service(file.gateway());
    // Branch 2 was just made inactive, so 3 is the only active one and a request for it reads the
    // whole company: 100 + 200 + 400 = 700, the line of branch 2 included. Branch 2 itself is
    // still filtered and gives 200.
    EXPECT_TRUE(service.isOnlyActiveBranch(3));
    EXPECT_FALSE(service.isOnlyActiveBranch(2));
    EXPECT_DOUBLE_EQ(fig(load(3, from, to), "1311", "per_d"), 700);
    EXPECT_DOUBLE_EQ(fig(load(2, from, to), "1311", "per_d"), 200);
    // NULLIF turns a branch of 0 into null, so COALESCE passes on from the line to the journal and
    // ends at 0. A line with 0 on a journal of branch 3 gives 3; with 0 on both it gives 0.
    EXPECT_EQ(effectiveBranchSql("jl", "j"), "COALESCE(NULLIF(jl.branch_id, 0), NULLIF(j.branch_id, 0), 0)");
    // Aliases are written into the SQL as text and cannot be bound as arguments, so one that is
    // not a plain name is refused.
    EXPECT_THROW(effectiveBranchSql("jl; DROP", "j"), std::invalid_argument);
}

TEST_F(TrialBalanceFile, InactiveAndDeeperAccountsKeepEveryLineInTheTotals) {
    // A chain below 1311 down to level 10, and an inactive account that still has lines.
    file.account("13111", "1311", 5, "asset");
    file.account("131111", "13111", 6, "asset");
    file.account("1311111", "131111", 7, "asset");
    file.account("13111111", "1311111", 8, "asset");
    file.account("131111111", "13111111", 9, "asset");
    file.account("1311111111", "131111111", 10, "asset");
    // Inactive, but with a journal below: it must stay listed, or its 50 would be missing from the
    // debit total.
    file.account("1399", "13", 3, "asset", false);
    file.account("1398", "13", 3, "asset", false);  // inactive, no lines: not listed
    file.journal("2025-06-01", {{"1311111111", 100, 0}, {"41", 0, 100}});
    file.journal("2025-06-02", {{"1399", 50, 0}, {"41", 0, 50}});
    const auto rows = load(std::nullopt, "2025-01-01", "2025-12-31");
    // The account at level 10 has no row of its own; its 100 is shown on its parent at level 9.
    EXPECT_EQ(rows.count("1311111111"), 0u);
    EXPECT_DOUBLE_EQ(fig(rows, "131111111", "per_d"), 100);
    EXPECT_DOUBLE_EQ(fig(rows, "1399", "per_d"), 50);
    EXPECT_EQ(rows.count("1398"), 0u);
    // The rows are added up without picking leaves, so an amount repeated on a parent, or lost
    // with an account left out, would move the totals away from 100 + 50 = 150.
    double perD = 0, perC = 0;
    for (const auto& [code, r] : rows) {
        perD += toDoubleOrZero(ledgerRowValue(r, "per_d"));
        perC += toDoubleOrZero(ledgerRowValue(r, "per_c"));
    }
    EXPECT_DOUBLE_EQ(perD, 150);
    EXPECT_DOUBLE_EQ(perC, 150);
}

// The month totals with the cut months give, account by account, the sums of the one-pass form.
TEST_F(TrialBalanceFile, MonthTotalsAndCutMonthsReadAsTheOnePassForm) {
    file.branch(3, true);
    file.branch(4, true);
    // The days sit on both sides of edges used below, such as 14 and 15 February or 10 and 11
    // July, and on first and last days of months, where a wrong cut would misplace a journal.
    const char* days[] = {"2024-11-20", "2024-12-31", "2025-01-01", "2025-01-15", "2025-02-14", "2025-02-15", "2025-03-01",
                          "2025-03-31", "2025-06-30", "2025-07-01", "2025-07-10", "2025-07-11", "2025-12-31", "2026-01-02"};
    int n = 0;
    for (const char* d : days) {
        ++n;
        // Multiples of 3 have no branch on the journal; of the others, odd numbers get 3 and even
        // ones 4. The line on 1311 names branch 4 itself when n is a multiple of 4, which matters
        // for n = 12: the journal has no branch, so only that one line belongs to branch 4.
        const std::optional<std::int64_t> branch = n % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(n % 2 ? 3 : 4);
        // Debits and credits both come to 13n + 0.5; for n = 1 that is 10.25 + 3.25 = 7 + 6.5 =
        // 13.5.
        file.journal(d, {{"1311", 10.0 * n + 0.25, 0, n % 4 == 0 ? std::optional<std::int64_t>(4) : std::nullopt},
                         {"41", 0, 7.0 * n, std::nullopt},
                         {"51", 3.0 * n + 0.25, 0, std::nullopt},
                         {"21", 0, 6.0 * n + 0.5, std::nullopt}},
                     branch);
    }
    const std::pair<std::string, std::string> periods[] = {
        {"2025-01-01", "2025-12-31"}, {"2025-02-15", "2025-07-10"}, {"2025-03-01", "2025-03-31"},
        {"2024-11-20", "2025-01-05"}, {"", "2025-06-30"},           {"2025-06-01", ""},
        {"", ""},                     {"2025-07-11", "2025-07-11"}, {"2025-02-14", "2026-01-01"},
        {"2025-02-15", "2026-01-05"}};
    for (const std::optional<std::int64_t> branch : {std::optional<std::int64_t>(), std::optional<std::int64_t>(3),
                                                     std::optional<std::int64_t>(4)})
        for (const auto& [from, to] : periods) {
            const SqlStatement onePass = trialBalanceQueryStatement(branch, from, to);
            // The statement gives integer halalas and the service gives amounts, so the latter are
            // turned back into halalas and compared exactly. Whole maps are compared, so an
            // account listed on one side only fails too.
            std::map<std::string, std::tuple<Halalas, Halalas, Halalas, Halalas>> expected, got;
            for (const Row& r : file.db().query(onePass.sql, onePass.args))
                expected[r.text("code")] = {r.integer("open_d"), r.integer("open_c"), r.integer("per_d"), r.integer("per_c")};
            for (const auto& [code, r] : load(branch, from, to))
                got[code] = {toHalalas(toDoubleOrZero(ledgerRowValue(r, "open_d"))), toHalalas(toDoubleOrZero(ledgerRowValue(r, "open_c"))),
                             toHalalas(toDoubleOrZero(ledgerRowValue(r, "per_d"))), toHalalas(toDoubleOrZero(ledgerRowValue(r, "per_c")))};
            EXPECT_EQ(got, expected) << from << ".." << to << " branch " << (branch ? *branch : 0);
        }
}

// A journal dated later on the last day of a month (a time after the day) sorts after that day: a period
// ending on it leaves the journal out, though the month's totals hold it; and a month whose last journal comes
// before the end of the period counts whole.
TEST_F(TrialBalanceFile, AJournalLaterOnThePeriodsLastDayCountsNowhere) {
    file.journal("2025-02-10", {{"1311", 1, 0}, {"41", 0, 1}});
    file.journal("2025-03-31", {{"1311", 10, 0}, {"41", 0, 10}});
    file.journal("2025-03-31 10:00", {{"1311", 100, 0}, {"41", 0, 100}});
    file.journal("2025-04-03", {{"1311", 1000, 0}, {"41", 0, 1000}});
    struct Case {
        std::string from, to;
        double openD, perD;
    };
    // The 100 is the journal with the time. It is missing from both periods that end on 31 March,
    // counts in the two that run from an earlier month into April, and is opening for the one that
    // starts on 1 April: 1 + 10 + 100 = 111.
    const Case cases[] = {
        {"2025-01-01", "2025-03-31", 0, 11},     // the month of `to` as its lines up to that day
        {"2025-03-01", "2025-03-31", 1, 10},
        {"2025-02-15", "2025-04-30", 1, 1110},   // April whole, nothing after its last journal
        {"2025-01-01", "2025-04-20", 0, 1111},
        {"2025-04-01", "2025-04-02", 111, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + ".." + c.to);
        const auto rows = load(std::nullopt, c.from, c.to);
        EXPECT_DOUBLE_EQ(fig(rows, "1311", "open_d"), c.openD);
        EXPECT_DOUBLE_EQ(fig(rows, "1311", "per_d"), c.perD);
        // The one-pass form is held to the same fixed figures, so the two cannot pass by agreeing
        // on a wrong one.
        const SqlStatement onePass = trialBalanceQueryStatement(std::nullopt, c.from, c.to);
        for (const Row& r : file.db().query(onePass.sql, onePass.args)) {
            if (r.text("code") != "1311") continue;
            EXPECT_EQ(toHalalas(c.openD), r.integer("open_d"));
            EXPECT_EQ(toHalalas(c.perD), r.integer("per_d"));
        }
    }
}

TEST(StatementQueryService, RefusesWithoutADatabase) {
    try {
        StatementQueryService service(nullptr);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
}

// Accounts with children are left out, so 1310 gives way to its child 13101, and 1319 is left out
// as inactive. As text 13101 comes before 1311, though it is the larger number.
TEST(StatementQueryService, CashAndBankAccountsAreTheUsersActiveLeaves) {
    LedgerFile file;
    file.account("1", "", 1, "asset");
    file.account("13", "1", 2, "asset");
    file.account("131", "13", 3, "asset");
    file.account("132", "13", 3, "asset");
    file.account("1310", "131", 4, "asset");
    file.account("13101", "1310", 5, "asset");
    const auto cash = file.account("1311", "131", 4, "asset");
    file.account("1319", "131", 4, "asset", false);
    const auto bank = file.account("1321", "132", 4, "asset");
    const auto codes = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.text("code"));
        return out;
    };
    EXPECT_EQ(codes(StatementQueryService(file.gateway()).listCashAndBankAccounts()),
              (std::vector<std::string>{"13101", "1311", "1321"}));
    // Once a set of cash boxes is given, only its accounts remain. Bank accounts are held to it as
    // well: 1321 is missing until its id is added to the set.
    DataScopes scopes;
    scopes.cashBoxes = std::set<std::int64_t>{cash};
    EXPECT_EQ(codes(StatementQueryService(file.gateway(), scopes).listCashAndBankAccounts()), (std::vector<std::string>{"1311"}));
    scopes.cashBoxes = std::set<std::int64_t>{cash, bank};
    EXPECT_EQ(codes(StatementQueryService(file.gateway(), scopes).listCashAndBankAccounts()),
              (std::vector<std::string>{"1311", "1321"}));
}

TEST(StatementQueryService, SubtreeIsBreadthFirstAndSkipsCashBoxesOutOfScope) {
    LedgerFile file;
    const auto p = file.account("5", "", 1, "expense");
    const auto a = file.account("52", "5", 2, "expense");
    const auto b = file.account("53", "5", 2, "expense");
    const auto c = file.account("537", "53", 3, "expense");
    // Added after 537 but expected before it: the walk goes level by level and takes the children
    // of 52 before those of 53.
    const auto leaf = file.account("521", "52", 3, "expense");
    StatementQueryService service(file.gateway());
    EXPECT_EQ(service.accountSubtreeIds(p), (std::vector<std::int64_t>{p, a, b, leaf, c}));
    EXPECT_EQ(service.accountSubtreeIds(leaf), (std::vector<std::int64_t>{leaf}));
    // A loop of parents ends.
    file.db().execute("UPDATE accounts SET parent_id = ? WHERE id = ?", {c, p});
    // Now 5 is under 537, which is under 53, which is under 5. An account already met must not be
    // walked again, so the same five ids come back.
    EXPECT_EQ(service.accountSubtreeIds(p).size(), 5u);

    const auto cashGroup = file.account("131", "", 3, "asset");
    const auto allowed = file.account("1311", "131", 4, "asset");
    const auto denied = file.account("1312", "131", 4, "asset");
    file.account("13121", "1312", 5, "asset");
    DataScopes scopes;
    scopes.cashBoxes = std::set<std::int64_t>{allowed};
    // 1312 is not among the allowed boxes, so it is dropped and its child 13121 with it. The group
    // 131 is not in the set either, yet it stays as the starting account.
    EXPECT_EQ(StatementQueryService(file.gateway(), scopes).accountSubtreeIds(cashGroup),
              (std::vector<std::int64_t>{cashGroup, allowed}));
    EXPECT_EQ(StatementQueryService(file.gateway()).accountSubtreeIds(cashGroup).size(), 4u);
    (void)denied;
}

class SalesFile : public ::testing::Test {
protected:
    // Adds an invoice and hands back its id for line(). The counter n keeps the document numbers
    // within a test apart.
    std::int64_t invoice(const std::string& kind, double totalBefore, double discount, const std::string& status = "posted",
                         const std::string& date = "2025-03-01") {
        return file.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, total_before, discount_value, status) VALUES (?, ?, ?, ?, ?, ?)",
            {"S" + std::to_string(++n), kind, date, totalBefore, discount, status});
    }
    // The total includes the tax, and the cost is for the whole line, not for one unit. The same
    // quantity goes into qty and base_qty.
    void line(std::int64_t invoice, std::int64_t item, double total, double tax, double baseQty, double cost) {
        file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value, cost) VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {invoice, item, baseQty, baseQty, total, tax, cost});
    }
    std::map<std::string, Row> byCode(const Rows& rows) {
        std::map<std::string, Row> out;
        for (const auto& r : rows) out[r.text("code")] = r;
        return out;
    }
    LedgerFile file;
    int n = 0;
};

TEST_F(SalesFile, NetOfTaxAndDiscountLessTheLineCostDraftsLeftOut) {
    const auto x = file.addItem("X"), y = file.addItem("Y"), z = file.addItem("Z");
    // The net of the line is 230 - 30 = 200. The invoice discount of 20 on 200 takes a tenth off,
    // which leaves 180, and 180 - 50 = 130 is the profit.
    line(invoice("sale", 200, 20), x, 230, 30, 2, 50);          // 180, qty 2, profit 130
    line(invoice("sale", 200, 20, "draft"), x, 230, 30, 2, 50);  // a draft is no sale
    // With a total_before of 0 there is no base for the discount's share, so amount and profit are
    // null, not zero, while the quantity still counts.
    line(invoice("sale", 0, 0), y, 100, 0, 3, 10);              // no total_before: qty only
    line(invoice("sale", 100, 0), z, 100, 0, 1, 40);
    line(invoice("sale_return", 100, 0), z, 100, 0, 1, 40);       // a return takes it back
    StatementQueryService service(file.gateway());
    auto rows = byCode(service.salesByItemWithProfit(8));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["X"]["amount"]), 180);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["X"]["qty"]), 2);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["X"]["profit"]), 130);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["Y"]["qty"]), 3);
    EXPECT_TRUE(rows["Y"]["amount"].isNull());
    EXPECT_TRUE(rows["Y"]["profit"].isNull());
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["Z"]["amount"]), 0);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows["Z"]["qty"]), 0);
    // A from-date leaves earlier documents out.
    line(invoice("sale", 100, 0, "posted", "2025-05-01"), y, 50, 0, 1, 0);
    // Only the May invoice is on or after 1 April, so Y is the one item left.
    EXPECT_EQ(service.salesByItemWithProfit(8, "2025-04-01").size(), 1u);
}

TEST_F(SalesFile, TheLimitKeepsTheHighestAmounts) {
    // The amounts run from 10 for I1 to 100 for I10. The eight highest are kept and sorted
    // downwards, so I1 and I2 drop out and I3 with 30 comes last.
    for (int i = 1; i <= 10; ++i) line(invoice("sale", 1000, 0), file.addItem("I" + std::to_string(i)), 10.0 * i, 0, 1, 0);
    const Rows rows = StatementQueryService(file.gateway()).salesByItemWithProfit(8);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front().text("code"), "I10");
    EXPECT_EQ(rows.back().text("code"), "I3");
}

// The value is quantity times average cost: 6 x 60 + 2 x 10 = 380 over both warehouses, and 20 for
// warehouse 2 alone.
TEST(StatementQueryService, StockValueCountsTheUsersWarehousesOnly) {
    LedgerFile file;
    const auto x = file.addItem("X");
    file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, 6, 60), (?, 2, 2, 10)", {x, x});
    EXPECT_DOUBLE_EQ(StatementQueryService(file.gateway()).stockValueAllowedWarehouses(), 380);
    DataScopes scopes;
    scopes.warehouses = std::set<std::int64_t>{2};
    EXPECT_DOUBLE_EQ(StatementQueryService(file.gateway(), scopes).stockValueAllowedWarehouses(), 20);
    // An empty set differs from no set: it allows no warehouse, so the value is 0, while the
    // service without scopes above counted both.
    scopes.warehouses = std::set<std::int64_t>{};
    EXPECT_DOUBLE_EQ(StatementQueryService(file.gateway(), scopes).stockValueAllowedWarehouses(), 0);
}

}  // namespace
}  // namespace tesvar
