// The canvas painters' lines and labels, the voucher page frame, the brand mark, and a free design printed
// through the document layout like any other template.
#include <algorithm>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "core/media/brand_mark.h"
#include "printing/freeform/canvas_painters.h"
#include "printing/freeform/page_spec.h"
#include "printing/layout/document_layout.h"
#include "printing/tests/gui_environment.h"
#include "printing/vouchers/voucher_page_frame.h"

namespace tesvar {
namespace {

// Each test first makes sure that a GUI application exists, because Qt's fonts and text need one.
// The texts helper keeps the labels in painting order, so the tests can compare whole sequences
// and not just sets.
class PaintersTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
    static std::vector<std::string> texts(const std::vector<CanvasLabel>& labels) {
        std::vector<std::string> out;
        for (const CanvasLabel& l : labels) out.push_back(l.text);
        return out;
    }
};

TEST_F(PaintersTest, TheDesignerGridLeavesOutTheFaintLinesOfASmallStep) {
    struct Case {
        double step;
        std::size_t lines;
    };
    // A 100 × 50 canvas: lines 0..25 across and 0..12 down at step 4 (5th and 10th only: 0, 5, 10, 15, 20,
    // 25 and 0, 5, 10), all of 0..20 and 0..10 at step 5.
    for (const Case& c : {Case{4, 6 + 3}, Case{5, 21 + 11}}) {
        const std::vector<CanvasLine> lines = CanvasGridPainter{c.step, true}.lines(QSizeF(100, 50));
        EXPECT_EQ(lines.size(), c.lines) << c.step;
    }
    // At step 5 no line is left out, so an index in the list is also the line's number: 0 has the
    // strongest colour, 1 the faintest and 5 the middle one. At step 4 index 1 would already be
    // the fifth line.
    const std::vector<CanvasLine> lines = CanvasGridPainter{5, true}.lines(QSizeF(100, 50));
    EXPECT_EQ(lines[0].color, QColor(0xC9, 0xD0, 0xD8));
    EXPECT_EQ(lines[1].color, QColor(0xF1, 0xF3, 0xF5));
    EXPECT_EQ(lines[5].color, QColor(0xE2, 0xE6, 0xEA));
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as the end of the macro's argument.
    EXPECT_TRUE((CanvasGridPainter{5, false}.lines(QSizeF(100, 50)).empty()));
}

TEST_F(PaintersTest, RulersTickEveryFifthStepWhenTheStepIsSmall) {
    const RulerPainter small{2, false, ""};
    const std::vector<CanvasLine> ticks = small.ticks(QSizeF(100, 22));
    EXPECT_EQ(ticks.size(), 11u);  // j = 0, 5, …, 50
    // The second tick is the fifth step, 5 × 2 = 10 px along, and the third is the tenth step,
    // which gets the longer 9 px mark.
    EXPECT_EQ(ticks[1].line.x1(), 10);
    EXPECT_EQ(ticks[1].line.length(), 6);
    EXPECT_EQ(ticks[2].line.length(), 9);
    // The labels count steps, not pixels: 50 steps of 2 px fill the 100 px ruler. Zero has a tick
    // but no label.
    EXPECT_EQ(texts(small.labels(QSizeF(100, 22))), (std::vector<std::string>{"10", "20", "30", "40", "50"}));
    // At step 10 each step has its tick, so index 3 is at 3 × 10 = 30 px down. An ordinary tick
    // begins 3 px short of the ruler's 22 px width.
    const RulerPainter side{10, true, ""};
    EXPECT_EQ(side.ticks(QSizeF(22, 100)).size(), 11u);
    EXPECT_EQ(side.ticks(QSizeF(22, 100))[3].line.y1(), 30);
    EXPECT_EQ(side.ticks(QSizeF(22, 100))[3].line.x1(), 22 - 3);
}

TEST_F(PaintersTest, TheOverlayGridLetters) {
    struct Case {
        int index;
        const char* letters;
    };
    // The letters have no zero digit, so AA follows Z directly. One and two letters together cover
    // 26 + 26 × 26 = 702 columns, indexes 0 to 701, which makes 702 the first index with three.
    for (const Case& c : {Case{0, "A"}, Case{25, "Z"}, Case{26, "AA"}, Case{27, "AB"}, Case{51, "AZ"}, Case{52, "BA"},
                          Case{701, "ZZ"}, Case{702, "AAA"}})
        EXPECT_EQ(columnLetters(c.index), c.letters) << c.index;
    // Twelve columns 12 px wide are too narrow to name each one, so only the indexes 0, 5 and 10
    // get letters, while all three rows keep their numbers. At 13 px in the next case each column
    // is named, so the two cases pin the limit from both sides.
    OverlayGridPainter narrow{"", 12, 3, 12, 10};
    std::vector<std::string> labels = texts(narrow.labels());
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "F", "K", "1", "2", "3"}));
    OverlayGridPainter wide{"", 3, 1, 13, 10};
    EXPECT_EQ(texts(wide.labels()), (std::vector<std::string>{"A", "B", "C", "1"}));
    // The letter B is centred on its column: 34 px before the grid, one whole column of 13 and
    // half of the next, which makes 53.5.
    EXPECT_EQ(wide.labels()[1].at, QPointF(34 + 13 + 6.5, 11));
    const std::vector<CanvasLine> lines = narrow.lines();
    // A grid has one line more than it has cells: 12 columns give 13 lines and 3 rows give 4. The
    // fifth line is drawn heavier than its neighbours.
    EXPECT_EQ(lines.size(), 13u + 4u);
    EXPECT_EQ(lines[5].width, 0.9);
    EXPECT_EQ(lines[1].width, 0.6);
}

