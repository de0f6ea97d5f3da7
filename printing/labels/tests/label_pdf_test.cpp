// The two label documents read back as a printer or a reader sees them: page boxes with pdfinfo, texts with
// pdftotext, and pages rasterised by pdftoppm at label-printer and office resolutions, whose codes zxing
// must decode to each item's barcode and whose label frames must measure the label's true size.
#include <QDir>
#include <QImage>
#include <QProcess>

// Stands before the ZXing header because that header reads it: it asks for a result's text() as a
// UTF-8 std::string, the type decode() returns and the tests compare.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "core/testing/temp_folder.h"
#include "printing/freeform/codes.h"
#include "printing/labels/label_pdf.h"
#include "printing/labels/label_print_state.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using testing::pdfPageSizes;
using testing::TempFolder;
using testing::writePdf;

class LabelPdf : public ::testing::Test {
protected:
    // Qt needs a running QGuiApplication before fonts and text can be drawn, so tests that draw
    // labels use this fixture. LabelSheetLayout is arithmetic alone and does without it.
    void SetUp() override { testing::ensureGuiApplication(); }
};

// Options given here lie over the label defaults (50 × 30 mm, three columns, framed), so a test
// names just what it changes.
PrintTemplate labelPdfLabelTemplate(const TemplateOptions& options = TemplateOptions::object()) {
    return makePrintTemplate("ملصق", "label", PaperSize::label, false, options);
}

// Unit, price and tax rate are fixed because these tests vary the texts and the code. An empty
// barcode is a case of its own: the label then encodes the item's code, as "S-77" shows below.
LabelSubject subject(std::string name, std::string code, std::string barcode) {
    LabelSubject s;
    s.name = std::move(name);
    s.code = std::move(code);
    s.barcode = std::move(barcode);
    s.unit = "قطعة";
    s.price = 100;
    s.taxRate = 15;
    return s;
}

// The copies are a number beside one shared DrawnLabel, not separate drawings, so 65 copies still
// hold a single label object. The subject is moved in, as the label is its last user.
LabelRun run(const PrintTemplate& t, LabelSubject s, int copies) {
    return {std::make_shared<const DrawnLabel>(t, std::move(s), LabelContext{}), copies};
}

