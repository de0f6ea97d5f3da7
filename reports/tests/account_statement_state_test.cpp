// The account statement's state on real company files: one load's figures together, the search that filters
// the table, the prints and the Excel but not the balances strip, the two printouts' facts and totals, the
// currency column only for a rate above 0, the account a typed code names, what a tapped line opens, and the
// statement read a page at a time holding the same lines and figures as the whole read.

#include <gtest/gtest.h>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/account_statement_state.h"
#include "reports/tests/ledger_file_fixture.h"

namespace tesvar {
namespace {

using testing::LedgerFile;

class StatementStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        file.account("1", "", 1, "asset");
        file.account("12", "1", 2, "asset", true, "العملاء");
        file.account("1201", "12", 3, "asset", true, "عميل أ");
        file.account("1202", "12", 3, "asset", true, "عميل ب");
        file.account("13", "1", 2, "asset");
        file.account("131", "13", 3, "asset", true, "الصناديق");
        file.account("1311", "131", 4, "asset", true, "صندوق رئيسي");
        file.account("1312", "131", 4, "asset", true, "صندوق فرعي");
        file.account("4", "", 1, "revenue");
        file.journal("2024-12-20", {{"1201", 1000, 0}, {"4", 0, 1000}});
        file.journal("2025-01-05", {{"1201", 1500, 0}, {"4", 0, 1500}});
        file.journal("2025-01-09", {{"1201", 0, 200}, {"1311", 200, 0}});
        file.journal("2025-01-20", {{"1201", 0, 300}, {"1311", 300, 0}});
    }
    AccountStatementState loaded(const std::string& code) {
        AccountStatementState state("2025-06-30");
        state.setAccount({file.id(code), code, "عميل أ"});
        StatementQueryService service(file.gateway());
        state.setLoad(loadAccountStatement(service, file.id(code), std::nullopt, state.from, state.to, std::nullopt));
        return state;
    }
    LedgerFile file;
};

TEST_F(StatementStateFile, OneLoadHoldsTheOpeningTheLinesAndTheStrip) {
    const AccountStatementState state = loaded("1201");
    EXPECT_EQ(state.from, "2025-01-01");
    EXPECT_EQ(state.to, "2025-06-30");
    EXPECT_DOUBLE_EQ(state.opening(), 1000);
    ASSERT_EQ(state.lines().size(), 3u);
    EXPECT_DOUBLE_EQ(state.periodDebit(), 1500);
    EXPECT_DOUBLE_EQ(state.periodCredit(), 500);
    EXPECT_DOUBLE_EQ(state.closing(), 2000);
    EXPECT_EQ(state.cardTitle(), "1201 - عميل أ");
    // No partner on the account: no strip and no open documents.
    EXPECT_FALSE(state.ageing().has_value());
    EXPECT_TRUE(state.openItems().empty());
    EXPECT_EQ(AccountStatementState::lineCells(state.lines()[1], false),
              (std::vector<std::string>{"2025-01-09", state.lines()[1].docNo,
                                        state.lines()[1].description, "—", "200.00", "2,300.00"}));
}

TEST_F(StatementStateFile, TheSearchFiltersTheTablePrintAndExcelButNotTheStrip) {
    AccountStatementState state = loaded("1201");
    struct Case {
        std::string search;
        std::size_t shown;
    };
    const Case cases[] = {{"", 3}, {"  ", 3}, {"1,500", 1}, {"200.00", 1}, {"2025-01", 3}, {"2025-01-20", 1},
                          {"لا شيء", 0}};
    for (const Case& c : cases) {
        state.search = c.search;
        EXPECT_EQ(state.shownIndexes().size(), c.shown) << c.search;
        EXPECT_EQ(state.printout(kStatementTitle).rows.size(), c.shown) << c.search;
        EXPECT_EQ(state.excelExport(std::nullopt).rows.size(), c.shown) << c.search;
        EXPECT_DOUBLE_EQ(state.closing(), 2000) << c.search;
    }
    state.search = "لا شيء";
    EXPECT_FALSE(state.canOutput());
    EXPECT_EQ(state.emptyText(), "لا توجد حركة على هذا الحساب في الفترة");
}

