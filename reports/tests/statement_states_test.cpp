// The trial balance and final accounts states without a window: the grouped and flat views, levels, hide
// zero, the subtotals and the roots of an inactive parent; totals that no view changes; the badge; the print
// and Excel rows; which statements each right and configuration shows; the period check; the balance status,
// the income statement's blocks and the export of several statements.

#include <gtest/gtest.h>

#include <tuple>

#include "accounting/common/amounts.h"
#include "reports/ledger/final_accounts_state.h"
#include "reports/ledger/trial_balance_state.h"

namespace tesvar {
namespace {

// Builds a raw account row in the form trialBalanceRowFigures takes. The name is the code with a
// prefix letter, so 13 is named "ح13", a missing parent becomes a null value, and the nature is
// "debit" for equity accounts too.
Row accountRow(std::int64_t id, const std::string& code, std::optional<std::int64_t> parent, int level,
               const std::string& category, double openD, double openC, double perD, double perC) {
    // The column list is made once and shared by every row through the pointer. The values below
    // are matched to it by position, so a column added or moved here needs the same change there.
    static const auto columns = std::make_shared<Row::Columns>(Row::Columns{
        "id", "code", "name", "parent_id", "category", "nature", "level", "open_d", "open_c", "per_d", "per_c"});
    return Row(columns, {Value(id), Value(code), Value("ح" + code), parent ? Value(*parent) : Value(), Value(category),
                         Value("debit"), Value(std::int64_t{level}), Value(openD), Value(openC), Value(perD), Value(perC)});
}

// 1 assets > 13 > 1311 (100 Dr), 1312 (40 Cr final); 2 equity > 21 (60 Cr); 14 whose parent 9 is not loaded
// (an inactive parent) is a root of the assets; 17 has nothing; 6 is of no known category.
std::vector<LedgerRow> sampleRows() {
    std::vector<LedgerRow> rows;
    // The order matters: the flat view keeps it, while the grouped view takes 17 before 14,
    // because 17 hangs under 1 and 14 is a root of its own. Period debits are 100 and 0.004,
    // credits are 40 and 60. The 0.004 on account 14 prints as 0.00 and is hidden with the zero
    // accounts, which shows that hiding goes by the printed amount and not by an exact zero.
    for (const Row& r : {accountRow(1, "1", std::nullopt, 1, "asset", 0, 0, 0, 0),
                         accountRow(13, "13", 1, 2, "asset", 0, 0, 0, 0),
                         accountRow(1311, "1311", 13, 3, "asset", 0, 0, 100, 0),
                         accountRow(1312, "1312", 13, 3, "asset", 0, 0, 0, 40),
                         accountRow(14, "14", 9, 2, "asset", 0, 0, 0.004, 0),
                         accountRow(17, "17", 1, 2, "asset", 0, 0, 0, 0),
                         accountRow(2, "2", std::nullopt, 1, "equity", 0, 0, 0, 0),
                         accountRow(21, "21", 2, 2, "equity", 0, 0, 0, 60),
                         accountRow(6, "6", std::nullopt, 1, "trading", 0, 0, 0, 0)})
        rows.push_back(trialBalanceRowFigures(r));
    return rows;
}

// Puts a whole view on one line, so a single comparison covers the row order, the headers, the
// subtotals and the closing amounts. A header is "[title]" and a subtotal has "Σ" before its code,
// as in "Σ13 100.00/40.00".
std::string shape(const std::vector<TrialBalanceDisplayRow>& rows) {
    std::string out;
    for (const auto& d : rows) {
        if (!out.empty()) out += " | ";
        // A header row has a title and no figures to print, so the loop goes on before d.row is
        // dereferenced.
        if (d.title) {
            out += "[" + *d.title + "]";
            continue;
        }
        out += (d.isTotal ? "Σ" : "") + ledgerRowValue(*d.row, "code").toText() + " " +
               formatAmount(ledgerRowValue(*d.row, "end_d")) + "/" + formatAmount(ledgerRowValue(*d.row, "end_c"));
    }
    return out;
}

// One state goes through all the cases. The grouping, the level and the zero filter are plain
// fields, so each case sets all three, and the rows are loaded just once.
TEST(TrialBalanceState, ViewsLevelsAndHideZero) {
    struct Case {
        bool grouped;
        int level;
        bool hideZero;
        std::string rows;
    };
    // At a level limit, accounts below it are rolled into their ancestor at that level: at level
    // 2, 1311 and 1312 become "13 100.00/40.00", and 13 then needs no subtotal. The flat view does
    // not roll up, so its level 1 case still lists every account with its own amounts.
    const Case cases[] = {
        // Grouped, every level: a parent's own row, its children, its subtotal (debit and credit not netted).
        {true, 9, true,
         "[الأصول] | 1 0.00/0.00 | 13 0.00/0.00 | 1311 100.00/0.00 | 1312 0.00/40.00 | Σ13 100.00/40.00 | Σ1 100.00/40.00 | "
         "[حقوق الملكية] | 2 0.00/0.00 | 21 0.00/60.00 | Σ2 0.00/60.00"},
        // Level 1: one rolled-up row per main account.
        {true, 1, true, "[الأصول] | 1 100.00/40.00 | [حقوق الملكية] | 2 0.00/60.00"},
        {true, 2, true, "[الأصول] | 1 0.00/0.00 | 13 100.00/40.00 | Σ1 100.00/40.00 | [حقوق الملكية] | 2 0.00/0.00 | 21 0.00/60.00 | Σ2 0.00/60.00"},
        // Zero accounts shown: the inactive parent's child is a root, a parent with nothing has no subtotal,
        // and a root of no known category goes under "أخرى".
        {true, 9, false,
         "[الأصول] | 1 0.00/0.00 | 13 0.00/0.00 | 1311 100.00/0.00 | 1312 0.00/40.00 | Σ13 100.00/40.00 | 17 0.00/0.00 | "
         "Σ1 100.00/40.00 | 14 0.00/0.00 | [حقوق الملكية] | 2 0.00/0.00 | 21 0.00/60.00 | Σ2 0.00/60.00 | [أخرى] | 6 0.00/0.00"},
        {false, 9, true, "1311 100.00/0.00 | 1312 0.00/40.00 | 21 0.00/60.00"},
        {false, 1, false, "1 0.00/0.00 | 13 0.00/0.00 | 1311 100.00/0.00 | 1312 0.00/40.00 | 14 0.00/0.00 | 17 0.00/0.00 | 2 0.00/0.00 | 21 0.00/60.00 | 6 0.00/0.00"},
    };
    TrialBalanceState state("2025-06-30");
    state.setRows(sampleRows());
    // Taken before the first case changes a view field, so every later comparison is against the
    // totals of the loaded rows.
    const auto totals = state.columnTotals();
    for (const auto& c : cases) {
        state.grouped = c.grouped;
        state.level = c.level;
        state.hideZero = c.hideZero;
        EXPECT_EQ(shape(state.displayRows()), c.rows) << c.grouped << " " << c.level << " " << c.hideZero;
        // The totals, the difference and the badge do not follow the view.
        EXPECT_EQ(state.columnTotals(), totals);
        // Code, name and four debit and credit pairs. The debit side is 100.004, which prints as
        // 100.00, and the credit side is 40 + 60. Adding up the grouped rows instead would count
        // 1311 again in Σ13 and Σ1.
        EXPECT_EQ(state.totalsRow(), (std::vector<std::string>{"المجموع", "", "0.00", "0.00", "100.00", "100.00", "100.00",
                                                                "100.00", "100.00", "100.00"}));
        EXPECT_TRUE(state.balanced());
    }
    // The subtotal row carries "مجموع" and the account's name.
    state.grouped = true;
    // The last case left a flat view at level 1, where 13 has no subtotal row, so the grouping and
    // the level are set back before looking for it.
    state.level = 9;
    for (const auto& d : state.displayRows())
        if (d.isTotal && ledgerRowValue(*d.row, "code").toText() == "13") EXPECT_EQ(ledgerRowValue(*d.row, "name").toText(), "مجموع ح13");
}

TEST(TrialBalanceState, BalancedBelowHalfAHalala) {
    struct Case {
        double perD, perC;
        bool balanced;
    };
    // A difference of 0.004 still counts as balanced and one of 0.01 does not. The last case has
    // the credit side larger, so the check must work on the size of the difference and not on its
    // sign.
    for (const Case& c : {Case{100, 100, true}, Case{100.004, 100, true}, Case{100.05, 100, false}, Case{100.049, 100, false},
                          Case{100, 100.01, false}}) {
        TrialBalanceState state("2025-06-30");
        // Two root accounts, one with only a debit and one with only a credit, so the difference
        // of the totals is exactly perD - perC.
        state.setRows({trialBalanceRowFigures(accountRow(1, "1", std::nullopt, 1, "asset", 0, 0, c.perD, 0)),
                       trialBalanceRowFigures(accountRow(2, "2", std::nullopt, 1, "equity", 0, 0, 0, c.perC))});
        EXPECT_EQ(state.balanced(), c.balanced) << c.perD << " " << c.perC;
        // The badge must follow the same rounding as balanced(). A strict comparison of its own
        // would call 100.004 against 100 unbalanced.
        EXPECT_EQ(state.badgeText(), c.balanced ? "متوازن" : "غير متوازن");
    }
}

TEST(TrialBalanceState, SummaryCardsWithTheDisplayCurrency) {
    TrialBalanceState state("2025-06-30");
    state.setRows(sampleRows());
    const auto titles = [](const std::vector<TrialBalanceCard>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c.title);
        return out;
    };
    // Without a display currency there are four cards, the last being the number of accounts.
    EXPECT_EQ(titles(state.summaryCards(std::nullopt)),
              (std::vector<std::string>{"إجمالي الأرصدة الافتتاحية", "إجمالي حركة الفترة", "إجمالي الأرصدة الحالية", "عدد الحسابات"}));
    // The third value is the rate, in riyals for one unit of the currency. Amounts are divided by
    // it, so 100 riyals at 4 show as 25.
    DisplayCurrency usd{2, "$", 4, "USD"};
    const auto cards = state.summaryCards(usd);
    // An assertion and not an expectation, because the lines below index the fourth and fifth
    // cards.
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[3].title, "الأرصدة الحالية (USD) — تقريبيّ");
    EXPECT_DOUBLE_EQ(cards[3].amount, 25);  // current debits 100 at 4 riyals a dollar
    // The converted card goes in before the account count, which moves to the fifth place. The
    // count is 9, every loaded row, including those the view hides as zero.
    EXPECT_DOUBLE_EQ(cards[4].amount, 9);
    // A rate of zero cannot be divided by, so the converted card is left out and the four riyal
    // cards remain.
    usd.rate = 0;
    EXPECT_EQ(state.summaryCards(usd).size(), 4u);
}

