// A document printed onto a pre-printed form: which values land on which sheet, at which place and size,
// read from the element tree; the direction of the printout; the QR code decoded back from a painted sheet.

#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "accounting/posting/document_figures.h"
#include "core/format/numbers.h"
#include "core/format/money.h"
#include "printing/blocks/line_table.h"
#include "printing/overlay/overlay_page.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/tests/blocks_fixture.h"

namespace tesvar {
namespace {

using testing::itemLine;

class OverlayPageTest : public testing::BlocksTest {
protected:
    // The starter book: 241 x 140 mm.
    static PrintTemplate book(TemplateOptions options = TemplateOptions::object()) {
        PrintTemplate t = makePrintTemplate("book", "invoice", PaperSize::custom, false, std::move(options));
        t.setOption("paper_w_mm", 241);
        t.setOption("paper_h_mm", 140);
        t.setOption("pre_printed", true);
        return t;
    }
    static constexpr double kScale = 640.0 / 210.0;  // custom paper is drawn mm × 640 / 210 wide
    void withLines(int n) {
        data.document.lines.clear();
        for (int i = 1; i <= n; ++i) data.document.lines.push_back(itemLine(i, "صنف " + std::to_string(i), 1, 10));
    }
    Element pages(const PrintTemplate& t) const { return buildOverlayPages(DocumentLayout{data, t}); }
    // The named elements of one sheet (0-based), read in that sheet's coordinates.
    static std::vector<std::string> namesOn(const Element& all, int page) {
        std::vector<std::string> out;
        for (const PlacedElement& e : flattenElements(all.children.at(static_cast<std::size_t>(page))))
            if (e.element->name.rfind("ovl:", 0) == 0) out.push_back(e.element->name);
        return out;
    }
    static std::string textOf(const Element& sheet, std::string_view name) {
        const std::optional<PlacedElement> e = findElement(sheet, name);
        return e ? e->element->text : "<none>";
    }
};

TEST_F(OverlayPageTest, LinesRunOverSheetsAndTotalsPrintOnTheLast) {
    struct Case {
        int lines;
        TemplateOptions options;
        int pages;
        std::vector<int> rowsPerPage;
        std::vector<std::string> pageNo;
    };
    const Case cases[] = {
        {15, {{"ovl_rows_n", 7}}, 3, {7, 7, 1}, {"1 / 3", "2 / 3", "3 / 3"}},
        {8, TemplateOptions::object(), 2, {7, 1}, {"1 / 2", "2 / 2"}},
        {7, TemplateOptions::object(), 1, {7}, {"1"}},
        {0, TemplateOptions::object(), 1, {0}, {"1"}},
        {3, {{"ovl_rows_n", 0}}, 3, {1, 1, 1}, {"1 / 3", "2 / 3", "3 / 3"}},  // 0 reads as 1
        {61, {{"ovl_rows_n", 100}}, 2, {60, 1}, {"1 / 2", "2 / 2"}},          // 100 reads as 60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines " + c.options.dump());
        withLines(c.lines);
        const PrintTemplate t = book(c.options);
        const Element all = pages(t);
        ASSERT_EQ(static_cast<int>(all.children.size()), c.pages);
        EXPECT_EQ(overlayPageCount(DocumentLayout{data, t}), c.pages);
        EXPECT_NEAR(all.rect.height(), c.pages * 140 * kScale, 1e-6);
        for (int p = 0; p < c.pages; ++p) {
            const Element& sheet = all.children[static_cast<std::size_t>(p)];
            EXPECT_NEAR(sheet.rect.y(), p * 140 * kScale, 1e-6);
            EXPECT_TRUE(sheet.clip);
            EXPECT_EQ(textOf(sheet, "ovl:page_no"), c.pageNo[static_cast<std::size_t>(p)]);
            const std::vector<std::string> names = namesOn(all, p);
            const auto rows = std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("ovl:row_no:", 0) == 0; });
            EXPECT_EQ(rows, c.rowsPerPage[static_cast<std::size_t>(p)]) << "page " << p + 1;
            const bool last = p == c.pages - 1;
            for (const char* totals : {"ovl:total", "ovl:discount", "ovl:tax", "ovl:net", "ovl:words"})
                EXPECT_EQ(findElement(sheet, totals).has_value(), last) << totals << " page " << p + 1;
            EXPECT_TRUE(findElement(sheet, "ovl:doc_no").has_value());  // the header on every sheet
        }
        if (c.lines > 0) {
            // The last line keeps its running number, and every sheet's first row stands at ovl_rows_y.
            const Element& lastSheet = all.children.back();
            const std::string lastName = "ovl:row_no:" + std::to_string(c.lines);
            EXPECT_EQ(textOf(lastSheet, lastName), std::to_string(c.lines));
            const int rows = overlayRowCount(t);
            const int slot = (c.lines - 1) % rows;
            EXPECT_NEAR(findElement(lastSheet, lastName)->pageRect.y() - lastSheet.rect.y(), (66 + slot * 6) * kScale, 1e-6);
        }
    }
}

