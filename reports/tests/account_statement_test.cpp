// The account statement's two queries on real company files: the opening balance and the running balances,
// the document column and the description of each line, a parent's lines with their account, the display
// currency's figures (a rate of 0 leaves the line out of them), the user's cash boxes and bound branch, and
// the statement of a parent whose sub-tree holds more accounts than SQLite binds parameters.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/account_statement_state.h"
#include "reports/ledger/statement_query_service.h"
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar {
namespace {

using testing::LedgerFile;

class StatementFile : public ::testing::Test {
protected:
    void SetUp() override {
        file.account("1", "", 1, "asset");
        file.account("12", "1", 2, "asset", true, "العملاء");
        file.account("1201", "12", 3, "asset", true, "عميل أ");
        file.account("1202", "12", 3, "asset", true, "عميل ب");
        file.account("13", "1", 2, "asset");
        file.account("131", "13", 3, "asset");
        file.account("1311", "131", 4, "asset");
        file.account("1312", "131", 4, "asset");
        file.account("4", "", 1, "revenue");
    }
    void setJournal(std::int64_t journal, const std::string& source, const std::string& docNo, const std::string& entryNo,
                    const std::string& description = {}) {
        file.db().execute("UPDATE journals SET source_type = ?, doc_no = ?, entry_no = ?, description = ? WHERE id = ?",
                          {source, docNo, entryNo.empty() ? Value() : Value(entryNo),
                           description.empty() ? Value() : Value(description), journal});
    }
    StatementQueryService service(DataScopes scopes = {}) { return StatementQueryService(file.gateway(), scopes); }
    // A ledger whose journals were moved after their lines were written, accounts renamed, many journals share a
    // day, a journal's lines were written out of their numbers' order and some dates carry a time; the lines
    // in dollars have a rate from 2025-01-15 on. Returns the dollar's id.
    std::int64_t writeAwkwardLedger() {
        const std::int64_t usd = file.db().execute("INSERT INTO currencies (code, name, symbol, rate) VALUES ('USD', 'دولار', '$', 3.75)");
        file.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-01-15', 3.5)", {usd});
        std::vector<std::int64_t> journals;
        file.db().transaction([&] {
            for (int i = 1; i <= 800; ++i) {
                // Ten journals a day on 80 days, written in no order of date.
                const std::string date = addDaysIso("2024-12-20", (i * 29) % 80);
                const std::string customer = i % 3 ? "1201" : "1202";
                const double amount = (i % 13) * 10.25 + 1;
                journals.push_back(i % 4 ? file.journal(date, {{customer, amount, 0}, {"4", 0, amount}})
                                         : file.journal(date, {{"1311", amount, 0}, {customer, 0, amount}, {"1202", 0.5, 0}}));
            }
            // Lines added to a written journal with numbers before its first: they come first in it.
            for (std::size_t n = 0; n < journals.size(); n += 9)
                file.db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, description) "
                                  "VALUES (?, 0, ?, 7, 0, 'تسوية'), (?, -1, ?, 0, 2.5, NULL)",
                                  {journals[n], file.id("1201"), journals[n], file.id("1312")});
            for (std::size_t n = 0; n < journals.size(); n += 11) setJournal(journals[n], "receipt", "RV-" + std::to_string(n), "", "تحصيل");
            for (std::size_t n = 5; n < journals.size(); n += 17) setJournal(journals[n], "payment", "PV-" + std::to_string(n), std::to_string(n));
        });
        // Moved after their lines were written: some into the period, some out of it, some within it.
        for (std::size_t n = 3; n < journals.size(); n += 23)
            file.db().execute("UPDATE journals SET doc_date = ? WHERE id = ?", {addDaysIso("2024-12-25", static_cast<int>(n % 50)), journals[n]});
        // A date written with its time, longer than a plain date: sorted as its text, after the plain same day.
        for (std::size_t n = 7; n < journals.size(); n += 31)
            file.db().execute("UPDATE journals SET doc_date = doc_date || ' 09:30:00.000000' WHERE id = ?", {journals[n]});
        file.db().execute("UPDATE accounts SET name = 'عميل ب بعد التغيير' WHERE code = '1202'");
        return usd;
    }
    LedgerFile file;
};

