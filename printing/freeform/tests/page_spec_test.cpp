// A template with free_design on: its printable width and page height, the ready designs of its paper (with
// golden texts), the values of fields and table cells for a document (the demonstration sale and the pinned
// document-discount example), the logo within its decoding limits, and Arabic that a PDF reader reads back.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

#include "core/testing/temp_folder.h"
#include "printing/freeform/page_spec.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/totals_block.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/blocks_fixture.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using testing::itemLine;

// Follows a template from its options to the printed page: the paper's size, the ready design for
// that size, the texts its fields and cells take from a document, and the finished view and PDF.
// The first tests need only a template from paperTemplate; the FreeDesignValues tests also fill
// data and settings and read them through a DocumentLayout. Golden texts are found under
// TESVAR_SOURCE_DIR, or under the working folder if that is not set. A golden file that can't be
// opened yields a marker with its name, so the comparison fails and says which one it was.
std::string goldenText(const std::string& name) {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    QFile file(QString::fromStdString(std::string(root ? root : ".") + "/printing/freeform/tests/golden/" + name));
    if (!file.open(QIODevice::ReadOnly)) return "<missing " + name + ">";
    return file.readAll().trimmed().toStdString();
}

// The defaults give an invoice without options, so a test spells out only what its result depends
// on.
PrintTemplate paperTemplate(PaperSize paper, TemplateOptions options = TemplateOptions::object(), std::string kind = "invoice") {
    return makePrintTemplate("t", std::move(kind), paper, false, options);
}

TEST(FreeDesignPage, PrintableWidthsAndPageHeights) {
    struct Width {
        PaperSize paper;
        TemplateOptions options;
        std::string kind;
        double width;
    };
    // On thermal paper the result is 3 mm less than the chosen width: 76 gives 73, while 100 and
    // 30 stop at the limits 77 and 37. A NaN compares false with any limit and could slip through
    // a clamp, so it has to end at the auto width. For labels a width that is no number gives the
    // minimum of 10, but a missing one gives 50.
    const std::vector<Width> widths = {
        {PaperSize::thermal80, {{"print_width", "auto"}}, "invoice", 69},
        {PaperSize::thermal80, {{"print_width", "76"}}, "invoice", 73},
        {PaperSize::thermal80, {{"print_width", "100"}}, "invoice", 77},
        {PaperSize::thermal80, {{"print_width", "30"}}, "invoice", 37},
        {PaperSize::thermal80, {{"print_width", "nan"}}, "invoice", 69},
        {PaperSize::thermal58, {{"print_width", "auto"}}, "invoice", 45},
        {PaperSize::a4, TemplateOptions::object(), "invoice", 210},
        {PaperSize::a5, TemplateOptions::object(), "invoice", 148},
        {PaperSize::label, {{"label_width_mm", 5}}, "label", 10},
        {PaperSize::label, {{"label_width_mm", "abc"}}, "label", 10},
        {PaperSize::label, TemplateOptions::object(), "label", 50},
        {PaperSize::a4, {{"label_width_mm", 500}}, "label", 300},  // a label whatever its paper
    };
    for (const Width& w : widths) EXPECT_EQ(designPrintWidthMm(paperTemplate(w.paper, w.options, w.kind)), w.width) << w.options.dump();

    // Labels take their height from the options, with 300 as the upper limit and 30 when none is
    // given; A5 has its fixed 210.
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::label, {{"label_height_mm", 500}}, "label"), std::nullopt), 300);
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::label, TemplateOptions::object(), "label"), std::nullopt), 30);
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::a5), std::nullopt), 210);
    FreeDesign d;
    // A receipt has no paper height of its own, so the design's is used, held between 30 and 2000
    // mm. Without a design it is 120.
    d.height = 10;
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::thermal80), d), 30);
    d.height = 5000;
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::thermal80), d), 2000);
    EXPECT_EQ(designPageHeightMm(paperTemplate(PaperSize::thermal58), std::nullopt), 120);
}

TEST(FreeDesignPage, TheReadyDesignsAreTheGoldenTexts) {
    // The whole text is compared, so a change in element order, a default or number formatting
    // shows up as well as a moved element. A deliberate change to a ready design needs its golden
    // file changed with it.
    EXPECT_EQ(freeDesignToJson(defaultFreeDesign(paperTemplate(PaperSize::a4))), goldenText("a4.json"));
    EXPECT_EQ(freeDesignToJson(defaultFreeDesign(paperTemplate(PaperSize::thermal80))), goldenText("thermal80.json"));
    EXPECT_EQ(freeDesignToJson(defaultFreeDesign(paperTemplate(PaperSize::label, TemplateOptions::object(), "label"))), goldenText("label.json"));
}

