// The final statements of real company files with the first-run chart: the worked periods (periodic and
// perpetual), the ledger of a first trading year, every edge the builder must get right, and the inventory
// valuation they rest on. Each case is built twice, from the lines alone and from the ledger totals, and
// both must read the same.

#include <gtest/gtest.h>

#include <functional>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "reports/statements/financial_statements_builder.h"
#include "reports/statements/inventory_valuation.h"
#include "reports/tests/statements_fixture.h"

namespace tesvar {
namespace {

using testing::linesText;
using testing::sectionsText;
using testing::StatementsCompany;

// The expected statements as text, one string for each side of an account. Within a string, " | "
// separates lines and " || " separates sections, and an empty string means that the side has no
// lines. Net sales is in halalas.
struct Paper {
    std::string tradingDebit, tradingCredit, profitLossDebit, profitLossCredit, assets, liabilities;
    Cents netSales = 0;
};

// One case: the settings, the journals and stock moves to write, the period, the expected paper
// and, where the paper is not enough, further checks. The settings change only the builder's
// context, so the same entries can be read under another configuration.
struct StatementCase {
    const char* name;
    std::map<std::string, std::string> settings;
    std::function<void(StatementsCompany&)> write;
    std::string from, to;
    Paper paper;
    // Empty by default. runCases tests it before the call, since calling an empty std::function
    // throws.
    std::function<void(const FinalStatements&)> more = {};
    // Amounts below the halala (never stored by the ledger's writers) are summed to the micro only from the lines.
    bool linesOnly = false;
};

// These five rows are printed even when all of them are zero, so a period without entries still
// has a full trading account.
const char* kEmptyTradingDebit =
    "بضاعة أول المدة 0.00 | المشتريات 0.00 | مردود المبيعات 0.00 | الإدخال 0.00 | الخصم الممنوح 0.00";

// Fills in the two amounts that most cases change and leaves the other fixed rows at zero. A tail
// must begin with " | ", because it is joined on as it stands.
std::string tradingDebit(const std::string& opening, const std::string& purchases, const std::string& tail = {}) {
    return "بضاعة أول المدة " + opening + " | المشتريات " + purchases +
           " | مردود المبيعات 0.00 | الإدخال 0.00 | الخصم الممنوح 0.00" + tail;
}
// A tail comes after the closing stock, which is where accounts with a trading row of their own
// and the stock adjustments are printed.
std::string tradingCredit(const std::string& sales, const std::string& closing, const std::string& tail = {}) {
    return "المبيعات " + sales + " | مردود المشتريات 0.00 | الإخراج 0.00 | الخصم المكتسب 0.00 | بضاعة آخر المدة " + closing + tail;
}

// Compares each side as text and then the rules that join the statements. The text in "how" names
// the case and the source of the amounts, so a failure shows which of the two builds went wrong.
void expectPaper(const FinalStatements& s, const Paper& p, const std::string& how) {
    EXPECT_EQ(linesText(s.trading.debitLines), p.tradingDebit) << how;
    EXPECT_EQ(linesText(s.trading.creditLines), p.tradingCredit) << how;
    EXPECT_EQ(linesText(s.profitLoss.debitLines), p.profitLossDebit) << how;
    EXPECT_EQ(linesText(s.profitLoss.creditLines), p.profitLossCredit) << how;
    EXPECT_EQ(sectionsText(s.assetSections), p.assets) << how;
    EXPECT_EQ(sectionsText(s.liabilitySections), p.liabilities) << how;
    EXPECT_EQ(s.netSalesCents, p.netSales) << how;
    // What holds for every statement: the income statement adds up, and the balance sheet shows the net result.
    EXPECT_EQ(s.netSalesCents - s.costOfSales(), s.grossResult()) << how;
    // With an unbalanced journal the two sides of the sheet are meant to differ by the journal's
    // difference, so equal totals are expected only when no such journal is listed.
    if (s.unbalancedJournals.empty()) EXPECT_EQ(s.assetsTotal(), s.liabilitiesTotal()) << how;
}

void runCases(const std::vector<StatementCase>& cases) {
    for (const auto& c : cases) {
        // Each case has its own company, written once. Both builds then read the same entries, so
        // any difference between them comes from the source of the amounts.
        StatementsCompany company;
        c.write(company);
        for (bool totals : {false, true}) {
            // The cases with amounts below the halala run only from the lines, where the small
            // parts are still added up.
            if (totals && c.linesOnly) continue;
            const std::string how = std::string(c.name) + (totals ? " (from the ledger totals)" : " (from the lines)");
            FinancialStatementsBuilder builder(&company.db(), company.context(c.settings), {.useLedgerTotals = totals});
            const FinalStatements s = builder.buildFinalStatements(c.from, c.to);
            expectPaper(s, c.paper, how);
            if (c.more) c.more(s);
        }
    }
}

TEST(FinalStatements, WorkedPeriodsPeriodicAndPerpetual) {
    // The stock left is 10 at 40 = 400 and comes from the move, not from the ledger, which has the
    // whole 1,000 in purchases. So the cost of sales is 1,000 - 400 = 600, the gross profit 900,
    // and the cash 1,500 - 1,000 = 500.
    auto firstYear = [](StatementsCompany& c) {
        c.post("2025-02-01", "purchase", {{"61", 1000, 0}, {"1311", 0, 1000}});
        c.post("2025-03-01", "sale", {{"1311", 1500, 0}, {"411", 0, 1500}});
        c.move("X", "2025-02-01", 10, 0, 40);
    };
    // The same trade under perpetual inventory: purchases go to the stock account 1232 and the
    // sale takes 600 out of it as cost on 73. There are no stock moves, so the closing 400 must
    // come from the ledger. The purchases row still shows 1,000, which is the cost of 600 and the
    // closing 400.
    auto perpetualYear = [](StatementsCompany& c) {
        c.post("2025-02-01", "purchase", {{"1232", 1000, 0}, {"1311", 0, 1000}});
        c.post("2025-03-01", "sale", {{"1311", 1500, 0}, {"411", 0, 1500}, {"73", 600, 0}, {"1232", 0, 600}});
    };
    const std::map<std::string, std::string> perpetual{{"system.inventory_method", "perpetual"}};
    runCases({
        {"a periodic year: purchases, a sale, stock valued from the moves",
         {},
         firstYear,
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("0.00", "1,000.00"), tradingCredit("1,500.00", "400.00"), "",
          "إجمالي الربح المنقول من المتاجرة 900.00", "الموجودات المتداولة: بضاعة آخر المدة 400.00 || النقدية: الصناديق 500.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 900.00", 150000}},
        {"a perpetual year shows the ledger in the periodic layout",
         perpetual,
         perpetualYear,
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("0.00", "1,000.00"), tradingCredit("1,500.00", "400.00"), "",
          "إجمالي الربح المنقول من المتاجرة 900.00", "الموجودات المتداولة: بضاعة آخر المدة 400.00 || النقدية: الصناديق 500.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 900.00", 150000}},
        {"a stock-take loss shows as an adjustment and stays an expense",
         perpetual,
         [&](StatementsCompany& c) {
             perpetualYear(c);
             // The loss lowers the closing stock to 350. Without the adjustment row the 50 would
             // count as cost of sales too: 1,500 + 350 + 50 - 1,000 keeps the gross profit at 900,
             // and the expense on 511 brings the net result to 850.
             c.post("2025-06-30", "stock_take", {{"511", 50, 0}, {"1232", 0, 50}});
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("0.00", "1,000.00"), tradingCredit("1,500.00", "350.00", " | تسويات المخزون 50.00"), "فروقات الجرد 50.00",
          "إجمالي الربح المنقول من المتاجرة 900.00", "الموجودات المتداولة: بضاعة آخر المدة 350.00 || النقدية: الصناديق 500.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 850.00", 150000}},
    });
}