TEST_F(PaintersTest, AnA4CalibrationSheet) {
    const double s = 3;
    const CalibrationGridPainter sheet{s, 210, 297, ""};
    const QSizeF canvas(210 * s, 297 * s);
    const std::vector<CanvasLine> lines = sheet.lines(canvas);
    // A line counts as vertical when both ends have the same x, which also sorts the lines without
    // relying on their order in the list.
    const auto vertical = std::count_if(lines.begin(), lines.end(), [](const CanvasLine& l) { return l.line.x1() == l.line.x2(); });
    // The lines are 5 mm apart: 210 / 5 = 42 gaps give 43 verticals, while 297 / 5 = 59.4 leaves
    // the last horizontal at 295 mm, so 60 of them.
    EXPECT_EQ(vertical, 43);
    EXPECT_EQ(static_cast<long>(lines.size()) - vertical, 60);
    EXPECT_EQ(lines[2].width, 1.2);  // 10 mm
    EXPECT_EQ(lines[1].width, 0.6);
    const std::vector<std::string> labels = texts(sheet.labels(canvas));
    EXPECT_EQ(labels.front(), "0");
    // The column numbers come first, 0 to 210 by tens, so index 21 is the last of those 22. The
    // rows then run from 0 to 290, 30 numbers on a side.
    EXPECT_EQ(labels[21], "210");
    EXPECT_EQ(labels.back(), "290");
    EXPECT_EQ(labels.size(), 22u + 2 * 30u);  // the rows are numbered at both sides
}

TEST_F(PaintersTest, TheVoucherPageFrame) {
    std::vector<Element> rows;
    // The widths 100 and 300 are there to be replaced: the frame stretches each row to 620 - 2 ×
    // 20 = 580 and keeps only its height. The second row starts where the first ends, at 18 + 30 =
    // 48.
    rows.push_back(groupElement("title", 100, 30));
    rows.push_back(groupElement("lines", 300, 50));
    const Element page = VoucherPageFrame::arrange(std::move(rows));
    EXPECT_EQ(page.rect, QRectF(0, 0, 620, 18 + 80 + 14));
    EXPECT_EQ(page.fill, QColor(255, 255, 255));
    EXPECT_EQ(page.children[0].rect, QRectF(20, 18, 580, 30));
    EXPECT_EQ(page.children[1].rect, QRectF(20, 48, 580, 50));
    EXPECT_EQ(VoucherPageFrame::defaultTextStyle().size, 11.5);
    EXPECT_EQ(VoucherPageFrame::defaultTextStyle().lineHeight, 1.35);
}

