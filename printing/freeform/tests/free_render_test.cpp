// The renderer's geometry: the table plan (page splits, wrapped rows, a growing receipt table), element
// boxes, column widths, colours, dashes, the rules of the table grid, and what the pages place and show.
#include <cmath>
#include <random>

#include <QPainter>

#include <gtest/gtest.h>

#include "printing/freeform/free_render.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

// Checks how a design of positioned elements becomes pages, mostly by comparing millimetres and in
// a few tests by reading pixels. The static helpers build a table, a field and a data source; a
// test wraps the elements with initFreeDesign and hands them to planTableRows for the row split
// alone, or to FreeDesignView for placed elements, texts and painting. Elements are later found by
// their position in the list given to initFreeDesign, so the order inside a test's braces matters.
// SetUp makes sure a Qt GUI application exists first, because measuring and painting text depend
// on one.
class FreeRenderTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }

    // The weights 70 and 20 share the 190 mm width, so name gets 190 × 70 / 90 ≈ 147.8 mm. One
    // line at 9 pt needs about 9 × 0.3528 × 1.3 + 1.6 = 5.73 mm, so with a rowH of 7 a short name
    // leaves rowH in charge of the height.
    static DesignElement table(double y, double h, double headH, double rowH) {
        DesignElement t = initDesignElement(FreeKind::table, 190, h);
        t.x = 10;
        t.y = y;
        t.headH = headH;
        t.rowH = rowH;
        t.size = 9;
        t.columns = {initDesignColumn("name", 70, std::nullopt, "start"), initDesignColumn("qty", 20)};
        return t;
    }
    // pages takes "all", "first" or "last" and decides on which pages the element is placed.
    static DesignElement field(std::string key, double y, double h, std::string pages = "all") {
        DesignElement e = initDesignElement(FreeKind::field, 50, h);
        e.field = std::move(key);
        e.y = y;
        e.pages = std::move(pages);
        return e;
    }
    // The source is a row count and two callbacks. Every row gives the same name and "1" in the
    // other columns, and doc_no is the one field with a value, so any other key stands for missing
    // data. The lambda holds its own copy of name, since the source outlives this call.
    static FreeDataSource rows(int n, std::string name = "صنف") {
        FreeDataSource d;
        d.rowCount = n;
        d.cell = [name](std::string_view column, int) -> std::optional<std::string> {
            if (column == "name") return name;
            return std::string("1");
        };
        d.field = [](std::string_view key) -> std::optional<std::string> {
            if (key == "doc_no") return std::string("1001");
            return std::nullopt;
        };
        return d;
    }
};

TEST_F(FreeRenderTest, RowsSplitOverPagesAtTheAvailableHeight) {
    // The header takes 8 of the 150 mm, leaving 142: 20 rows of 7 make 140, and a 21st would need
    // 147.
    const FreeDesign d = initFreeDesign({table(89, 150, 8, 7)});
    const TablePlan plan = planTableRows(d, rows(30), false);
    ASSERT_EQ(plan.pages.size(), 2u);
    EXPECT_EQ(plan.pages[0].size(), 20u);  // 140 mm of the 142 available
    EXPECT_EQ(plan.pages[0].front(), 0);
    EXPECT_EQ(plan.pages[1].front(), 20);
    EXPECT_EQ(plan.pages[1].size(), 10u);
    EXPECT_EQ(plan.extra, 0);

    // Exactly the available height plus 0.01 mm still fits: 142.01 = 20 rows of 7.1005.
    const FreeDesign exact = initFreeDesign({table(89, 150, 8, 142.01 / 20)});
    EXPECT_EQ(planTableRows(exact, rows(20), false).pages.size(), 1u);
    // 142.03 mm is past the 0.01 mm tolerance, so the last row moves to a second page. The pair of
    // checks pins the tolerance from both sides.
    const FreeDesign over = initFreeDesign({table(89, 150, 8, 142.03 / 20)});
    EXPECT_EQ(planTableRows(over, rows(20), false).pages.size(), 2u);

    // A row taller than the page stands alone.
    const FreeDesign tall = initFreeDesign({table(89, 20, 8, 30)});
    EXPECT_EQ(planTableRows(tall, rows(3), false).pages.size(), 3u);
}