// The first trading year of a shop (opening capital, a purchase with VAT, a sale, rent, paying the vendor),
// under periodic inventory; then the same year after its closing-stock and year-close journals, which leave
// all four statements as they were.
TEST(FinalStatements, FirstTradingYearAndItsStatementsAfterTheClose) {
    // Cash is 10,000 + 460 - 1,000 - 690 = 8,770. The vendor is owed 690 and paid 690, so his
    // account ends at zero and does not appear in the balance sheet.
    auto year = [](StatementsCompany& c) {
        // The vendor's account must exist before the purchase and the payment are posted to it.
        c.account("221001", "مورّد ب", "221", "liability", "credit");
        c.post("2025-01-01", "opening", {{"1311", 10000, 0}, {"2111", 0, 10000}});
        c.post("2025-01-10", "purchase", {{"61", 600, 0}, {"124", 90, 0}, {"221001", 0, 690}});
        c.post("2025-02-05", "sale", {{"1311", 460, 0}, {"411", 0, 400}, {"224", 0, 60}});
        c.post("2025-03-01", "payment", {{"505", 1000, 0}, {"1311", 0, 1000}});
        c.post("2025-03-15", "payment", {{"221001", 690, 0}, {"1311", 0, 690}});
        c.move("X", "2025-01-10", 10, 0, 60);
        c.move("X", "2025-02-05", 0, 4, 60);
        // The current quantity and cost are set apart from the moves. Both give 10 - 4 = 6 pieces
        // at 60, which is the closing stock of 360.
        c.stock("X", 6, 60);
    };
    // The VAT on purchases, 90, and on sales, 60, stand on opposite sides and are not netted. The
    // loss is shown as an asset section and the capital keeps its full 10,000.
    const Paper paper{tradingDebit("0.00", "600.00"),
                      tradingCredit("400.00", "360.00"),
                      "نقل وانتقال 1,000.00",
                      "إجمالي الربح المنقول من المتاجرة 160.00",
                      "الموجودات المتداولة: بضاعة آخر المدة 360.00 | ضريبة القيمة المضافة - المشتريات 90.00 || النقدية: الصناديق "
                      "8,770.00 || الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 840.00",
                      "المطاليب المتداولة: ضريبة القيمة المضافة - المبيعات 60.00 || حقوق الملكية: رأس المال 10,000.00",
                      40000};
    auto figures = [](const FinalStatements& s) {
        EXPECT_EQ(s.costOfSales(), 24000);
        EXPECT_EQ(s.grossResult(), 16000);
        EXPECT_EQ(s.expensesTotal(), 100000);
        EXPECT_EQ(s.netResult(), -84000);
        // The total includes the loss: 360 + 90 + 8,770 + 840 = 10,060, which equals 60 of VAT and
        // 10,000 of capital.
        EXPECT_EQ(s.assetsTotal(), 1006000);
        EXPECT_EQ(s.journalDifferenceCents, 0);
        EXPECT_TRUE(s.unbalancedJournals.empty());
    };
    runCases({
        {"the year", {}, year, "2025-01-01", "2025-12-31", paper, figures},
        {"the year after its close",
         {},
         [&](StatementsCompany& c) {
             year(c);
             // This entry puts the closing stock of 360 into the ledger. The stock is already in
             // the statements at its value from the moves, so counting the entry as well would
             // show it twice.
             c.post("2025-12-31", "closing_stock", {{"1232", 360, 0}, {"72", 0, 360}});
             // The close empties the result accounts and takes the loss of 840 out of the capital
             // through account 92. Counted as an ordinary journal it would leave sales, purchases
             // and expenses at zero and the capital at 9,160, and the year could no longer be
             // read.
             c.post("2025-12-31", "year_close",
                    {{"411", 400, 0}, {"505", 0, 1000}, {"61", 0, 600}, {"72", 360, 0}, {"92", 0, 840}, {"92", 840, 0}, {"2111", 840, 0}});
         },
         "2025-01-01",
         "2025-12-31",
         paper,
         figures},
    });
}