TEST(FreeDesignPage, TheA4DesignAtItsListedPositions) {
    // Heights scale with the page height over 297, so this size gives the listed numbers unscaled.
    const FreeDesign d = defaultA4Design(210, 297);
    ASSERT_EQ(d.elements.size(), 29u);
    struct At {
        std::size_t n;  // 1-based, as listed
        FreeKind kind;
        const char* field;
        double x, y, w, h;
    };
    // A selection of the 29 elements, which is why each row carries its number. An empty field
    // name belongs to kinds that show no document field, such as boxes and rules.
    const std::vector<At> rows = {
        {1, FreeKind::logo, "", 170, 10, 30, 22},          {2, FreeKind::field, "company_name", 50, 10, 118, 9},
        {6, FreeKind::field, "doc_title", 60, 39, 90, 10}, {7, FreeKind::hline, "", 10, 52, 190, 0},
        {8, FreeKind::box, "", 107, 55, 93, 30},           {9, FreeKind::field, "partner_name", 109, 56, 89, 7},
        {13, FreeKind::box, "", 10, 55, 93, 30},           {17, FreeKind::field, "salesman", 12, 75, 89, 6},
        {18, FreeKind::table, "", 10, 89, 190, 140},       {19, FreeKind::box, "", 10, 231, 78, 38},
        {20, FreeKind::field, "total", 12, 232, 74, 7},    {22, FreeKind::field, "subtotal", 12, 246, 74, 7},
        {24, FreeKind::field, "net", 12, 260, 74, 8},      {25, FreeKind::field, "words", 92, 232, 76, 12},
        {26, FreeKind::qr, "", 172, 232, 28, 28},          {28, FreeKind::field, "footer", 40, 275, 130, 8},
        {29, FreeKind::field, "page_no", 10, 275, 28, 6},
    };
    for (const At& a : rows) {
        const DesignElement& e = d.elements[a.n - 1];
        EXPECT_EQ(e.kind, a.kind) << a.n;
        EXPECT_EQ(e.field, a.field) << a.n;
        EXPECT_NEAR(e.x, a.x, 1e-9) << a.n;
        EXPECT_NEAR(e.y, a.y, 1e-9) << a.n;
        EXPECT_NEAR(e.w, a.w, 1e-9) << a.n;
        EXPECT_NEAR(e.h, a.h, 1e-9) << a.n;
    }
    // The indices from here on count from zero, one less than the listed numbers: 18 is the box
    // around the totals, 23 is net, 24 is words and 17 is the table.
    EXPECT_EQ(d.elements[18].pages, "last");
    EXPECT_EQ(d.elements[23].fill, "#F2F2F2");
    EXPECT_EQ(d.elements[24].pages, "last");  // words: a last-page field
    EXPECT_TRUE(d.elements[24].wrap);
    EXPECT_EQ(d.elements[17].columns.size(), 7u);
    EXPECT_TRUE(d.elements[17].columns[1].wrap);
    EXPECT_FALSE(d.elements[17].columns[0].wrap);

    // A5 scales the heights with the page: the table starts at 79 × 210 / 297 + 10.
    EXPECT_NEAR(defaultFreeDesign(paperTemplate(PaperSize::a5)).elements[17].y, 65.8586, 1e-4);
}

TEST(FreeDesignPage, NarrowCustomPaperKeepsEveryComputedSizeAtLeastOneMillimetre) {
    // At 60 mm the formulas for two widths go negative, 60 − 92 = −32 and 60 − 134 = −74, so the
    // floor of 1 mm is what gets tested.
    const FreeDesign narrow = defaultFreeDesign(paperTemplate(PaperSize::custom, {{"paper_w_mm", 60}, {"paper_h_mm", 100}}));
    for (const DesignElement& e : narrow.elements) {
        EXPECT_GE(e.w, 1) << freeKindName(e.kind) << " " << e.field;
        // A horizontal rule has height 0 by design and its thickness comes from the stroke, so it
        // is left out of this check.
        if (e.kind != FreeKind::hline) EXPECT_GE(e.h, 1) << freeKindName(e.kind) << " " << e.field;
    }
    EXPECT_EQ(narrow.elements[1].w, 1);   // W − 92
    EXPECT_EQ(narrow.elements[24].w, 1);  // W − 134
    // A4 and A5 keep the listed values.
    EXPECT_EQ(defaultA4Design(210, 297).elements[24].w, 76);
    EXPECT_EQ(defaultA4Design(148, 210).elements[1].w, 56);
}