TEST_F(FreeRenderTest, WithoutATableOrRowsThereIsOnePage) {
    // Five rows without a table to hold them still give one page, and its row list is empty.
    // Callers can therefore rely on page 0 being there.
    const TablePlan none = planTableRows(initFreeDesign({field("doc_no", 10, 6)}), rows(5), false);
    ASSERT_EQ(none.pages.size(), 1u);
    EXPECT_TRUE(none.pages[0].empty());
    const FreeDesignView view(initFreeDesign({field("doc_no", 10, 6), field("net", 20, 6, "last")}), rows(0), 210, 297, 2, false);
    ASSERT_EQ(view.pageCount(), 1);
    EXPECT_EQ(view.page(0).placed().size(), 2u);  // "last" shows on the only page
}

TEST_F(FreeRenderTest, PagesShowTheirElementsAndNumbers) {
    const FreeDesign d = initFreeDesign({table(89, 150, 8, 7), field("doc_no", 10, 6, "first"), field("net", 250, 6, "last"),
                                         field("page_no", 280, 6)});
    const FreeDesignView view(d, rows(30), 210, 297, 2, false);
    ASSERT_EQ(view.pageCount(), 2);
    auto indices = [&](int page) {
        std::vector<std::size_t> out;
        // index is the element's position in the design, not on the page, so an element left out
        // leaves a gap: page 0 gives 0, 1, 3 because the "last" field is number 2.
        for (const PlacedFreeElement& p : view.page(page).placed()) out.push_back(p.index);
        return out;
    };
    EXPECT_EQ(indices(0), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(indices(1), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(view.page(0).fieldElementText(d.elements[3]), "1 / 2");
    EXPECT_EQ(view.page(1).fieldElementText(d.elements[3]), "2 / 2");
    EXPECT_EQ(view.page(1).placed()[0].rows.size(), 10u);
    // Pages are stacked downwards in one picture: at 2 pixels per millimetre each is 420 × 594,
    // and two of them double the height only.
    EXPECT_EQ(view.sizePx(), QSizeF(420, 2 * 594));

    // With one page the number stands alone, without the " / count" part.
    const FreeDesignView single(initFreeDesign({field("page_no", 280, 6)}), rows(0), 210, 297, 1, false);
    EXPECT_EQ(single.page(0).fieldElementText(single.design().elements[0]), "1");
    // After a prefix the value is isolated, so a date keeps its order inside the Arabic label.
    DesignElement prefixed = field("doc_no", 10, 6);
    prefixed.text = "رقم: ";
    // The view reads this element with its own data although it is not in its design. U+2068 opens
    // the isolate and U+2069 closes it; the prefix stays outside.
    EXPECT_EQ(single.page(0).fieldElementText(prefixed), "رقم: \u2068" "1001\u2069");
}

TEST_F(FreeRenderTest, AThermalTableGrowsAndMovesWhatIsBelowIt) {
    struct Case {
        int rows;
        double extra;
    };
    // The header of 6 and rows of 5 are set against the table's 20 mm: four rows need 26 and add
    // 6, three need 21 and add 1, two need 16. The last adds 0, as a table does not shrink below
    // its designed height.
    for (const Case& c : {Case{4, 6}, Case{3, 1}, Case{2, 0}}) {
        DesignElement below = field("net", 30, 5);          // at the table's bottom edge (10 + 20)
        DesignElement straddling = field("footer", 25, 10);  // starts above it, ends below it
        DesignElement above = field("doc_no", 2, 5);
        const FreeDesign d = initFreeDesign({table(10, 20, 6, 5), below, straddling, above}, 60);
        // The final true selects the growing receipt: all rows stay on one page and the page gets
        // longer, where false would split them over pages.
        const FreeDesignView view(d, rows(c.rows, ""), 69, 60, 1, true);  // no wrapped text: rows of rowH
        ASSERT_EQ(view.pageCount(), 1) << c.rows;
        EXPECT_NEAR(view.plan().extra, c.extra, 1e-9) << c.rows;
        // The placed elements follow the design's order: table, below, straddling, above. What
        // starts at or under the table's bottom edge moves down by extra, what starts beside the
        // table and ends below it keeps its top and stretches, and what lies above stays put.
        const auto& placed = view.page(0).placed();
        EXPECT_NEAR(placed[0].hMm, 20 + c.extra, 1e-9);
        EXPECT_NEAR(placed[1].yMm, 30 + c.extra, 1e-9);
        EXPECT_NEAR(placed[2].yMm, 25, 1e-9);
        EXPECT_NEAR(placed[2].hMm, 10 + c.extra, 1e-9);
        EXPECT_NEAR(placed[3].yMm, 2, 1e-9);
        // The page grows by the same amount as the table, so the space under the last element is
        // kept.
        EXPECT_NEAR(view.pageHeightMm(), 60 + c.extra, 1e-9);
    }
}

TEST_F(FreeRenderTest, AWrappedNameCountsAtMostThreeLines) {
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "صنف طويل الاسم ";
    const FreeDesign d = initFreeDesign({table(10, 200, 8, 7)});
    const TablePlan plan = planTableRows(d, rows(2, longName), false);
    // Three lines of 9 pt with a line factor of 1.3 give 12.3825 mm, and 1.6 mm of padding is
    // added. The text itself would run to more lines; the cap keeps one long name from filling a
    // page.
    EXPECT_NEAR(plan.rowHeights[0], 3 * 9 * kMmPerPoint * 1.3 + 1.6, 1e-9);  // 13.9825
    EXPECT_NEAR(plan.rowHeights[0], 13.9825, 1e-9);
    // A short name keeps the minimum row height; a column without wrap never makes a row taller.
    EXPECT_EQ(planTableRows(d, rows(1, "قلم"), false).rowHeights[0], 7);
    DesignElement noWrap = table(10, 200, 8, 7);
    noWrap.columns[0].wrap = false;
    EXPECT_EQ(planTableRows(initFreeDesign({noWrap}), rows(1, longName), false).rowHeights[0], 7);
    // The plan counts lines with the same shaping the drawing uses.
    const FreeTextStyle style = elementTextStyle(d.elements[0], rows(1), 1);
    EXPECT_EQ(countCellLines(longName, style, 200 * 70 / 90.0 - 1.6, 3), 3);
    EXPECT_EQ(countCellLines("قلم", style, 50, 3), 1);
}

TEST_F(FreeRenderTest, BoundsAndColumnWidths) {
    DesignElement h = initDesignElement(FreeKind::hline, 100, 0);
    h.x = 10;
    h.y = 50;
    h.stroke = 0;  // still drawn 0.1 mm thick
    // The line is centred on its y, so half of the 0.1 mm minimum lies on either side of 50.
    const BoundsMm hb = elementBoundsMm(h);
    EXPECT_NEAR(hb.top, 49.95, 1e-9);
    EXPECT_NEAR(hb.bottom, 50.05, 1e-9);
    EXPECT_EQ(hb.left, 10);
    EXPECT_EQ(hb.right, 110);
    DesignElement v = initDesignElement(FreeKind::vline, 0, 30);
    v.x = 20;
    v.y = 5;
    v.stroke = 0.6;
    // The two extra arguments stand in for the element's own y and h: the line runs from 7 to 7 +
    // 40 = 47, not from 5 to 35. The thickness still spreads 0.3 mm to each side of x = 20.
    const BoundsMm vb = elementBoundsMm(v, 7.0, 40.0);
    EXPECT_NEAR(vb.left, 19.7, 1e-9);
    EXPECT_NEAR(vb.right, 20.3, 1e-9);
    EXPECT_EQ(vb.top, 7);
    EXPECT_EQ(vb.bottom, 47);

    DesignElement t = initDesignElement(FreeKind::table, 100, 50);
    t.columns = {initDesignColumn("a", 3), initDesignColumn("b", 1), initDesignColumn("c", 0)};  // c counts 0.5
    // Column widths are weights, not millimetres: 3 + 1 + 0.5 = 4.5 shares of 100 mm give about
    // 66.67, 22.22 and 11.11. The 0.5 floor keeps a column of weight 0 visible and the sum above
    // zero.
    const std::vector<double> w = tableColumnWidthsMm(t);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0], 100 * 3 / 4.5, 1e-9);
    EXPECT_NEAR(w[1], 100 * 1 / 4.5, 1e-9);
    EXPECT_NEAR(w[2], 100 * 0.5 / 4.5, 1e-9);
}