TEST_F(StatementFile, RunningBalancesFromTheOpening) {
    file.journal("2024-12-20", {{"1201", 1000, 0}, {"4", 0, 1000}});
    file.journal("2025-01-05", {{"1201", 500, 0}, {"4", 0, 500}});
    file.journal("2025-01-09", {{"1201", 0, 200}, {"1311", 200, 0}});
    file.journal("2025-02-01", {{"1201", 0, 50}, {"1311", 50, 0}});  // after the period
    auto svc = service();
    const auto [opening, fx] = svc.accountOpeningBalance(file.id("1201"), "2025-01-01", std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(opening, 1000);
    EXPECT_DOUBLE_EQ(fx, 0);
    EXPECT_EQ(svc.accountOpeningBalance(file.id("1201"), "", std::nullopt, std::nullopt), std::make_pair(0.0, 0.0));
    const auto lines = svc.accountStatementLines(file.id("1201"), std::nullopt, "2025-01-01", std::nullopt, "2025-01-31", 0,
                                                 opening);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].balance, 1500);
    EXPECT_DOUBLE_EQ(lines[1].balance, 1300);
    // A leaf's lines carry no account suffix.
    EXPECT_EQ(lines[0].description, journalSourceTitle("manual"));
    // No dates: every line, the balance from zero.
    const auto all = svc.accountStatementLines(file.id("1201"), std::nullopt, "", std::nullopt, "", 0, 0);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_DOUBLE_EQ(all.back().balance, 1250);
}

// The opening and the period read the lines' own dates and the parent's lines their accounts' labels apart
// from the lines: a journal moved across the period's start takes its lines with it (on both sides, for a
// leaf and for the parent), and a renamed sub-account shows its new name on its lines.
TEST_F(StatementFile, AMovedJournalAndARenamedAccountFollowIntoTheStatement) {
    file.journal("2024-12-20", {{"1201", 1000, 0}, {"4", 0, 1000}});
    const auto moved = file.journal("2025-01-05", {{"1202", 300, 0}, {"4", 0, 300}});
    file.journal("2025-01-09", {{"1201", 0, 200}, {"1311", 200, 0}});
    file.db().execute("UPDATE journals SET doc_date = '2024-12-28' WHERE id = ?", {moved});
    file.db().execute("UPDATE accounts SET name = 'عميل ب الجديد' WHERE code = '1202'");
    auto svc = service();
    struct Case {
        std::string account;
        double opening;
        std::size_t lines;
    };
    for (const Case& c : {Case{"12", 1300, 1}, Case{"1202", 300, 0}, Case{"1201", 1000, 1}}) {
        const auto [opening, fx] = svc.accountOpeningBalance(file.id(c.account), "2025-01-01", std::nullopt, std::nullopt);
        EXPECT_DOUBLE_EQ(opening, c.opening) << c.account;
        const auto lines = svc.accountStatementLines(file.id(c.account), std::nullopt, "2025-01-01", std::nullopt, "", 0, opening);
        ASSERT_EQ(lines.size(), c.lines) << c.account;
        if (!lines.empty()) EXPECT_DOUBLE_EQ(lines.back().balance, c.opening - 200) << c.account;
    }
    const auto all = svc.accountStatementLines(file.id("12"), std::nullopt, "", std::nullopt, "2024-12-31", 0, 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].accountCode, "1202");
    EXPECT_EQ(all[1].accountName, "عميل ب الجديد");
    EXPECT_NE(all[1].description.find(" · 1202 عميل ب الجديد"), std::string::npos);
    EXPECT_DOUBLE_EQ(all[1].balance, 1300);
}