TEST(TrialBalanceState, BranchChoicesOfABoundUser) {
    TrialBalanceState free("2025-06-30");
    free.setBranches({{2, "الرياض"}, {3, "جدة"}});
    // Two branches and, in front of them, the choice that stands for all branches.
    ASSERT_EQ(free.branchChoices().size(), 3u);
    EXPECT_EQ(free.branchChoices().front().second, kAllBranches);
    TrialBalanceState bound("2025-06-30", 3);
    // The bound branch is in force from construction, before the branch list has been loaded.
    EXPECT_EQ(bound.branch(), std::optional<std::int64_t>(3));
    bound.setBranches({{2, "الرياض"}, {3, "جدة"}});
    // Of the loaded branches only the user's own is offered, without the all-branches choice.
    ASSERT_EQ(bound.branchChoices().size(), 1u);
    EXPECT_EQ(bound.branchChoices().front().first, std::optional<std::int64_t>(3));
    // Asking for all branches must not widen the view of a bound user: the call leaves the branch
    // at 3.
    bound.setBranch(std::nullopt);
    EXPECT_EQ(bound.branch(), std::optional<std::int64_t>(3));
    // Until branches are loaded there are no choices at all, not even the one for all branches.
    EXPECT_TRUE(TrialBalanceState("2025-06-30").branchChoices().empty());
}

