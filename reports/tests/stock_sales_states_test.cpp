// The states of the stock and sales reports as tables of cases: the balances' columns, totals and printout
// with and without the cost right, the alerts' cells per mode, the sales analysis' summary, margins and
// printed totals, the top items' title and columns, and a failed load that keeps the last rows.

#include <gtest/gtest.h>

#include "reports/sales/sales_reports_state.h"
#include "reports/stock/stock_reports_state.h"

namespace tesvar {
namespace {

// Feeds hand-built rows to the report state objects and compares the text they give back, without
// a database. row() turns name and value pairs into one Row, pushing names and cells in step so
// that both share an index. The tests create a state, hand it rows through setRows or a message
// through setLoadError, then read its cells, totals or printout. The expected strings hold the
// final formatting, so a change of wording or number format shows up here.
Row row(std::vector<std::pair<std::string, Value>> values) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> cells;
    for (auto& [k, v] : values) {
        columns->push_back(k);
        cells.push_back(std::move(v));
    }
    return Row(std::move(columns), std::move(cells));
}

// The second row has a null warehouse and unit and negative stock, so the totals must subtract:
// 1234.5 - 4 = 1230.5 in quantity and 2469 - 30 = 2439 in value.
Rows balances() {
    return {row({{"code", "100"}, {"name", "سكر"}, {"warehouse", "أ"}, {"unit1", "كيس"}, {"qty", 1234.5}, {"avg_cost", 2.0}, {"value", 2469.0}}),
            row({{"code", "410"}, {"name", "زيت"}, {"warehouse", Value()}, {"unit1", Value()}, {"qty", -4.0}, {"avg_cost", 7.5}, {"value", -30.0}})};
}

TEST(StockBalancesState, ColumnsTotalsAndPrintoutFollowTheRights) {
    const struct {
        bool cost, adjust;
        std::vector<std::string> columns;
        std::vector<std::string> totals;
        std::string title, valueLine;
        std::size_t facts;
    } cases[] = {
        {true, true, {"الرمز", "المادة", "المستودع", "الوحدة", "الكمية", "الوسطي", "القيمة", "تعديل"},
         {"المجموع", "2 مادة", "", "", "1,230.5", "—", "2,439.00", ""}, "جرد المستودع وتقييمه", "قيمة المخزون: 2,439.00", 2},
        {false, false, {"الرمز", "المادة", "المستودع", "الوحدة", "الكمية"}, {"المجموع", "2 مادة", "", "", "1,230.5"},
         "جرد المستودع", "", 1},
    };
    for (const auto& c : cases) {
        // The rights are given at construction, cost first and then adjust. The state counts as
        // loading until rows or an error arrive.
        StockBalancesState s(StockReportRights{c.cost, c.adjust});
        EXPECT_TRUE(s.loading());
        s.setRows(balances());
        EXPECT_EQ(s.columns(), c.columns);
        EXPECT_EQ(s.totals(), c.totals);
        EXPECT_EQ(s.valueLine(), c.valueLine);
        EXPECT_EQ(s.cells(s.rows()[1])[2], "");  // no warehouse name: empty
        EXPECT_EQ(s.cells(s.rows()[1])[4], "-4");
        const PrintableReport p = s.printout("2025-05-01");
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.subtitle, "2025-05-01");
        EXPECT_EQ(p.facts.size(), c.facts);
        // With both rights the screen has eight columns; the printout leaves out the last one, the
        // adjust action, which gives seven.
        EXPECT_EQ(p.columns.size(), c.cost ? 7u : 5u);  // never "تعديل"
        EXPECT_EQ(p.totalsRow.size(), p.columns.size());
        EXPECT_EQ(p.rows[0][4], "1,234.5");
        EXPECT_EQ(p.signatures, (std::vector<std::string>{"أمين المستودع", "المحاسب"}));
    }
}

TEST(StockBalancesState, AFailedLoadKeepsTheLastRowsAndSaysWhy) {
    StockBalancesState s(StockReportRights{});
    s.setLoadError("لا يوجد اتصال بقاعدة البيانات");
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(*s.error(), "تعذّر تحميل التقرير: لا يوجد اتصال بقاعدة البيانات");
    s.setRows(balances());
    EXPECT_FALSE(s.error());
    // The exception's type name is cut off the front, so the user reads the same sentence as for
    // the bare message above.
    s.setLoadError("DbException: لا يوجد اتصال بقاعدة البيانات");
    EXPECT_EQ(*s.error(), "تعذّر تحميل التقرير: لا يوجد اتصال بقاعدة البيانات");
    // A message without such a prefix is kept whole behind the Arabic lead.
    EXPECT_EQ(reportLoadErrorText("no such table: x"), "تعذّر تحميل التقرير: no such table: x");
    // The rows set before the second failure are still held, so the report can still be printed
    // while the error shows.
    EXPECT_EQ(s.rows().size(), 2u);
    EXPECT_TRUE(s.canPrint());
}