TEST_F(OverlayPageTest, OptionsAreReadWithTheirDefaultsAndRanges) {
    struct Case {
        const char* name;
        TemplateOptions options;
        double rowHeight, font, qr;
        int rows;
    };
    const Case cases[] = {
        {"defaults", TemplateOptions::object(), 6, 3.2, 22, 7},
        {"low", {{"ovl_row_h", 1}, {"ovl_font_mm", 0.5}, {"ovl_qr_mm", 2}, {"ovl_rows_n", 0}}, 2, 1.2, 8, 1},
        {"high", {{"ovl_row_h", 99}, {"ovl_font_mm", 30}, {"ovl_qr_mm", 100}, {"ovl_rows_n", 100}}, 40, 12, 60, 60},
        {"texts", {{"ovl_row_h", "abc"}, {"ovl_font_mm", "4.5"}, {"ovl_qr_mm", ""}, {"ovl_rows_n", "9"}}, 2, 4.5, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintTemplate t = book(c.options);
        EXPECT_DOUBLE_EQ(overlayRowHeightMm(t), c.rowHeight);
        EXPECT_DOUBLE_EQ(overlayFontMm(t), c.font);
        EXPECT_DOUBLE_EQ(overlayQrSizeMm(t), c.qr);
        EXPECT_EQ(overlayRowCount(t), c.rows);
    }
    // An empty x is a number that is not one: the left edge; an absent one the seed.
    const PrintTemplate t = book({{"ovl_x_doc_no", ""}});
    EXPECT_DOUBLE_EQ(overlayFieldX(t, "doc_no", 150), 0);
    EXPECT_DOUBLE_EQ(overlayFieldX(t, "doc_date", 34), 34);
}

TEST_F(OverlayPageTest, FieldPlacesWidthsAndAlignments) {
    withLines(2);
    struct Case {
        const char* name;
        TemplateOptions options;
        const char* element;
        double x, y, width;
        TextAlign align;
    };
    const Case cases[] = {
        {"seed", TemplateOptions::object(), "ovl:doc_no", 150, 36, 40, TextAlign::start},
        {"moved", {{"ovl_x_doc_no", 20.5}, {"ovl_y_doc_no", 8}, {"ovl_w_doc_no", 30}}, "ovl:doc_no", 20.5, 8, 30, TextAlign::start},
        {"name width 0", {{"ovl_w_partner_name", 0}}, "ovl:partner_name", 132, 44, 58, TextAlign::start},
        {"name width -5", {{"ovl_w_partner_name", -5}}, "ovl:partner_name", 132, 44, 58, TextAlign::start},
        {"total width 0", {{"ovl_w_total", 0}}, "ovl:total", 10, 112, 24, TextAlign::end},
        {"left is start", {{"ovl_a_total", "left"}}, "ovl:total", 10, 112, 24, TextAlign::start},
        {"center", {{"ovl_a_doc_no", "center"}}, "ovl:doc_no", 150, 36, 40, TextAlign::center},
        {"second row", {{"ovl_rows_y", 70}, {"ovl_row_h", 5}}, "ovl:row_name:2", 72, 75, 108, TextAlign::start},
        {"row column moved", {{"ovl_x_row_qty", 60}, {"ovl_a_row_qty", "end"}}, "ovl:row_qty:1", 60, 66, 16, TextAlign::end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Element all = pages(book(c.options));
        const std::optional<PlacedElement> e = findElement(all, c.element);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->pageRect.x(), c.x * kScale, 1e-6);
        EXPECT_NEAR(e->pageRect.y(), c.y * kScale, 1e-6);
        EXPECT_NEAR(e->pageRect.width(), c.width * kScale, 1e-6);
        EXPECT_EQ(e->element->align, c.align);
        EXPECT_EQ(e->element->flow, TextFlow::shrinkToFit);
        EXPECT_NEAR(e->element->style.effectiveSize(), 3.2 * kScale, 1e-6);
    }
}

TEST_F(OverlayPageTest, WhatPrintsAndWhatStaysBlank) {
    withLines(1);
    // Off by default: the four optional fields, until switched on.
    const PrintTemplate plain = book();
    for (const char* off : {"ovl:doc_title", "ovl:doc_time", "ovl:branch_name", "ovl:partner_mobile"})
        EXPECT_FALSE(findElement(pages(plain), off)) << off;
    data.branchName = "فرع الرياض";
    const PrintTemplate on = book({{"ovl_on_doc_title", true}, {"ovl_on_branch_name", "1"}, {"ovl_on_doc_no", "no"}});
    EXPECT_EQ(textOf(pages(on), "ovl:branch_name"), "فرع الرياض");
    EXPECT_TRUE(findElement(pages(on), "ovl:doc_title"));
    EXPECT_FALSE(findElement(pages(on), "ovl:doc_no"));  // anything but true, "1" or "true" is off
    // A switched-off row column prints in no row.
    EXPECT_FALSE(findElement(pages(book({{"ovl_on_row_code", false}})), "ovl:row_code:1"));

    // Tax off for printing: no tax text, the other totals still print.
    setSetting("tax.enabled", "0");
    const Element untaxed = pages(plain);
    EXPECT_FALSE(findElement(untaxed, "ovl:tax"));
    for (const char* stays : {"ovl:total", "ovl:discount", "ovl:net"}) EXPECT_TRUE(findElement(untaxed, stays)) << stays;
}

TEST_F(OverlayPageTest, ALongTextShrinksOntoItsOneLine) {
    data.document.lines = {itemLine(1, std::string(40, 'W') + " اسم صنف طويل جداً لا يتسع في خانته المطبوعة", 1, 10)};
    const PrintTemplate t = book({{"ovl_w_row_name", 20}});
    const Element page = pages(t);  // kept: the element found points into it
    const std::optional<PlacedElement> e = findElement(page, "ovl:row_name:1");
    ASSERT_TRUE(e);
    EXPECT_LT(e->element->shrink, 1);
    EXPECT_EQ(e->element->lineCount, 1);
    EXPECT_NEAR(e->pageRect.width(), 20 * kScale, 1e-6);
    EXPECT_LE(e->pageRect.height(), 3.2 * kScale * 1.2);  // one line, not wrapped into the next box
    // A short one keeps its size.
    withLines(1);
    EXPECT_DOUBLE_EQ(findElement(pages(t), "ovl:row_name:1")->element->shrink, 1);
}

// The amount of a printed cell ("1,234.56").
double printedAmountOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return std::stod(digits);
}