// Every page of the PDF as a grey picture at that resolution.
std::vector<QImage> rasterise(const TempFolder& folder, const std::string& pdf, int dpi) {
    // The resolution is part of the file name so that two runs in one folder, at 203 and at 300
    // dpi, do not pick up each other's pages. Two documents at the same resolution need separate
    // folders.
    const QString prefix = QString::fromStdString(folder.file("page-" + std::to_string(dpi)));
    QProcess tool;
    tool.start("pdftoppm", {"-r", QString::number(dpi), "-gray", "-png", QString::fromStdString(pdf), prefix});
    // Waits without a time limit. If the tool cannot start, no pictures appear and the list comes
    // back empty, which the callers' checks on the page count turn into a failure.
    tool.waitForFinished(-1);
    std::vector<QImage> pages;
    QDir dir(QString::fromStdString(folder.path()));
    const QString stem = QFileInfo(prefix).fileName();
    // pdftoppm pads its page numbers to equal width, so sorting by name gives page order and
    // pages[0] is the first page. The conversion leaves one byte per pixel, which the brightness
    // comparisons below index directly.
    for (const QString& name : dir.entryList({stem + "-*.png"}, QDir::Files, QDir::Name))
        pages.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

// Gives the format's name and the text of the code found on the picture, or two empty strings when
// none is read, so a failed read shows up as an ordinary mismatch in EXPECT_EQ.
std::pair<std::string, std::string> decode(const QImage& page) {
    // The row length in bytes is passed separately because QImage pads rows to a multiple of four:
    // a picture 591 pixels wide has rows of 592 bytes, and reading it without the padding would
    // skew the bars.
    const ZXing::ImageView image(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(page.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setTryHarder(true));
    if (!result.isValid()) return {};
    return {ZXing::ToString(result.format()), result.text()};
}

// The expected values rest on an A4 page with 20 mm margins, which leaves 170 × 257 mm for labels.
// Columns asked for are an upper limit, and a label is shrunk only when a single one exceeds that
// area.
TEST(LabelSheetLayout, TrueSizeColumnsRowsAndPlaces) {
    struct Case {
        const char* what;
        double w, h;
        int columns;
        int usedColumns, rows;
        double scale;
    };
    // For 50 × 30, a fourth column would need 200 mm of the 170, and a ninth row 270 mm of the
    // 257, hence 3 and 8. A 50 × 400 label shrinks by its height to 257/400, yet still counts
    // three columns.
    const std::vector<Case> cases = {
        {"50 × 30, three columns", 50, 30, 3, 3, 8, 1},
        {"six asked, three fit", 50, 30, 6, 3, 8, 1},
        {"narrow labels, six", 25, 15, 6, 6, 15, 1},
        {"columns 0 read as 1", 50, 30, 0, 1, 8, 1},
        {"larger than the area", 200, 300, 3, 1, 1, 170.0 / 200.0},
        {"taller than the area", 50, 400, 3, 3, 1, 257.0 / 400.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LabelSheetLayout l = labelSheetLayout(c.w, c.h, c.columns, a4SheetFormat(), true);
        EXPECT_EQ(l.columns, c.usedColumns);
        EXPECT_EQ(l.rowsPerPage, c.rows);
        EXPECT_NEAR(l.scale, c.scale, 1e-9);
    }
    // Right to left, the first label starts at 210 − 20 − 50 = 140 mm and later ones step left by
    // label width plus gap. Index 3 opens the second row. Left to right, the first starts at the
    // 20 mm margin.
    const LabelSheetLayout rtl = labelSheetLayout(50, 30, 3, a4SheetFormat(), true);
    EXPECT_NEAR(rtl.labelTopLeftMm(0).x(), 140, 1e-6);  // the first label at the top right
    EXPECT_NEAR(rtl.labelTopLeftMm(0).y(), 20, 1e-6);
    EXPECT_NEAR(rtl.labelTopLeftMm(2).x(), 140 - 2 * (50 + kSheetGapMm), 1e-6);
    EXPECT_NEAR(rtl.labelTopLeftMm(3).y(), 20 + 30 + kSheetGapMm, 1e-6);
    const LabelSheetLayout ltr = labelSheetLayout(50, 30, 3, a4SheetFormat(), false);
    EXPECT_NEAR(ltr.labelTopLeftMm(0).x(), 20, 1e-6);
    // Three columns by eight rows make 24 places, so 65 labels need two full pages and a third
    // with 17.
    EXPECT_EQ(rtl.pageCount(65), 3);
    EXPECT_EQ(rtl.perPage(), 24);
}

TEST_F(LabelPdf, LabelPrinterPagesAreTheLabelSizeOnePerCopy) {
    TempFolder folder;
    const PrintTemplate t = labelPdfLabelTemplate();
    const std::vector<LabelRun> runs = {run(t, subject("شاي", "T1", "6281000000014"), 2),
                                        run(t, subject("أرز", "R1", ""), 1)};
    const auto pdf = buildLabelPrinterPdf(runs);
    ASSERT_TRUE(pdf);
    const auto sizes = pdfPageSizes(writePdf(folder, *pdf));
    ASSERT_EQ(sizes.size(), 3u);
    // PDF lengths are points, 72 to the inch: 50 mm is 50 × 72 / 25.4 = 141.73 and 30 mm is 85.04.
    // Two copies of one label and one of the other give the three pages.
    for (const auto& s : sizes) {
        EXPECT_NEAR(s.width, 141.73, 0.01);
        EXPECT_NEAR(s.height, 85.04, 0.01);
    }
    // A dialog's A4 is ignored; a 100 × 150 mm label format is used as it is.
    const LabelPageFormat a4 = a4SheetFormat();
    EXPECT_NEAR(pdfPageSizes(writePdf(folder, *buildLabelPrinterPdf(runs, a4), "a4.pdf")).front().width, 141.73, 0.01);
    const LabelPageFormat roll{100 * kPointsPerMm, 150 * kPointsPerMm};
    const auto rollSizes = pdfPageSizes(writePdf(folder, *buildLabelPrinterPdf(runs, roll), "roll.pdf"));
    EXPECT_NEAR(rollSizes.front().width, 283.46, 0.01);
    EXPECT_NEAR(rollSizes.front().height, 425.20, 0.01);
    // A screen closed meanwhile stops the run.
    EXPECT_FALSE(buildLabelPrinterPdf(runs, std::nullopt, [] { return false; }));
}

// A label with no content, code or frame is dropped before it becomes a page. If that leaves
// nothing, both builders return an empty result instead of a document without pages, and an empty
// list of runs ends the same way.
TEST_F(LabelPdf, BlankLabelsAreLeftOutAndNothingRenderedGivesNone) {
    const PrintTemplate blank = labelPdfLabelTemplate({{"show_name", false}, {"show_code", false}, {"show_price", false},
                                               {"show_barcode", false}, {"border", false}});
    const PrintTemplate faint = labelPdfLabelTemplate({{"show_name", false}, {"show_code", false}, {"show_price", false},
                                               {"show_barcode", false}, {"border", true}});
    EXPECT_FALSE(buildLabelPrinterPdf({run(blank, subject("شاي", "T1", ""), 3)}));
    // The faint frame is not blank, though black and white turns it white for a label printer.
    EXPECT_TRUE(buildLabelPrinterPdf({run(faint, subject("شاي", "T1", ""), 1)}));
    EXPECT_FALSE(buildLabelSheetPdf({run(blank, subject("شاي", "T1", ""), 3)}, 3));
    EXPECT_TRUE(buildLabelSheetPdf({run(faint, subject("شاي", "T1", ""), 1)}, 3));
    EXPECT_FALSE(buildLabelSheetPdf({}, 3));
}

TEST_F(LabelPdf, EveryCodeDecodesAtLabelPrinterAndOfficeResolutions) {
    TempFolder folder;
    // EAN-13 is asked for throughout, but only the first barcode can be one. "ABC-12345" falls
    // back to Code 128, and the item without a barcode has its code "S-77" encoded the same way.
    const PrintTemplate ean = labelPdfLabelTemplate({{"barcode_type", "ean13"}});
    const std::vector<LabelRun> runs = {run(ean, subject("شاي", "T1", "6281000000014"), 1),
                                        run(ean, subject("أرز", "R1", "ABC-12345"), 1),
                                        run(ean, subject("ملح", "S-77", ""), 1)};
    const std::string pdf = writePdf(folder, *buildLabelPrinterPdf(runs));
    for (int dpi : {203, 300}) {
        SCOPED_TRACE(dpi);
        const auto pages = rasterise(folder, pdf, dpi);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(decode(pages[0]), std::make_pair(std::string("EAN-13"), std::string("6281000000014")));
        EXPECT_EQ(decode(pages[1]), std::make_pair(std::string("Code128"), std::string("ABC-12345")));
        EXPECT_EQ(decode(pages[2]), std::make_pair(std::string("Code128"), std::string("S-77")));
    }
}

// The bars of a label's picture: the row that crosses most edges between dark and light, its first and last
// dark pixel, and the white pixels beside them up to the first ink (the label's frame, a text) or the
// picture's edge, which is the edge of the label's cell on the sheet.
struct MeasuredBars {
    // Minus one means not found; the clear widths are in pixels and stay 0 for a picture without
    // bars.
    int row = -1, first = -1, last = -1;
    int clearBefore = 0, clearAfter = 0;
};

// Works only while the frame is lighter than mid grey: a dark frame would count as the first and
// last bar and the clear space would then be measured outside it.
MeasuredBars measureBars(const QImage& label) {
    MeasuredBars bars;
    int most = 0;
    for (int y = 0; y < label.height(); ++y) {
        const uchar* row = label.constScanLine(y);
        int edges = 0;
        // Counts changes across mid grey between neighbouring pixels. A row through the bars
        // changes at both sides of every bar, so it outnumbers rows that meet just a frame or
        // blank paper.
        for (int x = 1; x < label.width(); ++x) edges += (row[x] < 128) != (row[x - 1] < 128);
        // The strict comparison keeps the topmost of equally busy rows, and a picture with no edge
        // at all leaves row at −1.
        if (edges > most) most = edges, bars.row = y;
    }
    if (bars.row < 0) return bars;
    const uchar* row = label.constScanLine(bars.row);
    for (int x = 0; x < label.width(); ++x)
        if (row[x] < 128) {
            if (bars.first < 0) bars.first = x;
            bars.last = x;
        }
    // The grey of a bar's anti-aliased edge belongs to the bar; white is what a reader takes for paper.
    const auto clearFrom = [&](int x, int step) {
        // Steps over at most two grey pixels (128 to 249) before counting white ones. With 0, 180,
        // 255, 255, 90 going outwards, it starts at 180, skips it and counts 2. Starting outside
        // the picture gives 0.
        for (int edge = 0; edge < 2 && x >= 0 && x < label.width() && row[x] < 250 && row[x] >= 128; ++edge) x += step;
        int clear = 0;
        for (; x >= 0 && x < label.width() && row[x] >= 250; x += step) ++clear;
        return clear;
    };
    bars.clearBefore = clearFrom(bars.first - 1, -1);
    bars.clearAfter = clearFrom(bars.last + 1, 1);
    return bars;
}

// Every code on every A4 sheet scans, on the label sizes and designs a shop uses: each label is cut out of
// the sheet at 300 dpi with its own frame, zxing reads it alone, and the white beside its bars is measured,
// so a frame, a text or the cell's edge within ten modules of the bars fails however lenient the reader.
TEST_F(LabelPdf, EveryCodeOnEverySheetDecodesWithTenModulesClearOnBothSides) {
    struct Sheet {
        const char* what;
        double w, h;
        int columns;
        TemplateOptions options;
    };
    // The 100 × 50 case asks for two columns but 200 mm exceeds the 170 available, so its copies
    // run down one column. The 100 × 150 label has one place on a page and spreads over several.
    const std::vector<Sheet> sheets = {
        {"50 × 30, the starter", 50, 30, 3, TemplateOptions::object()},
        {"70 × 40 shelf label with the company", 70, 40, 2, {{"show_company", true}, {"font_scale", 1.15}}},
        {"38 × 25, four columns", 38, 25, 4, TemplateOptions::object()},
        {"100 × 50", 100, 50, 2, TemplateOptions::object()},
        {"100 × 150 shipping label", 100, 150, 1, TemplateOptions::object()},
        {"50 × 30 without a frame", 50, 30, 3, {{"border", false}}},
        {"50 × 30 free design", 50, 30, 3, {{"free_design", true}}},
        {"70 × 40 free design", 70, 40, 2, {{"free_design", true}}},
    };
    struct Code {
        std::string type, barcode, format;
        CodeSymbology symbology;
    };
    const std::vector<Code> codes = {{"code128", "ABC-12345", "Code128", CodeSymbology::code128},
                                     {"code128", "6281000000014", "Code128", CodeSymbology::code128},
                                     {"ean13", "6281000000014", "EAN-13", CodeSymbology::ean13}};
    constexpr int dpi = 300;
    const double px = dpi / 25.4;
    for (const Sheet& sheet : sheets) {
        // rasterise() collects files by name, so pages left by an earlier sheet at the same 300
        // dpi would be counted with this one's.
        const TempFolder folder;  // the pages of this sheet alone
        std::vector<LabelRun> runs;
        // Runs parallel to the printed labels: placed[i] is the code expected at place i, counted
        // through all pages. The pointers stay valid because codes is const and outlives the loop.
        std::vector<const Code*> placed;
        for (const Code& code : codes) {
            TemplateOptions options = sheet.options;
            options["label_width_mm"] = sheet.w;
            options["label_height_mm"] = sheet.h;
            options["barcode_type"] = code.type;
            // The ready free-form label always draws Code 128.
            if (sheet.options.contains("free_design") && code.type == "ean13") continue;
            // Copies equal the columns asked for, so a code stands in each column where they all
            // fit and its side spaces are tested beside both neighbours and the margins.
            runs.push_back(run(labelPdfLabelTemplate(options), subject("أرز بسمتي", "R1", code.barcode), sheet.columns));
            placed.insert(placed.end(), std::size_t(sheet.columns), &code);
        }
        const auto pdf = buildLabelSheetPdf(runs, sheet.columns);
        ASSERT_TRUE(pdf) << sheet.what;
        // The same inputs as the builder's give the same places; the page count check below
        // confirms that before labels are cut out by position.
        const LabelSheetLayout layout = labelSheetLayout(sheet.w, sheet.h, sheet.columns, a4SheetFormat(), true);
        const auto pages = rasterise(folder, writePdf(folder, *pdf, "sheet.pdf"), dpi);
        ASSERT_EQ(int(pages.size()), layout.pageCount(int(placed.size()))) << sheet.what;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Code& code = *placed[i];
            const std::string what = std::string(sheet.what) + ", label " + std::to_string(i + 1) + " (" + code.format +
                                     " " + code.barcode + ")";
            // Splits the running index into page and place: with four places on a page, label
            // index 5 is on page index 1 at place 1.
            const int onPage = int(i) % layout.perPage();
            const QPointF at = layout.labelTopLeftMm(onPage);
            // Rounding the corner down and the size up keeps the whole cell. The first 50 × 30
            // label starts at 140 × 11.81 = 1653.5, so the cut begins at 1653 and is 591 pixels
            // wide.
            const QImage label = pages[i / std::size_t(layout.perPage())].copy(
                QRect(int(std::floor(at.x() * px)), int(std::floor(at.y() * px)), int(std::ceil(layout.labelWidthMm * px)),
                      int(std::ceil(layout.labelHeightMm * px))));
            EXPECT_EQ(decode(label), std::make_pair(code.format, code.barcode)) << what;
            const MeasuredBars bars = measureBars(label);
            ASSERT_GE(bars.first, 0) << what;
            // The bars' span divided by the modules in the code gives the width of one module in
            // pixels. An EAN-13 has 95 modules, so a span of 285 pixels means 3 pixels each.
            const double module = double(bars.last - bars.first + 1) / encodeCode(code.barcode, code.symbology)->width;
            // The limit is 0.19 mm, about 2.24 pixels at 300 dpi. An EAN-13 therefore has to span
            // at least 214 pixels, some 18 mm.
            EXPECT_GE(module, 0.19 * px) << what << ": narrower modules than an office scanner reads";
            // The added pixel allows for an edge that falls between two pixels. With modules of 3
            // pixels, 29 clear ones pass and 28 fail.
            EXPECT_GE(bars.clearBefore + 1, 10 * module) << what << ": " << bars.clearBefore / module << " modules clear";
            EXPECT_GE(bars.clearAfter + 1, 10 * module) << what << ": " << bars.clearAfter / module << " modules clear";
        }
    }
}

TEST_F(LabelPdf, SheetsKeepTheTrueSizeOverAsManyPagesAsNeeded) {
    TempFolder folder;
    const PrintTemplate t = labelPdfLabelTemplate();
    const auto pdf = buildLabelSheetPdf({run(t, subject("شاي أخضر", "T1", "6281000000014"), 65)}, 3);
    ASSERT_TRUE(pdf);
    const std::string path = writePdf(folder, *pdf);
    const auto sizes = pdfPageSizes(path);
    ASSERT_EQ(sizes.size(), 3u);
    for (const auto& s : sizes) {
        EXPECT_NEAR(s.width, 595.28, 0.01);
        EXPECT_NEAR(s.height, 841.89, 0.01);
    }
    const QString text = testing::pdfRawText(path);
    EXPECT_TRUE(testing::pdfTextHas(text, "شاي أخضر"));
    // The digits are searched as text, not read from the bars, so this counts one printed line of
    // digits for each label over all three pages.
    EXPECT_EQ(text.count(QStringLiteral("6281000000014")), 65);  // 24 + 24 + 17 labels

    // The first label's frame at 300 dpi: 50 × 30 mm is 590.6 × 354.3 pixels, at the top right.
    const auto pages = rasterise(folder, path, 300);
    ASSERT_EQ(pages.size(), 3u);
    const QImage& page = pages[0];
    const double px = 300 / 25.4;
    // The search window in millimetres: the label covers 140 to 190 across and 20 to 50 down. It
    // reaches 5 mm into the empty margins but only 1 mm and 0.8 mm towards the neighbours, whose
    // frames would otherwise widen the measurement.
    const int x0 = int(139 * px), x1 = int(195 * px), y0 = int(15 * px), y1 = int((20 + 30 + 0.8) * px);
    // Starts inside out, so a window without ink gives a negative size and fails. The limit of 250
    // below takes in the faint frame, which a test for dark pixels would miss.
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (page.constScanLine(y)[x] < 250) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(right - left + 1, 590.6, 2);
    EXPECT_NEAR(bottom - top + 1, 354.3, 2);
    EXPECT_NEAR(right + 1, 190 * px, 2);
    EXPECT_NEAR(top, 20 * px, 2);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A print system with one label printer that takes every job at once and reports it printed.
class OneLabelPrinter : public PrinterBackend {
public:
    // Cleared before printing to act as a printer that was removed; both the existence check and
    // the capabilities query follow it.
    bool exists = true;
    std::vector<RasterJob> jobs;
    std::vector<PrinterInfo> listPrinters() override { return {{"zebra", "Zebra GK420"}}; }
    bool destinationExists(const std::string&) override { return exists; }
    PrinterCaps capabilities(const std::string&) override {
        if (!exists) throw PrintApiException("Get-Printer-Attributes", kIppNotFound);
        return PrinterCaps{203, 203, 400, 0, 0, 240, true};
    }
    // The job's place in the list serves as its number, starting at 1. submitPdf records nothing,
    // so the count in jobs stands for raster jobs alone.
    int submitRaster(const RasterJob& job) override {
        jobs.push_back(job);
        return int(jobs.size());
    }
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return 1; }
    JobState jobState(const std::string&, int) override { return JobState::completed; }
};

TEST_F(LabelPdf, DirectPrintingGivesTheToastOfItsOutcome) {
    const PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label);
    const std::vector<LabelRun> runs = {run(t, subject("شاي", "T1", "6281000000014"), 2),
                                        run(t, subject("أرز", "R1", ""), 1)};
    auto backend = std::make_shared<OneLabelPrinter>();
    std::vector<std::string> audit;
    // Both printers in this test write their actions to the same list, so the check further down
    // covers the successful run as well as the failed one.
    DirectPrinter printer(backend, [&](std::string_view action, std::string_view) { audit.emplace_back(action); });

    const DirectLabelResult sent = printLabelsDirect(printer, "zebra", "Zebra GK420", runs);
    EXPECT_EQ(sent.outcome, PrintOutcome::printed);
    EXPECT_EQ(sent.toast, "أُرسل 3 ملصق إلى «Zebra GK420»");
    EXPECT_FALSE(sent.error);
    ASSERT_EQ(backend->jobs.size(), 1u);  // one job of three pages

    auto gone = std::make_shared<OneLabelPrinter>();
    gone->exists = false;
    DirectPrinter other(gone, [&](std::string_view action, std::string_view) { audit.emplace_back(action); });
    const DirectLabelResult missing = printLabelsDirect(other, "zebra", "Zebra GK420", runs);
    EXPECT_EQ(missing.outcome, PrintOutcome::missing);
    EXPECT_EQ(missing.toast, "طابعة الملصقات «Zebra GK420» غير مثبّتة على هذا الجهاز — اخترها من جديد");
    EXPECT_TRUE(missing.error);
    // The single entry belongs to the missing printer; the printed job before it added none.
    EXPECT_EQ(audit, std::vector<std::string>{"print_failed"});

    // With nothing to draw there is nothing to send, even though the printer exists. The empty
    // toast leaves it to the caller to go on another way, and the outcome tells this apart from a
    // failure.
    const PrintTemplate blank = makePrintTemplate("ملصق", "label", PaperSize::label, false,
        {{"show_name", false}, {"show_code", false}, {"show_price", false}, {"show_barcode", false}, {"border", false}});
    const DirectLabelResult fallback = printLabelsDirect(printer, "zebra", "Zebra", {run(blank, subject("x", "1", ""), 1)});
    EXPECT_EQ(fallback.outcome, PrintOutcome::fallback);
    EXPECT_TRUE(fallback.toast.empty());
}

}  // namespace
}  // namespace tesvar