// A parent whose sub-tree holds much of the ledger has its lines read in one pass over the file: written out
// of date order, they still come by date, journal and line, only the sub-tree's and the period's, with the
// opening and the running balance to the halala; and the whole chart's root the same way.
TEST_F(StatementFile, AParentHoldingMuchOfTheLedgerComesInDateOrderWithItsBalance) {
    struct Posted {
        std::string date;
        std::int64_t journal;
        Halalas amount;  // on the sub-tree of 12
    };
    std::vector<Posted> posted;
    file.db().transaction([&] {
        for (int i = 1; i <= 1200; ++i) {
            const std::string date = addDaysIso("2025-01-01", (i * 37) % 60);
            const double amount = i % 7 == 0 ? -(i * 0.25) : i * 1.05;
            const std::string customer = i % 2 ? "1201" : "1202";
            const std::int64_t journal =
                amount > 0 ? file.journal(date, {{customer, amount, 0}, {"4", 0, amount}})
                           : file.journal(date, {{customer, 0, -amount}, {"1311", -amount, 0}});
            posted.push_back({date, journal, toHalalas(amount)});
            // A journal outside the sub-tree between them.
            if (i % 10 == 0) file.journal(date, {{"1312", 3, 0}, {"4", 0, 3}});
        }
    });
    std::stable_sort(posted.begin(), posted.end(), [](const Posted& a, const Posted& b) {
        return a.date != b.date ? a.date < b.date : a.journal < b.journal;
    });
    auto svc = service();
    const std::string from = "2025-01-20", to = "2025-02-10";
    Halalas opening = 0;
    std::vector<std::pair<std::int64_t, Halalas>> expected;  // journal, balance after it
    for (const Posted& p : posted) {
        if (p.date < from) opening += p.amount;
    }
    Halalas balance = opening;
    for (const Posted& p : posted) {
        if (p.date < from || p.date > to) continue;
        balance += p.amount;
        expected.emplace_back(p.journal, balance);
    }
    const auto [open, fx] = svc.accountOpeningBalance(file.id("12"), from, std::nullopt, std::nullopt);
    EXPECT_EQ(toHalalas(open), opening);
    const auto lines = svc.accountStatementLines(file.id("12"), std::nullopt, from, std::nullopt, to, 0, open);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].journalId, expected[i].first) << "line " << i;
        ASSERT_EQ(toHalalas(lines[i].balance), expected[i].second) << "line " << i;
    }
    // The root holds the cash lines too: every asset line of the journals, in the same order.
    const auto root = svc.accountStatementLines(file.id("1"), std::nullopt, "", std::nullopt, "", 0, 0);
    ASSERT_FALSE(root.empty());
    for (std::size_t i = 1; i < root.size(); ++i) {
        const std::string a = root[i - 1].docDate, b = root[i].docDate;
        ASSERT_LE(a, b) << "line " << i;
        if (a == b)
            ASSERT_LE(root[i - 1].journalId, root[i].journalId);
    }
    const auto receipts = std::count_if(posted.begin(), posted.end(), [](const Posted& p) { return p.amount < 0; });
    EXPECT_EQ(root.size(), posted.size() + static_cast<std::size_t>(receipts) + 120)
        << "each journal's customer line, a receipt's cash line too, and the 120 on 1312";
}

TEST_F(StatementFile, DocumentColumnDescriptionAndParentSuffix) {
    struct Case {
        const char* source;
        const char* docNo;
        const char* entryNo;
        const char* journalNote;
        std::string docColumn, description;
    };
    const Case cases[] = {
        {"payment", "PV-7", "15", "", "15", "سند صرف رقم PV-7"},
        {"payment", "PV-7", "", "", "PV-7", "سند صرف"},
        {"payment", "PV-8", "", "سند صرف", "PV-8", "سند صرف"},
        {"receipt", "RV-1", "", "تحصيل دفعة", "RV-1", "سند قبض — تحصيل دفعة"},
    };
    for (const Case& c : cases) {
        file.db().execute("DELETE FROM journal_lines");
        file.db().execute("DELETE FROM journals");
        const auto j = file.journal("2025-03-01", {{"1201", 0, 10}, {"1311", 10, 0}});
        setJournal(j, c.source, c.docNo, c.entryNo, c.journalNote);
        auto lines = service().accountStatementLines(file.id("1201"), std::nullopt, "", std::nullopt, "", 0, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].docNo, c.docColumn) << c.docNo;
        EXPECT_EQ(lines[0].description, c.description) << c.docNo;
        // The parent's statement: the same line with its account.
        lines = service().accountStatementLines(file.id("12"), std::nullopt, "", std::nullopt, "", 0, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].description, c.description + " · 1201 عميل أ") << c.docNo;
    }
}

