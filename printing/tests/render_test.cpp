// Cutting a document picture into pages, the receipt and letterhead sizes of a template, the capture's blank
// check and black-and-white rule, and the PDFs written from a layout, read back with poppler's tools.
#include <gtest/gtest.h>

#include "printing/layout/print_fonts.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "core/format/numbers.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/gui_environment.h"
#include "printing/templates/template_presets.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

// A picture of h rows, 8 wide, dark everywhere except the white rows given.
RgbaImage stripes(int h, std::vector<int> whiteRows = {}, int width = 8) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(h) * 4, 40);
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    for (int row = 0; row < h; ++row) bytes[std::size_t(row) * std::size_t(width) * 4] = 0;  // not uniform
    for (int row : whiteRows)
        std::fill(bytes.begin() + std::ptrdiff_t(row) * width * 4, bytes.begin() + std::ptrdiff_t(row + 1) * width * 4, 255);
    return RgbaImage::fromBytes(width, h, std::move(bytes));
}

using Cuts = std::vector<std::pair<int, int>>;

struct CutCase {
    const char* what;
    int height;
    std::vector<int> white;
    int first;
    bool strict;
    std::optional<int> later;
    Cuts expected;
};

TEST(PageCutting, CutsFollowTheWhiteRowsWithinTheWindowAndNeverTheFirstThird) {
    const std::vector<CutCase> cases = {
        {"four rows more than a page stay one page", 104, {}, 100, false, {}, {{0, 104}}},
        {"five rows more are cut", 105, {}, 100, false, {}, {{0, 100}, {100, 105}}},
        {"no page height: one page", 500, {}, 0, false, {}, {{0, 500}}},
        {"a white row inside the window moves the cut up", 2500, {950}, 1000, false, {},
         {{0, 950}, {950, 1950}, {1950, 2500}}},
        {"the first white row from the nominal cut upwards wins", 2100, {930, 990}, 1000, false, {},
         {{0, 990}, {990, 1990}, {1990, 2100}}},
        {"a white row above the window is not used", 2500, {850}, 1000, false, {},
         {{0, 1000}, {1000, 2000}, {2000, 2500}}},
        {"a white row in a later page's first third is not used", 1300, {1040}, 1000, false, 150,
         {{0, 1000}, {1000, 1150}, {1150, 1300}}},
        {"strict pages are exact", 250, {}, 100, true, {}, {{0, 100}, {100, 200}, {200, 250}}},
        {"strict: up to four rows join the last page", 204, {}, 100, true, {}, {{0, 100}, {100, 204}}},
        {"strict ignores white rows", 250, {90}, 100, true, {}, {{0, 100}, {100, 200}, {200, 250}}},
        {"a page under 80 rows searches half the page", 130, {31}, 60, false, {}, {{0, 31}, {31, 91}, {91, 130}}},
        {"row 0 is never a cut", 130, {0}, 60, false, {}, {{0, 60}, {60, 120}, {120, 130}}},
    };
    for (const CutCase& c : cases) {
        const RgbaImage picture = stripes(c.height, c.white);
        EXPECT_EQ(pageCuts(picture, c.first, c.strict, c.later), c.expected) << c.what;
        int rows = 0;
        for (const RgbaImage& page : splitImageIntoPages(picture, c.first, c.strict, c.later)) rows += page.height;
        EXPECT_EQ(rows, c.height) << c.what;
    }
}

// A white picture `width` wide crossed by grey vertical borders at the columns given, with a horizontal rule
// (darker where it crosses a border, as painted rules are) on the rows given, and noise in the text rows.
struct BorderedPicture {
    int height = 0;
    std::vector<int> borders;
    std::vector<int> rules;
    std::vector<std::pair<int, int>> text;  // row ranges [from, to) with glyph-like noise between the borders
    std::vector<int> white;                 // rows made fully white (the borders left out)
    int width = 64;

    RgbaImage image() const {
        std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4, 255);
        auto set = [&](int x, int y, std::uint8_t v) {
            std::uint8_t* p = bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = p[1] = p[2] = v;
        };
        for (const auto& [from, to] : text)
            for (int y = from; y < to; ++y)
                for (int x = 4; x < width - 4; ++x)
                    if ((x * 7 + y * 13) % 5 == 0) set(x, y, std::uint8_t(40 + (x * y) % 90));
        for (int y = 0; y < height; ++y)
            for (int x : borders) set(x, y, 200);
        for (int y : rules)
            for (int x = 0; x < width; ++x)
                set(x, y, std::find(borders.begin(), borders.end(), x) != borders.end() ? 150 : 190);
        for (int y : white)
            for (int x = 0; x < width; ++x) set(x, y, 255);
        return RgbaImage::fromBytes(width, height, std::move(bytes));
    }
};

