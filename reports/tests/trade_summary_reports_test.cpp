// The daily sales, daily purchases and sales, sales representatives and product purchases reports on the
// shared invoices V1, saved into a real company file through the program's own saves.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "reports/engine/generic_report.h"
#include "reports/general/general_reports.h"
#include "reports/general/trade_summary_reports.h"
#include "reports/tests/invoices_v1_fixture.h"

namespace tesvar {
namespace {

using testing::InvoicesV1;

// Runs the report loaders on a freshly built company file per test and compares the formatted rows
// they return. The tests change stored invoices, lines and settings by SQL to reach edge cases,
// then call the loader again, so the steps inside a test build on each other and cannot be
// reordered freely. Rows from a loader go on to tradeTotalsRow for the totals line. tradePeriod
// makes the filter with no scope set; tests that need a branch or warehouse limit add it
// afterwards.
ReportFilter tradePeriod(std::string from, std::string to, std::string search = {}) {
    ReportFilter f;
    f.from = std::move(from);
    f.to = std::move(to);
    f.search = std::move(search);
    return f;
}

// The cost is read back from the saved lines, so the expected profits follow whatever cost the
// save worked out instead of a fixed number.
double storedLineCost(InvoicesV1& v1, std::int64_t invoice) {
    return toDoubleOrZero(
        v1.db().query("SELECT SUM(cost) AS c FROM invoice_lines WHERE invoice_id = ?", {invoice}).front()["c"]);
}

// Passing true shows the cost columns too, so the totals row has one cell for every column of the
// definition.
std::vector<std::string> tradeTotalsRow(const ReportDefinition& d, const ReportRows& rows) {
    const auto visible = visibleReportColumns(d, true);
    return reportTotalsRow(d, visible, reportTotals(d, visible, rows));
}

TEST(TradeSummaryReports, DailySalesListSaleDaysOldestFirstWithoutDraftsOrReturns) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // At rate 2 the sale of 1,000 shows as 2,000.00 and its VAT as 300.00; the 1,000 paid becomes
    // 2,000.00, which leaves 300.00 of 2,300.00 unpaid.
    db.execute("UPDATE invoices SET paid_amount = 1000, rate = 2 WHERE id = ?", {v1.s3});
    // The search text matches nothing in the data, yet both days come back: this report takes no
    // notice of it.
    const ReportRows rows = dailySalesReport().loader(db, tradePeriod("2025-01-01", "2025-04-30", "ignored"));
    // The draft of 02-10 and the return of 03-01 have no row; the April sale is in riyals at its rate.
    EXPECT_EQ(rows, (ReportRows{{"2025-01-15", "1", "250.00", "0.00", "30.00", "280.00", "280.00", "0.00"},
                                {"2025-04-01", "1", "2,000.00", "0.00", "300.00", "2,300.00", "2,000.00", "300.00"}}));
    const ReportDefinition d = dailySalesReport();
    EXPECT_EQ(tradeTotalsRow(d, rows), (std::vector<std::string>{"المجموع", "2", "2,250.00", "0.00", "330.00",
                                                                 "2,580.00", "2,280.00", "300.00"}));
    // A user bound to another branch sees none of it.
    db.execute("UPDATE invoices SET branch_id = 1");
    ReportFilter branch = tradePeriod("2025-01-01", "2025-04-30");
    branch.scopes.branchId = 7;
    EXPECT_TRUE(dailySalesReport().loader(db, branch).empty());
}

TEST(TradeSummaryReports, DailyBuySellListsDaysNewestFirstAndReturnsLowerNetSalesAndProfit) {
    InvoicesV1 v1;
    auto& db = v1.db();
    const double saleProfit = 250 - storedLineCost(v1, v1.s1);
    // The return gives back 100 of sales and takes its cost back too, so its day shows this figure
    // with the sign turned.
    const double returnProfit = 100 - storedLineCost(v1, v1.r1);
    const ReportRows rows = dailyBuySellReport().loader(db, tradePeriod("2025-01-01", "2025-03-31"));
    EXPECT_EQ(rows, (ReportRows{
                        {"2025-03-01", "0.00", "0.00", "0.00", "100.00", "-100.00", formatAmount(-returnProfit)},
                        {"2025-02-15", "0.00", "38.00", "0.00", "0.00", "0.00", "0.00"},
                        {"2025-01-20", "380.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
                        {"2025-01-15", "0.00", "0.00", "250.00", "0.00", "250.00", formatAmount(saleProfit)},
                    }));
    // A line without a stored cost is costed at the item's unit cost under the cost method.
    db.execute("UPDATE invoice_lines SET cost = 0 WHERE invoice_id = ?", {v1.s1});
    // The two costs differ so that the profit tells which one was used. The sale's quantities add
    // up to 3: by average cost the profit is 250 - 3 × 10 = 220, by last cost 250 - 3 × 20 = 190.
    db.execute("UPDATE items SET avg_cost = 10, last_cost = 20 WHERE id IN (?, ?)", {v1.itemA, v1.itemB});
    EXPECT_EQ(dailyBuySellReport().loader(db, tradePeriod("2025-01-15", "2025-01-15"))[0][6], "220.00");
    // The upsert works whether or not the company file already has this setting. The loader picks
    // up the new method on its next call.
    db.execute("INSERT INTO settings (k, v) VALUES ('company.cost_method', 'last') "
               "ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    EXPECT_EQ(dailyBuySellReport().loader(db, tradePeriod("2025-01-15", "2025-01-15"))[0][6], "190.00");
    // The profit column is a cost figure.
    const ReportDefinition d = dailyBuySellReport();
    EXPECT_EQ(visibleReportColumns(d, false).size(), 6u);
    ReportFilter branch = tradePeriod("2025-01-01", "2025-03-31");
    db.execute("UPDATE invoices SET branch_id = 1");
    // Moving one document to branch 2 removes its day, leaving three of the four rows for branch
    // 1.
    db.execute("UPDATE invoices SET branch_id = 2 WHERE id = ?", {v1.p1});
    branch.scopes.branchId = 1;
    EXPECT_EQ(dailyBuySellReport().loader(db, branch).size(), 3u);
}

TEST(TradeSummaryReports, SalesRepsGroupByWriterWithDashesForZeroDivisorsAndRatiosOfTotals) {
    InvoicesV1 v1;
    auto& db = v1.db();
    db.execute("INSERT INTO users (id, username, password_hash, full_name) VALUES "
               "(50, 'sara', 'x', 'سارة'), (51, 'khalid', 'x', 'خالد')");
    db.execute("UPDATE invoices SET user_id = 50 WHERE id = ?", {v1.s1});
    db.execute("UPDATE invoices SET user_id = 51 WHERE id = ?", {v1.r1});
    // A document without a user is gathered under the "غير محدّد" row instead of being dropped.
    db.execute("UPDATE invoices SET user_id = NULL WHERE id = ?", {v1.s3});
    const double cost1 = storedLineCost(v1, v1.s1), costR = storedLineCost(v1, v1.r1), cost3 = storedLineCost(v1, v1.s3);
    const ReportRows rows = salesRepReport().loader(db, tradePeriod("2025-01-01", "2025-04-30"));
    // Both signs count: for a writer of returns only, a negative profit over negative sales gives
    // a positive percentage. If costR were 40, -60 / -100 would read 60.0%.
    const auto percent = [](double profit, double sales) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f%%", profit / sales * 100);
        return std::string(b);
    };
    // Largest sales first; a writer of returns only has no documents, negative sales and no average.
    EXPECT_EQ(rows, (ReportRows{
                        {"غير محدّد", "1", "1,000.00", formatAmount(cost3), formatAmount(1000 - cost3),
                         percent(1000 - cost3, 1000), "1,000.00"},
                        {"سارة", "1", "250.00", formatAmount(cost1), formatAmount(250 - cost1),
                         percent(250 - cost1, 250), "250.00"},
                        {"خالد", "0", "-100.00", formatAmount(-costR), formatAmount(costR - 100),
                         percent(costR - 100, -100), "—"},
                    }));
    // The totals' percentage and average are ratios of the totals, not sums of the rows'.
    const ReportDefinition d = salesRepReport();
    // This is the sum of the three rows' profits: (1000 - cost3) + (250 - cost1) + (costR - 100).
    // The average beside it is 1,150 / 2 = 575.00, since the return adds nothing to the document
    // count.
    const double profit = 1150 - cost1 + costR - cost3;
    EXPECT_EQ(tradeTotalsRow(d, rows),
              (std::vector<std::string>{"المجموع", "2", "1,150.00", formatAmount(cost1 + cost3 - costR),
                                        formatAmount(profit), percent(profit, 1150), "575.00"}));
    // Cost, profit and percentage (columns 3 to 5) disappear without the cost right; the average
    // sale stays because it reveals no cost.
    EXPECT_EQ(visibleReportColumns(d, false), (std::vector<std::size_t>{0, 1, 2, 6}));

    struct Case {
        std::string name;
        std::string search;
        std::vector<std::string> reps;
    };
    // A part of a name is enough to match. "غير" begins the label shown for documents without a
    // user, but that label is not a stored name, so the search finds nothing.
    for (const Case& c : std::vector<Case>{{"one name", "سار", {"سارة"}},
                                           {"the unnamed never match", "غير", {}},
                                           {"no search", "", {"غير محدّد", "سارة", "خالد"}}}) {
        std::vector<std::string> reps;
        for (const auto& r : salesRepReport().loader(db, tradePeriod("2025-01-01", "2025-04-30", c.search)))
            reps.push_back(r[0]);
        EXPECT_EQ(reps, c.reps) << c.name;
    }
    // Zero net sales: the percentage is a dash, the average still computed.
    db.execute("UPDATE invoices SET user_id = 50 WHERE id = ?", {v1.r1});
    db.execute("UPDATE invoice_lines SET total = 115, tax_value = 15 WHERE invoice_id = ? AND item_id = ?",
               {v1.s1, v1.itemA});
    db.execute("UPDATE invoice_lines SET total = 0, tax_value = 0 WHERE invoice_id = ? AND item_id = ?",
               {v1.s1, v1.itemB});
    // The document's own total is brought in line with its changed lines, so header and lines
    // agree on 100.
    db.execute("UPDATE invoices SET total_before = 100 WHERE id = ?", {v1.s1});
    // Ending the period in March keeps the April sale out, so the single row left has zero net
    // sales.
    const ReportRows zero = salesRepReport().loader(db, tradePeriod("2025-01-01", "2025-03-31"));
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0][2], "0.00");
    EXPECT_EQ(zero[0][5], "—");
    EXPECT_EQ(zero[0][6], "0.00");
    // The totals line leaves the percentage blank where the row itself shows a dash.
    EXPECT_EQ(tradeTotalsRow(d, zero)[5], "");
}