TEST_F(StatementFile, DisplayCurrencyFiguresSkipALineWhoseRateIsZero) {
    const std::int64_t usd = file.db().execute("INSERT INTO currencies (code, name, symbol, rate) VALUES ('USD', 'دولار', '$', 3.75)");
    file.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2025-02-01', 0)", {usd});
    file.journal("2024-12-01", {{"1201", 750, 0}, {"4", 0, 750}});   // before any stored rate: the currency's 3.75
    file.journal("2025-01-10", {{"1201", 375, 0}, {"4", 0, 375}});
    file.journal("2025-02-10", {{"1201", 100, 0}, {"4", 0, 100}});   // the stored rate 0
    auto svc = service();
    const auto [opening, fxOpening] = svc.accountOpeningBalance(file.id("1201"), "2025-01-01", std::nullopt, usd);
    EXPECT_DOUBLE_EQ(opening, 750);
    EXPECT_DOUBLE_EQ(fxOpening, 200);
    const auto lines = svc.accountStatementLines(file.id("1201"), std::nullopt, "2025-01-01", usd, "", fxOpening, opening);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines[0].fx.has_value());
    EXPECT_DOUBLE_EQ(lines[0].fx->debit, 100);
    EXPECT_DOUBLE_EQ(lines[0].fx->balance, 300);
    EXPECT_FALSE(lines[1].fx.has_value());
    EXPECT_DOUBLE_EQ(lines[1].balance, 1225);
    // The zero-rate line adds nothing to a later opening in the currency.
    EXPECT_DOUBLE_EQ(svc.accountOpeningBalance(file.id("1201"), "2025-03-01", std::nullopt, usd).second, 300);
}

TEST_F(StatementFile, CashBoxesAndTheBoundBranch) {
    file.branch(1, true);
    file.branch(2, true);
    file.journal("2025-01-01", {{"1311", 100, 0}, {"4", 0, 100}}, 1);
    file.journal("2025-01-02", {{"1312", 40, 0}, {"4", 0, 40}}, 2);
    DataScopes limited;
    limited.cashBoxes = IdScope::value_type{file.id("1311")};
    EXPECT_EQ(service().accountStatementLines(file.id("131"), std::nullopt, "", std::nullopt, "", 0, 0).size(), 2u);
    const auto mine = service(limited).accountStatementLines(file.id("131"), std::nullopt, "", std::nullopt, "", 0, 0);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_DOUBLE_EQ(mine[0].debit, 100);
    // A cash box outside the list, asked for by id, shows nothing of it.
    EXPECT_TRUE(service(limited).accountStatementLines(file.id("1312"), std::nullopt, "", std::nullopt, "", 0, 0).empty());
    // A user bound to branch 2 sees branch 2 whatever he chose; others get what they chose.
    DataScopes bound;
    bound.branchId = 2;
    EXPECT_EQ(service(bound).accountStatementLines(file.id("13"), 1, "", std::nullopt, "", 0, 0).size(), 1u);
    EXPECT_DOUBLE_EQ(service(bound).accountOpeningBalance(file.id("13"), "2025-12-31", std::nullopt, std::nullopt).first, 40);
    EXPECT_DOUBLE_EQ(service().accountOpeningBalance(file.id("13"), "2025-12-31", 1, std::nullopt).first, 100);
    EXPECT_DOUBLE_EQ(service().accountOpeningBalance(file.id("13"), "2025-12-31", std::nullopt, std::nullopt).first, 140);
}