// Rules every `every` rows from `first`; text between them leaving `padding` rows clear next to each rule and,
// with `gap`, rows padding + 2 .. padding + 6 below each rule clear too (between two lines of a row's text).
BorderedPicture table(int height, int first, int every, int padding, bool text = true, bool gap = false) {
    BorderedPicture picture;
    picture.height = height;
    picture.borders = {2, 20, 40, 61};
    for (int y = first; y < height; y += every) {
        picture.rules.push_back(y);
        if (!text || y + every > height) continue;
        if (gap) {
            picture.text.emplace_back(y + 1 + padding, y + 3 + padding);
            picture.text.emplace_back(y + 7 + padding, y + every - padding);
        } else {
            picture.text.emplace_back(y + 1 + padding, y + every - padding);
        }
    }
    return picture;
}

TEST(PageCutting, BorderedTablesAreCutBetweenTheirRows) {
    struct Case {
        const char* what;
        BorderedPicture picture;
        int first;
        std::optional<int> later;
        Cuts expected;
    };
    BorderedPicture verticalsOnly;
    verticalsOnly.height = 2500;
    verticalsOnly.borders = {2, 20, 40, 61};
    BorderedPicture textOnly = verticalsOnly;
    textOnly.borders = {};
    textOnly.text = {{0, 2500}};
    BorderedPicture whiteAndRules = table(2100, 10, 30, 4);
    whiteAndRules.white = {935};
    BorderedPicture singleBorder = verticalsOnly;
    singleBorder.borders = {30};
    singleBorder.rules = {980};
    const std::vector<Case> cases = {
        // Nothing to choose between: every row is crossed by the borders only, so the page height stands.
        {"vertical borders only: exact pages", verticalsOnly, 1000, {}, {{0, 1000}, {1000, 2000}, {2000, 2500}}},
        // Rules on rows 990, 1020, 1980: searching up from the page end, the first row the borders alone cross
        // (two rows each way) within five rows of a rule is 995; the rows next to a rule meet its darker
        // crossings and fail.
        {"a rule every 30 rows, no text: just below the rule", table(2500, 0, 30, 0, false), 1000, {},
         {{0, 995}, {995, 1985}, {1985, 2500}}},
        // Text on rows 994, 995 and 1000 .. 1016: rows 996 .. 999 are clear but lie between two lines of one
        // table row; 993 lies next to the rule on 990.
        {"text between the rules: the table row's boundary wins over nearer clear rows", table(2500, 0, 30, 3, true, true),
         1000, {}, {{0, 993}, {993, 1983}, {1983, 2500}}},
        // A rule on row 1000 itself: 997 lies above it (998 and 999 are within two rows of its crossings); the
        // next page's end, 1997, is in a row's text and 1993 lies below the rule on 1990.
        {"rules from row 10: the boundary above a rule counts too", table(2500, 10, 30, 3), 1000, {},
         {{0, 997}, {997, 1993}, {1993, 2500}}},
        {"a white row in the window still comes first", whiteAndRules, 1000, {}, {{0, 935}, {935, 1934}, {1934, 2100}}},
        {"text with no clear row: the page height stands", textOnly, 1000, {}, {{0, 1000}, {1000, 2000}, {2000, 2500}}},
        // A later page of 150 rows: its first third ends at row 1050; the boundary at 1042 lies in it.
        {"a boundary in a page's first third is not used", table(1300, 40, 1000, 0, false), 1000, 150,
         {{0, 1000}, {1000, 1150}, {1150, 1300}}},
        {"one vertical line is no table: a rule beside it is not a boundary", singleBorder, 1000, {},
         {{0, 1000}, {1000, 2000}, {2000, 2500}}},
    };
    for (const Case& c : cases) {
        const RgbaImage picture = c.picture.image();
        EXPECT_EQ(pageCuts(picture, c.first, false, c.later), c.expected) << c.what;
        int rows = 0;
        for (const RgbaImage& page : splitImageIntoPages(picture, c.first, false, c.later)) rows += page.height;
        EXPECT_EQ(rows, c.picture.height) << c.what;
    }
}

TEST(PageCutting, FlowPagesTrimTheBlankEndAndKeepTheReserves) {
    std::vector<int> white;
    for (int r = 260; r < 400; ++r) white.push_back(r);  // a blank end
    const RgbaImage picture = stripes(400, white);
    EXPECT_EQ(trimmedHeight(picture), 260);
    // Page 120 rows, bottom reserve 20, top reserve 10: the first page 100 rows, later ones 90.
    const auto pages = splitFlowPages(picture, 120, 20, 10);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].height, 100);
    EXPECT_EQ(pages[1].height, 90);
    EXPECT_EQ(pages[2].height, 70);
    EXPECT_EQ(pages[2].firstRow, 190);
    // A uniform end is trimmed as well, down to one row at least.
    std::vector<std::uint8_t> grey(8 * 50 * 4, 90);
    EXPECT_EQ(trimmedHeight(RgbaImage::fromBytes(8, 50, grey)), 1);
}

