// The pieces blocks are made of, read from the element tree: shaped right-to-left text, shrinking one-line
// cells, wrapping cells, proportional columns with the table's border styles, and fitted pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QFile>
#include <QPainter>
#include <QTextLayout>

#include "core/testing/temp_folder.h"

#include "printing/layout/internal/shaped_text.h"
#include "printing/layout/layout_primitives.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

// Measures elements built at known widths, then compares their line count, shrink factor, natural
// width and rectangle with numbers worked out by hand. Text elements come from textElement with
// the fixture's style(), and the figures expected of them rest on its default size of 14. Table
// tests build a whole element tree and look into it by element name, through findElement for cells
// and countRules for border lines. One test also paints an element and reads the pixels back.
// SetUp has to run first, because Qt's fonts and text layout need a GUI application.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
    TextStyle style(double size = 14) {
        TextStyle s;
        s.size = size;
        return s;
    }
};

TEST_F(Primitives, TheDefaultFaceIsInstalledAndUsed) {
    const QFont f = printFont(style());
    // QFontInfo reports the family that font matching really picked, while QFont::family() would
    // only repeat the one asked for. The check therefore fails on a machine where the face is not
    // installed.
    EXPECT_EQ(QFontInfo(f).family(), "Noto Sans Arabic");
}

TEST_F(Primitives, OneLineCellsShrinkToFitAndAreNeverEnlarged) {
    const std::string amount = "1,234,567.89";
    const Element wide = textElement(amount, style(), 400, TextFlow::shrinkToFit);
    EXPECT_DOUBLE_EQ(wide.shrink, 1);  // room enough: its own size, not larger
    // The next cells are half this width, so a zero or tiny measurement has to stop the test here.
    ASSERT_GT(wide.naturalWidth, 20);
    const double natural = wide.naturalWidth;
    // Half the natural width makes the expected factor natural / 2 / natural = 0.5, whatever the
    // font's real metrics are.
    const Element narrow = textElement(amount, style(), natural / 2, TextFlow::shrinkToFit);
    EXPECT_NEAR(narrow.shrink, 0.5, 1e-9);
    EXPECT_EQ(narrow.lineCount, 1);
    EXPECT_DOUBLE_EQ(narrow.rect.width(), natural / 2);
    EXPECT_DOUBLE_EQ(narrow.rect.height(), wide.rect.height());  // a shrunk cell keeps its line's height
    // The same narrow box with the plain one-line flow: the factor stays 1, so the text stays
    // wider than its box instead of being made smaller.
    const Element clipped = textElement(amount, style(), natural / 2, TextFlow::oneLine);
    EXPECT_DOUBLE_EQ(clipped.shrink, 1);
    EXPECT_EQ(clipped.lineCount, 1);
}

TEST_F(Primitives, WrappingTextBreaksAtTheWidthAndGrowsInHeight) {
    const std::string name = "صنف تجريبي بوصف طويل جداً يلتف على عدة أسطر في خانة ضيقة";
    // At 2000 wide the name fits on one line, which gives the height of a single line to measure
    // the wrapped cell against.
    const Element one = textElement(name, style(), 2000);
    const Element wrapped = textElement(name, style(), 80);
    EXPECT_EQ(one.lineCount, 1);
    EXPECT_GT(wrapped.lineCount, 2);
    EXPECT_NEAR(wrapped.rect.height(), one.rect.height() * wrapped.lineCount, 0.01);
    EXPECT_DOUBLE_EQ(wrapped.rect.width(), 80);
    // lineHeight is a multiple of the font size: 14 × 1.5 = 21 for each line. The line count is
    // taken from the cell above, so a changed line height must not move the breaks.
    TextStyle fixed = style();
    fixed.lineHeight = 1.5;
    EXPECT_NEAR(textElement(name, fixed, 80).rect.height(), 21 * wrapped.lineCount, 0.01);
}

TEST_F(Primitives, TypedLineBreaks) {
    // Both "\n" and "\r\n" end one line. If the carriage return counted by itself, this text would
    // have four lines instead of three.
    EXPECT_EQ(textElement("سطر أول\nسطر ثانٍ\r\nثالث", style(), 400).lineCount, 3);
    // In a one-line flow a typed break must not open a second line, since the cell has the height
    // of only one.
    const Element one = textElement("سطر أول\nسطر ثانٍ", style(), 400, TextFlow::shrinkToFit);
    EXPECT_EQ(one.lineCount, 1);
    EXPECT_EQ(one.text, "سطر أول\nسطر ثانٍ");  // the element keeps the text as given
}