TEST(StockAlertsState, CellsAndPrintoutPerMode) {
    StockAlertsState s;
    s.setRows({row({{"code", "1"}, {"name", "سكر"}, {"min_qty", 5.0}, {"max_qty", 0.0}, {"qty", 5.0}, {"last_out", Value()}})});
    EXPECT_EQ(s.cells(s.rows()[0]), (std::vector<std::string>{"1", "سكر", "5", "5", "0"}));
    // Changing the mode keeps the loaded rows: the same row is now read through four columns, and
    // its null last_out becomes a phrase instead of an empty cell.
    s.setMode(StockAlertMode::stagnant);
    EXPECT_EQ(s.columns(), (std::vector<std::string>{"الرمز", "المادة", "الرصيد", "آخر إخراج"}));
    EXPECT_EQ(s.cells(s.rows()[0]).back(), "لا يوجد");
    const PrintableReport p = s.printout("2025-05-01");
    EXPECT_EQ(p.title, "تنبيهات المخزون");
    EXPECT_EQ(p.rows[0].back(), "لا يوجد");
    EXPECT_TRUE(p.totalsRow.empty());
    EXPECT_EQ(p.signatures, (std::vector<std::string>{"أمين المستودع"}));
    EXPECT_EQ(StockAlertsState::modeTitles(), (std::vector<std::string>{"تحت الحد الأدنى", "فوق الحد الأعلى", "مواد راكدة"}));
}

TEST(SalesAnalysisState, PeriodSummaryMarginsAndPrintedTotals) {
    // The period starts on 1 January of the given day's year and ends on that day.
    SalesAnalysisState s("2025-05-17");
    EXPECT_EQ(s.from, "2025-01-01");
    EXPECT_EQ(s.to, "2025-05-17");
    EXPECT_EQ(s.dimension(), SalesDimension::partner);
    EXPECT_TRUE(s.loading());
    // Positive, zero and negative sales are the cases that decide whether a margin can be shown.
    // They sum to 200 + 0 - 40 = 160 in sales and 50 + 0 - 10 = 40 in profit, hence 40 / 160 =
    // 25.0%.
    s.setRows({row({{"name", "علي"}, {"invoices", std::int64_t{3}}, {"sales", 200.0}, {"cost", 150.0}, {"profit", 50.0}}),
               row({{"name", "غير محدّد"}, {"invoices", std::int64_t{1}}, {"sales", 0.0}, {"cost", 0.0}, {"profit", 0.0}}),
               row({{"name", "مرتجع"}, {"invoices", std::int64_t{0}}, {"sales", -40.0}, {"cost", -30.0}, {"profit", -10.0}})});
    EXPECT_EQ(s.summary(), "المبيعات 160.00  ·  الربح 40.00  (25.0%)");
    // Screen and paper differ on the returns row: -10 / -40 prints as 25.0%, while the screen
    // shows a dash for negative sales. Zero sales give a dash in both, as there is nothing to
    // divide by.
    const struct {
        std::size_t row;
        std::string margin, printed;
    } margins[] = {{0, "25.0%", "25.0%"}, {1, "—", "—"}, {2, "—", "25.0%"}};
    const PrintableReport p = s.printout();
    for (const auto& m : margins) {
        EXPECT_EQ(s.cells(s.rows()[m.row]).back(), m.margin) << m.row;
        EXPECT_EQ(p.rows[m.row].back(), m.printed) << m.row;
    }
    EXPECT_EQ(p.subtitle, "من 2025-01-01 إلى 2025-05-17");
    // The printed cost total is sales less profit.
    EXPECT_EQ(p.totalsRow, (std::vector<std::string>{"المجموع", "", "160.00", "120.00", "40.00", ""}));
    EXPECT_TRUE(SalesAnalysisState::profitIsNegative(s.rows()[2]));
    // With total sales below zero the summary drops the percentage altogether instead of showing 1
    // / -5.
    s.setRows({row({{"name", "x"}, {"sales", -5.0}, {"profit", 1.0}})});
    EXPECT_EQ(s.summary(), "المبيعات -5.00  ·  الربح 1.00");
}

TEST(TopItemsState, TitleAndProfitColumnFollowTheCostRight) {
    TopItemsState withCost("2025-05-17", true), without("2025-05-17", false);
    EXPECT_EQ(withCost.from, "2025-01-01");
    EXPECT_EQ(withCost.cardTitle(), "ربحية المواد");
    EXPECT_EQ(without.cardTitle(), "أعلى المواد مبيعاً");
    EXPECT_EQ(withCost.columns().size(), 5u);
    EXPECT_EQ(without.columns().size(), 4u);
    // Both states get the same row, profit included, so the missing column and total come from the
    // right and not from the data.
    const Rows rows{row({{"code", "X"}, {"name", "قلم"}, {"qty", 2.0}, {"amount", 180.0}, {"profit", -3.0}})};
    withCost.setRows(rows);
    without.setRows(rows);
    // The printed title does not follow the card title: with the cost right the card speaks of
    // profitability, the paper still of best sellers.
    EXPECT_EQ(withCost.printout().title, "أعلى المواد مبيعاً");
    EXPECT_EQ(withCost.printout().totalsRow, (std::vector<std::string>{"المجموع", "", "", "180.00", "-3.00"}));
    EXPECT_EQ(without.printout().totalsRow, (std::vector<std::string>{"المجموع", "", "", "180.00"}));
    EXPECT_EQ(without.printout().subtitle, "من 2025-01-01");
}

}  // namespace
}  // namespace tesvar