TEST_F(FreeRenderTest, ColoursAndTheirAbsence) {
    struct Case {
        const char* text;
        std::optional<QColor> colour;
    };
    // Three digits are doubled one by one, and the # is optional. Spaces and # signs are dropped
    // wherever they stand, so " ##12#3456 " reads as 123456. Eight digits, colour names and
    // letters beyond F give no colour instead of a guess.
    for (const Case& c : {Case{"#abc", QColor(0xAA, 0xBB, 0xCC)}, Case{"abc", QColor(0xAA, 0xBB, 0xCC)},
                          Case{"#1F3A5F", QColor(0x1F, 0x3A, 0x5F)}, Case{" ##12#3456 ", QColor(0x12, 0x34, 0x56)},
                          Case{"#11223344", std::nullopt}, Case{"red", std::nullopt}, Case{"", std::nullopt},
                          Case{"#GGGGGG", std::nullopt}})
        EXPECT_EQ(parseHexColor(c.text), c.colour) << c.text;

    DesignElement e = initDesignElement(FreeKind::text, 10, 10);
    e.color = "#ff0000";
    FreeDataSource data;
    EXPECT_EQ(elementTextStyle(e, data, 1).color, QColor(255, 0, 0));
    // Dot-matrix output overrides a valid colour with black. Below, a colour that can't be read
    // falls back to black as well, so text is drawn either way.
    data.dotMatrix = true;
    EXPECT_EQ(elementTextStyle(e, data, 1).color, QColor(Qt::black));
    e.color = "red";
    data.dotMatrix = false;
    EXPECT_EQ(elementTextStyle(e, data, 1).color, QColor(Qt::black));
    // Sizes under 0.5 pt are raised to 0.5, which at 4 pixels per millimetre is about 0.71 pixels.
    e.size = 0.1;
    EXPECT_NEAR(elementTextStyle(e, data, 4).sizePx, 0.5 * kMmPerPoint * 4, 1e-12);
}

