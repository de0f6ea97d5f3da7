/*
 * Checks the parts of the shift report that need no window: the choice of paper, the reading of
 * typed cash, the wording of differences, the rows of the receipt and the size of the PDF pages.
 * Most tests hand plain values or a PosShift filled in by hand to one function and compare the
 * exact texts. The receipt test goes one step further, from figures through buildShiftSummary to
 * buildSummaryRows, and the last test writes PDFs to a temporary folder and reads their page sizes
 * back.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "core/testing/temp_folder.h"
#include "pos/shifts/shift_report.h"
#include "pos/shifts/shift_service.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

TEST(ShiftReport, ThePaperFollowsTheShiftSettingThenTheCashierLayout) {
    // A paper named in the shift setting wins over the cashier layout, and an unknown name counts
    // as a sheet. Empty, auto or missing leaves the choice to the layout, and with no layout
    // either the paper is thermal.
    const struct {
        const char* shiftPaper;
        const char* posLayout;
        bool thermal;
    } cases[] = {{"a4", nullptr, false},       {"a5", "thermal", false}, {"xyz", nullptr, false},
                 {"thermal", "a4", true},      {"thermal80", nullptr, true}, {"thermal58", "a4", true},
                 {"", "a4", false},            {"auto", "a4", false},    {"auto", nullptr, true},
                 {nullptr, nullptr, true},     {nullptr, "thermal", true}};
    for (const auto& c : cases) {
        LedgerSettings s;
        // A null pointer leaves the key out altogether, which is a different case from storing an
        // empty string.
        if (c.shiftPaper) s["print.shift_paper"] = c.shiftPaper;
        if (c.posLayout) s["print.pos_layout"] = c.posLayout;
        EXPECT_EQ(isThermalReportPaper(shiftReportPaper(s)), c.thermal) << (c.shiftPaper ? c.shiftPaper : "-") << "/"
                                                                         << (c.posLayout ? c.posLayout : "-");
    }
    EXPECT_EQ(shiftReportPaper({{"print.shift_paper", "thermal58"}}), PaperSize::thermal58);
    EXPECT_EQ(shiftReportPaper({{"print.shift_paper", "a5"}}), PaperSize::a5);
}

TEST(ShiftReport, TheTerminalIsShownAsTheDeviceShowsItsCode) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"3FA9C01B22D4E5F60718", "KV-3FA9-C01B-22D4-E5F6-0718"},
        {"T1", "T1"},
        {"", "—"},
    };
    for (const auto& [terminal, shown] : cases) EXPECT_EQ(terminalShown(terminal), shown) << terminal;
    PosShift shift;
    shift.terminal = "3FA9C01B22D4E5F60718";
    // The device is the second row in both the close rows and the details rows, so adding a row
    // above it would break these checks.
    EXPECT_EQ(shiftCloseRows(shift, 0, false)[1], (std::pair<std::string, std::string>{"الجهاز", "KV-3FA9-C01B-22D4-E5F6-0718"}));
    EXPECT_EQ(shiftDetailsRows(shift, 0)[1].second, "KV-3FA9-C01B-22D4-E5F6-0718");
}

TEST(ShiftReport, TypedCashTakesGroupingCommasAndArabicIndicDigits) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"1,250.50", 1250.5}, {"١٢٥٠٫٥", 1250.5}, {" 1000 ", 1000}, {"0", 0}, {"1,000", 1000},
                 {"abc", std::nullopt}, {"", std::nullopt}};
    // The result is optional so that a typed 0 stays a valid amount, distinct from text that is no
    // number at all.
    for (const auto& c : cases) EXPECT_EQ(parseCashText(c.text), c.value) << c.text;
    EXPECT_EQ(openingCashFromText("1,250.50"), 1250.5);
    // For opening cash, text that is no number becomes 0 instead of being refused.
    EXPECT_EQ(openingCashFromText("درج"), 0);
}

TEST(ShiftReport, TheDifferenceIsWordedFromHalfAHalala) {
    const struct {
        const char* counted;
        const char* label;
        double amount;
        std::uint32_t colour;
    } cases[] = {{"1000.004", "مطابق", 0.004, 0xFF1B6E4B}, {"999.99", "عجز", 0.01, 0xFF9A3B2E},
                 {"1000.01", "زيادة", 0.01, 0xFF8A6A1F}, {"1,000.01", "زيادة", 0.01, 0xFF8A6A1F},
                 {"abc", "عجز", 1000, 0xFF9A3B2E}};
    for (const auto& c : cases) {
        // A difference of 0.004 lies under half a halala and counts as a match, while 0.01 does
        // not. Text that is no number counts as nothing in the drawer: 0 - 1000 gives a shortage
        // of 1000.
        const DifferenceWording w = differenceWording(countedCashDifference(c.counted, 1000), false);
        EXPECT_EQ(w.label, c.label) << c.counted;
        // Compared with a tolerance because 999.99 - 1000 is not exactly -0.01 in binary. The
        // amount has no sign; the label carries the direction.
        EXPECT_NEAR(w.amount, c.amount, 1e-9) << c.counted;
        EXPECT_EQ(w.colour, c.colour) << c.counted;
    }
    // With the second argument true, a difference this small gets the neutral word for a
    // difference and not the one for a match.
    EXPECT_EQ(differenceWording(0.001, true).label, "الفرق");
    EXPECT_EQ(countedCashPrefill(1234.5), "1234.50");
}

TEST(ShiftReport, CloseRowsShowTheCountAndAnAutomaticCloseIsNoShortage) {
    PosShift s;
    s.id = 4;
    s.terminal = "T1";
    s.openingCash = 500;
    s.countedCash = 980;
    s.variance = -20;
    s.status = "closed";
    ReportPairs rows = shiftCloseRows(s, 1000, true);
    ASSERT_EQ(rows.size(), 6u);
    // A shift without a cashier's name shows a dash and not an empty cell.
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>("الكاشير", "—")));
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string>("النقد المعدود", "980.00")));
    EXPECT_EQ(rows[5], (std::pair<std::string, std::string>("عجز", "20.00")));
    // With false, the counted cash and the difference are left out, which takes six rows down to
    // four.
    EXPECT_EQ(shiftCloseRows(s, 1000, false).size(), 4u);

    // This note is what marks an automatic close. The 0 is then no count, so the report says that
    // the cash was not counted and leaves out the difference row, although the variance is -1000.
    s.notes = std::string(kAutoCloseNote);
    s.countedCash = 0;
    s.variance = -1000;
    rows = shiftCloseRows(s, 1000, true);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string>("النقد المعدود", "لم يُعدّ النقد")));
    for (const auto& [label, value] : rows) EXPECT_NE(label, "عجز");
    // The next opening must not treat that 0 as a counted drawer either, and the hint gives the
    // reason.
    EXPECT_EQ(openShiftPrefill(s), "0");
    EXPECT_EQ(openShiftHint(s), "لم يُعدّ النقد");
}

TEST(ShiftReport, TheOpenShiftFieldStartsFromTheLastCount) {
    EXPECT_EQ(openShiftPrefill(std::nullopt), "0");
    EXPECT_EQ(openShiftHint(std::nullopt), "اتركه صفراً إن كان الدرج فارغاً.");
    PosShift last;
    last.countedCash = 1250.5;
    last.status = "closed";
    // The field gets the amount without grouping, while the hint below it shows the same amount
    // with a comma.
    EXPECT_EQ(openShiftPrefill(last), "1250.50");
    EXPECT_EQ(openShiftHint(last), "آخر وردية أُقفلت على 1,250.50 — عدّلها إن اختلف الدرج.");
}

TEST(ShiftReport, ItemValuesAndLabelsCarryTheirCounts) {
    const struct {
        SummaryItem item;
        const char* thermalLabel;
        const char* value;
        const char* a4Value;
    } cases[] = {
        {{"عدد الفواتير", 7, 7}, "عدد الفواتير (7)", "7", "7"},
        {{"سندات القبض (3 سند)", 150, 3}, "سندات القبض (3 سند)", "150.00", "3 · 150.00"},
        {{"مشتريات مستلمة", 80, 2}, "مشتريات مستلمة (2)", "80.00", "2 · 80.00"},
        {{"إجمالي المبيعات", 1234.5}, "إجمالي المبيعات", "1,234.50", "1,234.50"},
    };
    // An item without a count shows only its amount. A label that already names its count in
    // brackets is not given a second one, and the number of invoices, being a count itself, stays
    // a bare 7 on both papers.
    for (const auto& c : cases) {
        EXPECT_EQ(thermalItemLabel(c.item), c.thermalLabel);
        EXPECT_EQ(summaryItemValueText(c.item), c.value);
        EXPECT_EQ(a4ItemValueText(c.item), c.a4Value);
    }
}

// Copies the matching rows and keeps their order, so a test can count one kind or read its texts.
std::vector<ReceiptRow> rowsOfKind(const std::vector<ReceiptRow>& rows, ReceiptRowKind kind) {
    std::vector<ReceiptRow> out;
    for (const auto& r : rows)
        if (r.kind == kind) out.push_back(r);
    return out;
}

TEST(ShiftReport, ReceiptRowsFollowTheSummary) {
    ReportInput in;
    in.title = "تقرير يومية المبيعات";
    in.subtitle = "2026-03-10";
    in.caption = "  ";
    in.summary = buildShiftSummary(ShiftFigures{}, {});
    std::vector<ReceiptRow> rows = buildSummaryRows(in, "2026-03-10 18:00");
    EXPECT_EQ(rows.front().kind, ReceiptRowKind::title);  // an empty caption leaves no line
    EXPECT_EQ(rowsOfKind(rows, ReceiptRowKind::noGroups).size(), 1u);
    EXPECT_TRUE(rowsOfKind(rows, ReceiptRowKind::groupTotal).empty());
    // All figures are zero here, so empty sections keep their headings and totals.
    EXPECT_EQ(rowsOfKind(rows, ReceiptRowKind::sectionTitle).size(), 9u);
    EXPECT_EQ(rowsOfKind(rows, ReceiptRowKind::total).size(), 7u);
    // The groups block stands right after the first section's total.
    const auto firstTotal = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.kind == ReceiptRowKind::total; });
    EXPECT_EQ((firstTotal + 1)->label, "المبيعات حسب المجموعة");
    EXPECT_EQ(rows.back().kind, ReceiptRowKind::printedAt);

    in.caption = "منشأتي";
    in.pairs = {{"الكاشير", "سالم"}};
    in.summary.groupSales = {{"مشروبات", 2, 135}, {"بدون مجموعة", 1.5, 45}};
    rows = buildSummaryRows(in, "x");
    EXPECT_EQ(rows.front().label, "منشأتي");
    ASSERT_EQ(rowsOfKind(rows, ReceiptRowKind::pair).size(), 1u);
    const auto total = rowsOfKind(rows, ReceiptRowKind::groupTotal);
    ASSERT_EQ(total.size(), 1u);
    // The quantities add up to 2 + 1.5 = 3.5 and the values to 135 + 45 = 180.
    EXPECT_EQ(total[0].value, "3.5");
    EXPECT_EQ(total[0].third, "180.00");
}

TEST(ShiftReport, SectionsFillThreeColumnsOnA4) {
    EXPECT_EQ(a4SectionColumns(8), (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3, 4}, {5, 6, 7}}));
    // Sections keep their order and each column takes a run of neighbours. With four sections the
    // third column is empty but still there, so the result has three columns either way.
    EXPECT_EQ(a4SectionColumns(4), (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3}, {}}));
}

TEST(ShiftReport, TheRollPageFollowsThePictureAndTheSheetKeepsItsMargins) {
    TempFolder folder;
    // Much taller than wide, to tell the two papers apart: one page grows with the picture, the
    // other must not.
    QImage tall(900, 6000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    const auto roll = pdfPageSizes(writePdf(folder, thermalImagePdf(tall), "roll.pdf"));
    ASSERT_EQ(roll.size(), 1u);
    EXPECT_NEAR(roll[0].width, 204.09, 0.01);
    // The picture is scaled to about 195.59 points wide, so 6000 rows of a 900-wide image give
    // about 1303.94 points, and 8.50 more make 1312.44. The page is wider than the picture by the
    // same 8.50.
    EXPECT_NEAR(roll[0].height, 195.5905511811024 * 6000 / 900 + 8.5039, 0.02);

    const auto sheet = pdfPageSizes(writePdf(folder, a4ImagePdf(tall), "sheet.pdf"));
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_NEAR(sheet[0].width, 595.28, 0.01);
    // The sheet stays at A4 size in points, and the tall picture still makes a single page.
    EXPECT_NEAR(sheet[0].height, 841.89, 0.01);
}

}  // namespace
}  // namespace tesvar
