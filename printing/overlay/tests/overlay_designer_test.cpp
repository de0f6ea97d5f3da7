// The overlay designer's state on the starter book (241 x 140 mm, 10 cpi, 6 lpi: 94 columns, 33 lines):
// moves and widths clamped into the grid, snapping, overlaps, undo and an exact cancel.

#include <gtest/gtest.h>

#include "printing/overlay/overlay_designer_state.h"
#include "printing/overlay/overlay_grid.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {
namespace {

class OverlayDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = makePrintTemplate("book", "invoice", PaperSize::custom);
        t.setOption("paper_w_mm", 241);
        t.setOption("paper_h_mm", 140);
        t.setOption("pre_printed", true);
        seedOverlayPositions(t);
    }
    double num(const std::string& key) const { return t.getOptionNumber(key); }
    OverlayDesignerField fieldOf(const OverlayDesignerState& s, const std::string& key) const { return *s.field(key); }
    PrintTemplate t;
};

TEST_F(OverlayDesignerTest, TheEntriesInListOrder) {
    const std::vector<OverlayDesignerField> fields = overlayDesignerFields(t);
    ASSERT_EQ(fields.size(), 24u);
    EXPECT_EQ(fields.front().key, "doc_no");
    EXPECT_EQ(fields[17].key, "row_no");
    EXPECT_TRUE(fields[17].isRowColumn);
    EXPECT_DOUBLE_EQ(fields[17].y, 66);
    EXPECT_EQ(fields.back().key, "qr");
    EXPECT_EQ(fields.back().label, "رمز الفوترة الإلكترونية");
    EXPECT_FALSE(fields.back().printed);
    EXPECT_DOUBLE_EQ(fields.back().width, 22);
    EXPECT_FALSE(fields[13].printed);  // doc_title is off until switched on
}

TEST_F(OverlayDesignerTest, MovesLandOnCellsInsideTheGrid) {
    struct Case {
        const char* name;
        std::string key;
        int column, line;
        std::string xKey, yKey;
        double x, y;
    };
    const Case cases[] = {
        {"a cell", "doc_no", 10, 5, "ovl_x_doc_no", "ovl_y_doc_no", 25.4, 21.17},
        {"past the right edge keeps the width", "doc_no", 200, 99, "ovl_x_doc_no", "ovl_y_doc_no", 78 * 2.54, 135.47},
        {"before the first cell", "doc_no", -4, -3, "ovl_x_doc_no", "ovl_y_doc_no", 0, 0},
        {"a row column moves every row", "row_qty", 20, 18, "ovl_x_row_qty", "ovl_rows_y", 50.8, 76.2},
        {"the code", "qr", 79, 24, "ovl_x_qr", "ovl_y_qr", 200.66, 101.6},
        // A field one cell wide still stops two cells from the edge, so its width can be changed there.
        {"one cell wide", "page_no", 200, 0, "ovl_x_page_no", "ovl_y_page_no", 92 * 2.54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.key == "page_no") t.setOption("ovl_w_page_no", 2.54);
        OverlayDesignerState s(t);
        s.moveFieldToCell(c.key, c.column, c.line);
        EXPECT_NEAR(num(c.xKey), c.x, 0.005);
        EXPECT_NEAR(num(c.yKey), c.y, 0.005);
    }
    // Wider than the whole grid: column 0.
    t.setOption("ovl_w_words", 300);
    OverlayDesignerState s(t);
    s.moveFieldToCell("words", 40, 3);
    EXPECT_DOUBLE_EQ(num("ovl_x_words"), 0);
}

