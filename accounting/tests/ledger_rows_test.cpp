/*
 * Checks the figures and texts of ledger reports: source titles, display-currency amounts, the
 * trial balance, account statements and the ageing order. Rows are built by hand through makeRow,
 * or read from a real database file where the SQL, its query plan or the reading of stored cells
 * is what matters. Several tests get one result by two routes and compare them: sums with and
 * without a join, statement lines built from ordered and unordered rows, and lines from whole rows
 * and from row views. Literal values then pin what such a comparison can't show, since both routes
 * could agree on the same wrong answer.
 */
#include <gtest/gtest.h>

#include "accounting/common/amounts.h"
#include "accounting/reports/ledger_rows.h"
#include "accounting/tests/company_fixture.h"
#include "core/dates/dates.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

// Values match columns by position, so a test's value list must follow the order of its column
// list. Each row gets a column list of its own, even when several rows are built from the same
// names.
Row makeRow(std::vector<std::string> columns, std::vector<Value> values) {
    return Row(std::make_shared<Row::Columns>(std::move(columns)), std::move(values));
}

// Reads a figure as a number whatever its stored kind, so a value kept as text can be compared
// with a plain number.
double figure(const LedgerRow& row, const char* key) { return toDoubleOrZero(ledgerRowValue(row, key)); }

TEST(JournalSourceTitle, TableThenDocumentKind) {
    EXPECT_EQ(journalSourceTitle("receipt"), "سند قبض");
    EXPECT_EQ(journalSourceTitle("closing_stock"), "بضاعة آخر المدة");
    // "sale" is answered by the document kinds, the fallback after the table. The last line shows
    // that matching is case-sensitive and that an unmatched type comes back unchanged, not as an
    // empty text.
    EXPECT_EQ(journalSourceTitle("sale"), "فاتورة مبيعات");
    EXPECT_EQ(journalSourceTitle("Receipt"), "Receipt");
}

TEST(DisplayCurrencyText, DividesByTheRate) {
    DisplayCurrency usd{2, "$", 3.75};
    // -115 / 3.75 is -30.666…, shown with two decimals and the sign kept. An amount that rounds to
    // zero gives an empty text, not "0.00 $", and so do a missing currency and a rate of 0, which
    // can't be divided by.
    EXPECT_EQ(displayCurrencyText(-115, usd), "-30.67 $");
    EXPECT_EQ(displayCurrencyText(0.00000005, usd), "");
    EXPECT_EQ(displayCurrencyText(100, std::nullopt), "");
    EXPECT_EQ(displayCurrencyText(100, DisplayCurrency{2, "$", 0}), "");
}

TEST(TrialBalance, RowFiguresAndRollUp) {
    std::vector<std::string> cols{"id", "code", "name", "parent_id", "category", "nature", "level", "open_d", "open_c", "per_d", "per_c"};
    // Opening and period add up per side: debit 500 + 100 = 600, credit 200 + 600 = 800. The
    // closing balance is then netted to one side, 800 - 600 = 200 on the credit, which leaves
    // end_d at 0. The period credit is given as text to show that it counts like a number.
    auto row = trialBalanceRowFigures(makeRow(cols, {1, "1", "a", nullptr, "asset", "debit", 1, 500.0, 200.0, 100.0, "600"}));
    EXPECT_EQ(figure(row, "cur_d"), 600);
    EXPECT_EQ(figure(row, "cur_c"), 800);
    EXPECT_EQ(figure(row, "end_d"), 0);
    EXPECT_EQ(figure(row, "end_c"), 200);

    // Code "12" comes before "11" on purpose, so finding "11" at the front of the group proves
    // that siblings are sorted by code. Parent 10 has no amounts of its own: its totals are the
    // 100 debit of one child and the 30 credit of the other, where netting would give 70 and 0.
    std::vector<LedgerRow> rows{
        trialBalanceRowFigures(makeRow(cols, {10, "1", "p", nullptr, "asset", "debit", 1, 0, 0, 0, 0})),
        trialBalanceRowFigures(makeRow(cols, {12, "12", "b", 10, "asset", "debit", 2, 0, 0, 0, 30.0})),
        trialBalanceRowFigures(makeRow(cols, {11, "11", "a", 10, "asset", "debit", 2, 100.0, 0, 0, 0})),
        trialBalanceRowFigures(makeRow(cols, {20, "9", "orphan", 99, "asset", "debit", 2, 1.0 / 3, 0, 0, 0})),
    };
    auto rolled = rollUpTrialBalance(rows);
    const auto& totals = rolled.totals.at(10);
    EXPECT_EQ(totals[6], 100);  // end_d summed, not netted
    EXPECT_EQ(totals[7], 30);
    EXPECT_EQ(ledgerRowValue(rolled.groups.at(10).front(), "code").toText(), "11");
    EXPECT_EQ(rolled.groups.at(std::nullopt).size(), 2u);  // the orphan is a root
    // Totals are rounded to two decimals: the opening debit of 1/3 becomes 0.33. Index 0 is the
    // opening debit; 6 and 7 above are the closing debit and credit.
    EXPECT_EQ(rolled.totals.at(20)[0], 0.33);
}

