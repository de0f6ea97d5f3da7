// The account statement's state on real company files: one load's figures together, the search that filters
// the table, the prints and the Excel but not the balances strip, the two printouts' facts and totals, the
// currency column only for a rate above 0, the account a typed code names, and what a tapped line opens.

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
              (std::vector<std::string>{"2025-01-09", ledgerRowValue(state.lines()[1], "doc_no").toText(),
                                        ledgerRowValue(state.lines()[1], "description").toText(), "—", "200.00", "2,300.00"}));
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
        EXPECT_EQ(state.shownLines().size(), c.shown) << c.search;
        EXPECT_EQ(state.printout(kStatementTitle).rows.size(), c.shown) << c.search;
        EXPECT_EQ(state.excelExport(std::nullopt).rows.size(), c.shown) << c.search;
        EXPECT_DOUBLE_EQ(state.closing(), 2000) << c.search;
    }
    state.search = "لا شيء";
    EXPECT_FALSE(state.canOutput());
    EXPECT_EQ(state.emptyText(), "لا توجد حركة على هذا الحساب في الفترة");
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
        for (const LedgerRow& l : service.accountStatementLines(file.id(invoice == purchase ? "2201" : "1202"),
                                                                std::nullopt, "", std::nullopt, "", 0, 0))
            if (toIntOrZero(ledgerRowValue(l, "source_id")) == invoice) return l;
        ADD_FAILURE() << "no line of invoice " << invoice;
        return LedgerRow{};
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
    const LedgerRow manual = state.lines()[0];
    const auto journal = statementLineTarget(gateway, manual);
    EXPECT_EQ(journal.kind, Kind::printJournal);
    EXPECT_EQ(journal.id, toIntOrZero(ledgerRowValue(manual, "journal_id")));
    LedgerRow gone = manual;
    setLedgerRowValue(gone, "journal_id", Value(std::int64_t{999999}));
    try {
        statementLineTarget(gateway, gone);
        ADD_FAILURE() << "a vanished journal opened";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "القيد غير موجود");
    }
    LedgerRow bare;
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