TEST_F(OverlayDesignerTest, WidthsInCellsStayInTheGrid) {
    OverlayDesignerState s(t);
    s.setFieldWidthCells("doc_no", 10);
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), 25.4);
    s.setFieldWidthCells("doc_no", 1);  // at least two cells
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), 5.08);
    s.setFieldWidthCells("doc_no", 500);  // up to the right edge: 94 − column 59
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), gridMm(35 * 2.54));
    // A stored position in the last column: the field moves left to keep the two cells in the grid.
    t.setOption("ovl_x_doc_date", 240);
    s.setFieldWidthCells("doc_date", 3);
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_date"), 5.08);
    EXPECT_DOUBLE_EQ(num("ovl_x_doc_date"), gridMm(92 * 2.54));
    // The code's side stops at 8 and 60 mm (from the left edge, where the grid leaves it room).
    t.setOption("ovl_x_qr", 0);
    for (int i = 0; i < 10; ++i) s.stepWidth("qr", -1);
    EXPECT_DOUBLE_EQ(num("ovl_qr_mm"), 8);
    for (int i = 0; i < 40; ++i) s.stepWidth("qr", +1);
    EXPECT_DOUBLE_EQ(num("ovl_qr_mm"), 60);
    EXPECT_FALSE(t.hasOption("ovl_w_qr"));
}

TEST_F(OverlayDesignerTest, ANewPitchRenamesCellsAndSnapMovesFieldsOntoThem) {
    OverlayDesignerState s(t);
    const TemplateOptions before = overlaySnapshot(t);
    EXPECT_EQ(s.cellNameOf(fieldOf(s, "doc_no")), "BH10");
    s.chooseCpi(12);
    EXPECT_EQ(num("ovl_x_doc_no"), 150);  // positions stay in mm
    EXPECT_EQ(s.cellNameOf(fieldOf(s, "doc_no")), "BT10");  // 150 / 2.1167 = 70.9
    t.setOption("ovl_w_page_no", 2.54);  // one cell: two at the next snap
    s.snapAllCommand();
    const double perChar = 25.4 / 12;
    for (const OverlayDesignerField& f : s.fields()) {
        SCOPED_TRACE(f.key);
        const double column = f.x / perChar;
        EXPECT_NEAR(column, std::round(column), 0.01);
        if (f.isQr) continue;
        const double cells = f.width / perChar;
        EXPECT_NEAR(cells, std::round(cells), 0.01);
        EXPECT_GE(std::lround(cells), 2);
    }
    EXPECT_DOUBLE_EQ(num("ovl_x_doc_no"), gridMm(71 * perChar));
    EXPECT_DOUBLE_EQ(num("ovl_w_page_no"), gridMm(2 * perChar));
    s.undoLast();
    s.undoLast();
    EXPECT_EQ(overlaySnapshot(t), before);
}

TEST_F(OverlayDesignerTest, OverlapsArePairsOfPrintedKeysCountedOnce) {
    OverlayDesignerState s(t);
    const std::size_t seeded = s.findOverlaps().size();
    // doc_no onto partner_name's line.
    t.setOption("ovl_x_doc_no", 140);
    t.setOption("ovl_y_doc_no", 44);
    auto pairs = s.findOverlaps();
    EXPECT_TRUE(pairs.count({"doc_no", "partner_name"}));
    EXPECT_TRUE(s.isOverlapping("partner_name"));
    // Two row columns that meet in all seven rows are one pair.
    t.setOption("ovl_x_row_qty", 100);
    pairs = s.findOverlaps();
    EXPECT_TRUE(pairs.count({"row_name", "row_qty"}));
    EXPECT_EQ(pairs.size(), seeded + 2);
    EXPECT_EQ(s.overlapBadgeText(), std::to_string(seeded + 2) + " خانة متراكبة");
    // A hidden field overlaps nothing; boxes touching at an edge do not overlap.
    s.setFieldPrinted("row_qty", false);
    EXPECT_FALSE(s.findOverlaps().count({"row_name", "row_qty"}));
    t.setOption("ovl_x_doc_no", 132 - 40);
    EXPECT_FALSE(s.findOverlaps().count({"doc_no", "partner_name"}));
    // The QR code is as high as it is wide.
    s.setFieldPrinted("qr", true);
    t.setOption("ovl_x_qr", 10);
    t.setOption("ovl_y_qr", 120);
    EXPECT_TRUE(s.findOverlaps().count({"net", "qr"}));
}