// More sub-accounts than SQLite binds parameters (32 766): the account set goes as one argument.
TEST_F(StatementFile, AParentOf40000SubAccounts) {
    const std::int64_t parent = file.id("12");
    file.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) INSERT INTO accounts "
        "(code, name, parent_id, level, category) SELECT '12' || printf('%06d', i), 'عميل ' || i, ?, 3, 'asset' FROM n",
        {parent});
    file.journal("2024-06-01", {{"12000007", 70, 0}, {"4", 0, 70}});
    file.journal("2025-06-01", {{"12039999", 30, 0}, {"4", 0, 30}});
    file.journal("2025-06-02", {{"12040000", 0, 5}, {"1311", 5, 0}});
    auto svc = service();
    ASSERT_GT(svc.accountSubtreeIds(parent).size(), 40000u);
    EXPECT_DOUBLE_EQ(svc.accountOpeningBalance(parent, "2025-01-01", std::nullopt, std::nullopt).first, 70);
    const auto lines = svc.accountStatementLines(parent, std::nullopt, "2025-01-01", std::nullopt, "", 0, 70);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines.back().balance, 95);
    EXPECT_NE(lines.back().description.find(" · 12040000 عميل 40000"), std::string::npos);
}

// A parent read a page at a time: each page carries on the running balance of the one before, and the pages
// together give the whole statement's lines, balances and totals. Leaves at two levels (12 -> 1201, and
// 13 -> 131 -> 1311), lines on both sides of the period's start, journals with two lines in the sub-tree (a
// page holds whole journals), periods starting and ending inside a month, and lines after the end left out.
TEST_F(StatementFile, APageCarriesTheWholeStatementsBalanceAndTotals) {
    file.journal("2024-11-03", {{"1201", 400, 0}, {"4", 0, 400}});
    file.journal("2024-12-30", {{"1311", 0, 55.25}, {"1202", 55.25, 0}});
    file.journal("2024-12-31", {{"1312", 12.5, 0}, {"4", 0, 12.5}});
    file.journal("2025-01-01", {{"1201", 100, 0}, {"1311", 20, 0}, {"4", 0, 120}});
    file.journal("2025-01-01", {{"1202", 0, 30.1}, {"4", 30.1, 0}});
    file.journal("2025-02-14", {{"1311", 7.35, 0}, {"4", 0, 7.35}});
    file.journal("2025-02-14", {{"1201", 0, 90}, {"1312", 90, 0}});
    file.journal("2025-03-09", {{"4", 0, 1000}, {"1202", 1000, 0}});
    file.journal("2025-04-30", {{"1201", 0.05, 0}, {"4", 0, 0.05}});
    file.journal("2025-07-01", {{"1201", 999, 0}, {"4", 0, 999}});
    auto svc = service();
    const std::vector<std::pair<std::string, std::string>> periods{
        {"2025-01-01", "2025-06-30"}, {"2024-12-31", "2025-02-14"}, {"2025-02-14", "2025-02-20"}, {"", ""},
        {"2024-12-15", ""}};
    for (const auto& [from, to] : periods) {
        for (const std::string parent : {"1", "12", "13"}) {
            SCOPED_TRACE(parent + " " + from + " " + to);
            const double open = svc.accountOpeningBalance(file.id(parent), from, std::nullopt, std::nullopt).first;
            const auto whole = svc.accountStatementLines(file.id(parent), std::nullopt, from, std::nullopt, to, 0, open);
            double debit = 0, credit = 0;
            for (const auto& line : whole) {
                debit += line.debit;
                credit += line.credit;
            }
            std::vector<AccountStatementLine> paged;
            std::optional<StatementQueryService::StatementPageKey> after;
            double carried = open;
            int pages = 0;
            do {
                const auto page = svc.accountStatementPage(file.id(parent), std::nullopt, from, to, after, 2);
                EXPECT_NEAR(page.opening, open, 0.001);
                EXPECT_NEAR(page.startBalance, carried, 0.001);
                EXPECT_NEAR(page.debit, debit, 0.001);
                EXPECT_NEAR(page.credit, credit, 0.001);
                ASSERT_FALSE(page.lines.empty());
                carried = page.lines.back().balance;
                paged.insert(paged.end(), page.lines.begin(), page.lines.end());
                after = page.next;
                ASSERT_LT(++pages, 10);
            } while (after);
            if (whole.size() > 3) EXPECT_GT(pages, 1);
            ASSERT_EQ(paged.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_NEAR(paged[i].debit, whole[i].debit, 0.001);
                EXPECT_NEAR(paged[i].credit, whole[i].credit, 0.001);
                EXPECT_NEAR(paged[i].balance, whole[i].balance, 0.001);
                EXPECT_EQ(paged[i].description, whole[i].description);
                EXPECT_EQ(paged[i].journalId, whole[i].journalId);
            }
        }
    }
}