TEST(PageCutting, ReceiptPagesAreAtMostTheContentHeight) {
    // 300 pixels across 69 mm: 267 mm is 1160 rows.
    const RgbaImage receipt = stripes(2500, {}, 300);
    const auto pages = thermalPrintPages(receipt, 267, 69);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].height, 1160);
    EXPECT_EQ(pages[1].height, 1160);
}

TEST(TemplateSizes, ReceiptWidthLetterheadAndReserves) {
    struct Case {
        PaperSize paper;
        nlohmann::ordered_json printWidth;
        double expected;
    };
    const std::vector<Case> cases = {{PaperSize::thermal80, "auto", 72}, {PaperSize::thermal58, "auto", 48},
                                     {PaperSize::thermal80, "100", 80},  {PaperSize::thermal80, 30, 40},
                                     {PaperSize::thermal80, "wide", 72}, {PaperSize::thermal58, 70, 58},
                                     {PaperSize::thermal80, "76.5", 76.5}};
    for (const Case& c : cases) {
        PrintTemplate t = makePrintTemplate("t", "invoice", c.paper);
        t.setOption("print_width", c.printWidth);
        EXPECT_DOUBLE_EQ(receiptPrintWidthMm(t), c.expected) << c.printWidth.dump();
    }
    PrintTemplate letterhead = makePrintTemplate("t", "invoice", PaperSize::a4);
    letterhead.setOption("header_mode", "none");
    letterhead.setOption("letterhead_top_mm", 35);
    letterhead.setOption("page_margin_mm", 6);
    EXPECT_DOUBLE_EQ(letterheadTopMm(letterhead), 35);
    EXPECT_NEAR(pageReservesMm(letterhead).topMm, 41, 1e-9);
    letterhead.setOption("letterhead_top_mm", 500);
    EXPECT_DOUBLE_EQ(letterheadTopMm(letterhead), 120);
    letterhead.setOption("header_mode", "company");
    EXPECT_DOUBLE_EQ(letterheadTopMm(letterhead), 0);
    PrintTemplate roll = makePrintTemplate("t", "invoice", PaperSize::thermal80);
    roll.setOption("header_mode", "none");
    EXPECT_DOUBLE_EQ(letterheadTopMm(roll), 0);
}

TEST(Capture, BlankPicturesGiveNoneAndMonoCutsAtLuminance072) {
    testing::ensureGuiApplication();
    QImage transparent(20, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    EXPECT_FALSE(captureImagePixels(transparent));
    QImage white(20, 20, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_FALSE(captureImagePixels(white));
    QImage faint(20, 20, QImage::Format_ARGB32);
    faint.fill(QColor(245, 245, 245));  // luminance 0.96: still blank
    EXPECT_FALSE(captureImagePixels(faint));

    struct Shade {
        QColor colour;
        int monoValue;
    };
    const std::vector<Shade> shades = {{QColor(190, 190, 190), 255},   // 0.745: white
                                       {QColor(178, 178, 178), 0},     // 0.698: black
                                       {QColor(0, 0, 0, 60), 255},     // black at 24 % over white: light
                                       {QColor(0, 0, 0, 128), 0}};     // at half: dark
    for (const Shade& s : shades) {
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        picture.setPixelColor(1, 1, s.colour);
        picture.setPixelColor(0, 0, Qt::black);  // ink, so the picture is not blank
        const auto mono = captureImagePixels(picture, true);
        ASSERT_TRUE(mono);
        EXPECT_EQ(mono->row(1)[4], s.monoValue) << s.colour.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(mono->row(1)[7], 255);
        const auto colour = captureImagePixels(picture, false);
        const int expected = int(std::lround(s.colour.red() * s.colour.alphaF() + (1 - s.colour.alphaF()) * 255));
        EXPECT_NEAR(colour->row(1)[4], expected, 1);
    }
    // A new QImage holds whatever memory it was given: fill it, so the picture is never blank by chance.
    QImage inked(QSize(3, 2), QImage::Format_ARGB32);
    inked.fill(Qt::black);
    const auto captured = captureImagePixels(inked);
    ASSERT_TRUE(captured);
    const auto png = rgbaToPng(*captured);
    QImage decoded;
    EXPECT_TRUE(decoded.loadFromData(png.bytes, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(3, 2));
}

class DocumentPdf : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }

    // A stand-in document content: a title, a few lines of a table and an amount, at the template's width.
    Element document(const PrintTemplate& t, int lines = 3) {
        const double width = previewWidthPx(t) - 2 * pageMarginPreviewPx(t);
        TextStyle title;
        title.size = 20;
        title.weight = 700;
        TextStyle body;
        std::vector<Element> parts;
        parts.push_back(textElement("فاتورة ضريبية مبسطة", title, width, TextFlow::wrap, TextAlign::center));
        TableSpec spec;
        spec.columns = {{"name", 3, TextFlow::wrap}, {"qty", 1}, {"total", 1, TextFlow::shrinkToFit, TextAlign::end}};
        spec.header = {"الصنف", "الكمية", "الإجمالي"};
        for (int i = 0; i < lines; ++i)
            spec.rows.push_back({"صنف رقم " + std::to_string(i + 1), "2", formatAmount(1234.5 + i)});
        spec.rules = tableRulesForStyle("minimal", Edge{0.8});  // white between the rows
        spec.headerStyle = body.withWeight(700);
        spec.bodyStyle = body;
        parts.push_back(tableElement("table", spec, width));
        parts.push_back(textElement("الإجمالي 1,234.50", body, width));
        return stackColumn("content", std::move(parts), width, 8);
    }
    testing::TempFolder folder;
};

TEST_F(DocumentPdf, PageSizesAreExact) {
    struct Case {
        const char* what;
        PaperSize paper;
        nlohmann::ordered_json options;
        double width, height;  // points; height 0: follows the content
    };
    const std::vector<Case> cases = {
        {"A4", PaperSize::a4, nlohmann::ordered_json::object(), 595.28, 841.89},
        {"A5", PaperSize::a5, nlohmann::ordered_json::object(), 419.53, 595.28},
        {"custom 100 × 150 mm", PaperSize::custom, {{"paper_w_mm", 100}, {"paper_h_mm", 150}}, 283.46, 425.20},
        {"80 mm receipt", PaperSize::thermal80, nlohmann::ordered_json::object(), 204.09, 0},
        {"58 mm receipt", PaperSize::thermal58, nlohmann::ordered_json::object(), 136.06, 0},
        {"receipt printed 76 mm wide", PaperSize::thermal80, {{"print_width", "76"}}, 215.43, 0},
    };
    for (const Case& c : cases) {
        const PrintTemplate t = makePrintTemplate("t", "invoice", c.paper, false, c.options);
        const auto pdf = renderDocumentPdf(document(t), t);
        ASSERT_TRUE(pdf) << c.what;
        const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, *pdf));
        ASSERT_EQ(sizes.size(), 1u) << c.what;
        EXPECT_NEAR(sizes[0].width, c.width, 0.01) << c.what;
        if (c.height > 0) EXPECT_NEAR(sizes[0].height, c.height, 0.01) << c.what;
    }
}

