// The eight profit groupings on invoices V1 in a real company file: what counts, the rounding per line, the
// labels of missing groups, the search, the limit and the branch of a bound user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "reports/engine/generic_report.h"
#include "reports/general/profit_analysis.h"
#include "reports/tests/invoices_v1_fixture.h"

namespace tesvar {
namespace {

using testing::InvoicesV1;

// The scopes keep their defaults, so a filter made here is not bound to a branch until a test sets
// one.
ReportFilter profitPeriod(std::string from, std::string to, std::string search = {}) {
    ReportFilter f;
    f.from = std::move(from);
    f.to = std::move(to);
    f.search = std::move(search);
    return f;
}

std::vector<std::string> profitLabels(const ReportRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r[0]);
    return out;
}

TEST(ProfitAnalysis, EightTabsInOrderEachWithItsLabelsAndTheFiveFigures) {
    const auto definitions = profitAnalysisDefinitions();
    std::vector<std::string> titles;
    for (const auto& d : definitions) titles.push_back(d->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"الربح من المنتجات", "الربح حسب الفئات", "الربح من العلامات التجارية",
                                                "الربح حسب الفروع", "الربح عن طريق الفاتورة", "الربح حسب التاريخ",
                                                "الربح من قبل العملاء", "الربح بعد يوم"}));
    // The invoice tab has a date column after its label, which moves its figures one place to the
    // right of those in the other tabs.
    const ReportDefinition& invoice = *definitions[4];
    EXPECT_EQ(invoice.columns, (std::vector<std::string>{"الفاتورة", "التاريخ", "الكمية", "المبيعات", "التكلفة",
                                                         "الربح", "النسبة"}));
    // Column 6 is the profit in column 5 over the sales in column 3, so the margin is measured
    // against sales and not against cost.
    EXPECT_EQ(invoice.percentRatios.at(6).numerator, 5u);
    EXPECT_EQ(invoice.percentRatios.at(6).denominator, 3u);
    // With no cost column declared, the engine hides nothing in the product tab from a user
    // without the cost right.
    EXPECT_TRUE(definitions[0]->costColumns.empty());
}

TEST(ProfitAnalysis, OnlySalesAndTheirReturnsCountAndMissingGroupsHaveTheirLabels) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // The group is missing as NULL and the brand as an empty text; both forms have to end up under
    // a label of their own kind instead of a blank one.
    db.execute("UPDATE items SET group_id = NULL, brand = '' WHERE id IN (?, ?)", {v1.itemA, v1.itemB});
    db.execute("UPDATE invoices SET branch_id = NULL, partner_id = NULL");
    const ReportFilter quarter = profitPeriod("2025-01-01", "2025-03-31");
    // The draft of 02-10 and the purchases never count; the return takes one A back.
    const ReportRows products = loadProfitAnalysis(db, quarter, ProfitGrouping::product);
    // The sale of 250.00 less the return of 100.00 leaves 150.00, split into 100.00 for A and
    // 50.00 for B.
    ASSERT_EQ(products.size(), 2u);
    for (const auto& row : products) {
        const bool isA = row[0].rfind("A - ", 0) == 0;
        EXPECT_EQ(row[1], "1") << row[0];
        EXPECT_EQ(row[2], isA ? "100.00" : "50.00") << row[0];
        // Columns 2, 3 and 4 are sales, cost and profit. The check holds for the printed texts, so
        // the rounded figures have to fit each other as well.
        EXPECT_DOUBLE_EQ(toDoubleOrZero(row[2]) - toDoubleOrZero(row[3]), toDoubleOrZero(row[4])) << row[0];
    }
    struct Case {
        ProfitGrouping grouping;
        std::vector<std::string> labels;
    };
    // With branch, customer, group and brand removed, the sale and its return fall together into
    // one labelled row. By month and by day they stay apart, the newest first.
    for (const Case& c : std::vector<Case>{{ProfitGrouping::category, {"بلا فئة"}},
                                           {ProfitGrouping::brand, {"بلا علامة"}},
                                           {ProfitGrouping::branch, {"بلا فرع"}},
                                           {ProfitGrouping::customer, {"عميل نقدي"}},
                                           {ProfitGrouping::month, {"2025-03", "2025-01"}},
                                           {ProfitGrouping::day, {"2025-03-01", "2025-01-15"}}}) {
        const ReportRows rows = loadProfitAnalysis(db, quarter, c.grouping);
        EXPECT_EQ(profitLabels(rows), c.labels) << static_cast<int>(c.grouping);
    }
    const ReportRows months = loadProfitAnalysis(db, quarter, ProfitGrouping::month);
    EXPECT_EQ(months[0][2], "-100.00");  // the return's month is negative
    EXPECT_EQ(months[1][2], "250.00");
    // One row per document, newest first, with its date.
    const ReportRows invoices = loadProfitAnalysis(db, quarter, ProfitGrouping::invoice);
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_EQ(invoices[0][1], "2025-03-01");
    EXPECT_EQ(invoices[1][1], "2025-01-15");
}