TEST(TrialBalanceState, PrintAndExcelOutputs) {
    TrialBalanceState state("2025-06-30");
    // The period starts on the first day of the year of the date given to the constructor.
    EXPECT_EQ(state.from, "2025-01-01");
    state.setRows(sampleRows());
    // Only the grouping is changed. The level stays at its default of 9 and zero accounts are
    // hidden by default, so the first row is 1311 and not account 1.
    state.grouped = false;
    const auto print = state.printout();
    EXPECT_EQ(print.title, "ميزان المراجعة");
    EXPECT_EQ(print.subtitle, std::optional<std::string>("من 2025-01-01 إلى 2025-06-30"));
    // The account count is 9 although the flat view prints just three rows: it counts the loaded
    // accounts, not the printed ones.
    EXPECT_EQ(print.facts, (std::vector<std::pair<std::string, std::string>>{
                               {"حتى المستوى", "9"}, {"عدد الحسابات", "9"}, {"الحسابات الصفرية", "مخفيّة"}}));
    EXPECT_EQ(print.signatures, (std::vector<std::string>{"المحاسب", "المدير المالي"}));
    EXPECT_EQ(print.columns.size(), 10u);
    // On paper a zero amount is a dash. The Excel rows below write the same zero as "0.00", so the
    // two outputs cannot share one formatted row.
    EXPECT_EQ(print.rows.front(), (std::vector<std::string>{"1311", "ح1311", "—", "—", "100.00", "—", "100.00", "—", "100.00", "—"}));
    const auto excel = state.excelExport();
    EXPECT_EQ(excel.rows.front(),
              (std::vector<std::string>{"1311", "ح1311", "0.00", "0.00", "100.00", "0.00", "100.00", "0.00", "100.00", "0.00"}));
    // The leading lines are the period followed by the facts that the printout shows, so the note
    // on hidden zero accounts comes last. With zero accounts shown that note goes and five lines
    // become four.
    EXPECT_EQ(excel.leadingLines.front(), (std::pair<std::string, std::string>{"من", "2025-01-01"}));
    EXPECT_EQ(excel.leadingLines.back(), (std::pair<std::string, std::string>{"الحسابات الصفرية", "مخفيّة"}));
    ASSERT_TRUE(excel.totalsRow);
    EXPECT_EQ(excel.totalsRow->front(), "المجموع");
    // Zero accounts shown: no fact about them.
    state.hideZero = false;
    EXPECT_EQ(state.printout().facts.size(), 2u);
    EXPECT_EQ(state.excelExport().leadingLines.size(), 4u);
    // A group header row: empty code, the title, eight empty cells.
    state.grouped = true;
    // The header row is filled up to the ten columns of the other rows, so the cells stay aligned
    // in the sheet.
    EXPECT_EQ(state.exportRows().front(), (std::vector<std::string>{"", "الأصول", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(TrialBalanceState::exportedMessage("/tmp/a.xlsx"), "صُدِّر الميزان: /tmp/a.xlsx");
}

TEST(TrialBalanceState, AFailedLoadEndsTheWaitAndKeepsTheRows) {
    TrialBalanceState state("2025-06-30");
    // A new state counts as loading before any call to beginLoad, so an empty table is not taken
    // for a result.
    EXPECT_TRUE(state.loading());
    state.setRows(sampleRows());
    // The second load begins with rows already in place. Its failure must end the wait and set the
    // error, yet leave all nine rows of the first load.
    state.beginLoad();
    state.setLoadError("DbException: تعذّر القراءة");
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.error(), std::optional<std::string>("DbException: تعذّر القراءة"));
    EXPECT_EQ(state.rows().size(), 9u);
}

// ---- Final accounts ----

StatementLine line(const std::string& label, Cents cents, std::optional<std::string> key = std::nullopt) {
    return {label, cents, std::move(key)};
}

// The amounts are in halalas, and the statements agree with each other: cost of sales is 0 +
// 600.00 - 360.00 = 240.00, gross profit 400.00 - 240.00 = 160.00, and the net result 160.00 -
// 1,000.00 = -840.00. Several expected tables below rest on these figures, so changing one amount
// means tracing all of them again.
FinalStatements sampleStatements(bool otherRevenues = false) {
    FinalStatements s;
    s.from = "2025-01-01";
    s.to = "2025-12-31";
    s.trading.debitLines = {line("بضاعة أول المدة", 0), line("المشتريات", 60000)};
    s.trading.creditLines = {line("المبيعات", 40000), line("بضاعة آخر المدة", 36000)};
    s.profitLoss.debitLines = {line("المصاريف العمومية", 100000)};
    s.profitLoss.creditLines = {line("إجمالي الربح المنقول من المتاجرة", 16000, "gross")};
    s.expenseLines = {line("المصاريف العمومية", 100000)};
    // The other revenue is entered both in the revenue list and on the credit side of profit and
    // loss, so that the income statement and the profit and loss account would give the same
    // result.
    if (otherRevenues) {
        s.revenueLines = {line("إيرادات متنوعة", 5000)};
        s.profitLoss.creditLines.push_back(line("إيرادات متنوعة", 5000));
    }
    // Net sales is a field of its own and is not added up from the trading lines, so it has to be
    // kept equal to the sales line by hand.
    s.netSalesCents = 40000;
    // The assets are 360.00 + 90.00 + 8,770.00 = 9,220.00, the same as 60.00 + 9,160.00 on the
    // other side. The balance tests need the two to stay equal.
    s.assetSections = {{"الذمم والمخزون", {line("بضاعة آخر المدة", 36000), line("ضريبة المدخلات", 9000)}},
                       {"النقدية", {line("الصناديق", 877000)}}};
    s.liabilitySections = {{"الالتزامات المتداولة", {line("ضريبة المخرجات", 6000)}}, {"حقوق الملكية", {line("حقوق الملكية", 916000)}}};
    return s;
}

TEST(FinalAccountsState, RightsAndConfigurationDecideTheStatements) {
    using K = FinalStatementKind;
    const auto all = parseFinalStatementKinds("trading,pl,income,balance");
    ASSERT_EQ(all, (std::vector<K>{K::trading, K::pl, K::income, K::balance}));
    struct Case {
        const char* rights;
        std::string configuration;
        bool branchBound;
        std::vector<K> shown;
    };
    // Trading needs rpt.trading, profit and loss and the income statement need rpt.pnl, and all
    // three also need cost.view because they show the cost of sales. The balance sheet needs
    // rpt.balance_sheet alone. The rights take statements out of the configured list and never add
    // one to it.
    const Case cases[] = {
        {"rpt.trading rpt.pnl rpt.balance_sheet cost.view", "trading,pl,income,balance", false, all},
        {"rpt.pnl rpt.balance_sheet", "trading,pl,income,balance", false, {K::balance}},  // no cost.view
        {"rpt.pnl", "trading,pl,income,balance", false, {}},
        {"rpt.pnl cost.view", "pl,income", false, {K::pl, K::income}},
        // The single-statement entries are filtered too.
        {"rpt.balance_sheet", "trading", false, {}},
        {"rpt.trading", "trading", false, {}},
        {"rpt.trading cost.view", "trading", false, {K::trading}},
        {"rpt.balance_sheet", "balance", false, {K::balance}},
        {"", "balance", false, {}},
        // Company-wide by nature: a user bound to a branch sees none.
        {"rpt.trading rpt.pnl rpt.balance_sheet cost.view", "trading,pl,income,balance", true, {}},
    };
    for (const auto& c : cases) {
        // The list is padded with spaces and each key is searched with a space on both sides, so a
        // key matches only as a whole word and not as part of a longer one.
        const std::string rights = std::string(" ") + c.rights + " ";
        FinalAccountsState state(parseFinalStatementKinds(c.configuration), "t",
                                 [rights](std::string_view key) { return rights.find(" " + std::string(key) + " ") != std::string::npos; },
                                 c.branchBound, "2026-05-10");
        EXPECT_EQ(state.allowedFinalStatements(), c.shown) << c.rights << " / " << c.configuration;
        // The state is locked exactly when no statement is left to show.
        EXPECT_EQ(state.locked(), c.shown.empty());
    }
}

TEST(FinalAccountsState, ThePeriodIsCheckedBeforeAnyQuery) {
    FinalAccountsState state({FinalStatementKind::balance}, "الميزانية العمومية", [](std::string_view) { return true; }, false,
                             "2026-05-10");
    // The whole financial year: a posting dated later this year (December's payroll on the 31st) is in.
    EXPECT_EQ(state.from, "2026-01-01");
    EXPECT_EQ(state.to, "2026-12-31");
    // A readable fiscal start sets the year, even when it is not the year of the current date.
    // Text that is no date and an empty setting both fall back to the calendar year of the current
    // date.
    for (const auto& [fiscalStart, from, to] : {std::tuple{"2025-01-01", "2025-01-01", "2025-12-31"},
                                                std::tuple{"يناير", "2026-01-01", "2026-12-31"},
                                                std::tuple{"", "2026-01-01", "2026-12-31"}}) {
        const FinalAccountsState year({FinalStatementKind::balance}, "t", [](std::string_view) { return true; }, false,
                                      "2026-05-10", fiscalStart);
        EXPECT_EQ(year.from, from) << fiscalStart;
        EXPECT_EQ(year.to, to) << fiscalStart;
    }
    struct Case {
        std::string from, to;
        bool ok;
    };
    // The rejected periods are one that ends before it starts, a month 13, a word and an empty
    // field. Spaces around a date are trimmed, and a period of a single day is valid.
    for (const Case& c : {Case{"2026-02-01", "2026-01-31", false}, Case{"2026-13-01", "2026-12-31", false},
                          Case{"أمس", "2026-01-31", false}, Case{"", "2026-01-31", false},
                          Case{" 2026-01-01 ", "2026-01-31", true}, Case{"2026-01-31", "2026-01-31", true}}) {
        state.from = c.from;
        state.to = c.to;
        // beginLoad gives the checked period, or nothing if it is invalid. In that case it sets
        // the error and does not start the wait, since no query will follow to end it.
        const auto period = state.beginLoad();
        EXPECT_EQ(period.has_value(), c.ok) << c.from;
        if (!c.ok) {
            EXPECT_EQ(state.error(), std::optional<std::string>(kFinalAccountsPeriodError));
            EXPECT_FALSE(state.loading());
        }
    }
    // A failure keeps the last statements; a success clears the error.
    state.setResult(sampleStatements());
    // The failure comes after a result, so the earlier statements stay on screen and can still be
    // printed or exported.
    state.setLoadError("DbException: x");
    EXPECT_TRUE(state.result().has_value());
    EXPECT_TRUE(state.canOutput());
    state.setResult(sampleStatements());
    EXPECT_FALSE(state.error().has_value());
}

// A period that ends before journals already posted says how many it leaves out and up to when.
TEST(FinalAccountsState, APeriodEndingBeforeLaterPostingsSaysSo) {
    FinalAccountsState state({FinalStatementKind::pl}, "t", [](std::string_view) { return true; }, false, "2026-12-30");
    EXPECT_FALSE(state.laterPostingsNote());
    FinalStatements s = sampleStatements();
    state.setResult(s);
    // A result with no later journals gives no note, just as no result does.
    EXPECT_FALSE(state.laterPostingsNote());
    // The note takes the end date from the statements themselves, so the date is set there and not
    // on the state.
    s.to = "2026-12-30";
    s.laterJournals = 2;
    s.lastLaterJournalDay = "2026-12-31";
    state.setResult(s);
    ASSERT_TRUE(state.laterPostingsNote());
    // A count of two uses the Arabic dual, "قيدان", instead of a digit. The characters U+2066 and
    // U+2069 isolate each date, so that it keeps its left-to-right order inside the right-to-left
    // sentence.
    EXPECT_EQ(*state.laterPostingsNote(), "تنتهي الفترة في \u20662026-12-30\u2069 وبعدها قيودٌ مرحَّلة لم تدخل هذه القوائم: قيدان "
                                          "(آخرها \u20662026-12-31\u2069) — مُدَّ «إلى» لتشملها.");
}

TEST(FinalAccountsState, BalanceStatusAndItsNotes) {
    FinalAccountsState state({FinalStatementKind::balance}, "t", [](std::string_view) { return true; }, false, "2026-05-10");
    EXPECT_FALSE(state.balanceStatus().has_value());
    FinalStatements s = sampleStatements();
    state.setResult(s);
    EXPECT_EQ(state.balanceStatus(), (std::optional<std::pair<bool, std::string>>{{true, "الميزانية متوازنة"}}));
    const auto rows = statementTableRows(s, FinalStatementKind::balance);
    // The last row of the balance sheet has the total of the assets in its first cell and the
    // total of the other side in its second.
    EXPECT_EQ(rows.back().cells[0].amount, rows.back().cells[1].amount);
    // Only the journal fields change and the sections still add up to 9,220.00 on both sides, so
    // the status must come from the journals. 1250 halalas print as 12.50.
    s.journalDifferenceCents = 1250;
    s.unbalancedJournals = {"J7 · 2025-03-01 · 12.50"};
    state.setResult(s);
    EXPECT_EQ(state.balanceStatus(), (std::optional<std::pair<bool, std::string>>{{false, "فرق القيود 12.50"}}));
    EXPECT_EQ(statementNotes(s, FinalStatementKind::balance),
              (std::vector<std::string>{"الميزانية غير متوازنة لأن في دفتر اليومية قيوداً غير متوازنة:", "• J7 · 2025-03-01 · 12.50"}));
}

// Puts a table on one line: " | " between rows, " ; " between cells and two spaces before an
// indented label. A cell without an amount prints only its label, so an empty cell at the end of a
// row leaves two spaces before the next " | ".
std::string rowsText(const std::vector<StatementTableRow>& rows) {
    std::string out;
    for (const auto& r : rows) {
        if (!out.empty()) out += " | ";
        for (std::size_t i = 0; i < r.cells.size(); ++i)
            out += (i ? " ; " : "") + std::string(r.cells[i].indented ? "  " : "") + r.cells[i].label +
                   (r.cells[i].amount.empty() ? "" : " " + r.cells[i].amount);
    }
    return out;
}

TEST(FinalAccountsState, TablesOfTheStatements) {
    const FinalStatements s = sampleStatements();
    // Each side is added up on its own and the profit is the difference: 760.00 - 600.00 = 160.00.
    EXPECT_EQ(rowsText(statementTableRows(s, FinalStatementKind::trading)),
              "القسم الأول (المصروفات / الإضافات) المبلغ ; القسم الثاني (الإيرادات / الخصومات / المخزون) المبلغ | "
              "بضاعة أول المدة 0.00 ; المبيعات 400.00 | المشتريات 600.00 ; بضاعة آخر المدة 360.00 | "
              "إجمالي القسم الأول 600.00 ; إجمالي القسم الثاني 760.00 | إجمالي الربح 160.00");
    // The loss is printed without a sign, 1,000.00 - 160.00 = 840.00, because the label already
    // says loss. The income statement has one label for both outcomes and so prints -840.00.
    EXPECT_EQ(rowsText(statementTableRows(s, FinalStatementKind::pl)),
              "القسم الأول: المصروفات المبلغ ; القسم الثاني: الإيرادات المبلغ | المصاريف العمومية 1,000.00 ; "
              "إجمالي الربح المنقول من المتاجرة 160.00 | إجمالي المصروفات 1,000.00 ; إجمالي الإيرادات المنقولة 160.00 | "
              "صافي الخسارة (بعد خصم المصروفات من إجمالي الربح) 840.00");
    // No other revenues: no block for them, the expenses block always.
    EXPECT_EQ(rowsText(statementTableRows(s, FinalStatementKind::income)),
              "البند المبلغ | صافي المبيعات 400.00 | ناقص: تكلفة المبيعات 240.00 | مجمل الربح 160.00 | "
              "ناقص: المصروفات التشغيلية والإدارية |   المصاريف العمومية 1,000.00 | إجمالي المصروفات التشغيلية 1,000.00 | "
              "صافي الدخل / الخسارة للفترة -840.00");
    EXPECT_NE(rowsText(statementTableRows(sampleStatements(true), FinalStatementKind::income))
                  .find("يضاف: إيرادات أخرى |   إيرادات متنوعة 50.00 | إجمالي الإيرادات الأخرى 50.00"),
              std::string::npos);
    // The two sides are laid next to each other row by row, each section as its title with the
    // total and then its indented lines. The assets take five rows and the other side four, so the
    // last row has an empty right cell.
    EXPECT_EQ(rowsText(statementTableRows(s, FinalStatementKind::balance)),
              "الأصول المبلغ ; الخصوم وحقوق الملكية المبلغ | الذمم والمخزون 450.00 ; الالتزامات المتداولة 60.00 | "
              "  بضاعة آخر المدة 360.00 ;   ضريبة المخرجات 60.00 |   ضريبة المدخلات 90.00 ; حقوق الملكية 9,160.00 | "
              "النقدية 8,770.00 ;   حقوق الملكية 9,160.00 |   الصناديق 8,770.00 ;  | "
              "إجمالي الأصول 9,220.00 ; إجمالي الخصوم وحقوق الملكية 9,220.00");
    EXPECT_EQ(statementNotes(s, FinalStatementKind::trading), (std::vector<std::string>{"ملاحظة: إجمالي الربح ينقل إلى الأرباح والخسائر."}));
    EXPECT_EQ(statementNotes(s, FinalStatementKind::pl),
              (std::vector<std::string>{"ملاحظة: صافي الخسارة تنقل للميزانية في جانب الأصول."}));
}

TEST(FinalAccountsState, ExcelBlocksOfTheAllowedStatements) {
    const auto all = parseFinalStatementKinds("trading,pl,income,balance");
    FinalAccountsState everything(all, "الحسابات الختامية", [](std::string_view) { return true; }, false, "2026-05-10");
    everything.setResult(sampleStatements());
    const auto table = everything.excelExport();
    EXPECT_EQ(table.headers, (std::vector<std::string>{"البند", "المبلغ", "البند", "المبلغ"}));
    EXPECT_EQ(table.title, "الحسابات الختامية");
    // The dates are those of the loaded statements. The state's own period, from its current date,
    // would be the year 2026.
    EXPECT_EQ(table.leadingLines, (std::vector<std::pair<std::string, std::string>>{{"من", "2025-01-01"}, {"إلى", "2025-12-31"}}));
    EXPECT_FALSE(table.totalsRow.has_value());
    std::vector<std::string> titles;
    int separators = 0;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        ASSERT_EQ(table.rows[i].size(), 4u);
        // A row of four empty cells separates two statements, and the row after it is the next
        // statement's title. Using at() makes a separator at the very end throw, where plain
        // indexing would read past the rows.
        if (table.rows[i] == std::vector<std::string>{"", "", "", ""}) {
            ++separators;
            titles.push_back(table.rows.at(i + 1)[0]);
        }
    }
    EXPECT_EQ(table.rows.front()[0], "1. حساب المتاجرة");
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(titles, (std::vector<std::string>{"2. حساب الأرباح والخسائر", "3. قائمة الدخل", "4. الميزانية العمومية"}));
    // The income statement's rows: one cell each, padded to four.
    EXPECT_EQ(statementExportRows(sampleStatements(), FinalStatementKind::income)[2],
              (std::vector<std::string>{"صافي المبيعات", "400.00", "", ""}));

    // The rights include rpt.pnl but not cost.view, so of the four configured statements only the
    // balance sheet is left.
    FinalAccountsState balanceOnly(all, "الحسابات الختامية",
                                   [](std::string_view k) { return k == "rpt.balance_sheet" || k == "rpt.pnl"; }, false, "2026-05-10");
    balanceOnly.setResult(sampleStatements());
    const auto one = balanceOnly.excelExport();
    // The number belongs to the statement and not to its place in the sheet, so it stays 4 when
    // the balance sheet stands alone.
    EXPECT_EQ(one.rows.front()[0], "4. الميزانية العمومية");
    for (const auto& r : one.rows) EXPECT_NE(r, (std::vector<std::string>{"", "", "", ""}));
    // The block of the balance sheet ends with the sentence on its balance, after the row of
    // totals.
    EXPECT_EQ(one.rows.back()[0], "الميزانية متوازنة: إجمالي الأصول يساوي إجمالي الخصوم وحقوق الملكية.");
    // Print: the currency fact only when the setting is there.
    EXPECT_TRUE(balanceOnly.printout("").facts.empty());
    EXPECT_EQ(balanceOnly.printout("SAR").facts, (std::vector<std::pair<std::string, std::string>>{{"العملة", "SAR"}}));
    EXPECT_EQ(balanceOnly.printout("").subtitle, std::optional<std::string>("من 2025-01-01 إلى 2025-12-31"));
}

}  // namespace
}  // namespace tesvar