TEST(FreeDesignPage, TheThermalAndLabelDesigns) {
    const FreeDesign t = defaultFreeDesign(paperTemplate(PaperSize::thermal80));
    EXPECT_EQ(t.height, 128);
    EXPECT_EQ(t.elements.size(), 15u);
    EXPECT_EQ(t.elements[0].x, 23.5);
    EXPECT_EQ(t.elements[13].x, 21.5);
    EXPECT_EQ(t.elements[8].headFill, "");
    // Receipt columns are shares of the printable width: 0.46 × 69 = 31.74 mm for the first.
    EXPECT_NEAR(t.elements[8].columns[0].w, 0.46 * 69, 1e-9);
    EXPECT_EQ(t.elements[9].dash, "dashed");
    const FreeDesign l = defaultLabelDesign(50, 30);
    EXPECT_EQ(l.elements[2].kind, FreeKind::barcode);
    // The barcode is centred: 4 + 42 + 4 = 50 mm. Its width is a share of the label, 84 %, so a
    // label twice as wide gets 84 mm and not 42 plus a fixed amount.
    EXPECT_EQ(l.elements[2].x, 4);
    EXPECT_EQ(l.elements[2].y, 11.5);
    EXPECT_EQ(l.elements[2].w, 42);
    EXPECT_EQ(l.elements[2].h, 10);
    EXPECT_EQ(defaultLabelDesign(100, 60).elements[2].w, 84);
}

TEST(FreeDesignPage, ADamagedStoredDesignPrintsTheReadyOneAndSaysSo) {
    // The text is valid JSON, but elements is an object where a list is expected. That counts as
    // damage, and the result carries both the flag and a complete design to print.
    PrintTemplate t = paperTemplate(PaperSize::a4, {{"free_design", true}, {"free_layout", "{\"elements\":{}}"}});
    const TemplateDesign read = readTemplateFreeDesign(t);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.design, defaultA4Design(210, 297));
    t.setOption("free_layout", "");
    EXPECT_FALSE(readTemplateFreeDesign(t).damaged);
    // A readable stored design replaces the ready one outright: one element, not one added to the
    // 29. The option is changed on the same template, so each read has to look at its current
    // value.
    t.setOption("free_layout", R"({"elements":[{"kind":"qr"}]})");
    EXPECT_EQ(templateFreeDesign(t).elements.size(), 1u);
}

// The fixture for tests that need a document. The document and the settings come from BlocksTest,
// and a test changes them directly before it asks for a text.
class FreeDesignValues : public testing::BlocksTest {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
    // A new DocumentLayout is built on each call, so a test can change data between two checks and
    // see the effect at once.
    std::string field(const PrintTemplate& t, std::string_view key) const { return documentFieldValue(DocumentLayout{data, t}, key); }
};

TEST_F(FreeDesignValues, TheDemonstrationSale) {
    // The sample has two lines: 360.00 without a discount, and 450.00 less 22.50. Together they
    // make the 810.00 before discount and the 787.50 after it.
    data = samplePrintData(PrintContext{}, "");
    const PrintTemplate t = paperTemplate(PaperSize::a4);
    struct Field {
        const char* key;
        const char* text;
    };
    // The halves (.125, .625) round away from zero, as the ledger does.
    for (const Field& f : {Field{"total", "810.00"}, Field{"discount", "22.50"}, Field{"subtotal", "787.50"}, Field{"tax", "118.13"},
                           Field{"net", "905.63"}, Field{"paid", "905.63"}, Field{"remaining", ""}, Field{"item_count", "2"},
                           Field{"partner_name", "عميل تجريبي"}, Field{"salesman", "المستخدم"}, Field{"doc_no", "1001"},
                           Field{"ref_doc_no", ""}, Field{"unknown_key", ""}, Field{"item_name", ""}})
        EXPECT_EQ(field(t, f.key), f.text) << f.key;
    const DocumentLayout layout{data, t};
    // The last argument of documentCellValue is the line's position counted from zero, while
    // row_no prints from one: position 1 gives "2".
    const std::vector<DocumentLine> lines = documentItemLines(data.document);
    EXPECT_EQ(documentCellValue(layout, "taxable", lines[0], 0), "360.00");
    EXPECT_EQ(documentCellValue(layout, "tax", lines[0], 0), "54.00");
    EXPECT_EQ(documentCellValue(layout, "total", lines[0], 0), "414.00");
    EXPECT_EQ(documentCellValue(layout, "taxable", lines[1], 1), "427.50");
    // 427.50 × 15 % is 64.125, printed as 64.13, and the line's total of 491.625 becomes 491.63.
    // The rounded line taxes, 54.00 + 64.13, still add up to the 118.13 of the totals.
    EXPECT_EQ(documentCellValue(layout, "tax", lines[1], 1), "64.13");
    EXPECT_EQ(documentCellValue(layout, "total", lines[1], 1), "491.63");
    EXPECT_EQ(documentCellValue(layout, "row_no", lines[1], 1), "2");
    EXPECT_EQ(documentCellValue(layout, "tax_rate", lines[1], 1), "15%");
    EXPECT_EQ(documentCellValue(layout, "discount", lines[1], 1), "22.50");
    // A discount of zero leaves the cell blank instead of printing 0.00, and a column key that
    // isn't known gives a blank too.
    EXPECT_EQ(documentCellValue(layout, "discount", lines[0], 0), "");
    EXPECT_EQ(documentCellValue(layout, "colour", lines[0], 0), "");
}