// Opening stock recorded by the item card or a workbook import writes stock moves and no journal: under periodic
// inventory the trading account takes it from the moves (else the closing stock alone would read as profit), and
// the balance sheet carries it as equity brought in before the period. An opening journal that already holds the
// stock (a new year's file) is not counted twice.
TEST(FinalStatements, OpeningStockRecordedWithoutAJournal) {
    // Writes the opening move straight into the table, with no journal beside it, since that is
    // the situation under test. The total cost is the quantity times the unit cost, so 10 at 50
    // gives 500.
    auto openingMove = [](StatementsCompany& c, const std::string& date, double qty, double cost) {
        c.db().execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
                       "total_cost) VALUES ('opening', 0, ?, ?, 1, ?, 0, ?, ?)",
                       {date, c.item("X"), qty, cost, qty * cost});
    };
    // Two of the ten pieces leave at a cost of 50, so the closing stock is 8 × 50 = 400, the cost
    // of sales 500 - 400 = 100 and the gross profit 300 - 100 = 200.
    auto sale = [](StatementsCompany& c) {
        c.post("2025-03-02", "sale", {{"1311", 300, 0}, {"411", 0, 300}});
        c.move("X", "2025-03-02", 0, 2, 50);
    };
    runCases({
        {"an import's opening stock inside the period",
         {},
         [&](StatementsCompany& c) {
             // No journal holds the 500, so the sheet would lack a source for it. The equity line
             // for earlier periods takes it: 400 of stock and 300 of cash equal 500 + 200.
             openingMove(c, "2025-03-01", 10, 50);
             sale(c);
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("500.00", "0.00"), tradingCredit("300.00", "400.00"), "", "إجمالي الربح المنقول من المتاجرة 200.00",
          "الموجودات المتداولة: بضاعة آخر المدة 400.00 || النقدية: الصناديق 300.00",
          "حقوق الملكية: أرباح مدوّرة (قبل الفترة) 500.00 | صافي الربح (منقول من الأرباح والخسائر) 200.00", 30000}},
        {"a new year's opening journal already holds the same stock",
         {},
         [&](StatementsCompany& c) {
             // Here the ledger has the same 500 on the stock account against the capital. The
             // opening value stays at 500 and not 1,000, and the equity is the capital alone, with
             // no line for earlier periods.
             c.post("2025-01-01", "opening", {{"1232", 500, 0}, {"2111", 0, 500}});
             openingMove(c, "2025-01-01", 10, 50);
             sale(c);
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("500.00", "0.00"), tradingCredit("300.00", "400.00"), "", "إجمالي الربح المنقول من المتاجرة 200.00",
          "الموجودات المتداولة: بضاعة آخر المدة 400.00 || النقدية: الصناديق 300.00",
          "حقوق الملكية: رأس المال 500.00 | صافي الربح (منقول من الأرباح والخسائر) 200.00", 30000}},
        {"opening stock before the period is the opening value, once",
         {},
         [&](StatementsCompany& c) {
             // The move is dated before the period, so it is already part of the opening value and
             // must not be added again as an opening entry of the period.
             openingMove(c, "2024-12-20", 10, 50);
             sale(c);
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("500.00", "0.00"), tradingCredit("300.00", "400.00"), "", "إجمالي الربح المنقول من المتاجرة 200.00",
          "الموجودات المتداولة: بضاعة آخر المدة 400.00 || النقدية: الصناديق 300.00",
          "حقوق الملكية: أرباح مدوّرة (قبل الفترة) 500.00 | صافي الربح (منقول من الأرباح والخسائر) 200.00", 30000}},
    });
}