TEST_F(Primitives, AScaledStyleScalesEverySize) {
    TextStyle scaled = style();
    scaled.scale = 1.2;
    const Element a = textElement("الإجمالي", style(), 300, TextFlow::oneLine);
    const Element b = textElement("الإجمالي", scaled, 300, TextFlow::oneLine);
    // Glyph advances need not grow in exact proportion to the size, hence the loose tolerance; the
    // point size below is exact: 14 × 1.2 = 16.8.
    EXPECT_NEAR(b.naturalWidth / a.naturalWidth, 1.2, 0.02);
    EXPECT_NEAR(printFont(scaled).pointSizeF(), 16.8, 1e-9);
}

// A date inside an Arabic line reads year first, as it does on its own: its digits would take the Arabic
// words' direction and read "18-12-2026". The element keeps the text it was given.
TEST_F(Primitives, ADateInAnArabicLineReadsYearFirst) {
    // The date stands once at the end of the line and once between Arabic words with a time after
    // it, because the text on both sides affects how digits are ordered.
    for (const std::string& text : {std::string("حتى تاريخ 2026-12-18"), std::string("من 2026-12-18 09:30 إلى الآن")}) {
        const Element e = textElement(text, style(), 400, TextFlow::oneLine, TextAlign::start, true);
        EXPECT_EQ(e.text, text);
        const QTextLayout& layout = *e.shaped->layout;
        // Positions for cursorToX count in the layout's own string, which may differ from e.text,
        // so the digits are looked up here.
        const QString shaped = layout.text();
        const int year = static_cast<int>(shaped.indexOf(QStringLiteral("2026")));
        // The search finds the hyphen and the 1 added steps to the first digit of the day. If
        // nothing is found the result is 0, which cannot pass the check that the day comes after
        // the year.
        const int day = static_cast<int>(shaped.indexOf(QStringLiteral("-18")) + 1);
        ASSERT_GE(year, 0);
        ASSERT_GT(day, year);
        const QTextLine line = layout.lineAt(0);
        // Inside the digits, where a cursor has one place whatever the runs around it.
        EXPECT_LT(line.cursorToX(year + 1), line.cursorToX(day + 1)) << text << ": the year stands left of the day";
    }
}

TEST_F(Primitives, ArabicIsShapedRightToLeft) {
    // Joined Arabic letters are narrower than the same letters drawn apart.
    const Element joined = textElement("سلام", style(), 300, TextFlow::oneLine);
    const Element apart = textElement("س ل ا م", style(), 300, TextFlow::oneLine);
    // The spaced text holds three spaces, so the width of three spaces is taken off first. What
    // remains is the four letters alone, and the joined word must be narrower than that.
    EXPECT_LT(joined.naturalWidth, apart.naturalWidth - textElement("   ", style(), 300, TextFlow::oneLine).naturalWidth);

    // Painted, a start-aligned Arabic line stands at the right edge of its box.
    Element e = textElement("سلام عليكم", style(20), 300, TextFlow::shrinkToFit);
    // With the box at the origin and the image as wide as the box, pixel columns can be read as
    // positions in the box.
    e.rect.moveTo(0, 0);
    // The height is cut to a whole number, so two spare rows keep the lower edge of the line
    // inside the image.
    QImage image(300, static_cast<int>(e.rect.height()) + 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        paintElement(p, e);
    }
    // Both start outside the image on the wrong side, so the first dark pixel replaces both. A
    // rightmost of -1 afterwards means no dark pixel was found.
    int leftmost = image.width(), rightmost = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    ASSERT_GE(rightmost, 0) << "nothing was painted";
    EXPECT_GT(rightmost, 280);
    // The ink may begin no further left than the text's natural width from the right edge, with 3
    // pixels of slack for rounding and soft glyph edges.
    EXPECT_GT(leftmost, 300 - e.naturalWidth - 3);
}

TEST_F(Primitives, ProportionalWidths) {
    // The weights add up to 8.5, so one unit is 640 / 8.5, about 75.29. The first column gets
    // about 37.6 and the third 256, which is 6.8 times as much.
    const auto w = proportionalWidths({0.5, 1, 3.4, 1, 1.2, 1.4}, 640);
    double sum = 0;
    for (double x : w) sum += x;
    EXPECT_NEAR(sum, 640, 1e-9);
    EXPECT_NEAR(w[2] / w[0], 6.8, 1e-9);
    // With no weight at all the width is shared equally, which avoids dividing by a zero sum.
    EXPECT_EQ(proportionalWidths({0, 0}, 100), (std::vector<double>{50, 50}));
    // A negative weight counts as zero: that column gets nothing and the other takes all 100.
    EXPECT_EQ(proportionalWidths({-1, 1}, 100), (std::vector<double>{0, 100}));
}