// Pages of two lines (a journal with two lines in the set makes a page of three), joined as the screen joins
// them, beside the whole read: every line with its running balance, the opening, the strip, the print and
// the workbook the same, for the parent (children two levels down), a group, a leaf, periods cut inside
// their months and a branch.
TEST_F(StatementStateFile, PagesJoinedAreTheWholeStatement) {
    file.journal("2025-01-05", {{"1202", 40.25, 0}, {"1312", 9.75, 0}, {"4", 0, 50}});
    file.journal("2025-01-20", {{"1202", 0, 12.1}, {"1201", 12.1, 0}});
    file.journal("2025-02-03", {{"1311", 0.05, 0}, {"4", 0, 0.05}});
    file.journal("2025-02-17", {{"1201", 700, 0}, {"1312", 0, 700}});
    file.journal("2025-03-31", {{"1201", 0, 99.99}, {"4", 99.99, 0}});
    file.journal("2025-07-01", {{"1201", 5, 0}, {"4", 0, 5}});
    // Two branches: a journal of branch 2, one of branch 3 with a line of its own on branch 2, and a line
    // with branch 0 on a journal of branch 2.
    file.branch(2, true);
    file.branch(3, true);
    file.journal("2025-01-12", {{"1202", 60, 0}, {"1311", 0, 60}}, 2);
    file.journal("2025-02-03", {{"1201", 25, 0, 2}, {"1312", 0, 25}}, 3);
    file.journal("2025-02-20", {{"1311", 8, 0, 0}, {"4", 0, 8}}, 2);
    StatementQueryService service(file.gateway());
    struct Case {
        std::string code, from, to;
        std::optional<std::int64_t> branch = std::nullopt;
    };
    const Case cases[] = {{"1", "2025-01-01", "2025-06-30"}, {"1", "2025-01-07", "2025-02-17"},
                          {"12", "2025-01-09", "2025-03-15"}, {"13", "", ""},
                          {"1201", "2024-12-21", "2025-03-31"}, {"1201", "2025-01-20", "2025-01-20"},
                          {"1", "2025-01-01", "2025-06-30", 2}, {"1", "2025-01-10", "2025-02-25", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + c.from + " " + c.to + " " + std::to_string(c.branch.value_or(0)));
        const std::int64_t id = file.id(c.code);
        AccountStatementState whole("2025-06-30"), paged("2025-06-30");
        for (AccountStatementState* state : {&whole, &paged}) {
            state->setAccount({id, c.code, "الحساب"});
            state->from = c.from;
            state->to = c.to;
        }
        whole.setLoad(loadAccountStatement(service, id, c.branch, c.from, c.to, std::nullopt));
        ASSERT_FALSE(whole.hasMore());
        if (c.branch) EXPECT_FALSE(whole.lines().empty());
        paged.setLoad(loadAccountStatementFirstPage(service, id, c.branch, c.from, c.to, 2));
        // The first page alone already shows the whole statement's strip.
        EXPECT_NEAR(paged.opening(), whole.opening(), 0.001);
        EXPECT_NEAR(paged.periodDebit(), whole.periodDebit(), 0.001);
        EXPECT_NEAR(paged.periodCredit(), whole.periodCredit(), 0.001);
        EXPECT_NEAR(paged.closing(), whole.closing(), 0.001);
        if (whole.lines().size() > 3) EXPECT_TRUE(paged.hasMore());
        int pages = 1;
        while (paged.hasMore()) {
            const auto after = *paged.nextPage();
            // As the screen asks: the balance goes on from the last loaded line, and the page alone is read.
            const double before = paged.lines().back().balance;
            auto page = service.accountStatementPage(id, c.branch, c.from, c.to, after, 2, before);
            const auto carried = service.accountStatementPage(id, c.branch, c.from, c.to, after, 2);
            EXPECT_NEAR(carried.startBalance, before, 0.001);
            ASSERT_EQ(page.lines.size(), carried.lines.size());
            ASSERT_TRUE(paged.appendPage(after, std::move(page)));
            ASSERT_LT(++pages, 20);
        }
        ASSERT_EQ(paged.lines().size(), whole.lines().size());
        for (std::size_t i = 0; i < whole.lines().size(); ++i) {
            SCOPED_TRACE(i);
            const AccountStatementLine &p = paged.lines()[i], &w = whole.lines()[i];
            EXPECT_NEAR(p.debit, w.debit, 0.001);
            EXPECT_NEAR(p.credit, w.credit, 0.001);
            EXPECT_NEAR(p.balance, w.balance, 0.001);
            EXPECT_EQ(p.docDate, w.docDate);
            EXPECT_EQ(p.docNo, w.docNo);
            EXPECT_EQ(p.description, w.description);
            EXPECT_EQ(p.journalId, w.journalId);
            EXPECT_EQ(p.accountCode, w.accountCode);
            EXPECT_EQ(p.kindLabel(), w.kindLabel());
        }
        const PrintableReport print = paged.printout(kStatementTitle), wholePrint = whole.printout(kStatementTitle);
        EXPECT_EQ(print.rows, wholePrint.rows);
        EXPECT_EQ(print.totalsRow, wholePrint.totalsRow);
        EXPECT_EQ(print.facts, wholePrint.facts);
        EXPECT_EQ(paged.excelExport(std::nullopt).rows, whole.excelExport(std::nullopt).rows);
    }
}