// The ready A4 design's totals are the block layout's rows, label for label and figure for figure, with line
// discounts and a document discount (the report's 432.50 − 2.00 + 64.88 ≠ 497.38 labelled the amount after
// the discount as the one before it): the lines before any discount less the discounts are the amount the
// VAT is reckoned on, and that plus the VAT is the amount due, as the PDF prints them.
TEST_F(FreeDesignValues, TheReadyA4DesignsTotalsAreTheBlockLayoutsRows) {
    data = samplePrintData(PrintContext{}, "");
    setSetting("tax.enabled", "1");
    // With 2.50 more off, the figures are 810.00 − 25.00 = 785.00, VAT 117.75 and 902.75 due.
    data.document.discount_value = 2.5;
    const PrintTemplate t = paperTemplate(PaperSize::a4, {{"free_design", true}});
    // The same document is read through two templates that differ only in free_design, so a
    // difference in a label or figure comes from the layout.
    const PrintTemplate blockLayout = paperTemplate(PaperSize::a4);
    // Rows that are only a rule, or that carry a ready text instead of an amount, have no figure
    // to compare and are left out.
    std::map<std::string, double> rows;
    for (const TotalsLine& row : totalsRows(DocumentLayout{data, blockLayout}))
        if (!row.rule && row.valueText.empty()) rows[row.label] = row.amount;
    // The comma between thousands has to go first, because std::stod stops at it and would read
    // "1,234.50" as 1.
    const auto amount = [&](const char* key) { return std::stod(QString::fromStdString(field(t, key)).remove(',').toStdString()); };
    std::vector<std::string> labels;
    testing::TempFolder folder;
    const auto pdf = renderDocumentPdf(layOutDocument({data, t, firstPageContentHeight(t)}), t, true);
    ASSERT_TRUE(pdf);
    const QString printed = testing::pdfRawText(testing::writePdf(folder, *pdf));
    for (const DesignElement& e : defaultA4Design(210, 297).elements) {
        if (e.kind != FreeKind::field) continue;
        if (e.field != "total" && e.field != "discount" && e.field != "subtotal" && e.field != "tax" && e.field != "net") continue;
        // The prefix of a field element is its label followed by ": ", so the part before that is
        // what the block layout's row must be called.
        const std::string label = e.text.substr(0, e.text.find(": "));
        labels.push_back(label);
        // This has to stop the test: reading rows[label] for a missing label would insert a zero
        // and compare against that.
        ASSERT_TRUE(rows.count(label)) << label << " is no row of the block layout's totals";
        EXPECT_NEAR(amount(e.field.c_str()), rows[label], 0.001) << label;
        EXPECT_TRUE(testing::pdfTextHas(printed, field(t, e.field))) << label << " " << field(t, e.field);
    }
    // Comparing the whole list also checks the order, and that none of the five fields is missing
    // from the design; the loop alone would pass if one were.
    EXPECT_EQ(labels, (std::vector<std::string>{"المجموع قبل الضريبة", "الخصم", "المبلغ الخاضع للضريبة",
                                                "ضريبة القيمة المضافة", "الإجمالي المستحق"}));
    EXPECT_NEAR(amount("total") - amount("discount"), amount("subtotal"), 0.001);
    EXPECT_NEAR(amount("subtotal") + amount("tax"), amount("net"), 0.001);
    EXPECT_EQ(field(t, "discount"), "25.00");  // the lines' 22.50 and the document's 2.50
}