TEST_F(FreeRenderTest, DashesAndDots) {
    // A dot is as long as the stroke is wide and its gap 1.6 times that: 0.9 and 1.44. Both have a
    // floor of 0.5, which a stroke of 0.3 meets twice, as its gap would be 0.48.
    const DashLengths dots = dashLengths("dotted", 0.3 * 3);
    EXPECT_NEAR(dots.dash, 0.9, 1e-12);
    EXPECT_NEAR(dots.gap, 1.44, 1e-12);
    const DashLengths small = dashLengths("dotted", 0.3);
    EXPECT_EQ(small.dash, 0.5);
    EXPECT_EQ(small.gap, 0.5);
    // A style name that isn't known counts as dashed, with 4 strokes on and 2.5 off. A zero width
    // comes back as solid, so no caller steps along a line by zero.
    const DashLengths dashed = dashLengths("anything", 2);
    EXPECT_EQ(dashed.dash, 8);
    EXPECT_EQ(dashed.gap, 5);
    EXPECT_TRUE(dashLengths("solid", 2).solid);
    EXPECT_TRUE(dashLengths("dotted", 0).solid);

    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    const std::vector<QPainterPath> dashes = dashSegments(line, "dashed", 2);  // 8 on, 5 off
    ASSERT_EQ(dashes.size(), 8u);                                           // starts at 0, 13, …, 91
    EXPECT_NEAR(dashes[1].boundingRect().left(), 13, 1e-9);
    EXPECT_NEAR(dashes[7].boundingRect().width(), 8, 1e-9);  // 91 .. 99
    // A rectangle is walked along its whole outline.
    QPainterPath box;
    box.addRect(QRectF(0, 0, 10, 10));
    double drawn = 0;
    // The outline is 40 long and a dot with its gap takes 2.6, so about 15.4 dots of length 1 are
    // expected. Walking one side alone would give about 4 and fail the lower bound.
    for (const QPainterPath& p : dashSegments(box, "dotted", 1)) drawn += p.length();
    EXPECT_GT(drawn, 40 / 2.6 * 0.9);
    EXPECT_LT(drawn, 40 / 2.6 * 1.1 + 1);
}