// Accounts whose parents form a loop: the first of them by code becomes a root over the others, each row is
// in one group and counted once; an account that is its own parent is a root.
TEST(TrialBalance, AParentLoopBecomesARootAtItsFirstCode) {
    std::vector<std::string> cols{"id", "code", "name", "parent_id", "category", "nature", "level", "open_d", "open_c", "per_d", "per_c"};
    // 30 and 31 name each other as parent, and 32 hangs below 30. The period debits are distinct
    // powers of two, so a total tells exactly which accounts were counted in it, and a row counted
    // twice would show.
    std::vector<LedgerRow> rows{
        trialBalanceRowFigures(makeRow(cols, {32, "7", "c", 30, "asset", "debit", 3, 0, 0, 4.0, 0})),
        trialBalanceRowFigures(makeRow(cols, {31, "6", "b", 30, "asset", "debit", 2, 0, 0, 2.0, 0})),
        trialBalanceRowFigures(makeRow(cols, {30, "5", "a", 31, "asset", "debit", 2, 0, 0, 1.0, 0})),
        trialBalanceRowFigures(makeRow(cols, {10, "1", "root", nullptr, "asset", "debit", 1, 0, 0, 8.0, 0})),
        trialBalanceRowFigures(makeRow(cols, {11, "11", "self", 11, "asset", "debit", 2, 0, 0, 16.0, 0})),
    };
    const auto rolled = rollUpTrialBalance(rows);
    const auto codesOf = [&](const std::optional<std::int64_t>& parent) {
        std::vector<std::string> out;
        for (const LedgerRow& r : rolled.groups.at(parent)) out.push_back(ledgerRowValue(r, "code").toText());
        return out;
    };
    // Codes sort as text, which puts "11" before "5". Account 30 has the lowest code in the loop,
    // so it is the one lifted to the root.
    EXPECT_EQ(codesOf(std::nullopt), (std::vector<std::string>{"1", "11", "5"}));
    EXPECT_EQ(codesOf(30), (std::vector<std::string>{"6", "7"}));
    // 31 has no group although 30 names it as parent: that link is the one cut to open the loop.
    EXPECT_EQ(rolled.groups.count(31), 0u);
    // 30 gathers itself and both children, 1 + 2 + 4 = 7, while 31 keeps its own 2 because 30 is
    // no longer below it.
    EXPECT_EQ(rolled.totals.at(30)[2], 7);
    EXPECT_EQ(rolled.totals.at(31)[2], 2);
    EXPECT_EQ(rolled.totals.at(11)[2], 16);
    // Index 4 is the debit of opening and period together. It stays 8 because account 11 belongs
    // to its parent id, not to the account whose code its own begins with.
    EXPECT_EQ(rolled.totals.at(10)[4], 8);
    EXPECT_EQ(rolled.totals.size(), 5u);
}