// Walks the flattened tree and adds 1 for each element that is both a rule and has exactly this
// name; the comparison's bool is the number added.
int countRules(const Element& table, std::string_view name) {
    int n = 0;
    for (const auto& p : flattenElements(table)) n += p.element->kind == ElementKind::rule && p.element->name == name;
    return n;
}

TEST_F(Primitives, TablesPlaceColumnsFromTheStartSideWithTheirBorderStyle) {
    TableSpec spec;
    // The weights 1, 3 and 2 divide the 600 into columns of 100, 300 and 200.
    spec.columns = {{"no", 1, TextFlow::shrinkToFit}, {"name", 3, TextFlow::wrap}, {"total", 2, TextFlow::shrinkToFit}};
    spec.header = {"م", "الصنف", "الإجمالي"};
    spec.rows = {{"1", "صنف له اسم طويل جداً يلتف على عدة أسطر داخل خانته", "1,234,567,890.00"}, {"2", "قصير", "5.00"}};
    spec.headerStyle = style().withWeight(700);
    spec.bodyStyle = style(13.5);
    spec.zebraFill = QColor(0xF6, 0xF6, 0xF6);
    spec.rules = tableRulesForStyle("grid", Edge{0.5, QColor(0, 0, 0, 66)});
    const Element table = tableElement("table", spec, 600);

    // Cells are named by column key and body row index counted from 0; a header cell has "h" in
    // place of the index.
    const auto no = findElement(table, "no:0");
    const auto name = findElement(table, "name:0");
    const auto total = findElement(table, "total:0");
    ASSERT_TRUE(no && name && total);
    EXPECT_GT(no->pageRect.x(), name->pageRect.x());  // right to left: the first column at the right
    EXPECT_GT(name->pageRect.x(), total->pageRect.x());
    // A cell's rectangle is 6 narrower than its column, so 6 is added back before comparing with
    // 100 and 300.
    EXPECT_NEAR(no->pageRect.width() + 6, 100, 1e-9);
    EXPECT_NEAR(name->pageRect.width() + 6, 300, 1e-9);
    EXPECT_GT(name->element->lineCount, 1);            // the name wraps
    EXPECT_LE(total->element->shrink, 1);
    EXPECT_EQ(total->element->lineCount, 1);           // the amount stays on one line
    const auto row1 = findElement(table, "no:1");
    EXPECT_GE(row1->pageRect.y(), name->pageRect.bottom());  // the row is as high as its highest cell
    EXPECT_TRUE(findElement(table, "row:1"));          // zebra on the second body row
    EXPECT_FALSE(findElement(table, "row:0"));
    // Three columns have two boundaries between them; the table's outer edges are counted
    // separately as sides.
    EXPECT_EQ(countRules(table, "rule:column"), 2);
    EXPECT_EQ(countRules(table, "rule:side"), 2);
    EXPECT_EQ(countRules(table, "rule:row"), 2);        // under the header and between the two rows

    struct Case {
        const char* style;
        int top, bottom, sides, columns, rows;
    };
    // The numbers are top, bottom, sides, columns and rows for the same three-column table with a
    // header and two body rows. "other" is not a known style name and must give the same lines as
    // "grid".
    const Case cases[] = {{"grid", 1, 1, 2, 2, 2},  {"rows", 1, 1, 0, 0, 2}, {"minimal", 0, 1, 0, 0, 0},
                          {"boxed", 1, 1, 2, 0, 2}, {"other", 1, 1, 2, 2, 2}};
    for (const Case& c : cases) {
        // Only the rules change between turns, so a different count can come only from the style.
        spec.rules = tableRulesForStyle(c.style, Edge{0.8, QColor(0, 0, 0)});
        const Element t = tableElement("t", spec, 600);
        EXPECT_EQ(countRules(t, "rule:top"), c.top) << c.style;
        EXPECT_EQ(countRules(t, "rule:bottom"), c.bottom) << c.style;
        EXPECT_EQ(countRules(t, "rule:side"), c.sides) << c.style;
        EXPECT_EQ(countRules(t, "rule:column"), c.columns) << c.style;
        EXPECT_EQ(countRules(t, "rule:row"), c.rows) << c.style;
    }
    const TableRules boxed = tableRulesForStyle("boxed", Edge{0.8, QColor(0, 0, 0)});
    EXPECT_DOUBLE_EQ(boxed.rowLine.width, 1);
    EXPECT_NEAR(boxed.rowLine.color.alphaF(), 0.4, 0.01);
}