// A stored date that is no plain day ("2025-01", sorting before the first of the month) is opening on the
// whole read, and one with a time after the period's last day ("2025-06-30 10:00") is outside it; the first
// page counts them so too, though their months are the period's first and last.
TEST_F(StatementStateFile, ADateWithoutItsDayCountsWhereTheWholeReadCountsIt) {
    const std::int64_t odd = file.journal("2025-01-03", {{"1202", 77, 0}, {"4", 0, 77}});
    file.gateway()->execute("UPDATE journals SET doc_date = '2025-01' WHERE id = ?", {odd});
    const std::int64_t late = file.journal("2025-06-29", {{"1202", 0, 33}, {"4", 33, 0}});
    file.gateway()->execute("UPDATE journals SET doc_date = '2025-06-30 10:00' WHERE id = ?", {late});
    StatementQueryService service(file.gateway());
    const auto whole = loadAccountStatement(service, file.id("12"), std::nullopt, "2025-01-01", "2025-06-30", std::nullopt);
    const auto first = loadAccountStatementFirstPage(service, file.id("12"), std::nullopt, "2025-01-01", "2025-06-30");
    EXPECT_NEAR(whole.opening, 1077, 0.001);
    EXPECT_NEAR(whole.credit, 500, 0.001);
    EXPECT_NEAR(first.opening, whole.opening, 0.001);
    EXPECT_NEAR(first.debit, whole.debit, 0.001);
    EXPECT_NEAR(first.credit, whole.credit, 0.001);
    ASSERT_EQ(first.lines.size(), whole.lines.size());
}

// A page read for another load (the account or the period changed meanwhile) never joins the lines shown.
TEST_F(StatementStateFile, APageOfAnotherLoadIsDropped) {
    for (int day = 10; day < 20; ++day) file.journal("2025-02-" + std::to_string(day), {{"1202", 10, 0}, {"4", 0, 10}});
    StatementQueryService service(file.gateway());
    AccountStatementState state("2025-06-30");
    state.setAccount({file.id("1202"), "1202", "عميل ب"});
    state.setLoad(loadAccountStatementFirstPage(service, file.id("1202"), std::nullopt, state.from, state.to, 3));
    ASSERT_TRUE(state.hasMore());
    const auto after = *state.nextPage();
    const auto page = service.accountStatementPage(file.id("1202"), std::nullopt, state.from, state.to, after, 3);
    // The user chose the first customer while the page was read.
    state.setAccount({file.id("1201"), "1201", "عميل أ"});
    state.setLoad(loadAccountStatementFirstPage(service, file.id("1201"), std::nullopt, state.from, state.to, 3));
    EXPECT_FALSE(state.appendPage(after, page));
    ASSERT_EQ(state.lines().size(), 3u);
    EXPECT_EQ(state.lines()[0].docDate, "2025-01-05");
    EXPECT_FALSE(state.hasMore());
    // The search over a statement with lines unread needs them all.
    state.setAccount({file.id("1202"), "1202", "عميل ب"});
    state.setLoad(loadAccountStatementFirstPage(service, file.id("1202"), std::nullopt, state.from, state.to, 3));
    EXPECT_FALSE(state.searchNeedsWholeStatement());
    state.search = " 10.00 ";
    EXPECT_TRUE(state.searchNeedsWholeStatement());
}