TEST_F(OverlayDesignerTest, TheSeedsOfTheBookDoNotOverlap) {
    OverlayDesignerState s(t);
    EXPECT_EQ(s.overlapBadgeText(), "لا تراكب بين الخانات");
}

TEST_F(OverlayDesignerTest, UndoKeepsAHundredStepsAndCancelIsExact) {
    const std::string original = t.options.dump();
    OverlayDesignerState s(t);
    EXPECT_FALSE(s.hasUnsavedChanges());
    s.chooseLpi(8);  // not set before: cancelling removes it again
    const TemplateOptions afterFirst = overlaySnapshot(t);
    for (int i = 0; i < 100; ++i) {
        s.pushUndo();
        s.moveFieldToCell("doc_no", i % 90, i % 30);
    }
    EXPECT_EQ(s.undoDepth(), 100u);
    for (int i = 0; i < 100; ++i) s.undoLast();
    EXPECT_FALSE(s.canUndo());
    EXPECT_EQ(overlaySnapshot(t), afterFirst);  // the oldest step was dropped
    s.undoLast();                               // nothing left: nothing happens
    EXPECT_EQ(overlaySnapshot(t), afterFirst);

    s.stepRowCount(+1);
    s.chooseRowHeightLines(2);
    s.chooseAlignment("total", "center");
    s.togglePrinted("doc_title", true);
    s.chooseCpi(17);
    EXPECT_TRUE(s.hasUnsavedChanges());
    s.cancel();
    EXPECT_EQ(t.options.dump(), original);
    EXPECT_FALSE(s.hasUnsavedChanges());
}

TEST_F(OverlayDesignerTest, UndoneChangesLeaveNothingUnsaved) {
    OverlayDesignerState s(t);
    s.stepWidth("doc_no", +1);
    s.chooseLpi(8);
    s.zoomIn();  // not an undo step
    EXPECT_TRUE(s.hasUnsavedChanges());
    s.undoLast();
    s.undoLast();
    EXPECT_FALSE(s.hasUnsavedChanges());
    EXPECT_DOUBLE_EQ(s.zoom(), 7);
}

TEST_F(OverlayDesignerTest, KeysMoveResizeHideAndUndo) {
    OverlayDesignerState s(t);
    EXPECT_FALSE(s.handleDesignerKey(OverlayKey::left, false, false));  // no selection
    EXPECT_TRUE(s.handleDesignerKey(OverlayKey::z, true, false));       // nothing to undo: handled all the same
    EXPECT_FALSE(s.canUndo());

    s.select("row_name");
    const TemplateOptions before = overlaySnapshot(t);
    ASSERT_TRUE(s.handleDesignerKey(OverlayKey::down, false, false));
    ASSERT_TRUE(s.handleDesignerKey(OverlayKey::down, false, true));  // Shift changes nothing up and down
    TemplateOptions after = overlaySnapshot(t);
    EXPECT_NEAR(after["ovl_rows_y"].get<double>(), gridMm(18 * 25.4 / 6), 1e-9);  // line 16 + 2
    after["ovl_rows_y"] = before["ovl_rows_y"];
    EXPECT_EQ(after, before);  // nothing else written

    s.select("doc_no");
    s.handleDesignerKey(OverlayKey::right, false, false);
    EXPECT_DOUBLE_EQ(num("ovl_x_doc_no"), gridMm(60 * 2.54));
    s.handleDesignerKey(OverlayKey::right, false, true);
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), gridMm(17 * 2.54));
    s.handleDesignerKey(OverlayKey::left, false, true);
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), gridMm(16 * 2.54));
    s.handleDesignerKey(OverlayKey::up, false, false);
    EXPECT_DOUBLE_EQ(num("ovl_y_doc_no"), gridMm(8 * 25.4 / 6));
    EXPECT_FALSE(s.handleDesignerKey(OverlayKey::other, false, false));
    ASSERT_TRUE(s.handleDesignerKey(OverlayKey::del, false, false));
    EXPECT_FALSE(t.getOptionBool("ovl_on_doc_no", true));
    s.handleDesignerKey(OverlayKey::z, true, false);
    EXPECT_TRUE(t.getOptionBool("ovl_on_doc_no", true));
}