TEST_F(Primitives, HeaderCellsNeverWrap) {
    TableSpec spec;
    // The column asks for wrapping and the table is only 40 wide, so a header that followed its
    // column's flow would break into several lines. It has to shrink on one line instead.
    spec.columns = {{"name", 1, TextFlow::wrap}};
    spec.header = {"اسم الصنف بالتفصيل الكامل"};
    spec.headerStyle = style();
    const Element t = tableElement("t", spec, 40);
    const auto h = findElement(t, "name:h");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->element->lineCount, 1);
    EXPECT_LT(h->element->shrink, 1);
}

TEST_F(Primitives, PicturesAreFittedWithoutDistortion) {
    struct Case {
        QSizeF image;
        QRectF box;
        QRectF expected;
    };
    // The factor is the smaller of the two side ratios, and the rest is split evenly. For 200 ×
    // 100 in 100 × 100 it is 0.5, giving 100 × 50 placed 25 down. For 10 × 10 in 300 × 60 it is 6,
    // giving 60 × 60 placed 120 across. A picture without width gives an empty rectangle at the
    // box's centre.
    const Case cases[] = {
        {{200, 100}, {0, 0, 100, 100}, {0, 25, 100, 50}},
        {{100, 200}, {10, 10, 100, 100}, {35, 10, 50, 100}},
        {{10, 10}, {0, 0, 300, 60}, {120, 0, 60, 60}},  // enlarged to the box, proportions kept
        {{0, 10}, {0, 0, 50, 50}, {25, 25, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fitImageRect(c.image, c.box), c.expected);
    auto image = std::make_shared<QImage>(40, 20, QImage::Format_RGB32);
    const Element e = imageElement("logo", image, QRectF(5, 5, 72, 44));
    // imageRect is relative to the element's own rect, so the box's offset of 5 does not appear in
    // it. The factor is min(72 / 40, 44 / 20) = 1.8, giving 72 × 36 with (44 - 36) / 2 = 4 above.
    EXPECT_EQ(e.imageRect, QRectF(0, 4, 72, 36));
    EXPECT_EQ(e.rect, QRectF(5, 5, 72, 44));
    EXPECT_FALSE(imageElement("none", nullptr, QRectF(0, 0, 10, 10)).image);
}

TEST_F(Primitives, PrintPicturesAreDecodedWithinLimits) {
    testing::TempFolder folder;
    const std::string png = folder.file("logo.png");
    QImage(300, 100, QImage::Format_RGB32).save(QString::fromStdString(png));
    // The limit is above the longer side, so the picture keeps its size and is not enlarged.
    auto image = loadPrintImage(png, 2400);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(300, 100));
    image = loadPrintImage(png, 60);  // decoded at the longer side asked for, proportions kept
    ASSERT_TRUE(image);
    // 60 / 300 = 0.2, and the shorter side follows: 100 × 0.2 = 20.
    EXPECT_EQ(image->size(), QSize(60, 20));

    // A small bitmap file that declares 100 000 × 100 000 pixels is not decoded.
    const std::string bomb = folder.file("bomb.bmp");
    {
        // A bitmap's file header and information header take 54 bytes together. Starting from
        // zeros, only the fields that make it a well-formed 24-bit bitmap are filled in.
        QByteArray b(54, '\0');
        // Bitmap fields are little-endian, so the lowest byte is written first: 100000 is 0x186A0
        // and is stored as A0 86 01 00.
        auto put32 = [&](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, 54 + 16);
        put32(10, 54);
        put32(14, 40);
        // Width and height are the claim under test. At three bytes a pixel they would need about
        // 30 GB, while the file holds 16 bytes of pixel data.
        put32(18, 100000);
        put32(22, 100000);
        b[26] = 1;
        b[28] = 24;
        b.append(16, '\0');
        QFile f(QString::fromStdString(bomb));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    EXPECT_FALSE(loadPrintImage(bomb));
    // The name ends in .png but the content is plain text, so the extension alone must not be
    // enough.
    const std::string text = folder.file("notes.png");
    {
        QFile f(QString::fromStdString(text));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_FALSE(loadPrintImage(text));
    // A missing file and an empty path give an empty result, just as undecodable content does, so
    // callers have one check to make.
    EXPECT_FALSE(loadPrintImage(folder.file("missing.png")));
    EXPECT_FALSE(loadPrintImage(""));
}

}  // namespace
}  // namespace tesvar
