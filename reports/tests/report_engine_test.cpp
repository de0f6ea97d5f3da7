// The generic report engine: the state's defaults, visible columns, sums, totals with ratios and counts,
// groups and the net line, loads and their tickets, the printout and the workbook read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/text/translation.h"
#include "printing/report/report_frame.h"
#include "reports/engine/generic_report.h"

namespace tesvar {
namespace {

// A grouped report like the vouchers: kind in column 1, received 2, paid 3, a percent column 4 over 2 and 3,
// a count column 5 and a cost column 6.
ReportDefinitionPtr groupedDefinition() {
    // Column 4 is column 3 over column 2, paid over received, and the net line is column 2 less
    // column 3. The order of the three groups is the order in which they are shown. The title
    // holds a colon and a slash on purpose, for the sheet name and the file name tests.
    ReportDefinition d;
    d.title = "تقرير: السندات/الشهر";
    d.columns = {"رقم", "النوع", "المقبوض", "المدفوع", "النسبة", "العدد", "التكلفة"};
    d.numericColumns = {2, 3, 4, 5, 6};
    d.percentRatios = {{4, {3, 2}}};
    d.countColumns = {5};
    d.costColumns = {6};
    d.grouping = ReportGrouping{1, {{"قبض", "مجموع القبض"}, {"خصم", "مجموع الخصم"}, {"صرف", "مجموع الصرف"}},
                                ReportNet{2, 3, "الصافي"}};
    d.note = "ملاحظة التقرير";
    return std::make_shared<const ReportDefinition>(std::move(d));
}

TEST(ReportEngine, StateStartsFromTodayTheOffsetAndTheInitialSearch) {
    struct Case {
        int offset;
        std::string today, from, to;
    };
    // The period starts on the first of today's month and ends the given number of days after
    // today. 90 days from 2026-12-17 cross into the next year and reach 2027-03-17; 30 days from
    // 2024-02-10 pass a 29 February and reach 2024-03-11.
    for (const Case& c : std::vector<Case>{{0, "2026-12-17", "2026-12-01", "2026-12-17"},
                                           {90, "2026-12-17", "2026-12-01", "2027-03-17"},
                                           {30, "2024-02-10", "2024-02-01", "2024-03-11"}}) {
        ReportDefinition d;
        d.title = "ت";
        d.toDateOffsetDays = c.offset;
        GenericReportState state(std::make_shared<const ReportDefinition>(d), "admin", c.today, true);
        EXPECT_EQ(state.from(), c.from) << c.offset;
        EXPECT_EQ(state.to(), c.to) << c.offset;
        EXPECT_EQ(state.search(), "admin");
        // A new state counts as loading before any load has begun, so an empty report cannot be
        // printed in the meantime.
        EXPECT_TRUE(state.loading());
        EXPECT_FALSE(state.timeFrom());
        EXPECT_FALSE(state.canPrint());
    }
}

TEST(ReportEngine, ANumberWithALeadingMinusIsKeptLeftToRight) {
    const std::string lri = "\xE2\x81\xA6", pdi = "\xE2\x81\xA9";
    struct Case {
        std::string text, shown;
    };
    // In right-to-left text a leading minus can move to the other side of its number, so the
    // number is put between the Unicode isolate marks. A lone minus, a dash or a minus before a
    // letter is no number and stays as it is, and a text already wrapped is not wrapped twice. The
    // literals with the minus sign in hex are split before the 3, because the compiler would
    // otherwise read that digit as part of the escape.
    for (const Case& c : std::vector<Case>{{"-3.00", lri + "-3.00" + pdi},
                                           {"-1,500.00", lri + "-1,500.00" + pdi},
                                           {"\xE2\x88\x92" "3.00", lri + "\xE2\x88\x92" "3.00" + pdi},
                                           {"-.5", lri + "-.5" + pdi},
                                           {"-42.9%", lri + "-42.9%" + pdi},
                                           {"3.00", "3.00"},
                                           {"42.9%", "42.9%"},
                                           {"", ""},
                                           {"-", "-"},
                                           {"—", "—"},
                                           {"-أ", "-أ"},
                                           {lri + "-1" + pdi, lri + "-1" + pdi}}) {
        EXPECT_EQ(reportNumberShownText(c.text), c.shown) << c.text;
    }
}

TEST(ReportEngine, CostColumnsAreAbsentWithoutTheCostRightAndGetNoTotal) {
    const auto d = groupedDefinition();
    const ReportRows rows{{"1", "قبض", "100", "", "", "1", "40"}};
    EXPECT_EQ(visibleReportColumns(*d, true), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(visibleReportColumns(*d, false), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // The totals are keyed by the column's index in the definition and not by its place among the
    // visible columns, so 6 means the cost column in both checks.
    EXPECT_TRUE(reportTotals(*d, visibleReportColumns(*d, true), rows).count(6));
    EXPECT_FALSE(reportTotals(*d, visibleReportColumns(*d, false), rows).count(6));

    GenericReportState state(d, "", "2026-12-17", false);
    // finishLoad accepts rows only with the ticket of the latest beginLoad, so tests that need
    // loaded rows pass the one straight into the other.
    state.finishLoad(state.beginLoad(), rows);
    const PrintableReport print = state.printRequest("2026-12-17");
    EXPECT_EQ(print.columns.size(), 6u);
    for (const auto& row : print.rows) EXPECT_EQ(row.size(), 6u);
    const auto read = spreadsheetRowsOfWorkbook(*encodeWorkbookRtl(state.workbook()));
    ASSERT_TRUE(read);
    // An upper bound is enough: no row may reach the seventh cell, where the cost would be.
    for (const auto& row : *read) EXPECT_LE(row.size(), 6u);
}

TEST(ReportEngine, SumsAndTotalCellsFollowTheColumnKinds) {
    ReportDefinition d;
    d.columns = {"أ", "مبلغ", "نسبة", "بسط", "مقام", "متوسط", "عدد"};
    // Columns 3, 4 and 6 are not numeric and get no total of their own, yet the ratios in columns
    // 2 and 5 are worked out from their sums.
    d.numericColumns = {1, 2, 5};
    d.percentRatios = {{2, {3, 4}}};
    d.plainRatios = {{5, {6, 3}}};
    d.countColumns = {5};
    const std::vector<std::size_t> visible{0, 1, 2, 3, 4, 5, 6};
    struct Case {
        std::string name;
        ReportRows rows;
        std::size_t column;
        std::string expected;
    };
    // A dash and a missing cell add nothing, so the amount stays 1,234.50. 25 over 200 gives
    // 12.5%, while a denominator of 0.004 counts as zero and leaves the cell empty. 7 over 3 is
    // written 2.33 although column 5 is a count column, since a ratio takes precedence over the
    // count format.
    const std::vector<Case> cases{
        {"grouped amount and a dash", {{"x", "1,234.50"}, {"y", "—"}, {"z"}}, 1, "1,234.50"},
        {"percent of 25 over 200", {{"x", "", "", "25", "200"}}, 2, "12.5%"},
        {"percent over a denominator of 0.004", {{"x", "", "", "25", "0.004"}}, 2, ""},
        {"plain ratio written as a count", {{"x", "", "", "3", "", "", "7"}}, 5, "2.33"},
        {"column without a total", {{"x", "5"}}, 0, ""},
    };
    for (const Case& c : cases) {
        const ReportTotals totals = reportTotals(d, visible, c.rows);
        EXPECT_EQ(reportTotalCellText(d, c.column, totals), c.expected) << c.name;
    }
    // A text that is no number and a row without the column both count as zero: 1,000.25 - 0.25 =
    // 1,000.
    EXPECT_DOUBLE_EQ(sumReportColumn({{"1,000.25"}, {"abc"}, {}, {"-0.25"}}, 0), 1000.0);
}

TEST(ReportEngine, GroupsAddTheirTotalRowsAndRowsOfNoGroupComeLast) {
    const auto d = groupedDefinition();
    const ReportRows rows{
        {"1", "قبض", "100", "", "", "1"},  {"2", "صرف", "", "40", "", "1"}, {"3", "قبض", "50", "", "", "2"},
        {"4", "غيره", "7", "", "", "1"},   {"5"},                           {"6", "قبض", "0.001", "", "", "0"},
    };
    const auto visible = visibleReportColumns(*d, true);
    // The discount group has no rows and so gets no total row. Row 4 has a kind that no group
    // names and row 5 has no kind at all; both are kept at the end without a total, so no row is
    // lost.
    const auto shown = reportDisplayRows(*d, visible, rows);
    std::vector<std::string> firsts;
    for (const auto& r : shown) firsts.push_back(r.total ? "T:" + r.cells[0] : r.cells[0]);
    EXPECT_EQ(firsts, (std::vector<std::string>{"1", "3", "6", "T:مجموع القبض (3)", "2", "T:مجموع الصرف (1)", "4", "5"}));
    // The fourth row is the total of the first group: 100 + 50 + 0.001 shows as 150.00, and the
    // counts 1 + 2 + 0 as 3.
    const ReportDisplayRow& receipts = shown[3];
    EXPECT_EQ(receipts.cells[2], "150.00");
    EXPECT_EQ(receipts.cells[3], "");        // a zero total is left empty
    EXPECT_EQ(receipts.cells[4], "0.0%");    // but not in a percent column
    EXPECT_EQ(receipts.cells[5], "3");
    EXPECT_EQ(receipts.cells.size(), d->columns.size());
    EXPECT_EQ(shown[5].cells[4], "");        // no percent where the denominator is zero

    // The net is taken over all rows, also those of no group: received 100 + 50 + 7 + 0.001 less
    // paid 40 gives 117.00. Without rows or without a grouping there is no net line.
    const auto net = reportNetLine(*d, rows);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->first, "الصافي");
    EXPECT_EQ(net->second, "117.00");
    EXPECT_FALSE(reportNetLine(*d, {}));
    ReportDefinition flat = *d;
    flat.grouping.reset();
    EXPECT_FALSE(reportNetLine(flat, rows));
    EXPECT_EQ(reportDisplayRows(flat, visible, rows).size(), rows.size());
}

TEST(ReportEngine, OnlyTheLoadStartedLastSetsTheRowsAndAFailureEmptiesThem) {
    GenericReportState state(groupedDefinition(), "", "2026-12-17", true);
    // Two loads are under way at once, as when the filter changes before the first answer comes.
    // The older ticket must neither set rows nor end the loading state.
    const unsigned first = state.beginLoad();
    const unsigned second = state.beginLoad();
    EXPECT_FALSE(state.finishLoad(first, {{"1", "قبض", "5"}}));
    EXPECT_TRUE(state.loading());
    EXPECT_TRUE(state.finishLoad(second, {{"2", "قبض", "9"}, {"3", "صرف", "", "1"}}));
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.rows().size(), 2u);
    EXPECT_EQ(state.rowCountText(), "2 سطر");

    const unsigned third = state.beginLoad();
    const unsigned fourth = state.beginLoad();
    // The failure of a load that was overtaken gives no message. Only the latest failure does, and
    // it also clears the two rows of the earlier success, so that old figures do not stay under a
    // new filter.
    EXPECT_FALSE(state.failLoad(third, "DbException: x"));
    const auto toast = state.failLoad(fourth, "DbException: لا يوجد اتصال بقاعدة البيانات");
    ASSERT_TRUE(toast);
    EXPECT_EQ(*toast, "تعذّر تحميل التقرير: DbException: لا يوجد اتصال بقاعدة البيانات");
    EXPECT_TRUE(state.rows().empty());
    EXPECT_FALSE(state.canPrint());
    EXPECT_EQ(state.rowCountText(), "0 سطر");
}

TEST(ReportEngine, FilterCarriesTrimmedTextsAndTimesOnlyWhenOffered) {
    // The time is set in both rounds, but the filter carries it only when the definition offers
    // times of day. The end time was not set and stays empty in either case.
    for (bool timeOfDay : {false, true}) {
        ReportDefinition d;
        d.timeOfDay = timeOfDay;
        GenericReportState state(std::make_shared<const ReportDefinition>(d), "", "2026-12-17", true);
        state.setFrom(" 2026-01-01 ");
        state.setSearch("  حذف ");
        state.setTimeFrom("08:30");
        DataScopes scopes;
        scopes.branchId = 2;
        const ReportFilter f = state.filter(scopes);
        EXPECT_EQ(f.from, "2026-01-01");
        EXPECT_EQ(f.search, "حذف");
        EXPECT_EQ(f.timeFrom.has_value(), timeOfDay);
        EXPECT_FALSE(f.timeTo);
        EXPECT_EQ(f.scopes.branchId, std::optional<std::int64_t>(2));
    }
}

TEST(ReportEngine, PrintSubtitleFollowsTheDateKind) {
    struct Case {
        ReportDates dates;
        bool times;
        std::string expected;
    };
    // The print day 2030-05-05 differs from the state's own dates to show which one is used: a
    // report as of a date prints its end date, and only one without dates prints the day of
    // printing. The start time appears only where times are offered, and the unset end time adds
    // nothing.
    for (const Case& c : std::vector<Case>{{ReportDates::range, false, "من 2026-12-01 إلى 2026-12-17"},
                                           {ReportDates::range, true, "من 2026-12-01 08:00 إلى 2026-12-17"},
                                           {ReportDates::asOf, false, "في تاريخ 2026-12-17"},
                                           {ReportDates::none, false, "في تاريخ 2030-05-05"}}) {
        ReportDefinition d;
        d.dates = c.dates;
        d.timeOfDay = c.times;
        GenericReportState state(std::make_shared<const ReportDefinition>(d), "", "2026-12-17", true);
        state.setTimeFrom("08:00");
        EXPECT_EQ(state.printSubtitle("2030-05-05"), c.expected);
    }
}

TEST(ReportEngine, PrintRequestHoldsTheFactsTheVisibleCellsAndTheTotals) {
    GenericReportState state(groupedDefinition(), " مورد ", "2026-12-17", false);
    // The state is built without the cost right, so the 9 in the last column of both rows must not
    // show up in any row below.
    state.finishLoad(state.beginLoad(), {{"1", "قبض", "1,000.00", "", "", "1", "9"}, {"2", "صرف", "", "250.00", "", "1", "9"}});
    const PrintableReport print = state.printRequest("2026-12-17");
    EXPECT_EQ(print.title, "تقرير: السندات/الشهر");
    EXPECT_EQ(print.subtitle, std::optional<std::string>("من 2026-12-01 إلى 2026-12-17"));
    EXPECT_EQ(print.facts, (std::vector<std::pair<std::string, std::string>>{
                               {"عدد الأسطر", "2"}, {"البحث", "مورد"}, {"الصافي", "750.00"}}));
    EXPECT_EQ(print.rows.size(), 4u);  // two rows, two group totals
    EXPECT_EQ(print.rows[1], (std::vector<std::string>{"مجموع القبض (1)", "", "1,000.00", "", "0.0%", "1"}));
    // The percent of the totals row comes from the sums, 250 over 1,000 = 25.0%. Averaging or
    // adding the percents of the groups would give something else.
    EXPECT_EQ(print.totalsRow, (std::vector<std::string>{"المجموع", "", "1,000.00", "250.00", "25.0%", "2"}));
    EXPECT_EQ(print.note, std::optional<std::string>("ملاحظة التقرير"));
    EXPECT_TRUE(print.signatures.empty());
    EXPECT_FALSE(print.amountInWords);
}

TEST(ReportEngine, WorkbookReadsBackWithTotalsRightAfterTheRowsThenTheNetLine) {
    GenericReportState state(groupedDefinition(), "", "2026-12-17", true);
    // The last cell looks like a formula, to prove that the workbook holds it as text and a
    // spreadsheet program will not work it out.
    state.finishLoad(state.beginLoad(), {{"1", "قبض", "1,234.50", "", "", "1", "=1+1"}});
    const ExcelWorkbook book = state.workbook();
    ASSERT_EQ(book.sheetNames().size(), 1u);
    // The ":" and "/" of the title become blanks, so the writer takes the sheet.
    EXPECT_EQ(book.sheetNames().front(), "تقرير  السندات الشهر");
    const auto bytes = encodeWorkbookRtl(book);
    ASSERT_TRUE(bytes);
    const auto rows = spreadsheetRowsOfWorkbook(*bytes);
    ASSERT_TRUE(rows);
    // Five rows: the heading, the one data row, its group total, the grand total and the net line,
    // with no blank row between them.
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_EQ((*rows)[0], (std::vector<std::string>{"رقم", "النوع", "المقبوض", "المدفوع", "النسبة", "العدد", "التكلفة"}));
    // Every cell a text: the formatted amount and the formula-like text read back as written.
    EXPECT_EQ((*rows)[1], (std::vector<std::string>{"1", "قبض", "1,234.50", "", "", "1", "=1+1"}));
    EXPECT_EQ((*rows)[2][0], "مجموع القبض (1)");
    // In the grand total a zero is written as 0.00, whereas a group's total row leaves it empty.
    EXPECT_EQ((*rows)[3], (std::vector<std::string>{"المجموع", "", "1,234.50", "0.00", "0.0%", "1", "0.00"}));
    EXPECT_EQ((*rows)[4][0], "الصافي");
    EXPECT_EQ((*rows)[4][1], "1,234.50");
    EXPECT_EQ(state.exportFileName("2026-12-17"), "تقرير  السندات الشهر-2026-12-17.xlsx");
}

TEST(ReportEngine, LongTitleGivesASheetOfItsFirst31CharactersAndTheWholeFileName) {
    ReportDefinition d;
    d.title = std::string(40, 'a');
    d.columns = {"أ"};
    GenericReportState state(std::make_shared<const ReportDefinition>(d), "", "2026-12-17", true);
    state.finishLoad(state.beginLoad(), {{"1"}});
    // Excel allows at most 31 characters in a sheet name, so only the sheet's title is cut. The
    // file name keeps all 40.
    EXPECT_EQ(state.workbook().sheetNames().front(), std::string(31, 'a'));
    EXPECT_EQ(state.exportFileName("2026-12-17"), std::string(40, 'a') + "-2026-12-17.xlsx");
}

}  // namespace
}  // namespace tesvar