// A line's cells are its own figures, as the e-invoice declares them; the document's discount is the
// totals' (the cells of a discounted document add up to the subtotal before it).
TEST_F(FreeDesignValues, LineFiguresAreTheLinesOwnBesideADocumentDiscount) {
    // The first line is 2 × 50 = 100 less its discount of 10, so 90; the second is 10. The
    // document's discount of 10 then takes a tenth off the sum of 100.
    data.document.lines = {itemLine(1, "صنف أول", 2, 50, 15, 10), itemLine(2, "صنف ثان", 1, 10)};
    data.document.discount_value = 10;
    const PrintTemplate t = paperTemplate(PaperSize::a4);
    const DocumentLayout layout{data, t};
    struct Row {
        int line;
        const char *taxable, *tax, *total;
    };
    // taxable stays at the line's own amount, while tax already reflects the document's discount:
    // 90 × 0.9 × 15 % = 12.15 and 10 × 0.9 × 15 % = 1.35. The total is the sum of the two cells
    // shown, 90.00 + 12.15 = 102.15.
    for (const Row& r : {Row{0, "90.00", "12.15", "102.15"}, Row{1, "10.00", "1.35", "11.35"}}) {
        const DocumentLine& l = data.document.lines[static_cast<std::size_t>(r.line)];
        EXPECT_EQ(documentCellValue(layout, "taxable", l, r.line), r.taxable);
        EXPECT_EQ(documentCellValue(layout, "tax", l, r.line), r.tax);
        EXPECT_EQ(documentCellValue(layout, "total", l, r.line), r.total);
    }
    EXPECT_EQ(field(t, "tax"), "13.50");  // the VAT of the discounted amounts, once
}

TEST_F(FreeDesignValues, FieldAndCellRules) {
    // The address is joined from trimmed parts, and a part with nothing in it is skipped so that
    // no stray comma is left between street and city.
    setSettings({{"zatca.street", " شارع الملك فهد "}, {"zatca.district", ""}, {"zatca.city", "الرياض"}, {"tax.enabled", "0"}});
    // Two edge cases in one document: a quantity of 0, for which a price can't be found by
    // dividing an amount by the quantity, and a discount so small that it rounds to 0.00 and is
    // left blank.
    data.document.lines = {itemLine(1, "قلم", 0, 12), itemLine(2, "دفتر", 4, 10, 15, 0.00005)};
    data.document.lines[1].note = "  غلاف أزرق ";
    data.document.paid_amount = 0;
    PrintTemplate t = paperTemplate(PaperSize::a4, {{"price_before_tax", true}, {"show_line_notes", true}});
    const DocumentLayout layout{data, t};
    EXPECT_EQ(field(t, "company_addr"), "شارع الملك فهد، الرياض");
    EXPECT_EQ(field(t, "tax"), "");  // tax switched off
    EXPECT_EQ(field(t, "paid"), "");
    EXPECT_EQ(documentCellValue(layout, "price", data.document.lines[0], 0), "12.00");  // quantity 0: the plain price
    EXPECT_EQ(documentCellValue(layout, "discount", data.document.lines[1], 1), "");
    // With show_line_notes on, the note follows the name after a dash, trimmed of the spaces it
    // was entered with.
    EXPECT_EQ(documentCellValue(layout, "name", data.document.lines[1], 1), "دفتر — غلاف أزرق");
    // The balance is judged after rounding to two decimals: 0.004 owed is 0.00 and stays blank,
    // 0.006 is printed as 0.01.
    data.document.paid_amount = documentNetTotal(data.document) - 0.004;
    EXPECT_EQ(field(t, "remaining"), "");
    data.document.paid_amount = documentNetTotal(data.document) - 0.006;
    EXPECT_EQ(field(t, "remaining"), "0.01");
    data.document.kind = "sale_return";
    data.sourceDocNo = "S-77";
    EXPECT_EQ(field(t, "ref_doc_no"), "S-77");
    // sourceDocNo is still set here; the kind of document alone decides that a sale shows no
    // reference number.
    data.document.kind = "sale";
    EXPECT_EQ(field(t, "ref_doc_no"), "");
}