// A row's total is the line table's: the line's own figures as the e-invoice declares them, the document's
// discount printed once under the rows, so without one the rows add up to the net.
TEST_F(OverlayPageTest, RowTotalsAreTheLineTableFiguresAndAddUpToTheNet) {
    data.document.lines = {itemLine(1, "أ", 3, 33.33, 15, 5), itemLine(2, "ب", 1, 100, 15, 0), itemLine(3, "ج", 2, 9.99, 0, 0)};
    data.document.discount_value = 12.5;  // a document discount, which no row carries
    const DocumentLayout layout{data, book()};
    ASSERT_LT(documentDiscountFactor(data.document), 1);
    const std::vector<PrintedLineFigures> columns = printedLineColumns(data.document);
    for (int i = 0; i < 3; ++i) {
        const DocumentLine& line = data.document.lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(overlayRowCellText(layout, "row_total", line, i), formatAmount(columns[static_cast<std::size_t>(i)].total));
        const FigureSet stored = makeDocumentFigures(data.document).lines[static_cast<std::size_t>(i)].own;
        EXPECT_EQ(toHalalas(columns[static_cast<std::size_t>(i)].total), stored.net + stored.excise + stored.vat);
    }
    data.document.discount_value = 0;
    const DocumentLayout whole{data, book()};
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += printedAmountOf(overlayRowCellText(whole, "row_total", data.document.lines[static_cast<std::size_t>(i)], i));
    EXPECT_NEAR(sum, roundToHalalas(documentNetTotal(data.document)), 1e-6);
    data.document.discount_value = 12.5;
    const DocumentLine& first = data.document.lines[0];
    EXPECT_EQ(overlayRowCellText(layout, "row_no", first, 14), "15");
    EXPECT_EQ(overlayRowCellText(layout, "row_qty", first, 0), "3");
    EXPECT_EQ(overlayRowCellText(layout, "row_price", first, 0), "33.33");
    EXPECT_EQ(overlayRowCellText(layout, "row_code", first, 0), "C1");
    EXPECT_EQ(overlayRowCellText(layout, "unknown", first, 0), "");
    const DocumentLayout net{data, book({{"price_before_tax", true}})};
    EXPECT_EQ(overlayRowCellText(net, "row_price", first, 0), formatAmount((3 * 33.33 - 5) / 3));
}

