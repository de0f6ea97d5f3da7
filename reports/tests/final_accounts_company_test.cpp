// The final accounts of a company as the first-run wizard makes it, written only through the services a user
// reaches: five items imported from a workbook with their opening quantities (periodic inventory, the default),
// capital paid into the cash box, two cash sales, salaries paid, and a fixed asset bought on 1 July and
// depreciated at the year's end. The trading account carries the opening stock, the gross profit is what
// arithmetic by hand gives, the year's loss reads as a loss, and the accumulated depreciation lowers the fixed
// assets instead of sitting among what the company owes.

#include <gtest/gtest.h>

#include "accounting/journals/journal_service.h"
#include "core/format/numbers.h"
#include "reports/assets/fixed_assets.h"
#include "reports/closing/year_close.h"
#include "reports/exchange/import_run.h"
#include "reports/ledger/final_accounts_state.h"
#include "reports/statements/financial_statements_builder.h"
#include "reports/tests/exchange_company.h"
#include "reports/tests/statements_fixture.h"
#include "trade/documents/document_service.h"
#include "trade/documents/trading_document.h"

namespace tesvar {
namespace {

using testing::ExchangeCompany;
using testing::linesText;
using testing::sectionsText;

std::vector<std::string> itemRow(const std::string& code, const std::string& name, const std::string& cost,
                                 const std::string& qty) {
    std::vector<std::string> row(12);
    row[0] = code;
    row[1] = name;
    row[5] = cost;
    row[9] = qty;
    return row;
}

DocumentLine saleLine(ExchangeCompany& company, const std::string& code, double qty, double price) {
    DocumentLine l;
    l.item_id = company.count("SELECT id FROM items WHERE code = ?", {code});
    l.qty = qty;
    l.price = price;
    l.tax_rate = 15;
    l.unit_name = "قطعة";
    l.item_name = code;
    return l;
}

std::int64_t accountId(ExchangeCompany& company, const std::string& code) {
    return company.count("SELECT id FROM accounts WHERE code = ?", {code});
}

// Every cell of a statement's rows as "label amount", joined by " | ".
std::string rowsText(const FinalStatements& s, FinalStatementKind kind) {
    std::string out;
    for (const StatementTableRow& row : statementTableRows(s, kind))
        for (const auto& cell : row.cells) out += cell.label + " " + cell.amount + " | ";
    return out;
}

TEST(FinalAccountsOfACompanyFile, ImportedOpeningStockSalesSalariesAndAFixedAsset) {
    ExchangeCompany company;
    // A manager: every right the walk needs.
    InventoryContext context = company.context();
    context.ledger.hasPermission = [](std::string_view) { return true; };

    // Five items with their opening quantities: 1 000 + 1 000 + 1 200 + 820 + 1 780 = 5 800.00.
    auto in = company.input(ImportKind::items, {itemRow("A", "طابعة", "100", "10"), itemRow("B", "شاشة", "50", "20"),
                                                itemRow("C", "لوحة مفاتيح", "30", "40"), itemRow("D", "فأرة", "41", "20"),
                                                itemRow("E", "كابل", "17.8", "100")});
    in.today = "2026-01-01";
    const ImportOutcome imported = runMasterDataImport(in);
    ASSERT_FALSE(imported.error) << *imported.error;
    ASSERT_EQ(company.number("SELECT SUM(total_cost) FROM stock_moves WHERE doc_type = 'opening'"), 5800);

    JournalService journals(company.db.get(), context.ledger);
    const std::int64_t cash = accountId(company, "1311");
    journals.postCashVoucher(cash, "2026-01-02", "رأس المال المدفوع", true, std::nullopt, 40000, accountId(company, "2111"), 1);

    // Two cash sales: 1 400.00 and 324.00 before VAT, costing 100 + 50 and 41 of the opening stock.
    DocumentService documents(company.db.get(), context);
    for (std::vector<DocumentLine> lines : {std::vector<DocumentLine>{saleLine(company, "A", 1, 1000), saleLine(company, "B", 1, 400)},
                                            std::vector<DocumentLine>{saleLine(company, "D", 1, 324)}}) {
        TradeDocument sale = newTradeDocument("sale");
        sale.doc_date = "2026-03-15";
        sale.warehouse_id = 3;
        sale.lines = std::move(lines);
        documents.saveTradeDocument(sale, 1);
    }

    journals.postCashVoucher(cash, "2026-06-30", "رواتب", false, std::nullopt, 14998.75, accountId(company, "501"), 1);

    // A server bought on 1 July, paid from the cash box, depreciated for its half year on 31 December.
    FixedAssetService assets(company.db.get(), context.ledger);
    FixedAsset server = newFixedAsset("2026-07-01");
    server.code = "1";
    server.name = "خادم";
    server.cost = 12000;
    server.life_years = 5;
    server.account_id = accountId(company, "115");
    assets.saveAsset(server, cash, 1);
    EXPECT_DOUBLE_EQ(assets.runDepreciation("2026-12-31", false, 1).total, 1200);

    const FinalStatements s =
        FinancialStatementsBuilder(company.db.get(), context.ledger).buildFinalStatements("2026-01-01", "2026-12-31");

    // Opening 5 800.00, closing 5 800 − 191 = 5 609.00: gross profit 1 724 + 5 609 − 5 800 = 1 533.00.
    EXPECT_EQ(linesText(s.trading.debitLines),
              "بضاعة أول المدة 5,800.00 | المشتريات 0.00 | مردود المبيعات 0.00 | الإدخال 0.00 | الخصم الممنوح 0.00");
    EXPECT_EQ(linesText(s.trading.creditLines),
              "المبيعات 1,724.00 | مردود المشتريات 0.00 | الإخراج 0.00 | الخصم المكتسب 0.00 | بضاعة آخر المدة 5,609.00");
    EXPECT_EQ(s.grossResult(), 153300);
    EXPECT_EQ(s.netSalesCents, 172400);
    EXPECT_EQ(s.costOfSales(), 19100);

    // Expenses 14 998.75 + 1 200.00 against the gross profit: a loss of 14 665.75, read as one.
    EXPECT_EQ(linesText(s.expenseLines), "رواتب وأجور 14,998.75 | اهتلاكات 1,200.00");
    EXPECT_EQ(s.netResult(), -1466575);
    EXPECT_NE(rowsText(s, FinalStatementKind::pl).find("صافي الخسارة (بعد خصم المصروفات من إجمالي الربح) 14,665.75"),
              std::string::npos)
        << rowsText(s, FinalStatementKind::pl);
    EXPECT_NE(rowsText(s, FinalStatementKind::income).find("صافي الدخل / الخسارة للفترة -14,665.75"), std::string::npos)
        << rowsText(s, FinalStatementKind::income);

    // The asset at cost, on the computers account it stands on, less its depreciation among the fixed assets;
    // nothing of it among the liabilities.
    const std::string assetSide = sectionsText(s.assetSections);
    EXPECT_EQ(assetSide,
              "الموجودات المتداولة: بضاعة آخر المدة 5,609.00 || النقدية: الصناديق 14,983.85 || "
              "الموجودات الثابتة: أجهزة حاسوب وطرفيات 12,000.00 | مجمع الاهتلاك -1,200.00 || "
              "الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 14,665.75");
    EXPECT_EQ(sectionsText(s.liabilitySections).find("اهتلاك"), std::string::npos) << sectionsText(s.liabilitySections);
    EXPECT_EQ(s.journalDifferenceCents, 0);
    EXPECT_TRUE(isBalanceSheetBalanced(s)) << assetSide << "\n" << sectionsText(s.liabilitySections);
    EXPECT_EQ(s.laterJournals, 0);
    // Stopping a day short leaves the year-end depreciation out, and the statements count what they left out.
    const FinalStatements short_ =
        FinancialStatementsBuilder(company.db.get(), context.ledger).buildFinalStatements("2026-01-01", "2026-12-30");
    EXPECT_EQ(short_.laterJournals, 1);
    EXPECT_EQ(short_.lastLaterJournalDay, "2026-12-31");
    EXPECT_EQ(short_.netResult(), -1346575);

    // Closing the year books the same result: the opening stock the import brought in is charged to the
    // year's trading as the statements charge it.
    const ToolRunResult closed = LedgerMaintenanceService(company.db.get(), context.ledger).closeFiscalYear("2026-01-01", "2026-12-31", 1);
    ASSERT_TRUE(closed.ok) << closed.message;
    EXPECT_EQ(closed.message.rfind("صافي خسارة 14,665.75", 0), 0u) << closed.message;
    EXPECT_DOUBLE_EQ(company.number("SELECT SUM(l.debit) - SUM(l.credit) FROM journal_lines l JOIN journals j ON j.id = "
                                    "l.journal_id JOIN accounts a ON a.id = l.account_id WHERE j.source_type = 'closing_stock' "
                                    "AND a.code = '213'"),
                     -5800)
        << "the stock brought in is equity the company started with";
    EXPECT_NEAR(company.number("SELECT SUM(debit) - SUM(credit) FROM journal_lines"), 0, 0.001);
    // The year's statements read the same after its close.
    const FinalStatements after =
        FinancialStatementsBuilder(company.db.get(), context.ledger).buildFinalStatements("2026-01-01", "2026-12-31");
    EXPECT_EQ(linesText(after.trading.debitLines), linesText(s.trading.debitLines));
    EXPECT_EQ(after.grossResult(), 153300);
    EXPECT_EQ(after.netResult(), -1466575);
    EXPECT_EQ(sectionsText(after.assetSections), assetSide);
    EXPECT_TRUE(isBalanceSheetBalanced(after)) << sectionsText(after.liabilitySections);
}

}  // namespace
}  // namespace tesvar