TEST_F(OverlayDesignerTest, DragsAndTheDoubleClick) {
    OverlayDesignerState s(t);
    const double cw = s.cellWidthPx(), ch = s.cellHeightPx();
    s.beginDrag("doc_no", QPointF(500, 300));
    s.dragTo(QPointF(500 + 3 * cw + 2, 300 + 2 * ch - 3));
    s.dragTo(QPointF(500 - 2 * cw, 300 + 1 * ch));  // every move measured from where the drag began
    s.endDrag();
    EXPECT_EQ(s.selectedKey(), "doc_no");
    EXPECT_DOUBLE_EQ(num("ovl_x_doc_no"), gridMm(57 * 2.54));
    EXPECT_DOUBLE_EQ(num("ovl_y_doc_no"), gridMm(10 * 25.4 / 6));
    EXPECT_EQ(s.undoDepth(), 1u);  // one drag, one step

    s.beginResize("doc_no", QPointF(10, 10));
    s.dragTo(QPointF(10 + 4 * cw, 40));
    s.endDrag();
    EXPECT_DOUBLE_EQ(num("ovl_w_doc_no"), gridMm(20 * 2.54));

    // A hidden field is shown where it is double-clicked.
    s.select("doc_time");
    s.doubleClickAt(QPointF(OverlayDesignerState::kGridLeftPx + 5.5 * cw, OverlayDesignerState::kGridTopPx + 2.2 * ch));
    EXPECT_TRUE(t.getOptionBool("ovl_on_doc_time"));
    EXPECT_DOUBLE_EQ(num("ovl_x_doc_time"), gridMm(5 * 2.54));
    EXPECT_DOUBLE_EQ(num("ovl_y_doc_time"), gridMm(2 * 25.4 / 6));
    const std::size_t depth = s.undoDepth();
    s.doubleClickAt(QPointF(10, 10));  // left of and above the grid: nothing
    EXPECT_EQ(s.undoDepth(), depth);
}

TEST_F(OverlayDesignerTest, StatusZoomRowHeightAndTheCodeHasNoAlignment) {
    OverlayDesignerState s(t);
    EXPECT_EQ(s.statusText(), "اختر حقلاً من القائمة أو من الشبكة");
    s.select("doc_no");
    EXPECT_EQ(s.statusText(), "رقم الفاتورة — BH10 · من اليسار 150.0 مم · من الأعلى 36.0 مم · العرض 40.0 مم");
    s.select("row_no");
    EXPECT_EQ(s.statusText(), "م — CJ17 · من اليسار 222.0 مم · من الأعلى 66.0 مم · العرض 12.0 مم");

    EXPECT_EQ(s.zoomText(), "100%");
    for (int i = 0; i < 10; ++i) s.zoomOut();
    EXPECT_EQ(s.zoomText(), "50%");
    EXPECT_FALSE(s.canZoomOut());
    for (int i = 0; i < 10; ++i) s.zoomIn();
    EXPECT_EQ(s.zoomText(), "200%");
    EXPECT_FALSE(s.canZoomIn());

    EXPECT_EQ(s.rowHeightLines(), 1.5);  // 6 mm at 6 lpi is 1.42 lines
    s.chooseRowHeightLines(2);
    EXPECT_DOUBLE_EQ(num("ovl_row_h"), 8.47);
    t.setOption("ovl_row_h", 11);
    EXPECT_EQ(s.rowHeightLines(), std::nullopt);
    EXPECT_EQ(s.rowHeightRatioText(), "2.60");

    EXPECT_FALSE(s.chooseAlignment("qr", "end"));
    EXPECT_FALSE(t.hasOption("ovl_a_qr"));
    EXPECT_TRUE(s.chooseAlignment("doc_no", "left"));  // anything else is start
    EXPECT_EQ(t.getOptionText("ovl_a_doc_no"), "start");
}

}  // namespace
}  // namespace tesvar