TEST_F(DocumentPdf, ReceiptHeightFollowsTheContentWithMarginsOf15mm) {
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::thermal80);
    const Element content = document(t);
    const auto bands = documentPageBands(content, t, false);
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->bands.size(), 1u);
    const double rows = bands->bands[0].second - bands->bands[0].first;
    const double K = (72 - 3) * kPointsPerMm;
    const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, *renderDocumentPdf(content, t)));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].height, K * rows / previewWidthPx(t) + 3 * kPointsPerMm, 0.01);
}

TEST_F(DocumentPdf, ArabicTextIsRealShapedText) {
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    const auto path = testing::writePdf(folder, *renderDocumentPdf(document(t), t));
    const QString text = testing::pdfRawText(path);
    for (const char* phrase : {"فاتورة ضريبية مبسطة", "الصنف", "الكمية", "صنف رقم", "الإجمالي", "1,234.50", "1,236.50"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase << "\n" << text.toStdString();
    // Joined forms, which text written unshaped never gives: feh initial, alef final, teh initial, waw final.
    for (char16_t form : {u'\uFED3', u'\uFE8E', u'\uFE97', u'\uFEEE'})
        EXPECT_TRUE(text.contains(QChar(form))) << int(form);
}

TEST_F(DocumentPdf, BlankContentGivesNone) {
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    EXPECT_FALSE(renderDocumentPdf(spaceElement(500, 400), t));
}

TEST_F(DocumentPdf, FlowingPagesCutAtWhiteRowsAndLetterheadPagesKeep41mm) {
    PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    t.setOption("header_mode", "none");
    t.setOption("letterhead_top_mm", 35);
    t.setOption("page_margin_mm", 6);
    const Element content = document(t, 120);
    const auto bands = documentPageBands(content, t, false);
    ASSERT_TRUE(bands);
    ASSERT_GE(bands->bands.size(), 3u);
    EXPECT_NEAR(bands->topPaddingUnits, std::lround(640 / 210.0 * 41), 0.5);
    const QImage raster = rasterPreviewPage(content, t);
    const auto picture = captureImagePixels(raster);
    for (std::size_t i = 0; i + 1 < bands->bands.size(); ++i)
        EXPECT_TRUE(isNearWhiteRow(*picture, bands->bands[i].second)) << "cut " << i << " is inside a row";
    const auto path = testing::writePdf(folder, *renderDocumentPdf(content, t));
    EXPECT_EQ(testing::pdfPageCount(path), int(bands->bands.size()));
    // Every line is on some page, once.
    const QString text = testing::comparableText(testing::pdfRawText(path));
    EXPECT_EQ(text.count(testing::comparableText("1,353.50")), 1);  // the last line's amount
}

TEST_F(DocumentPdf, PositionedLayoutsCutExactPagesWithoutReserves) {
    PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    t.setOption("pre_printed", true);
    t.setOption("header_mode", "none");
    Element content = document(t, 1);
    const double Hp = std::lround(640 * 841.8897637795275 / 595.275590551181);
    content.rect.setHeight(Hp * 2.5);
    // A positioned page sits at the paper's edge: its millimetres are measured from there, not from a margin.
    const PreviewPage preview = previewPageOf(content, t);
    EXPECT_EQ(preview.margin, 0);
    EXPECT_EQ(preview.width, 640);
    EXPECT_EQ(preview.height, std::ceil(Hp * 2.5));
    const auto bands = documentPageBands(content, t, false);
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->bands.size(), 3u);
    EXPECT_EQ(bands->bands[0].second, Hp);
    EXPECT_EQ(bands->bands[1].second - bands->bands[1].first, Hp);
    EXPECT_EQ(bands->topPaddingUnits, 0);
}

TEST_F(DocumentPdf, LongReceiptsArePagedOnlyForPrint) {
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::thermal80);
    const Element content = document(t, 80);
    const auto printed = testing::pdfPageSizes(testing::writePdf(folder, *renderDocumentPdf(content, t, true), "p.pdf"));
    ASSERT_GE(printed.size(), 2u);
    for (const auto& page : printed) EXPECT_LE(page.height, 270 * kPointsPerMm + 0.01);
    const auto saved = testing::pdfPageSizes(testing::writePdf(folder, *renderDocumentPdf(content, t, false), "s.pdf"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_GT(saved[0].height, 270 * kPointsPerMm);
}

TEST_F(DocumentPdf, DotMatrixPaintsBlackAndWhiteOnly) {
    PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    t.setOption("dot_matrix", true);
    Element content = document(t);
    Element tint = boxElement(QRectF(0, 0, 200, 30), QColor(200, 30, 30));  // red: luminance 0.34
    Element pale = boxElement(QRectF(0, 40, 200, 30), QColor(220, 220, 250));
    content.children.push_back(tint);
    content.children.push_back(pale);
    const QImage raster = rasterPreviewPage(content, t).convertToFormat(QImage::Format_RGB32);
    const QPoint margin(int(pageMarginPreviewPx(t)) + 2, int(pageMarginPreviewPx(t)) + 2);
    EXPECT_EQ(raster.pixelColor(margin + QPoint(50, 10)), QColor(0, 0, 0));
    EXPECT_EQ(raster.pixelColor(margin + QPoint(50, 50)), QColor(255, 255, 255));
    const Element mono = monoElement(content);
    for (const auto& placed : flattenElements(mono)) {
        const QColor fill = placed.element->fill;
        if (fill.alpha() > 0) {
            EXPECT_TRUE(fill == QColor(0, 0, 0) || fill == QColor(255, 255, 255));
        }
    }
}

// The demonstration sale grown to `lines` lines (several A4 pages), laid out with the real blocks.
DocumentPrintData longSample(int lines) {
    PrintContext context;
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.name"] = "مؤسسة تسفار للتجارة";
    (*settings)["zatca.tax_number"] = "310000000000003";
    (*settings)["tax.enabled"] = "1";
    context.ledger.settings = settings;
    DocumentPrintData data = samplePrintData(context, "");
    const auto base = data.document.lines;
    for (int i = 0; int(data.document.lines.size()) < lines; ++i) {
        DocumentLine l = base[std::size_t(i) % base.size()];
        l.item_name += i % 3 ? " — عبوة اقتصادية كبيرة للمطاعم والفنادق " + std::to_string(i) : std::to_string(i);
        data.document.lines.push_back(l);
    }
    return data;
}

TEST_F(DocumentPdf, StripsPaintTheRowsAndCutsOfTheWholeRaster) {
    const DocumentPrintData data = longSample(140);
    const std::vector<PrintTemplate> starters = starterPrintTemplates();
    auto starter = [&](PaperSize paper, std::string_view name = {}) {
        for (const PrintTemplate& t : starters)
            if (t.kind == "invoice" && t.paper == paper && (name.empty() || t.name == name)) return t;
        return makePrintTemplate("t", "invoice", paper);
    };
    PrintTemplate bilingual = makePrintTemplate("bilingual", "invoice", PaperSize::a4);
    applyLayoutPreset(*findLayoutPreset("bilingual_parties_a4"), bilingual);
    PrintTemplate letterhead = starter(PaperSize::a4);
    letterhead.setOption("header_mode", "none");
    letterhead.setOption("letterhead_top_mm", 35);
    PrintTemplate a5 = makePrintTemplate("a5", "invoice", PaperSize::a5);
    PrintTemplate positioned = starter(PaperSize::a4);
    positioned.setOption("pre_printed", true);
    struct Case {
        const char* what;
        PrintTemplate t;
        bool forPrint;
    };
    const std::vector<Case> cases = {
        {"A4 starter", starter(PaperSize::a4), false},
        {"bilingual A4", bilingual, false},
        {"letterhead A4", letterhead, false},
        {"A5", a5, false},
        {"80 mm roll, printed", starter(PaperSize::thermal80), true},
        {"58 mm roll, printed", makePrintTemplate("58", "invoice", PaperSize::thermal58), true},
        {"dot matrix", starter(PaperSize::custom, kDotMatrixStarter), false},
        {"pre-printed A4", positioned, false},
    };
    for (const Case& c : cases) {
        const Element content = layOutDocument({data, c.t});
        const auto whole = opaqueRasterForCutting(rasterPreviewPage(content, c.t));
        if (!whole) {
            // Nothing to print (a pre-printed form without positions): none either way.
            EXPECT_FALSE(documentPageBands(content, c.t, c.forPrint)) << c.what;
            continue;
        }
        ImageCutRows wholeRows(*whole);
        const PageBreakRules rules = pageBreakRulesOf(content, c.t);
        const DocumentPageBands expected = documentPageBands(wholeRows, c.t, c.forPrint, &rules);
        const auto cut = documentPageBands(content, c.t, c.forPrint);
        ASSERT_TRUE(cut) << c.what;
        EXPECT_EQ(cut->bands, expected.bands) << c.what;
        EXPECT_EQ(cut->topPaddingUnits, expected.topPaddingUnits) << c.what;
        if (!std::string_view(c.what).starts_with("58"))
            EXPECT_GE(expected.bands.size(), 2u) << c.what << ": the sample must run over pages to test the cuts";

        // Row by row, the strips give the whole raster's rows (painted in any order).
        const Element painted = c.t.getOptionBool("dot_matrix") ? monoElement(content) : content;
        PaintedPageRows strips(painted, previewPageOf(content, c.t));
        ASSERT_EQ(strips.height(), whole->height) << c.what;
        ASSERT_EQ(strips.width(), whole->width) << c.what;
        int differing = 0;
        for (int y = whole->height - 1; y >= 0; y -= 1)
            if (strips.nearWhite(y) != wholeRows.nearWhite(y) || strips.uniform(y) != wholeRows.uniform(y) ||
                strips.crossedOnlyByVerticals(y) != wholeRows.crossedOnlyByVerticals(y) ||
                strips.atTableRowBoundary(y) != wholeRows.atTableRowBoundary(y))
                ++differing;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

// Where the layout draws a horizontal line, in raster rows: a horizontal rule, a box's top or bottom border,
// the edges of a box filled darker than near-white (a header band).
std::vector<double> horizontalLinesOf(const Element& content, double margin) {
    std::vector<double> lines;
    for (const PlacedElement& placed : flattenElements(content)) {
        const Element& e = *placed.element;
        const QRectF r = placed.pageRect.translated(margin, margin);
        if (e.kind == ElementKind::rule && e.from.y() == e.to.y()) lines.push_back(r.top() + e.from.y());
        if (e.kind != ElementKind::box) continue;
        const QColor f = e.fill;
        const bool band = f.alpha() > 0 && (f.red() < 246 || f.green() < 246 || f.blue() < 246);
        if (e.border.top.width > 0 || band) lines.push_back(r.top());
        if (e.border.bottom.width > 0 || band) lines.push_back(r.bottom());
    }
    return lines;
}

TEST_F(DocumentPdf, PagesEndBetweenTableRowsNeverInsideOne) {
    PrintTemplate bilingual = makePrintTemplate("bilingual", "invoice", PaperSize::a4);
    applyLayoutPreset(*findLayoutPreset("bilingual_parties_a4"), bilingual);
    PrintTemplate a4, dotMatrix;
    for (const PrintTemplate& t : starterPrintTemplates()) {
        if (t.kind == "invoice" && t.paper == PaperSize::a4 && a4.name.empty()) a4 = t;
        if (t.kind == "invoice" && t.name == kDotMatrixStarter) dotMatrix = t;
    }
    ASSERT_FALSE(a4.name.empty());
    ASSERT_FALSE(dotMatrix.name.empty());
    struct Case {
        const char* what;
        PrintTemplate t;
    };
    const std::vector<Case> cases = {
        {"A4 starter (bordered grid)", a4},
        {"bilingual A4", bilingual},
        {"A5", makePrintTemplate("a5", "invoice", PaperSize::a5)},
        {"dot matrix", dotMatrix},
    };
    for (const int lineCount : {140, 200}) {
        const DocumentPrintData data = longSample(lineCount);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", " + std::to_string(lineCount) + " lines";
            const Element content = layOutDocument({data, c.t});
            const PreviewPage preview = previewPageOf(content, c.t);
            const auto cut = documentPageBands(content, c.t, false);
            ASSERT_TRUE(cut) << what;
            ASSERT_GE(cut->bands.size(), 3u) << what;
            // Every page within its height: the first page less the bottom reserve, later ones less both.
            const PagePoints format = pageFormatPoints(c.t);
            const int w = int(std::lround(preview.width));
            const int Hp = int(std::lround(w * format.height / format.width));
            const PageReserves reserves = pageReservesMm(c.t);
            const int Tp = int(std::lround(w / paperWidthMm(c.t) * reserves.topMm));
            const int Bp = int(std::lround(w / paperWidthMm(c.t) * reserves.bottomMm));
            for (std::size_t i = 0; i < cut->bands.size(); ++i) {
                const auto [from, to] = cut->bands[i];
                EXPECT_LE(to - from, i == 0 ? Hp - Bp : Hp - Tp - Bp) << what << ", page " << i + 1;
                if (i > 0) EXPECT_EQ(from, cut->bands[i - 1].second) << what;
            }
            // The rows either side of every page end, read on the whole raster.
            const Element painted = c.t.getOptionBool("dot_matrix") ? monoElement(content) : content;
            const auto whole = opaqueRasterForCutting(rasterPreviewPage(content, c.t));
            ASSERT_TRUE(whole) << what;
            ImageCutRows raster(*whole);
            const std::vector<double> lines = horizontalLinesOf(painted, preview.margin);
            std::vector<std::pair<double, double>> texts;
            for (const PlacedElement& placed : flattenElements(painted))
                if (placed.element->kind == ElementKind::text)
                    texts.emplace_back(placed.pageRect.top() + preview.margin, placed.pageRect.bottom() + preview.margin);
            int atRules = 0;
            for (std::size_t i = 0; i + 1 < cut->bands.size(); ++i) {
                const auto [from, at] = cut->bands[i];  // the page ends above row `at`
                const int P = i == 0 ? Hp - Bp : Hp - Tp - Bp;
                const int F = Hp - Bp;
                const int W = std::clamp(int(std::lround(F * 0.12)), 40, F / 2);
                const int l = from + P;
                const auto nearRule = [&](int y) {
                    return std::any_of(lines.begin(), lines.end(),
                                       [&](double h) { return std::abs(h - y) <= kRuleReach + 1; });
                };
                if (nearRule(at)) ++atRules;
                // Only where the window holds no clear row at all does a page end through text at its full
                // height.
                // Clear of ink but for vertical borders, or (rows packed tight around a rule) at least through no
                // line of text: a page never ends inside a table row.
                const bool clearAt = raster.nearWhite(at) || raster.crossedOnlyByVerticals(at) ||
                                     std::none_of(texts.begin(), texts.end(), [&](const std::pair<double, double>& t) {
                                         return t.first + 1 < at && at < t.second - 1;
                                     });
                if (at == l && !clearAt) {
                    int clear = 0;
                    for (int row = l - 1; row > l - W && row > from + P / 3; --row)
                        if (raster.nearWhite(row) || raster.crossedOnlyByVerticals(row)) ++clear;
                    EXPECT_EQ(clear, 0) << what << ": page " << i + 1 << " ends at its full height (row " << at
                                        << ") though the rows above it hold a place between table rows";
                    continue;
                }
                // Else never through a line of text: the row the next page starts with is clear but for
                // vertical borders.
                EXPECT_TRUE(clearAt) << what << ": the end of page " << i + 1 << " (row " << at << ") cuts through text";
                if (raster.nearWhite(at)) continue;
                // A page ending in bordered rows ends at a rule whenever the layout has one inside the rows the
                // cut searches (its window above the page height, below the page's first third).
                const bool ruleInWindow = std::any_of(lines.begin(), lines.end(), [&](double h) {
                    return h >= l - W + 1 + kRuleReach + 1 && h <= l - kRuleReach - 1 && h > from + P / 3 + kRuleReach + 1;
                });
                if (ruleInWindow)
                    EXPECT_TRUE(nearRule(at)) << what << ": the end of page " << i + 1 << " (row " << at
                                              << ") falls inside a table row with a row boundary above it";
            }
            EXPECT_GE(atRules, int(cut->bands.size()) / 2) << what << ": most pages end at a table row boundary";
        }
    }
}

TEST_F(DocumentPdf, CuttingPaintsOnlyTheRowsItReads) {
    const DocumentPrintData data = longSample(140);
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4);
    const Element content = layOutDocument({data, t});
    PaintedPageRows rows(content, previewPageOf(content, t));
    ASSERT_TRUE(rows.hasInk());
    const DocumentPageBands bands = documentPageBands(rows, t, false);
    ASSERT_GE(bands.bands.size(), 3u);
    // A strip for the top, one for the blank end, one per cut: far less than the whole page.
    EXPECT_LE(rows.paintedRows(), 128 * int(bands.bands.size() + 2));
    EXPECT_LT(rows.paintedRows(), rows.height() / 3);
}

TEST(ImagesToPdf, PaperBoxesAndTheReceiptExample) {
    testing::ensureGuiApplication();
    testing::TempFolder folder;
    struct Case {
        const char* what;
        QSize image;
        PaperSize paper;
        bool landscape;
        double width, height;
    };
    const std::vector<Case> cases = {
        {"58 mm: 1152 × 2304 gives 48 × 93 mm", {1152, 2304}, PaperSize::thermal58, false, 48 * kPointsPerMm, 93 * kPointsPerMm},
        {"80 mm pages are 72 mm wide", {1000, 500}, PaperSize::thermal80, true, 72 * kPointsPerMm, (69.0 / 2 + 3) * kPointsPerMm},
        {"A4", {600, 900}, PaperSize::a4, false, 595.28, 841.89},
        {"A4 turned", {900, 600}, PaperSize::a4, true, 841.89, 595.28},
        {"A5", {600, 900}, PaperSize::a5, false, 419.53, 595.28},
        {"label paper prints on A4", {600, 900}, PaperSize::label, false, 595.28, 841.89},
    };
    for (const Case& c : cases) {
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::white);
        const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, imagesToPdf({image, image}, c.paper, c.landscape)));
        ASSERT_EQ(sizes.size(), 2u) << c.what;
        EXPECT_NEAR(sizes[0].width, c.width, 0.01) << c.what;
        EXPECT_NEAR(sizes[0].height, c.height, 0.01) << c.what;
    }
    const FramedPlacement receipt = framedPlacement(QSizeF(1152, 2304), PaperSize::thermal58, false);
    EXPECT_NEAR(receipt.contentPt.width(), 45 * kPointsPerMm, 1e-9);
    EXPECT_NEAR(receipt.contentPt.height(), 90 * kPointsPerMm, 1e-9);
    const FramedPlacement a4 = framedPlacement(QSizeF(559.28, 805.89), PaperSize::a4, false);
    EXPECT_NEAR(a4.contentPt.left(), 18, 0.01);
    EXPECT_NEAR(a4.contentPt.top(), 18, 0.01);
    EXPECT_NEAR(a4.contentPt.width(), 559.28, 0.01);
    const FramedPlacement a5 = framedPlacement(QSizeF(100, 1000), PaperSize::a5, false);
    EXPECT_NEAR(a5.contentPt.top(), 12, 1e-9);
    EXPECT_NEAR(a5.contentPt.center().x(), 419.5275590551181 / 2, 1e-6);  // centred across
    // No pictures: a PDF whose page tree is empty (poppler's tools refuse to read such a file, so it is read here).
    const QByteArray empty = imagesToPdf({}, PaperSize::a4);
    EXPECT_TRUE(empty.startsWith("%PDF-"));
    EXPECT_TRUE(empty.contains("/Count 0"));
    EXPECT_FALSE(empty.contains("/Type /Page "));
}

}  // namespace
}  // namespace tesvar