TEST_F(StatementStateFile, PrintoutsCarryTheirTitleFactsAndTheLastShownBalance) {
    AccountStatementState state = loaded("1201");
    using Facts = std::vector<std::pair<std::string, std::string>>;
    for (const char* title : {kStatementTitle, kLedgerTitle}) {
        const PrintableReport report = state.printout(title);
        EXPECT_EQ(report.title, title);
        EXPECT_EQ(report.subtitle, std::optional<std::string>("1201 - عميل أ"));
        EXPECT_EQ(report.columns, AccountStatementState::outputColumns());
        // One branch and no commercial register: neither is a fact.
        EXPECT_EQ(report.facts, (Facts{{"الفترة", "من 2025-01-01 إلى 2025-06-30"},
                                       {"الرصيد الافتتاحي", "1,000.00"},
                                       {"عدد الحركات", "3"}}));
        EXPECT_EQ(report.totalsRow, (std::vector<std::string>{"المجموع", "", "", "1,500.00", "500.00", "2,000.00"}));
    }
    // Filtered to the first line: its totals and its own balance.
    state.search = "1,500";
    EXPECT_EQ(state.printout(kLedgerTitle).totalsRow,
              (std::vector<std::string>{"المجموع", "", "", "1,500.00", "0.00", "2,500.00"}));

    // The partner's commercial register and, with several branches, the branch join the facts and the workbook.
    const auto partner = file.addPartner("C1", "customer", "1201");
    file.db().execute("UPDATE partners SET commercial_reg = ' 1010123456 ' WHERE id = ?", {partner});
    AccountStatementState withReg = loaded("1201");
    withReg.setBranches({{1, "الرئيسي"}, {2, "جدة"}});
    const PrintableReport report = withReg.printout(kStatementTitle);
    ASSERT_GE(report.facts.size(), 2u);
    EXPECT_EQ(report.facts[0], (std::pair<std::string, std::string>{"السجل التجاري", "1010123456"}));
    EXPECT_EQ(report.facts[1], (std::pair<std::string, std::string>{"الفرع", "جميع الفروع"}));
    const auto sheet = withReg.excelExport(std::nullopt);
    EXPECT_EQ(sheet.leadingLines, (Facts{{"الحساب", "1201 - عميل أ"},
                                         {"السجل التجاري", "1010123456"},
                                         {"الفرع", "جميع الفروع"},
                                         {"من", "2025-01-01"},
                                         {"إلى", "2025-06-30"},
                                         {"الرصيد الافتتاحي", "1,000.00"}}));
    // The workbook writes zero amounts as 0.00.
    EXPECT_EQ(sheet.rows[1][3], "0.00");
}

TEST_F(StatementStateFile, TheCurrencyColumnOnlyForARateAboveZero) {
    const AccountStatementState state = loaded("1201");
    EXPECT_EQ(state.excelExport(std::nullopt).headers.size(), 6u);
    EXPECT_EQ(state.excelExport(DisplayCurrency{1, "$", 0, "USD"}).headers.size(), 6u);
    const auto usd = state.excelExport(DisplayCurrency{1, "$", 3.75, "USD"});
    ASSERT_EQ(usd.headers.size(), 7u);
    EXPECT_EQ(usd.headers[6], "الرصيد (USD)");
    EXPECT_EQ(usd.leadingLines.back(), (std::pair<std::string, std::string>{"العملة الثانية", "USD"}));
    // Lines loaded without a display currency have no balance in it.
    EXPECT_EQ(usd.rows[0][6], "");
}

TEST_F(StatementStateFile, ATypedCodeNamesOneAllowedAccount) {
    AccountService accounts(file.gateway().get());
    struct Case {
        std::string typed;
        IdScope cashBoxes;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {" 1201 ", std::nullopt, "1201"},                 // the exact code, though 12 and 1201 both contain it
        {"12", std::nullopt, "12"},                       // exact code first over several matches
        {"عميل", std::nullopt, std::nullopt},             // two accounts match: nothing changes
        {"فرعي", std::nullopt, "1312"},                    // the single match of a search
        {"1312", std::set<std::int64_t>{file.id("1311")}, std::nullopt},  // a cash box outside the user's
        {"1311", std::set<std::int64_t>{file.id("1311")}, "1311"},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = chooseAccountByCode(accounts, c.typed, c.cashBoxes);
        EXPECT_EQ(found ? std::optional<std::string>(found->code) : std::nullopt, c.code) << c.typed;
    }
}