// The PNG of `side` pixels declared as `declared` a side: the header alone says how big the picture is.
QByteArray pngDeclaring(int side, std::uint32_t declared) {
    // The real picture stays small whatever size is declared, so the file is tiny. When both
    // numbers are equal, the bytes written below are the ones already there, which gives a valid
    // file for comparison.
    QImage small(side, side, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    // PNG stores its integers with the most significant byte first, so the shifts run 24, 16, 8,
    // 0.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // Width is at byte 16 and height at 20: the 8-byte signature, the chunk's 4-byte length and
    // its 4-byte type come before them.
    put(16, declared);
    put(20, declared);
    // The checksum has to match the changed header. Otherwise a decoder could refuse the file for
    // a bad CRC, and the limit on the declared size would not be tested. It covers bytes 12 to 28,
    // 4 of type and 13 of data.
    std::uint32_t crc = 0xFFFFFFFFu;  // the IHDR chunk's CRC over its type and data
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<std::uint8_t>(bytes[i]);
        // 0u − (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // CRC-32 ends by inverting all bits; the result goes right behind the 13 data bytes.
    put(29, ~crc);
    return bytes;
}

TEST_F(FreeDesignValues, TheLogoIsDecodedWithinItsLimits) {
    const testing::TempFolder folder;
    auto redPixels = [&](const QByteArray& png) {
        // writePdf serves here as a plain file writer: it puts the PNG bytes into the temporary
        // folder under the given name.
        const std::string path = testing::writePdf(folder, png, "logo.png");
        DesignElement logo = initDesignElement(FreeKind::logo, 40, 40);
        logo.x = 0;
        logo.y = 0;
        // Only the logo path is set. The design has no field or table, so the row and field
        // callbacks can stay empty.
        FreeDataSource source;
        source.logoPath = path;
        const FreeDesignView view(initFreeDesign({logo}), source, 40, 40, 2, false);
        const QImage page = freeDesignPageImage(view, 0);
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) red += page.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        return red;
    };
    // The box has 6400 pixels; the lower threshold leaves room for blended pixels, as only exact
    // red is counted.
    EXPECT_GT(redPixels(pngDeclaring(8, 8)), 5000);  // the picture fills the 80 × 80 box
    // Decoding that size at 4 bytes per pixel would take 6.4 GB, so the limit has to act on the
    // declared size before any memory is reserved for the picture.
    EXPECT_EQ(redPixels(pngDeclaring(8, 40000)), 0);  // 40 000 × 40 000 declared: nothing drawn
}

TEST_F(FreeDesignValues, TheDocumentViewPrintsArabicThatAPdfReaderReads) {
    data = samplePrintData(PrintContext{}, "");
    setSettings({{"company.name", "مؤسسة النخلة التجارية"}, {"print.footer", "شكراً لزيارتكم"}});
    const PrintTemplate t = paperTemplate(PaperSize::a4, {{"free_design", true}});
    const std::unique_ptr<FreeDesignView> view = buildDocumentPageSpec(DocumentLayout{data, t});
    EXPECT_EQ(view->widthMm(), 210);
    EXPECT_EQ(view->pageHeightMm(), 297);
    // The scale makes the page 640 pixels wide whatever its millimetres, here about 3.05 pixels
    // per millimetre.
    EXPECT_NEAR(view->scale(), 640 / 210.0, 1e-12);
    // The sale's two lines become the table's rows.
    EXPECT_EQ(view->data().rowCount, 2);
    const testing::TempFolder folder;
    const std::string path = testing::writePdf(folder, freeDesignPdf(*view));
    const std::vector<testing::PdfPageSize> sizes = testing::pdfPageSizes(path);
    // The next checks read sizes[0], so the test stops here if there is no page.
    ASSERT_EQ(sizes.size(), 1u);
    // PDF sizes are in points: 210 / 25.4 × 72 = 595.28 and 297 / 25.4 × 72 = 841.89. Deriving the
    // size from whole pixels could miss the 0.05 tolerance.
    EXPECT_NEAR(sizes[0].width, 595.28, 0.05);
    EXPECT_NEAR(sizes[0].height, 841.89, 0.05);
    const QString text = testing::pdfRawText(path);
    // The phrases come from different sources: the settings for company name and footer, the
    // document for item, partner and amount due. Finding them shows that the text is stored as
    // readable characters in the PDF and not only as shapes.
    for (const char* phrase : {"مؤسسة النخلة التجارية", "صنف تجريبي أول", "عميل تجريبي", "شكراً لزيارتكم", "905.63"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
}

}  // namespace
}  // namespace tesvar