TEST(TradeSummaryReports, ProductPurchasesAverageTheValueOverTheQuantityAndCountVendorsPerItem) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // B bought and returned in full in March.
    const auto save = [&](const char* kind, double qty) {
        TradeDocument d = testing::doc(kind, {testing::itemLine(v1.itemB, qty, 30)});
        d.doc_date = "2025-03-10";
        d.partner_id = v1.book().vendor();
        return v1.book().service()->saveTradeDocument(d, std::nullopt);
    };
    // Buying and returning the same 2 units brings quantity and value to zero. The item still
    // keeps its row with one vendor counted, and its average price is a dash because the divisor
    // is zero.
    save("purchase", 2);
    save("purchase_return", 2);
    const ReportRows rows = productPurchasesReport().loader(db, tradePeriod("2025-01-01", "2025-03-31"));
    ASSERT_EQ(rows.size(), 2u);
    // The average is 342 / 9 = 38. Name and stock are taken from the row itself here; stock on
    // hand has its own check at the end.
    EXPECT_EQ(rows[0], (ReportRow{"A", rows[0][1], "9", "342.00", formatPrice(342.0 / 9), "1", rows[0][6]}));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 2, rows[1].begin() + 6),
              (std::vector<std::string>{"0", "0.00", "—", "1"}));
    // The totals: the average price is total value over total quantity, the vendors have no total.
    EXPECT_EQ(tradeTotalsRow(productPurchasesReport(), rows),
              (std::vector<std::string>{"المجموع", "", "9", "342.00", formatAmount(342.0 / 9), "",
                                        formatNumberTrimmed(toDoubleOrZero(rows[0][6]) + toDoubleOrZero(rows[1][6]))}));

    struct Case {
        std::string name;
        ReportFilter filter;
        std::vector<std::string> codes;
    };
    ReportFilter search = tradePeriod("2025-01-01", "2025-03-31", "B");
    // All documents go to branch 1 so that a filter on branch 9 finds none; the search case sets
    // no branch and is not affected.
    db.execute("UPDATE invoices SET branch_id = 1");
    ReportFilter branch = tradePeriod("2025-01-01", "2025-03-31");
    branch.scopes.branchId = 9;
    for (const Case& c : std::vector<Case>{{"by code", search, {"B"}}, {"another branch", branch, {}}}) {
        std::vector<std::string> codes;
        for (const auto& r : productPurchasesReport().loader(db, c.filter)) codes.push_back(r[0]);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // Stock on hand only in the user's warehouses.
    ReportFilter other = tradePeriod("2025-01-01", "2025-03-31");
    // The warehouse limit does not remove the item's row, it just brings its stock on hand to 0.
    other.scopes.warehouses = std::set<std::int64_t>{2};
    EXPECT_EQ(productPurchasesReport().loader(db, other)[0][6], "0");
    // The same figure, read earlier without the limit, is not zero, so the 0 above comes from the
    // limit and not from an empty stock.
    EXPECT_NE(rows[0][6], "0");
}

}  // namespace
}  // namespace tesvar