TEST(ProfitAnalysis, LinesRoundToHalalasBeforeTheyAddAndAZeroSaleHasADashForMargin) {
    InvoicesV1 v1;
    auto& db = v1.db();
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, total_before) VALUES (900, 'F1', 'sale', '2025-06-01', 0.008)");
    // Each line of 0.004 rounds to 0.00 before the sum, so the day shows 0.00. Adding first would
    // give 0.008 and show 0.01. The quantity of 2 proves that both lines were counted, and the
    // zero sales leave no base for a margin, hence the dash.
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, line_no, qty, base_qty, total, cost) VALUES "
               "(900, ?, 1, 1, 1, 0.004, 0.004), (900, ?, 2, 1, 1, 0.004, 0.004)",
               {v1.itemA, v1.itemA});
    const ReportRows rows = loadProfitAnalysis(db, profitPeriod("2025-06-01", "2025-06-30"), ProfitGrouping::day);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (ReportRow{"2025-06-01", "2", "0.00", "0.00", "0.00", "—"}));
}

TEST(ProfitAnalysis, SearchBranchAndTheLimitOf500Groups) {
    InvoicesV1 v1;
    auto& db = v1.db();
    const std::string nameA = db.query("SELECT name FROM items WHERE id = ?", {v1.itemA}).front().text("name");
    const ReportFilter quarter = profitPeriod("2025-01-01", "2025-03-31");
    struct Case {
        std::string name;
        ProfitGrouping grouping;
        std::string search;
        std::size_t rows;
    };
    // The text with quotes must find nothing. If it were pasted into the SQL, its '1'='1' would be
    // true for each row and bring all products back. The month and day tabs keep their two rows
    // under a search that matches nothing.
    for (const Case& c : std::vector<Case>{{"product by name", ProfitGrouping::product, nameA, 1},
                                           {"a quote in the search", ProfitGrouping::product, "x' OR '1'='1", 0},
                                           {"the month tab ignores it", ProfitGrouping::month, "zzz", 2},
                                           {"the day tab ignores it", ProfitGrouping::day, "zzz", 2}}) {
        ReportFilter f = quarter;
        f.search = c.search;
        EXPECT_EQ(loadProfitAnalysis(db, f, c.grouping).size(), c.rows) << c.name;
    }
    // A user bound to a branch sees that branch only, also in the branch tab.
    db.execute("UPDATE invoices SET branch_id = 1");
    // Only the return moves to branch 2, so a user bound to that branch sees its -100.00 and
    // nothing of the sale in branch 1.
    db.execute("UPDATE invoices SET branch_id = 2 WHERE id = ?", {v1.r1});
    ReportFilter bound = quarter;
    bound.scopes.branchId = 2;
    const ReportRows branch = loadProfitAnalysis(db, bound, ProfitGrouping::branch);
    ASSERT_EQ(branch.size(), 1u);
    EXPECT_EQ(branch[0][2], "-100.00");

    // 501 days of sales: the newest 500.
    db.execute("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 500) "
               "INSERT INTO invoices (id, doc_no, kind, doc_date, total_before) "
               "SELECT 5000 + k, 'D' || k, 'sale', date('2030-01-01', '+' || k || ' days'), 10 FROM n");
    // The ids from 5000 on are the invoices just generated, and each gets a single line, because
    // the report works from the lines.
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, line_no, qty, base_qty, total) "
               "SELECT id, ?, 1, 1, 1, 10 FROM invoices WHERE id >= 5000",
               {v1.itemA});
    // k runs from 0 to 500, which gives 501 days from 2030-01-01 to 2031-05-16. The limit drops
    // the oldest one, so the last row shown is 2030-01-02.
    const ReportRows days = loadProfitAnalysis(db, profitPeriod("2030-01-01", "2031-12-31"), ProfitGrouping::day);
    ASSERT_EQ(days.size(), 500u);
    EXPECT_EQ(days.front()[0], "2031-05-16");
    EXPECT_EQ(days.back()[0], "2030-01-02");
}

}  // namespace
}  // namespace tesvar