// The rows of the plain join: every line of the account set joined to its journal and kept by the
// journal's own date, ordered by date, journal and line, each account's code and name read apart.
std::vector<AccountStatementLine> plainJoinRows(LedgerFile& file, StatementQueryService& svc, std::int64_t account,
                                      const std::string& from, const std::string& to,
                                      std::optional<std::int64_t> currency, std::pair<double, double> opening) {
    const auto ids = svc.accountSubtreeIds(account);
    std::string set = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) set += (i ? "," : "") + std::to_string(ids[i]);
    set += "]";
    std::string sql =
        "SELECT j.doc_date, j.doc_no, j.entry_no, j.source_type, j.source_id, j.id AS journal_id, jl.description, "
        "j.description AS journal_note, jl.debit, jl.credit,";
    Args args;
    if (currency) {
        sql += " " + statementDisplayRateSql() + " AS fx_rate,";
        args = {*currency, *currency};
    }
    sql += " jl.account_id FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
           "WHERE jl.account_id IN (SELECT value FROM json_each(?))";
    args.emplace_back(set);
    if (!from.empty()) {
        sql += " AND j.doc_date >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.doc_date <= ?";
        args.emplace_back(to);
    }
    const Rows lines = file.db().query(sql + " ORDER BY j.doc_date, j.id, jl.line_no", args);
    AccountLabels labels;
    for (const Row& r : file.db().query("SELECT id, code, name FROM accounts WHERE id IN (SELECT value FROM json_each(?))", {set}))
        labels.emplace(toIntOrZero(r["id"]), std::make_pair(r["code"].toText(), r["name"].toText()));
    return buildStatementLines(lines, ids, opening.first, opening.second, currency, &labels);
}

// The statement passes over lines by their own copy of the journal's date and reads a parent's lines in one
// pass over the file: on a ledger where journals were moved after their lines were written, accounts
// renamed, many journals share a day and a journal's lines were written out of their numbers' order, every
// row (each column, the running balance, the display currency's figures) is the plain join's, for a parent
// read in one pass, a leaf read through its index, and the whole chart.
TEST_F(StatementFile, EveryRowIsThePlainJoinsAfterMovedJournalsAndRenamedAccounts) {
    const std::int64_t usd = writeAwkwardLedger();
    auto svc = service();
    struct Case {
        std::string account, from, to;
        bool currency;
    };
    const Case cases[] = {
        {"12", "2025-01-01", "2025-01-31", false}, {"12", "", "", false}, {"12", "2025-01-10", "", true},
        {"1", "", "2025-02-15", false},            {"1201", "2025-01-01", "", false}, {"1202", "", "", true},
    };
    for (const Case& c : cases) {
        const std::optional<std::int64_t> currency = c.currency ? std::optional<std::int64_t>(usd) : std::nullopt;
        const auto opening = svc.accountOpeningBalance(file.id(c.account), c.from, std::nullopt, currency);
        const auto expected = plainJoinRows(file, svc, file.id(c.account), c.from, c.to, currency, opening);
        const auto lines =
            svc.accountStatementLines(file.id(c.account), std::nullopt, c.from, currency, c.to, opening.second, opening.first);
        ASSERT_GT(expected.size(), 10u) << c.account << " " << c.from;
        ASSERT_EQ(lines.size(), expected.size()) << c.account << " " << c.from;
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << c.account << " " << c.from << " line " << i;
    }
}