namespace tesvar {
namespace {

// The print face is asked for by name and for its Arabic letters; a machine lacking either is told which
// package brings it. This machine has it.
TEST(PrintFonts, AMissingFaceIsNamedWithItsPackage) {
    testing::ensureGuiApplication();
    const auto yes = [](const std::string&) { return true; };
    const auto no = [](const std::string&) { return false; };
    struct Case {
        const char* what;
        PrintFontProbe probe;
        bool missing;
    } cases[] = {
        {"installed, with Arabic letters", {yes, yes}, false},
        {"not installed", {no, no}, true},
        {"installed without Arabic letters", {yes, no}, true},
        {"nothing to ask", {}, true},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = missingPrintFontsText(c.probe);
        EXPECT_EQ(text.has_value(), c.missing) << c.what;
        if (text) {
            EXPECT_NE(text->find("Noto Sans Arabic"), std::string::npos) << c.what;
            EXPECT_NE(text->find("sudo apt install fonts-noto-core"), std::string::npos) << c.what;
        }
    }
    EXPECT_EQ(missingPrintFontsText(), std::nullopt) << "the test machine has the print face";
    // A family that is not there is no print face, whatever the platform would fall back to.
    PrintFontProbe system = systemPrintFontProbe();
    EXPECT_FALSE(system.installed("Tesvar No Such Face"));
    EXPECT_TRUE(system.drawsArabic("Noto Sans Arabic"));
}

}  // namespace
}  // namespace tesvar