TEST_F(FreeRenderTest, TheGridRulesOfATable) {
    TableGridPainter g;
    g.scale = 2;
    g.tableWidthMm = 100;
    g.drawnHeightMm = 30;
    // The lefts run from the right-hand column to the left-hand one. The last, 0, is the table's
    // own edge and gets no rule, just as the row bottom equal to drawnHeightMm gets none.
    g.columnLeftsMm = {60, 20, 0};
    g.rowBottomsMm = {8, 15, 22, 30};
    g.outerStroke = 0.4;
    g.rowRule = 0.2;
    g.columnRule = 0.3;
    // Row rules come first and column rules after them, all in pixels at scale 2. The header's
    // rule takes the larger of 0.4 and 0.2, giving 0.8 pixels; the next row has 0.2 × 2 = 0.4.
    const std::vector<QRectF> r = g.rules();
    ASSERT_EQ(r.size(), 5u);  // rows at 8, 15, 22 (30 is the bottom edge), columns at 60 and 20
    EXPECT_NEAR(r[0].height(), 0.8, 1e-9);  // under the header: the larger of gridH and stroke
    EXPECT_NEAR(r[0].center().y(), 16, 1e-9);
    EXPECT_NEAR(r[1].height(), 0.4, 1e-9);
    EXPECT_NEAR(r[3].center().x(), 120, 1e-9);
    EXPECT_NEAR(r[3].width(), 0.6, 1e-9);
    EXPECT_NEAR(r[4].center().x(), 40, 1e-9);
    g.rowRule = 0;
    g.outerStroke = 0;
    g.columnRule = 0;
    EXPECT_TRUE(g.rules().empty());
}