// A statement of more lines than the order keeps in one chunk of its keys, read as the file holds them (not in
// their order) and put in order by the chunks sorted alone and merged: every row is the plain join's. Then the
// last line read has a journal dated with its time, so the order turns to comparing values after several
// chunks of keys: still the plain join's rows.
TEST_F(StatementFile, ManyLinesComeInThePlainJoinsOrderWhateverTheirDates) {
    std::vector<std::int64_t> journals;
    file.db().transaction([&] {
        for (int i = 1; i <= 2600; ++i) {
            const std::string date = addDaysIso("2024-12-01", (i * 53) % 90);
            const double amount = (i % 17) * 3.5 + 1;
            journals.push_back(file.journal(date, {{i % 2 ? "1201" : "1202", amount, 0}, {"1311", 0, amount}}));
        }
    });
    auto svc = service();
    const auto check = [&](const char* what) {
        for (const std::string from : {"", "2025-01-01"}) {
            const auto opening = svc.accountOpeningBalance(file.id("1"), from, std::nullopt, std::nullopt);
            const auto expected = plainJoinRows(file, svc, file.id("1"), from, "", std::nullopt, opening);
            const auto lines = svc.accountStatementLines(file.id("1"), std::nullopt, from, std::nullopt, "", opening.second,
                                                         opening.first);
            ASSERT_EQ(lines.size(), expected.size()) << what << " " << from;
            for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << what << " " << from << " line " << i;
        }
    };
    ASSERT_EQ(svc.accountStatementLines(file.id("1"), std::nullopt, "", std::nullopt, "", 0, 0).size(), 5200u);
    check("plain dates");
    file.db().execute("UPDATE journals SET doc_date = doc_date || ' 09:30:00.000000' WHERE id = ?", {journals.back()});
    check("a date with its time read last");
}

