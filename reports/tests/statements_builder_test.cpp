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

struct Paper {
    std::string tradingDebit, tradingCredit, profitLossDebit, profitLossCredit, assets, liabilities;
    Cents netSales = 0;
};

struct StatementCase {
    const char* name;
    std::map<std::string, std::string> settings;
    std::function<void(StatementsCompany&)> write;
    std::string from, to;
    Paper paper;
    std::function<void(const FinalStatements&)> more = {};
};

const char* kEmptyTradingDebit =
    "بضاعة أول المدة 0.00 | المشتريات 0.00 | مردود المبيعات 0.00 | الإدخال 0.00 | الخصم الممنوح 0.00";

std::string tradingDebit(const std::string& opening, const std::string& purchases, const std::string& tail = {}) {
    return "بضاعة أول المدة " + opening + " | المشتريات " + purchases +
           " | مردود المبيعات 0.00 | الإدخال 0.00 | الخصم الممنوح 0.00" + tail;
}
std::string tradingCredit(const std::string& sales, const std::string& closing, const std::string& tail = {}) {
    return "المبيعات " + sales + " | مردود المشتريات 0.00 | الإخراج 0.00 | الخصم المكتسب 0.00 | بضاعة آخر المدة " + closing + tail;
}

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
    if (s.unbalancedJournals.empty()) EXPECT_EQ(s.assetsTotal(), s.liabilitiesTotal()) << how;
}

void runCases(const std::vector<StatementCase>& cases) {
    for (const auto& c : cases) {
        StatementsCompany company;
        c.write(company);
        for (bool totals : {false, true}) {
            const std::string how = std::string(c.name) + (totals ? " (from the ledger totals)" : " (from the lines)");
            FinancialStatementsBuilder builder(&company.db(), company.context(c.settings), {.useLedgerTotals = totals});
            const FinalStatements s = builder.buildFinalStatements(c.from, c.to);
            expectPaper(s, c.paper, how);
            if (c.more) c.more(s);
        }
    }
}

TEST(FinalStatements, WorkedPeriodsPeriodicAndPerpetual) {
    auto firstYear = [](StatementsCompany& c) {
        c.post("2025-02-01", "purchase", {{"61", 1000, 0}, {"1311", 0, 1000}});
        c.post("2025-03-01", "sale", {{"1311", 1500, 0}, {"411", 0, 1500}});
        c.move("X", "2025-02-01", 10, 0, 40);
    };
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
             c.post("2025-06-30", "stock_take", {{"511", 50, 0}, {"1232", 0, 50}});
         },
         "2025-01-01",
         "2025-12-31",
         {tradingDebit("0.00", "1,000.00"), tradingCredit("1,500.00", "350.00", " | تسويات المخزون 50.00"), "فروقات الجرد 50.00",
          "إجمالي الربح المنقول من المتاجرة 900.00", "الموجودات المتداولة: بضاعة آخر المدة 350.00 || النقدية: الصناديق 500.00",
          "حقوق الملكية: صافي الربح (منقول من الأرباح والخسائر) 850.00", 150000}},
    });
}

}  // namespace
}  // namespace tesvar