// Pixels, only where the rule is about what shows: dot-matrix drops fills, an empty field prints nothing
// outside preview, the placeholder is grey.
TEST_F(FreeRenderTest, DotMatrixFillsAndEmptyFields) {
    DesignElement filled = initDesignElement(FreeKind::box, 50, 50);
    filled.x = 0;
    filled.y = 0;
    filled.fill = "#F2F2F2";
    filled.stroke = 0;
    // rows() has no value for notes, so this field is empty although it has a prefix. Outside
    // preview the prefix must not print on its own.
    DesignElement empty = field("notes", 60, 20);
    empty.text = "ملاحظات: ";
    empty.x = 0;
    empty.w = 100;
    auto render = [&](bool dotMatrix, bool preview) {
        FreeDataSource data = rows(0);
        data.dotMatrix = dotMatrix;
        data.preview = preview;
        const FreeDesignView view(initFreeDesign({filled, empty}), data, 100, 100, 2, false);
        return freeDesignPageImage(view, 0);
    };
    auto count = [](const QImage& image, QRect area, auto test) {
        int n = 0;
        // QRect::bottom() and right() are the last pixel inside the area, hence <= in both loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // At scale 2 the box covers 100 × 100 pixels and the field starts at 120, so neither area sees
    // the other element. boxArea has 6400 pixels, which leaves 400 to spare in the fill check.
    const QRect boxArea(10, 10, 80, 80), fieldArea(0, 120, 200, 40);
    auto notWhite = [](QColor c) { return c != QColor(Qt::white); };
    // #9AA3AD over white: bluer than red wherever the glyphs cover a pixel.
    auto grey = [](QColor c) { return c != QColor(Qt::white) && c.blue() > c.red() + 4; };
    EXPECT_GT(count(render(false, false), boxArea, [](QColor c) { return c == QColor(0xF2, 0xF2, 0xF2); }), 6000);
    EXPECT_EQ(count(render(true, false), boxArea, notWhite), 0);
    EXPECT_EQ(count(render(false, false), fieldArea, notWhite), 0);
    EXPECT_GT(count(render(false, true), fieldArea, grey), 20);
}

TEST_F(FreeRenderTest, ASecondTableShowsItsHeaderOnly) {
    DesignElement second = table(200, 60, 8, 7);
    // Both tables have the same columns; the first in the design gets all the rows, and the second
    // is placed with none.
    const FreeDesign d = initFreeDesign({table(20, 150, 8, 7), second});
    const FreeDesignView view(d, rows(4), 210, 297, 1, false);
    EXPECT_EQ(view.page(0).placed()[0].rows.size(), 4u);
    EXPECT_TRUE(view.page(0).placed()[1].rows.empty());
}

TEST_F(FreeRenderTest, DotMatrixLeavesOutTheHeaderFill) {
    DesignElement t = table(0, 50, 10, 7);
    t.x = 0;
    t.w = 100;
    t.headFill = "#FF0000";
    // With no columns there is no header text or column rule to cross the pixel that is read. The
    // header is 200 × 20 pixels at scale 2, so (100, 10) is its middle.
    t.columns.clear();
    auto headerRed = [&](bool dotMatrix) {
        FreeDataSource data = rows(0);
        data.dotMatrix = dotMatrix;
        const FreeDesignView view(initFreeDesign({t}), data, 100, 60, 2, false);
        return freeDesignPageImage(view, 0).pixelColor(100, 10) == QColor(255, 0, 0);
    };
    EXPECT_TRUE(headerRed(false));
    EXPECT_FALSE(headerRed(true));
}

// Seeded mutations of a real design: whatever reads is drawn, and every drawing ends.
TEST_F(FreeRenderTest, MutatedDesignsRenderWithoutFailing) {
    DesignElement t = table(89, 146, 8, 7);
    DesignElement f = field("doc_no", 10, 6);
    DesignElement code = initDesignElement(FreeKind::barcode, 40, 10);
    const std::string golden = freeDesignToJson(initFreeDesign({t, f, code, initDesignElement(FreeKind::qr, 20, 20)}));
    // A fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(1147);
    // The characters are those that JSON numbers, literals and punctuation use, so a fair share of
    // the changed texts still parses and reaches the renderer.
    const std::string alphabet = "{}[],:\"0123456789.-eE+ ntrufalsx";
    QImage image(210, 297, QImage::Format_ARGB32);
    int drawn = 0;
    for (int round = 0; round < 1000; ++round) {
        std::string s = golden;
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = random() % s.size();
            s[at] = alphabet[random() % alphabet.size()];
        }
        const std::optional<FreeDesign> d = parseFreeDesign(s);
        if (!d) continue;
        const FreeDesignView view(*d, rows(40), 210, 297, 1, round % 2 == 0);
        // A page of a split table holds at least one row, so 40 rows can't make more than 40
        // pages, whatever row height the mutation produced.
        EXPECT_LE(view.pageCount(), 40);
        QPainter p(&image);
        view.page(0).paint(p);
        p.end();
        ++drawn;
    }
    // Rejected texts are skipped above, so without this the test would also pass if nothing parsed
    // at all.
    EXPECT_GT(drawn, 50);
}

TEST_F(FreeRenderTest, HostileSizesRenderBoundedWithoutFailing) {
    // The letters have no space between them, so there is no word boundary to wrap at.
    std::string text(4000, 'W');
    DesignElement huge = initDesignElement(FreeKind::text, 10000, 10000);
    huge.text = text;
    huge.size = 400;
    DesignElement negative = initDesignElement(FreeKind::box, -10000, -10000);
    negative.radius = 50;
    negative.stroke = 50;
    DesignElement rule = initDesignElement(FreeKind::hline, 10000, 0);
    rule.dash = "dotted";
    rule.stroke = 0;
    DesignElement noColumns = initDesignElement(FreeKind::table, 100, 0);
    // With header, rows and table all 0 high, the plan must still end and stay within one page per
    // row.
    noColumns.headH = 0;
    noColumns.rowH = 0;
    const FreeDesignView view(initFreeDesign({huge, negative, rule, noColumns}), rows(50), 210, 297, 1, false);
    EXPECT_LE(view.pageCount(), 50);
    QImage image(210, 297, QImage::Format_ARGB32);
    QPainter p(&image);
    // The image has the size of a single page; whatever falls outside it is clipped by the
    // painter. No pixel is checked: getting to the end is the result.
    view.paint(p);
    p.end();
    SUCCEED();
}

}  // namespace
}  // namespace tesvar