TEST_F(PaintersTest, TheBrandMarkDrawsItsTwoRingsInTheBrandColours) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    BrandMarkPainter{}.paint(p, 200, 100);
    p.end();
    // a = 100, c = 50: ring 1 round (80, 50) of radius 26, ring 2 round (128, 50) of radius 23.92.
    EXPECT_EQ(image.pixelColor(80, 50 - 26), QColor(0xE9, 0xA8, 0x1C));
    EXPECT_EQ(image.pixelColor(128, 50 + 24), QColor(0x4A, 0x4A, 0x4A));
    EXPECT_EQ(image.pixelColor(80, 50), QColor(Qt::white));  // outlines only
    EXPECT_EQ(image.pixelColor(20, 50), QColor(0xE9, 0xA8, 0x1C));  // the middle dot
}

TEST_F(PaintersTest, AFreeDesignTemplatePrintsThroughTheDocumentLayout) {
    DocumentPrintData data = samplePrintData(PrintContext{}, "");
    PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, {{"free_design", true}});
    const Element content = layOutDocument(DocumentLayout{data, t});
    EXPECT_EQ(content.name, "free_design");
    EXPECT_EQ(content.rect.width(), 640);
    EXPECT_NEAR(content.rect.height(), 640 * 297 / 210.0, 1e-9);
    ASSERT_EQ(content.children.size(), 1u);
    // The page is 640 px wide and 640 × 297 / 210 = 905.14 px high, hence the 905 rows of the
    // image.
    QImage image(640, 905, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintElement(p, content);
    p.end();
    // The items table's header band (#EEEEEE) at its place: x 10..200, y 89..97 mm.
    const double u = 640 / 210.0;
    EXPECT_EQ(image.pixelColor(int(100 * u), int(90 * u)), QColor(0xEE, 0xEE, 0xEE));
    // More lines than a page holds (19 rows of 7 mm in the 138 mm under the header): pages stacked.
    data.document.lines.resize(60, data.document.lines[0]);
    const Element pages = layOutDocument(DocumentLayout{data, t});
    // Sixty lines at 19 a page fill three pages with 57 and leave 3 for a fourth, whose top is
    // three page heights down.
    ASSERT_EQ(pages.children.size(), 4u);
    EXPECT_NEAR(pages.children[3].rect.top(), 3 * 640 * 297 / 210.0, 1e-9);
}

TEST_F(PaintersTest, TheDesignersWindowsFamiliesMeasureAsThePrintFace) {
    std::string name;
    // The name is repeated until it has to wrap in the cell, so that a face with other widths
    // could change the line count.
    for (int i = 0; i < 12; ++i) name += "صنف بطول اسم يلتف ";
    FreeTextStyle plain;
    plain.sizePx = 9 * kMmPerPoint;
    const int lines = countCellLines(name, plain, 40, 3);
    for (const char* family : {"Tahoma", "Traditional Arabic", "Simplified Arabic", "Arial", "Times New Roman", "Sakkal Majalla",
                               "Segoe UI", "Courier New"}) {
        // QFontInfo tells which font Qt really matched, whereas QFont::family() would just return
        // the name that was asked for.
        EXPECT_EQ(QFontInfo(QFont(family)).family().toStdString(), "Noto Sans Arabic") << family;
        FreeTextStyle s = plain;
        s.family = family;
        EXPECT_EQ(countCellLines(name, s, 40, 3), lines) << family;
        // Equal line counts can hide small differences in width, so the text is also shaped as one
        // unwrapped line and its width compared almost exactly.
        EXPECT_NEAR(shapeFreeText(name, s, std::nullopt, 1, "start").width, shapeFreeText(name, plain, std::nullopt, 1, "start").width, 1e-6)
            << family;
    }
}

}  // namespace
}  // namespace tesvar