// The print and the workbook of a whole statement show each line as a plain join reads it from the ledger
// above, apart from the statement's own reading: the journal's date as written (with its time), its entry
// number or else its document number, the debit and the credit, the running balance in halalas from the
// opening of the lines dated before the period, the description led by the source's title and, for a parent,
// ended by the line's account under its new name, and the dollar balance only where the line has a rate.
TEST_F(StatementFile, ThePrintAndTheWorkbookShowEachLineAsTheLedgerHoldsIt) {
    const std::int64_t usd = writeAwkwardLedger();
    struct Case {
        std::string account, from, to;
        bool currency;
    };
    const Case cases[] = {{"12", "2025-01-01", "2025-01-31", true}, {"1", "", "2025-02-15", false}, {"1202", "2025-01-10", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " " + c.from + " " + c.to);
        const std::int64_t account = file.id(c.account);
        const std::optional<std::int64_t> currency = c.currency ? std::optional<std::int64_t>(usd) : std::nullopt;
        auto svc = service();
        AccountStatementState state("2025-12-31");
        state.from = c.from;
        state.to = c.to;
        state.setAccount({account, c.account, "الحساب"});
        state.setLoad(loadAccountStatement(svc, account, std::nullopt, c.from, c.to, currency));
        const PrintableReport print = state.printout(kStatementTitle);
        const ExcelRowsExport sheet =
            state.excelExport(c.currency ? std::optional<DisplayCurrency>(DisplayCurrency{usd, "$", 3.75, "USD"}) : std::nullopt);

        const auto ids = svc.accountSubtreeIds(account);
        std::string set = "[";
        for (std::size_t i = 0; i < ids.size(); ++i) set += (i ? "," : "") + std::to_string(ids[i]);
        set += "]";
        const Halalas opening = queryInt(file.db(), "SELECT COALESCE(SUM(CAST(ROUND(jl.debit * 100) AS INTEGER) - "
                                                    "CAST(ROUND(jl.credit * 100) AS INTEGER)), 0) FROM journal_lines jl "
                                                    "JOIN journals j ON j.id = jl.journal_id WHERE jl.account_id IN "
                                                    "(SELECT value FROM json_each(?)) AND j.doc_date < ?",
                                         {set, c.from});
        EXPECT_DOUBLE_EQ(state.opening(), fromHalalas(opening));
        const std::int64_t rateOf = currency.value_or(0);
        Args args{rateOf, rateOf, set};
        std::string sql = "SELECT j.doc_date, COALESCE(NULLIF(TRIM(j.entry_no), ''), TRIM(j.doc_no)) AS doc, j.source_type, "
                          "jl.debit, jl.credit, a.code, a.name, " +
                          statementDisplayRateSql() +
                          " AS rate FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                          "JOIN accounts a ON a.id = jl.account_id WHERE jl.account_id IN (SELECT value FROM json_each(?))";
        if (!c.from.empty()) {
            sql += " AND j.doc_date >= ?";
            args.emplace_back(c.from);
        }
        if (!c.to.empty()) {
            sql += " AND j.doc_date <= ?";
            args.emplace_back(c.to);
        }
        const Rows plain = file.db().query(sql + " ORDER BY j.doc_date, j.id, jl.line_no", args);
        ASSERT_GT(plain.size(), 10u);
        ASSERT_EQ(print.rows.size(), plain.size());
        ASSERT_EQ(sheet.rows.size(), plain.size());
        Halalas balance = opening;
        double dollars = svc.accountOpeningBalance(account, c.from, std::nullopt, currency).second, debit = 0, credit = 0;
        std::size_t withRate = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(i);
            const Row& r = plain[i];
            const auto& printed = print.rows[i];
            const auto& sheetRow = sheet.rows[i];
            ASSERT_EQ(printed.size(), 6u);
            ASSERT_EQ(sheetRow.size(), c.currency ? 7u : 6u);
            balance += toHalalas(r.number("debit")) - toHalalas(r.number("credit"));
            debit += r.number("debit");
            credit += r.number("credit");
            EXPECT_EQ(printed[0], r.text("doc_date"));
            EXPECT_EQ(printed[1], r.text("doc"));
            EXPECT_EQ(printed[2].rfind(journalSourceTitle(r.text("source_type")), 0), 0u) << printed[2];
            if (ids.size() > 1) EXPECT_TRUE(printed[2].ends_with(" · " + r.text("code") + " " + r.text("name"))) << printed[2];
            EXPECT_EQ(printed[3], formatAmountOrDash(r.number("debit")));
            EXPECT_EQ(printed[4], formatAmountOrDash(r.number("credit")));
            EXPECT_EQ(printed[5], formatAmount(fromHalalas(balance)));
            const std::vector<std::string> expected = {printed[0], printed[1], printed[2], formatAmount(r.number("debit")),
                                                       formatAmount(r.number("credit")), printed[5]};
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sheetRow.begin()));
            if (!c.currency) continue;
            const double rate = r.number("rate");
            if (rate > 0) {
                ++withRate;
                dollars += r.number("debit") / rate - r.number("credit") / rate;
                EXPECT_EQ(sheetRow[6], formatAmount(dollars));
            } else {
                EXPECT_EQ(sheetRow[6], "");
            }
        }
        if (c.currency) EXPECT_GT(withRate, 0u);
        EXPECT_EQ(print.totalsRow, (std::vector<std::string>{"المجموع", "", "", formatAmount(debit), formatAmount(credit),
                                                             formatAmount(fromHalalas(balance))}));
    }
}

}  // namespace
}  // namespace tesvar