// The trial balance's sums come from the lines alone, through their covering index, and equal what
// joining every line to its journal gives: its date and branch (a line's own branch before its journal's).
TEST(TrialBalance, SumsFromTheLinesCoveringIndexEqualTheJoinedLedger) {
    testing::CompanyFile file;
    LocalDatabase& db = file.db();
    const std::int64_t a = file.addAccount("1", "a"), b = file.addAccount("2", "b");
    // For the year 2025 the dates fall before the range, on its first day, inside it and after it.
    // The first day counts as period, not as opening.
    db.execute("INSERT INTO journals (id, doc_no, doc_date, branch_id) VALUES (1, '1', '2024-12-31', 1), "
               "(2, '2', '2025-01-01', 2), (3, '3', '2025-06-30', 1), (4, '4', '2026-01-01', 2)");
    db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit, branch_id) VALUES "
               "(1, ?1, 10, 0, NULL), (1, ?2, 0, 10, NULL), (2, ?1, 7, 0, NULL), (2, ?2, 0, 7, 1), "
               "(3, ?1, 0, 3, NULL), (3, ?2, 3, 0, 2), (4, ?1, 100, 0, NULL), (4, ?2, 0, 100, NULL)",
               {a, b});
    // A line's branch of 0 counts as none, like NULL, and falls back to the journal's. ORDER BY
    // fixes the row order, because the two results are compared as text.
    const std::string joined =
        "SELECT jl.account_id, SUM(CASE WHEN j.doc_date < ?1 THEN jl.debit ELSE 0 END), SUM(CASE WHEN j.doc_date < ?1 "
        "THEN jl.credit ELSE 0 END), SUM(CASE WHEN j.doc_date >= ?1 THEN jl.debit ELSE 0 END), SUM(CASE WHEN "
        "j.doc_date >= ?1 THEN jl.credit ELSE 0 END) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
        "WHERE j.doc_date <= ?2 AND (?3 IS NULL OR COALESCE(NULLIF(jl.branch_id, 0), j.branch_id) = ?3) "
        "GROUP BY jl.account_id ORDER BY 1";
    // Every value passes through a number and formatAmount, so an integer 10 and a real 10.0 give
    // the same text. The bar marks the end of a row.
    auto text = [](const Rows& rows) {
        std::string out;
        for (const Row& r : rows) {
            for (const Value& v : r.values()) out += formatAmount(toDoubleOrZero(v)) + " ";
            out += "| ";
        }
        return out;
    };
    struct Case {
        std::string from, to;
        std::optional<std::int64_t> branch;
    };
    // With an empty start date no date sorts before it, so everything is period and nothing is
    // opening. For 2025 and branch 1, account a gives opening debit 10 and period credit 3, and
    // account b opening credit 10 and period credit 7: that 7 belongs to a journal of branch 2,
    // but its line names branch 1.
    for (const Case& c : {Case{"", "9999-12-31", std::nullopt}, Case{"2025-01-01", "2025-12-31", std::nullopt},
                          Case{"2025-01-01", "2025-12-31", 1}, Case{"2025-01-01", "2025-12-31", 2}}) {
        const SqlStatement sums = trialBalanceSumsStatement(c.from, c.to, c.branch);
        // Both accounts must have a row in each case; otherwise two empty results would compare as
        // equal.
        ASSERT_EQ(db.query(sums.sql, sums.args).size(), 2u);
        EXPECT_EQ(text(db.query(sums.sql, sums.args)),
                  text(db.query(joined, {c.from, c.to, c.branch ? Value(*c.branch) : Value()})))
            << c.from << " " << (c.branch ? *c.branch : 0);
        std::string plan;
        for (const Row& r : db.query("EXPLAIN QUERY PLAN " + sums.sql, sums.args)) plan += r.text("detail") + "; ";
        // The plan is part of what is promised: the index alone answers the query, the journals
        // table isn't read, and grouping needs no temporary sort. The name "journal_lines" doesn't
        // contain "journals", so the second search can't match it by mistake.
        EXPECT_NE(plan.find("USING COVERING INDEX ix_jl_account_date_amounts"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("journals"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

TEST(StatementRows, NumbersNotesAndRunningBalance) {
    std::vector<std::string> cols{"doc_date", "doc_no", "entry_no", "source_type", "description", "journal_note",
                                  "debit", "credit", "account_code", "account_name"};
    Rows rows{makeRow(cols, {"2025-05-01", "R-7", "15", "receipt", "سند قبض", nullptr, 100.0 / 3, 0, "1311", "الصندوق"}),
              makeRow(cols, {"2025-05-02", "R-8", nullptr, "receipt", "", "دفعة مقدمة", 0, 10.0, "1312", "الفرع "})};
    // The entry number is shown when there is one, else the document number. A description that
    // merely repeats the source title gains the document number, and an empty one becomes the
    // title with the journal's note. The balance runs from the opening 50: 50 + 33.33 = 83.33,
    // then 83.33 - 10 = 73.33.
    auto single = buildStatementLines(rows, {1}, 50, 0, std::nullopt);
    EXPECT_EQ(single[0].docNo, "15");
    EXPECT_EQ(single[0].description, "سند قبض رقم R-7");
    EXPECT_EQ(single[1].docNo, "R-8");
    EXPECT_EQ(single[1].description, "سند قبض — دفعة مقدمة");
    EXPECT_EQ(single[0].balance, 83.33);
    EXPECT_EQ(single[1].balance, 73.33);
    auto several = buildStatementLines(rows, {1, 2}, 0, 0, std::nullopt);
    // With more than one account the line also names its account, with the name's trailing space
    // trimmed.
    EXPECT_EQ(several[1].description, "سند قبض — دفعة مقدمة · 1312 الفرع");
}

// Lines built as their rows come, out of order and over several blocks, then put in order, are the lines of
// the same rows read in that order: every field, the running balance and the display currency's figures
// (each line with its own rate, one of them 0) follow their rows. With no order they stay as they came.
TEST(StatementRows, LinesBuiltAsTheyComeThenOrderedAreTheOrderedRowsLines) {
    const std::vector<std::string> cols{"doc_date", "doc_no", "entry_no", "source_type", "source_id", "journal_id",
                                        "description", "debit", "credit", "account_id", "fx_rate"};
    const AccountLabels labels{{7, {"1201", "عميل أول"}}, {8, {"1202", "عميل ثان"}}};
    constexpr std::size_t kRows = 9'000;  // more than two of the builder's blocks
    Rows sorted;
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::int64_t n = static_cast<std::int64_t>(i);
        // The remainders use different divisors so that missing entry numbers, missing
        // descriptions, zero rates and amounts fall together in many combinations. Twenty rows
        // share each date.
        sorted.push_back(makeRow(cols, {addDaysIso("2024-01-01", static_cast<std::int64_t>(i / 20)), "D-" + std::to_string(i),
                                        i % 3 ? Value(n) : Value(), i % 2 ? "sale" : "receipt", n, n + 1,
                                        i % 5 ? Value("ملاحظة " + std::to_string(i)) : Value(), (i % 7) * 10.25,
                                        (i % 4) * 3.5, std::int64_t{7 + static_cast<int>(i % 2)},
                                        i % 11 ? 3.75 + static_cast<double>(i % 13) / 100 : 0.0}));
    }
    // The rows as a query gives them before the sort: the sorted index of each, scrambled.
    std::vector<std::size_t> cameAs(kRows);
    // 7919 and 9000 have no common factor, so each index comes up exactly once: arrivals run 0,
    // 7919, 6838 and so on.
    for (std::size_t i = 0; i < kRows; ++i) cameAs[i] = (i * 7'919) % kRows;
    std::vector<std::size_t> order(kRows);
    // The inverse of cameAs: for each place in the sorted result, the position at which its row
    // was added. Row 6838 came third, so order[6838] is 2. This is the form finish expects.
    for (std::size_t k = 0; k < kRows; ++k) order[cameAs[k]] = k;
    for (const std::optional<std::int64_t> currency : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{3}}) {
        StatementLinesBuilder builder({7, 8}, &labels);
        for (const std::size_t at : cameAs) builder.add(sorted[at]);
        EXPECT_EQ(builder.size(), kRows);
        const auto lines = builder.finish(&order, 125.5, 30, currency);
        const auto expected = buildStatementLines(sorted, {7, 8}, 125.5, 30, currency, &labels);
        ASSERT_EQ(lines.size(), expected.size());
        // ASSERT stops at the first differing line instead of reporting thousands of them.
        for (std::size_t i = 0; i < kRows; ++i) ASSERT_EQ(lines[i], expected[i]) << i;
        // finish hands over the lines and leaves the builder empty.
        EXPECT_EQ(builder.size(), 0u);
    }
    StatementLinesBuilder asTheyCame({7}, nullptr);
    // A rate given by the caller wins over the row's own fx_rate. The last row has a debit of 41
    // and a cell rate of 3.78, yet its display debit is 41 / 2 = 20.5.
    for (const Row& row : sorted) asTheyCame.add(row, 2.0);
    const auto lines = asTheyCame.finish(nullptr, 0, 0, 3);
    ASSERT_EQ(lines.size(), kRows);
    EXPECT_EQ(lines.back().journalId, static_cast<std::int64_t>(kRows));
    ASSERT_TRUE(lines.back().fx.has_value());
    EXPECT_DOUBLE_EQ(lines.back().fx->debit, lines.back().debit / 2);
}

// A statement's rows read as views of the file's cells build the lines their whole rows build, whatever each
// cell holds: Arabic and empty texts, integers, reals, nulls, byte strings, numbers kept as texts (with a
// grouping comma), a document number with spaces, a date that is a number. The display rate comes from the
// cell or from the caller; on a statement of one account and of several, with labels and without.
TEST(StatementRows, LinesFromRowViewsAreTheLinesFromTheirRows) {
    // The database is declared after the folder, so it is destroyed first, before the folder that
    // holds its file.
    testing::TempFolder folder;
    LocalDatabase db(folder.file("views.db"));
    db.open();
    // The columns have no declared types, so SQLite keeps each value in the kind it was inserted
    // as. A typed column would turn '12' into a number and lose the mix this test needs.
    db.execute("CREATE TABLE q (doc_date, doc_no, entry_no, source_type, source_id, journal_id, description, "
               "journal_note, debit, credit, account_id, account_code, account_name, fx_rate, n)");
    db.execute(
        "INSERT INTO q VALUES "
        "('2025-01-05', 'D-1', 15, 'sale', 3, 10, 'بيع نقدي', NULL, 100.5, 0, 7, '1201', 'عميل أول', 3.75, 1), "
        "('2025-01-06', ' D 2 ', '', 'receipt', '12', '11', '', 'دفعة مقدمة', '1,200.5', '7', '8', 1202, NULL, '3.5', 2), "
        "(NULL, X'442D33', 2.5, NULL, 4.0, NULL, X'', NULL, NULL, 12, 7.9, '', '', NULL, 3), "
        "(20250107, 7, NULL, 'opening', 'abc', 13, 'قيد افتتاحي', NULL, 5, 2.25, 7, 'x', ' اسم ', 0, 4), "
        "('2025-01-08', 'D 5 x', ' E 5 ', 'payment', -3, 14, ' ', 'سند صرف', -0.0, 1e-3, 8, NULL, 'فرع', -2, 5), "
        "('', '', ' ', '', '', '', 'ملاحظة', '', '', '', '', '', '', '', 6)");
    const std::string sql = "SELECT * FROM q ORDER BY n";
    const AccountLabels labels{{7, {"1201", "عميل أول"}}, {8, {"1202", "عميل ثان "}}};
    struct Case {
        std::vector<std::int64_t> accounts;
        const AccountLabels* labels;
        std::optional<std::int64_t> currency;
        bool rateFromCaller;
    };
    for (const Case& c : {Case{{7}, nullptr, std::nullopt, false}, Case{{7, 8}, nullptr, 3, false},
                          Case{{7, 8}, &labels, 3, true}, Case{{7, 8}, &labels, std::nullopt, false}}) {
        // Returning nothing leaves the rate to the row's fx_rate cell. Otherwise each row gets a
        // different rate, so one applied to the wrong line would show.
        const auto rate = [&](std::int64_t n) {
            return c.rateFromCaller ? std::optional<double>(1.5 * static_cast<double>(n)) : std::nullopt;
        };
        StatementLinesBuilder fromRows(c.accounts, c.labels);
        for (const Row& row : db.query(sql)) fromRows.add(row, rate(row.integer("n")));
        StatementLinesBuilder fromViews(c.accounts, c.labels);
        // A view is read by position, and 14 is n, the last column of the table: adding or moving
        // a column means changing this index. The lines are finished after the query has ended, so
        // what they hold can't depend on the views.
        db.queryEachView(sql, {}, [&](const RowView& row) { fromViews.add(row, rate(row[14].integer)); });
        // The reversed order makes the running balance start from the last row added.
        const std::vector<std::size_t> order{5, 4, 3, 2, 1, 0};
        const auto expected = fromRows.finish(&order, 10, 4, c.currency);
        const auto lines = fromViews.finish(&order, 10, 4, c.currency);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines, expected);
    }
    // What the rows read as, pinned.
    StatementLinesBuilder builder({7, 8}, nullptr);
    db.queryEachView(sql, {}, [&](const RowView& row) { builder.add(row); });
    const auto lines = builder.finish(nullptr, 0, 0, 3);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].docNo, "15");
    EXPECT_EQ(lines[0].accountName, "عميل أول");
    // An entry number that is an empty text counts as missing, so the document number is used,
    // trimmed at the ends but with its inner space kept.
    EXPECT_EQ(lines[1].docNo, "D 2");
    EXPECT_EQ(lines[1].sourceId, 12);
    EXPECT_EQ(lines[1].journalId, 11);
    EXPECT_EQ(lines[1].accountId, 8);
    EXPECT_EQ(lines[1].accountCode, "1202");
    // The grouping comma is skipped, not taken as the end of the number, which would give 1.
    EXPECT_EQ(lines[1].debit, 1200.5);
    EXPECT_EQ(lines[1].credit, 7);
    EXPECT_EQ(lines[2].docDate, "");
    EXPECT_EQ(lines[2].docNo, "2.5");
    EXPECT_EQ(lines[2].sourceId, 4);
    // The stored 7.9 is cut to 7, not rounded to 8.
    EXPECT_EQ(lines[2].accountId, 7);
    EXPECT_EQ(lines[3].docDate, "20250107");
    // A text that isn't a number gives the id 0 instead of failing.
    EXPECT_EQ(lines[3].sourceId, 0);
    EXPECT_EQ(lines[4].docNo, "E 5");
    EXPECT_EQ(lines[4].debit, 0);
}

TEST(AgeingOrder, LargerTotalsFirst) {
    // As text "1,200" sorts before "300", so the order holds only if totals are compared as
    // numbers, 1200 against 300. The second check shows that the comparison isn't true both ways,
    // which a sort relies on.
    LedgerRow a{{"total", "1,200"}}, b{{"total", 300.0}};
    EXPECT_TRUE(compareByTotalDescending(a, b));
    EXPECT_FALSE(compareByTotalDescending(b, a));
}

}  // namespace
}  // namespace tesvar
