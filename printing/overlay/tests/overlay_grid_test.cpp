// The character grid of a pre-printed form: cell counts, the nearest cell of a position, the names the
// designer and the workbook show, and where the seeds of the starter book land.

#include <gtest/gtest.h>

#include "printing/overlay/overlay_grid.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {
namespace {

// Checks the arithmetic that turns millimetres on a pre-printed sheet into character cells and
// back, against figures worked out by hand. Each test takes a template of a given size from the
// helper, whose width and height are set after the extra options, and passes it to the grid
// functions. Those read pitch and paper size from its options, so no state is shared between
// tests. The last test seeds field positions into a template and reads them back to see how they
// shrink with the paper.
PrintTemplate sheet(double widthMm, double heightMm, TemplateOptions extra = TemplateOptions::object()) {
    PrintTemplate t = makePrintTemplate("book", "invoice", PaperSize::custom, false, std::move(extra));
    t.setOption("paper_w_mm", widthMm);
    t.setOption("paper_h_mm", heightMm);
    return t;
}

TEST(OverlayGrid, ColumnLettersAndCellNames) {
    // There is no zero digit: Z (25) is followed by AA (26), and two letters last until 26 + 26 *
    // 26 - 1 = 701. A negative index gives an empty text.
    const std::pair<int, const char*> letters[] = {{0, "A"},   {25, "Z"},   {26, "AA"}, {27, "AB"},
                                                   {51, "AZ"}, {52, "BA"},  {59, "BH"}, {93, "CP"},
                                                   {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto& [index, text] : letters) EXPECT_EQ(columnLetters(index), text) << index;
    EXPECT_EQ(cellName(0, 0), "A1");
    EXPECT_EQ(cellName(27, 11), "AB12");
}

TEST(OverlayGrid, PitchesAndCellsOfASheet) {
    struct Case {
        TemplateOptions options;
        double width, height;
        int lpi, cpi;
        double perLine, perChar;
        int columns, lines;
    };
    // A pitch is 25.4 mm divided by the count per inch, and a partly fitting cell is dropped: 241
    // / 2.54 = 94.88 gives 94 columns. In the last case the quotient is exactly 100, where a
    // floating-point result just below it must not cost a column.
    const Case cases[] = {
        {TemplateOptions::object(), 241, 140, 6, 10, 4.2333, 2.54, 94, 33},  // the starter book
        {{{"ovl_lpi", 8}, {"ovl_cpi", 12}}, 241, 140, 8, 12, 3.175, 2.1167, 113, 44},
        {{{"ovl_cpi", 15}}, 241, 140, 6, 15, 4.2333, 1.6933, 142, 33},
        {{{"ovl_cpi", 17}}, 241, 140, 6, 17, 4.2333, 1.4941, 161, 33},
        {{{"ovl_lpi", 1}, {"ovl_cpi", 99}}, 241, 140, 3, 20, 8.4667, 1.27, 189, 16},  // clamped
        {{{"ovl_lpi", "x"}, {"ovl_cpi", 2}}, 241, 140, 3, 5, 8.4667, 5.08, 47, 16},   // text reads 0
        {TemplateOptions::object(), 254, 127, 6, 10, 4.2333, 2.54, 100, 30},          // whole cells keep the last
    };
    for (const Case& c : cases) {
        const PrintTemplate t = sheet(c.width, c.height, c.options);
        SCOPED_TRACE(c.options.dump());
        EXPECT_EQ(overlayLpi(t), c.lpi);
        EXPECT_EQ(overlayCpi(t), c.cpi);
        // The expected pitches are written with four decimals, so 25.4 / 6 = 4.23333... needs this
        // tolerance.
        EXPECT_NEAR(mmPerLine(t), c.perLine, 1e-4);
        EXPECT_NEAR(mmPerChar(t), c.perChar, 1e-4);
        EXPECT_EQ(gridColumns(t), c.columns);
        EXPECT_EQ(gridLines(t), c.lines);
    }
}

TEST(OverlayGrid, TheStarterSeedsSitInTheirCells) {
    const PrintTemplate t = sheet(241, 140);
    auto cellOf = [&](double x, double y) { return cellName(columnOfX(t, x), lineOfY(t, y)); };
    EXPECT_EQ(cellOf(150, 36), "BH10");  // doc_no
    EXPECT_EQ(cellOf(10, 112), "E27");   // total
    EXPECT_EQ(lineOfY(t, 66) + 1, 17);   // the first item row
    EXPECT_EQ(cellOf(200, 100), "CB25"); // the QR code's corner
    EXPECT_EQ(columnLetters(gridColumns(t) - 1), "CP");
}

TEST(OverlayGrid, NearestCellsAreClampedAndRoundHalfAway) {
    const PrintTemplate t = sheet(241, 140);
    EXPECT_EQ(columnOfX(t, -30), 0);
    EXPECT_EQ(columnOfX(t, 1000), 93);
    EXPECT_EQ(lineOfY(t, 1000), 32);
    // 1.3 / 2.54 = 0.51 rounds up to 1, while 1.2 / 2.54 = 0.47 stays at 0.
    EXPECT_EQ(columnOfX(t, 1.3), 1);  // past half a cell
    EXPECT_EQ(columnOfX(t, 1.2), 0);
}

TEST(OverlayGrid, TheLastStartColumnLeavesRoomForTwoCells) {
    EXPECT_EQ(lastStartColumn(sheet(241, 140)), 92);  // 94 columns: a field at CO is two cells wide at most
    // At 5 characters per inch a cell is 5.08 mm, so 40 mm holds 7 columns, and the last start is
    // 7 - 2 = 5.
    EXPECT_EQ(lastStartColumn(sheet(40, 140, {{"ovl_cpi", 5}})), 5);
}

TEST(OverlayGrid, PositionsFromTheGridKeepTwoDecimals) {
    const PrintTemplate t = sheet(241, 140, {{"ovl_cpi", 12}, {"ovl_lpi", 8}});
    EXPECT_DOUBLE_EQ(gridMm(59 * mmPerChar(t)), 124.88);
    EXPECT_DOUBLE_EQ(gridMm(4 * mmPerLine(t)), 12.7);
    // 0.125 is exact in binary, so this is a true tie; it and its negative both round away from
    // zero.
    EXPECT_DOUBLE_EQ(gridMm(0.125), 0.13);
    EXPECT_DOUBLE_EQ(gridMm(-0.125), -0.13);
}

TEST(OverlaySeeds, ASmallerSheetScalesTheSeedsAndTheBookKeepsThem) {
    struct Case {
        const char* name;
        PaperSize paper;
        double width, height;  // custom only
        double docNoX, docNoY, docNoW, rowNoX, rowsY;
        // Empty means the key must be absent after seeding: the QR position is stored just for an
        // axis that shrinks.
        std::optional<double> qrX, qrY;
    };
    // Each axis scales by paper size over the book's 241 x 140, never above 1. A4 gives x = 150 *
    // 210 / 241 = 130.71 but leaves y alone, as 297 exceeds 140; the short sheet gives y = 36 *
    // 100 / 140 = 25.71.
    const Case cases[] = {
        {"book", PaperSize::custom, 241, 140, 150, 36, 40, 222, 66, std::nullopt, std::nullopt},
        {"a4", PaperSize::a4, 0, 0, 130.71, 36, 34.85, 193.44, 66, 174.27, std::nullopt},
        {"short", PaperSize::custom, 241, 100, 150, 25.71, 40, 222, 47.14, std::nullopt, 71.43},
        {"wide", PaperSize::custom, 400, 300, 150, 36, 40, 222, 66, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintTemplate t = c.paper == PaperSize::custom ? sheet(c.width, c.height) : makePrintTemplate("x", "invoice", c.paper);
        seedOverlayPositions(t);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), c.docNoX);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_doc_no"), c.docNoY);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_doc_no"), c.docNoW);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_row_no"), c.rowNoX);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_rows_y"), c.rowsY);
        EXPECT_EQ(t.hasOption("ovl_x_qr"), c.qrX.has_value());
        if (c.qrX) EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_qr"), *c.qrX);
        EXPECT_EQ(t.hasOption("ovl_y_qr"), c.qrY.has_value());
        if (c.qrY) EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_qr"), *c.qrY);
        // Every seeded field ends on the sheet.
        const double width = c.paper == PaperSize::a4 ? 210 : c.width;
        // Position and width are rounded to two decimals separately, so their sum may pass the
        // edge by up to 0.01.
        for (const OverlayField& f : overlayRowColumns()) {
            const std::string k(f.key);
            EXPECT_LE(t.getOptionNumber("ovl_x_" + k) + t.getOptionNumber("ovl_w_" + k), width + 0.01) << k;
        }
        EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_row_h"), 6);  // a pitch, not a place
    }
}

}  // namespace
}  // namespace tesvar