TEST(FinalStatements, EveryEdgeOfTheChartAndTheLedger) {
    // The trading credit side with no sales and no closing stock, shared by the cases below that
    // have neither.
    const std::string zeroCredit = tradingCredit("0.00", "0.00");
    runCases({
        {"no journals at all", {}, [](StatementsCompany&) {}, "2025-01-01", "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "", "إجمالي الربح المنقول من المتاجرة 0.00", "", "", 0},
         [](const FinalStatements& s) { EXPECT_TRUE(s.unbalancedJournals.empty()); }},
        {"a child of the sales account counts as sales",
         {},
         [](StatementsCompany& c) {
             // The settings name 411 for sales. Amounts on an account below it are added to the
             // sales row and to net sales, and the child's own name does not appear.
             c.account("4111", "مبيعات الفرع", "411", "revenue", "credit");
             c.post("2025-05-01", "sale", {{"1311", 250, 0}, {"4111", 0, 250}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("250.00", "0.00"), "", "إجمالي الربح المنقول من المتاجرة 250.00",
          "النقدية: الصناديق 250.00", "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 250.00", 25000}},
        {"an expense under the purchases closed into profit and loss goes there",
         {},
         [](StatementsCompany& c) {
             // The last argument is the account that this one is closed into. 92 is the profit and
             // loss account, and that link counts for more than the place under the purchases
             // account 61, so the purchases row stays at 0.00.
             c.account("611", "مشتريات إدارية", "61", "expense", "debit", "92");
             c.post("2025-05-01", "payment", {{"611", 100, 0}, {"1311", 0, 100}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "مشتريات إدارية 100.00", "إجمالي الربح المنقول من المتاجرة 0.00",
          "النقدية: الصناديق -100.00 || الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 100.00", "", 0}},
        {"an account closed into the trading account is its own trading row, also at 0.00",
         {},
         [](StatementsCompany& c) {
             // Closed into 91, the trading account. The two entries cancel out, yet the row is
             // still printed at 0.00, while the balance sheet leaves out accounts that end at
             // zero.
             c.account("45", "عمولات", "4", "revenue", "credit", "91");
             c.post("2025-05-01", "receipt", {{"1311", 50, 0}, {"45", 0, 50}});
             c.post("2025-05-02", "payment", {{"45", 50, 0}, {"1311", 0, 50}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("0.00", "0.00", " | عمولات 0.00"), "", "إجمالي الربح المنقول من المتاجرة 0.00", "", "", 0}},
        {"a trading account closed into profit and loss stays in the trading account",
         {},
         [](StatementsCompany& c) {
             // The category "trading" decides before the closing link to 92. The 70 counts in the
             // gross profit but not in net sales, which stays at zero.
             c.account("46", "إيراد متاجرة", "4", "trading", "credit", "92");
             c.post("2025-05-01", "receipt", {{"1311", 70, 0}, {"46", 0, 70}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("0.00", "0.00", " | إيراد متاجرة 70.00"), "", "إجمالي الربح المنقول من المتاجرة 70.00",
          "النقدية: الصناديق 70.00", "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 70.00", 0}},
        {"a stock-in posted to the purchases account is stock in, not purchases",
         {},
         [](StatementsCompany& c) {
             // Both entries debit account 61, so only the document type tells them apart: 30 is a
             // purchase and 80 is stock in. With no sales and no stock left, the 110 becomes a
             // gross loss and is carried to the debit side of profit and loss.
             c.post("2025-05-01", "purchase", {{"61", 30, 0}, {"1311", 0, 30}});
             c.post("2025-05-02", "stock_in", {{"61", 80, 0}, {"1311", 0, 80}});
         },
         "2025-01-01",
         "2025-12-31",
         {"بضاعة أول المدة 0.00 | المشتريات 30.00 | مردود المبيعات 0.00 | الإدخال 80.00 | الخصم الممنوح 0.00", zeroCredit,
          "إجمالي الخسارة المنقول من المتاجرة 110.00", "",
          "النقدية: الصناديق -110.00 || الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 110.00", "", 0}},
        {"periodic stock shows its value, and the ledger's difference goes through the result",
         {},
         [](StatementsCompany& c) {
             // The ledger says 500 and the moves say 10 × 30 = 300. The balance sheet shows the
             // 300, and the other 200 passes through the trading account as a loss, so the sides
             // still agree: 300 + 200 = 500 of capital.
             c.post("2025-01-01", "opening", {{"1232", 500, 0}, {"2111", 0, 500}});
             c.move("X", "2025-01-01", 10, 0, 30);
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("500.00", "0.00"), tradingCredit("0.00", "300.00"), "إجمالي الخسارة المنقول من المتاجرة 200.00", "",
          "الموجودات المتداولة: بضاعة آخر المدة 300.00 || الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 200.00",
          "حقوق الملكية: رأس المال 500.00", 0}},
        {"a year close inside the period is ignored, one before it counts in the balances",
         {},
         [](StatementsCompany& c) {
             c.post("2024-06-01", "sale", {{"1311", 500, 0}, {"411", 0, 500}});
             // This close is before the period, so it counts: the 500 earned in 2024 is capital
             // and there is no line for earlier profits.
             c.post("2024-12-31", "year_close", {{"411", 500, 0}, {"2111", 0, 500}});
             c.post("2025-06-01", "sale", {{"1311", 300, 0}, {"411", 0, 300}});
             // This one is inside the period. If it counted, account 411 would end at zero and the
             // capital at 800, and the period would show no profit.
             c.post("2025-12-31", "year_close", {{"411", 300, 0}, {"2111", 0, 300}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("300.00", "0.00"), "", "إجمالي الربح المنقول من المتاجرة 300.00",
          "النقدية: الصناديق 800.00",
          "حقوق الملكية: رأس المال 500.00 | صافي الربح (منقول من الأرباح والخسائر) 300.00", 30000}},
        {"a journal 0.004 apart still balances",
         {},
         [](StatementsCompany& c) { c.post("2025-03-01", "sale", {{"1311", 100.004, 0}, {"411", 0, 100}}); },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("100.00", "0.00"), "", "إجمالي الربح المنقول من المتاجرة 100.00",
          "النقدية: الصناديق 100.00", "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 100.00", 10000},
         [](const FinalStatements& s) {
             // The debit side is 100.004 and the credit side 100. A difference of 0.004 is under
             // half a halala, so it rounds to zero and the journal is not listed.
             EXPECT_EQ(s.journalDifferenceCents, 0);
             EXPECT_TRUE(s.unbalancedJournals.empty());
         }},
        {"half a halala apart lists the journals and rounds the liabilities to their own total",
         {},
         [](StatementsCompany& c) {
             // The two journals differ by 0.004 and 0.01, together 0.014, which rounds to one
             // halala. Only J-2 reaches the limit by itself, so only J-2 is listed.
             c.post("2025-03-01", "sale", {{"1311", 100.004, 0}, {"411", 0, 100}}, "J-1");
             c.post("2025-03-02", "sale", {{"1311", 100.01, 0}, {"411", 0, 100}}, "J-2");
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("200.00", "0.00"), "", "إجمالي الربح المنقول من المتاجرة 200.00",
          "النقدية: الصناديق 200.01", "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 200.00", 20000},
         [](const FinalStatements& s) {
             // The assets are 200.01 and the other side 200.00. Each side is rounded from its own
             // sum, so the difference stays visible and is not pushed into a line.
             EXPECT_EQ(s.journalDifferenceCents, 1);
             EXPECT_EQ(s.unbalancedJournals, std::vector<std::string>{"J-2 · 2025-03-02 · 0.01"});
         }},
        {"accumulated depreciation lowers the fixed assets",
         {},
         [](StatementsCompany& c) {
             // Account 223 has a credit balance but is shown as a negative line beside the
             // building: 5,000 - 300 = 4,700 of fixed assets, and the loss of 300 brings the
             // assets back to the capital of 5,000.
             c.post("2025-01-01", "opening", {{"112", 5000, 0}, {"2111", 0, 5000}});
             c.post("2025-12-31", "depreciation", {{"507", 300, 0}, {"223", 0, 300}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "اهتلاكات 300.00", "إجمالي الربح المنقول من المتاجرة 0.00",
          "الموجودات الثابتة: المباني والعقارات 5,000.00 | مجمع الاهتلاك -300.00 || الخسائر: صافي الخسارة (منقولة من الأرباح "
          "والخسائر) 300.00",
          "حقوق الملكية: رأس المال 5,000.00", 0}},
        {"without a fixed-assets account depreciation has a section of its own",
         {{"acc.fixed_assets", "999"}},
         [](StatementsCompany& c) {
             // The setting names code 999, which the chart does not have, so there is no section
             // to join. The depreciation still has to appear, or the assets would be 300 too high
             // against the capital.
             c.post("2025-01-01", "opening", {{"1311", 5000, 0}, {"2111", 0, 5000}});
             c.post("2025-12-31", "depreciation", {{"507", 300, 0}, {"223", 0, 300}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "اهتلاكات 300.00", "إجمالي الربح المنقول من المتاجرة 0.00",
          "النقدية: الصناديق 5,000.00 || الأصول الثابتة: مجمع الاهتلاك -300.00 || الخسائر: صافي الخسارة (منقولة من الأرباح "
          "والخسائر) 300.00",
          "حقوق الملكية: رأس المال 5,000.00", 0}},
        {"an employee owed his settlement is a current liability, another's advance stays an asset",
         {{"acc.employees", "125"}},
         [](StatementsCompany& c) {
             // Employee accounts sit under the one named in the settings, and each is judged by
             // its own balance. Netting them would give a single asset of 1,000 - 3,000 = -2,000
             // and hide both the advance and the debt.
             c.account("125", "ذمم الموظفين", "12", "asset");
             c.account("125001", "أحمد", "125", "asset");
             c.account("125002", "سالم", "125", "asset");
             c.post("2025-01-01", "opening", {{"1311", 10000, 0}, {"2111", 0, 10000}});
             c.post("2025-03-01", "loan", {{"125001", 1000, 0}, {"1311", 0, 1000}});
             c.post("2025-12-31", "hr_settlement", {{"501", 3000, 0}, {"125002", 0, 3000}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "رواتب وأجور 3,000.00", "إجمالي الربح المنقول من المتاجرة 0.00",
          "الموجودات المتداولة: ذمم الموظفين 1,000.00 || النقدية: الصناديق 9,000.00 || الخسائر: صافي الخسارة (منقولة من "
          "الأرباح والخسائر) 3,000.00",
          "المطاليب المتداولة: مستحقات الموظفين 3,000.00 || حقوق الملكية: رأس المال 10,000.00", 0}},
        {"a loss this period after profits before it",
         {},
         [](StatementsCompany& c) {
             // No close was posted for 2024, so its profit of 1,000 is still on the sales account
             // and is shown as carried over. The loss of 400 is not set off against it: cash of
             // 600 and the loss of 400 equal the 1,000.
             c.post("2024-06-01", "sale", {{"1311", 1000, 0}, {"411", 0, 1000}});
             c.post("2025-06-01", "payment", {{"505", 400, 0}, {"1311", 0, 400}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, zeroCredit, "نقل وانتقال 400.00", "إجمالي الربح المنقول من المتاجرة 0.00",
          "النقدية: الصناديق 600.00 || الخسائر: صافي الخسارة (منقولة من الأرباح والخسائر) 400.00",
          "حقوق الملكية: أرباح مدوّرة (قبل الفترة) 1,000.00", 0}},
        {"the balance sheet shows the net result of the profit and loss account to the cent",
         {},
         [](StatementsCompany& c) {
             // The exact result is 100.004 - 50.006 = 49.998, which alone would round to 50.00,
             // but the printed lines give 100.00 - 50.01 = 49.99. The balance sheet repeats the
             // 49.99, and the remaining halala goes to the line for earlier profits so that the
             // sides agree.
             c.post("2025-03-01", "sale", {{"1311", 100.004, 0}, {"411", 0, 100.004}});
             c.post("2025-03-02", "payment", {{"505", 50.006, 0}, {"1311", 0, 50.006}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("100.00", "0.00"), "نقل وانتقال 50.01", "إجمالي الربح المنقول من المتاجرة 100.00",
          "النقدية: الصناديق 50.00",
          "حقوق الملكية: أرباح مدوّرة (قبل الفترة) 0.01 | صافي الربح (منقول من الأرباح والخسائر) 49.99", 10000},
         [](const FinalStatements& s) { EXPECT_EQ(s.netResult(), 4999); },
         true},
        {"loops in the parent links end, in the paths and in the groups",
         {{"acc.sales", "84"}},
         [](StatementsCompany& c) {
             // Account 81 is made first without a parent, since 82 must have it to hang under. The
             // update then puts 81 under 82 and closes the loop, which a walk up the parents must
             // notice in order to end.
             c.account("81", "حلقة أ", "", "expense");
             c.account("82", "حلقة ب", "81", "expense");
             c.db().execute("UPDATE accounts SET parent_id = ? WHERE code = '81'", {c.id("82")});
             c.account("83", "أصل نفسه", "", "expense");
             // An account that is its own parent is the shortest loop. It must end as well and
             // keep its 5.00 under its own name.
             c.db().execute("UPDATE accounts SET parent_id = id WHERE code = '83'");
             c.account("84", "مبيعات أ", "", "revenue", "credit");
             c.account("85", "مبيعات ب", "84", "revenue", "credit");
             // The sales account named in the settings is itself in a loop with 85. The 20 posted
             // to 85 must still be found under 84, and counted once.
             c.db().execute("UPDATE accounts SET parent_id = ? WHERE code = '84'", {c.id("85")});
             // The 10 posted to 81 is printed under the name of 82, the other account of the loop,
             // because the grouping climbs one step and then stops.
             c.post("2025-05-01", "payment", {{"81", 10, 0}, {"83", 5, 0}, {"1311", 0, 15}});
             c.post("2025-05-02", "sale", {{"1311", 20, 0}, {"85", 0, 20}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, tradingCredit("20.00", "0.00"), "حلقة ب 10.00 | أصل نفسه 5.00",
          "إجمالي الربح المنقول من المتاجرة 20.00", "النقدية: الصناديق 5.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 5.00", 2000}},
    });
}

// A disposal's gain is posted to code 44, which the settings also name for stock out: whatever the account's
// category, the gain goes to the profit and loss account and only the stock-out part to «الإخراج».
TEST(FinalStatements, DisposalGainNeverEntersTheTradingAccount) {
    // Account 44 is put in the trading category first, the setting in which a gain posted to it
    // could most easily end up in the trading account.
    auto stockOut = [](StatementsCompany& c) {
        c.db().execute("UPDATE accounts SET category = 'trading' WHERE code = '44'");
        c.post("2025-04-01", "stock_out", {{"121", 200, 0}, {"44", 0, 200}});
    };
    // The stock-out part of 44 moves to its own row and the account's row stays behind at 0.00.
    // Net sales is 200 with no sales at all, so stock out counts in it.
    const std::string trading =
        "المبيعات 0.00 | مردود المشتريات 0.00 | الإخراج 200.00 | الخصم المكتسب 0.00 | بضاعة آخر المدة 0.00 | إيرادات أخرى 0.00";
    runCases({
        {"stock out alone", {}, stockOut, "2025-01-01", "2025-12-31",
         {kEmptyTradingDebit, trading, "", "إجمالي الربح المنقول من المتاجرة 200.00", "الموجودات المتداولة: الزبائن 200.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 200.00", 20000}},
        {"with a disposal gain of 1,000",
         {},
         [&](StatementsCompany& c) {
             stockOut(c);
             // The gain uses the same account as the stock out, and only the document type
             // separates them. The trading text is the same in both cases, and the 1,000 appears
             // on the credit side of profit and loss, for a net result of 200 + 1,000 = 1,200.
             c.post("2025-06-01", "asset_disposal", {{"1311", 1000, 0}, {"44", 0, 1000}});
         },
         "2025-01-01",
         "2025-12-31",
         {kEmptyTradingDebit, trading, "", "إجمالي الربح المنقول من المتاجرة 200.00 | إيرادات أخرى 1,000.00",
          "الموجودات المتداولة: الزبائن 200.00 || النقدية: الصناديق 1,000.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 1,200.00", 20000}},
    });
}

TEST(FinalStatements, AFailingQueryReachesTheCallerWithNothingBuilt) {
    StatementsCompany company;
    company.post("2025-03-01", "sale", {{"1311", 100, 0}, {"411", 0, 100}});
    // The journal can still be read, so the build fails only when it comes to the stock. The
    // caller must get the exception and not statements that show the stock as zero.
    company.db().execute("DROP TABLE stock_moves");
    FinancialStatementsBuilder builder(&company.db(), company.context());
    EXPECT_THROW(builder.buildFinalStatements("2025-01-01", "2025-12-31"), DbException);
    // A builder without a database is refused by its constructor, with the same exception type as
    // a failing query.
    EXPECT_THROW(FinancialStatementsBuilder(nullptr, company.context()), DbException);
}

// An item is valued on its own account, else on that of its group, else on the default. The items
// A to G each show one branch of this or one rounding edge, so each expected amount can be traced
// to a single item.
TEST(InventoryValuation, ValuesEachItemOnItsPostingAccount) {
    StatementsCompany c;
    c.account("1234", "مخزون أ", "123", "asset");
    c.account("1235", "مخزون ب", "123", "asset");
    c.account("1236", "مخزون ج", "123", "asset");
    c.db().execute("INSERT INTO item_groups (code, name, inventory_account_id) VALUES ('G', 'مجموعة', ?)", {c.id("1231")});
    // The group was inserted just before in a database of this test alone, so the highest id is
    // its id.
    const auto group = queryInt(c.db(), "SELECT MAX(id) FROM item_groups");
    auto own = [&](const std::string& item, const std::string& code) {
        c.db().execute("UPDATE items SET inventory_account_id = ? WHERE id = ?", {c.id(code), c.item(item)});
    };
    // 10 × 2.5 = 25 on the item's own account 1233.
    c.stock("A", 10, 2.5);
    own("A", "1233");
    c.stock("B", 4, 3);
    c.db().execute("UPDATE items SET group_id = ? WHERE id = ?", {group, c.item("B")});
    // C has neither an account of its own nor a group, so it falls on the default 1232. The
    // negative quantity is kept: -2 × 5 = -10.
    c.stock("C", -2, 5);
    // A zero quantity leaves no entry at all, so 1234 is absent from the values, although it is
    // still among the inventory accounts.
    c.stock("D", 0, 7);
    own("D", "1234");
    c.stock("F", 1, 1.125);
    own("F", "1235");
    // -0.004 rounds to 0, but the quantity is not zero, so the account keeps its entry. The
    // skipping goes by the quantity and not by the value.
    c.stock("G", -1, 0.004);
    own("G", "1236");
    // E has moves but no current quantity, so it counts only when a date is asked for: 10 - 4 = 6
    // pieces at 2 give 12 on 31 January.
    c.move("E", "2025-01-01", 10, 0, 2);
    c.move("E", "2025-01-31", 0, 4, 2);
    c.move("E", "2025-02-01", 5, 0, 1);

    InventoryValuationService service(&c.db(), c.context());
    using Values = std::map<std::int64_t, double>;
    // Without a date the values come from the current quantity and cost of the items. With a date
    // they come from the moves up to that day, so the items that have no moves drop out below.
    EXPECT_EQ(service.stockValueByInventoryAccount(std::nullopt),
              (Values{{c.id("1233"), 25}, {c.id("1231"), 12}, {c.id("1232"), -10}, {c.id("1235"), 1.13}, {c.id("1236"), 0}}))
        << "own account, the group's, the default; zero quantities skipped; 1.125 → 1.13; −0.004 → 0 kept";
    EXPECT_EQ(service.stockValueByInventoryAccount("2025-01-31"), (Values{{c.id("1232"), 12}}))
        << "moves of the day count, the next day's do not";
    EXPECT_EQ(service.stockValueByInventoryAccount("2024-12-31"), Values{});
    // The accounts named by an item or a group together with the default. This does not depend on
    // stock, so 1234 is in the set although its only item has none.
    EXPECT_EQ(service.inventoryAccountIds({}),
              (std::set<std::int64_t>{c.id("1231"), c.id("1232"), c.id("1233"), c.id("1234"), c.id("1235"), c.id("1236")}));

    // Code 9999 is not in the chart, so there is no default account. C then has nowhere to go, and
    // its -10 leaves the values instead of landing on some other account.
    InventoryValuationService noDefault(&c.db(), c.context({{"acc.inventory", "9999"}}));
    EXPECT_EQ(noDefault.defaultInventoryAccountId(), std::nullopt);
    EXPECT_EQ(noDefault.stockValueByInventoryAccount(std::nullopt),
              (Values{{c.id("1233"), 25}, {c.id("1231"), 12}, {c.id("1235"), 1.13}, {c.id("1236"), 0}}))
        << "an item with no account anywhere is left out";
    // The ids passed in are added to the set, except 0, which stands for no account. Without a
    // default, 1232 is no longer in it.
    EXPECT_EQ(noDefault.inventoryAccountIds({0, 77}),
              (std::set<std::int64_t>{77, c.id("1231"), c.id("1233"), c.id("1234"), c.id("1235"), c.id("1236")}));
}

}  // namespace
}  // namespace tesvar