// The columns of the sheet's image that carry ink inside one element's box.
std::pair<int, int> inkSpan(const QImage& image, const QRectF& box) {
    int lo = image.width(), hi = -1;
    for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()) && y < image.height(); ++y)
        for (int x = std::max(0, static_cast<int>(box.left())); x < static_cast<int>(box.right()) && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

QImage paintSheet(const Element& e, double ratio) {
    QImage image(static_cast<int>(e.rect.width() * ratio), static_cast<int>(e.rect.height() * ratio), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(ratio, ratio);
    paintElement(p, e);
    p.end();
    return image;
}

TEST_F(OverlayPageTest, StartAndEndFollowThePrintoutNotTheScreen) {
    // Asked from an English screen, the Arabic printout still reads right to left: start is the box's right
    // edge, end its left edge.
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    withLines(1);
    const Element all = pages(book());
    const QImage image = paintSheet(all, 1);
    QGuiApplication::setLayoutDirection(before);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));

    const QRectF docNo = findElement(all, "ovl:doc_no")->pageRect;   // start
    const QRectF total = findElement(all, "ovl:total")->pageRect;    // end
    const auto [docLo, docHi] = inkSpan(image, docNo);
    const auto [totLo, totHi] = inkSpan(image, total);
    ASSERT_GE(docHi, 0);
    ASSERT_GE(totHi, 0);
    // Within a side bearing of the edge, and far from the other one ("1001" is far narrower than 40 mm).
    EXPECT_LT(std::abs(docNo.right() - docHi), 6);
    EXPECT_GT(docLo - docNo.left(), 40);
    EXPECT_LT(std::abs(totLo - total.left()), 6);
    EXPECT_GT(total.right() - totHi, 20);
}

TEST_F(OverlayPageTest, TheQrCodePrintsOnTheLastSheetAndDecodes) {
    withLines(8);
    data.zatcaQr = "AQ1UZXN2YXIgVHJhZGluZwIPMzEwMDAwMDAwMDAwMDAz";
    const PrintTemplate t = book({{"ovl_qr", true}, {"ovl_x_qr", 150}, {"ovl_y_qr", 70}, {"ovl_qr_mm", 30}});
    const Element all = pages(t);
    EXPECT_FALSE(findElement(all.children[0], "ovl:qr"));
    Element lastSheet = all.children[1];
    lastSheet.rect.moveTo(0, 0);  // read and painted in the sheet's own coordinates
    const std::optional<PlacedElement> code = findElement(lastSheet, "ovl:qr");
    ASSERT_TRUE(code);
    EXPECT_NEAR(code->pageRect.x(), 150 * kScale, 1e-6);
    EXPECT_NEAR(code->pageRect.y(), 70 * kScale, 1e-6);
    EXPECT_NEAR(code->pageRect.width(), 30 * kScale, 1e-6);

    const QImage grey = paintSheet(lastSheet, 3).convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), data.zatcaQr);

    // Off: no code. Without a stored e-invoice (e-invoicing off) a taxed sale prints the phase-1 code the block
    // layouts print; a purchase none, and no error.
    EXPECT_FALSE(findElement(pages(book()), "ovl:qr"));
    data.zatcaQr.clear();
    setSetting("tax.enabled", "1");
    const PrintTemplate phaseOne = book({{"ovl_qr", true}, {"ovl_x_qr", 150}, {"ovl_y_qr", 70}, {"ovl_qr_mm", 30}, {"show_qr", true}});
    ASSERT_TRUE(showsQrCode(DocumentLayout{data, phaseOne}));
    const Element page = pages(phaseOne);  // kept: the element found points into it
    const std::optional<PlacedElement> plain = findElement(page, "ovl:qr");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->element->text, printedQrText(data));
    const std::string kind = data.document.kind;
    data.document.kind = "purchase";
    EXPECT_FALSE(findElement(pages(phaseOne), "ovl:qr"));
    data.document.kind = kind;
    // Beyond the paper's edge it stays where it was put and the sheet cuts it.
    data.zatcaQr = "AQ1UZXN2YXIgVHJhZGluZw==";
    const Element edge = pages(book({{"ovl_qr", true}, {"ovl_x_qr", 230}, {"ovl_qr_mm", 100}}));
    const std::optional<PlacedElement> cut = findElement(edge, "ovl:qr");
    ASSERT_TRUE(cut);
    EXPECT_NEAR(cut->pageRect.width(), 60 * kScale, 1e-6);  // 100 reads as 60
    EXPECT_GT(cut->pageRect.right(), edge.rect.width());
    EXPECT_TRUE(edge.children.back().clip);
}

TEST_F(OverlayPageTest, TheEnginePrintsTheOverlayForAPrePrintedTemplate) {
    withLines(9);
    const Element page = layOutDocument(DocumentLayout{data, book()});
    EXPECT_EQ(page.name, "pre_printed");
    EXPECT_EQ(page.children.size(), 2u);
    EXPECT_TRUE(findElement(page, "ovl:row_no:9"));
    EXPECT_FALSE(findElement(page, "header"));  // no block of the ordinary layout
    PrintTemplate both = book();
    both.setOption("free_design", true);  // a free design wins
    EXPECT_EQ(layOutDocument(DocumentLayout{data, both}).name, "free_design");
}

}  // namespace
}  // namespace tesvar