TEST_F(StatementStateFile, ATappedLineOpensItsDocumentOrItsJournal) {
    file.account("2", "", 1, "liability");
    file.account("2201", "2", 2, "liability");
    const auto customer = file.addPartner("C1", "customer", "1202");
    const auto vendor = file.addPartner("V1", "vendor", "2201");
    const auto sale = file.addCreditInvoice({.kind = "sale", .docNo = "S-1", .date = "2025-02-01", .partnerId = customer, .net = 100});
    const auto draft = file.addCreditInvoice({.kind = "sale", .docNo = "S-2", .date = "2025-02-02", .partnerId = customer, .net = 50});
    file.db().execute("UPDATE invoices SET status = 'draft' WHERE id = ?", {draft});
    const auto purchase = file.addCreditInvoice({.kind = "purchase", .docNo = "P-1", .date = "2025-02-03", .partnerId = vendor, .net = 70});
    auto& gateway = *file.gateway();
    const auto lineOf = [&](std::int64_t invoice) {
        StatementQueryService service(file.gateway());
        for (const AccountStatementLine& l : service.accountStatementLines(file.id(invoice == purchase ? "2201" : "1202"),
                                                                           std::nullopt, "", std::nullopt, "", 0, 0))
            if (l.sourceId == invoice) return l;
        ADD_FAILURE() << "no line of invoice " << invoice;
        return AccountStatementLine{};
    };
    using Kind = StatementLineTarget::Kind;
    const auto posted = statementLineTarget(gateway, lineOf(sale));
    EXPECT_EQ(posted.kind, Kind::printDocument);
    EXPECT_EQ(posted.id, sale);
    const auto edited = statementLineTarget(gateway, lineOf(draft));
    EXPECT_EQ(edited.kind, Kind::editDocument);
    EXPECT_EQ(edited.id, draft);
    const auto bought = statementLineTarget(gateway, lineOf(purchase));
    EXPECT_EQ(bought.kind, Kind::editDocument);
    EXPECT_EQ(bought.documentKind, "purchase");

    // A manual journal prints as its voucher; a vanished journal and a line with neither say so.
    const AccountStatementState state = loaded("1201");
    const AccountStatementLine manual = state.lines()[0];
    const auto journal = statementLineTarget(gateway, manual);
    EXPECT_EQ(journal.kind, Kind::printJournal);
    EXPECT_EQ(journal.id, manual.journalId);
    AccountStatementLine gone = manual;
    gone.journalId = 999999;
    try {
        statementLineTarget(gateway, gone);
        ADD_FAILURE() << "a vanished journal opened";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "القيد غير موجود");
    }
    AccountStatementLine bare;
    try {
        statementLineTarget(gateway, bare);
        ADD_FAILURE() << "a line without a journal opened";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا مستند مرتبط بهذا السطر");
    }
}

TEST(AccountStatementBranches, ABoundUserKeepsHisBranch) {
    AccountStatementState free("2025-06-30");
    free.setBranches({{1, "الرئيسي"}, {2, "جدة"}});
    ASSERT_EQ(free.branchChoices().size(), 3u);
    EXPECT_FALSE(free.branchChoices()[0].first.has_value());
    EXPECT_EQ(free.selectedBranchName(), "جميع الفروع");
    free.setBranch(2);
    EXPECT_EQ(free.selectedBranchName(), "جدة");

    AccountStatementState bound("2025-06-30", 2);
    EXPECT_EQ(bound.branch(), std::optional<std::int64_t>(2));
    bound.setBranches({{1, "الرئيسي"}, {2, "جدة"}});
    ASSERT_EQ(bound.branchChoices().size(), 1u);
    EXPECT_EQ(bound.branchChoices()[0].first, std::optional<std::int64_t>(2));
    bound.setBranch(std::nullopt);
    EXPECT_EQ(bound.branch(), std::optional<std::int64_t>(2));
    // A single branch: no dropdown, and his statements stay his branch's.
    AccountStatementState single("2025-06-30", 2);
    single.setBranches({{2, "جدة"}});
    EXPECT_TRUE(single.branchChoices().empty());
    EXPECT_EQ(single.branch(), std::optional<std::int64_t>(2));
}

}  // namespace
}  // namespace tesvar
