// Where a printed document's pages end, read from the PDF as written and from the element tree: a short
// sale fits one sheet in every style, a long one repeats its table header and numbers its pages, no row of
// the table (or line of a receipt) is split between two pages, the totals, the amount in words and the QR
// go to a page together, and the printed columns add up to the printed totals.
#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"

#include <set>

#include <QImage>
#include <cstdlib>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <random>

#include "core/format/numbers.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/template_presets.h"
#include "printing/tests/blocks_fixture.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

// The demonstration sale with `lines` lines; `longNames` gives every line an Arabic name that wraps over
// several lines of its cell.
DocumentPrintData pagedSale(int lines, bool longNames) {
    PrintContext context;
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.name"] = "مؤسسة تسفار للتجارة";
    (*settings)["zatca.tax_number"] = "310000000000003";
    (*settings)["tax.enabled"] = "1";
    (*settings)["print.footer"] = "شكراً لتسوقكم معنا";
    context.ledger.settings = settings;
    DocumentPrintData data = samplePrintData(context, "");
    const auto base = data.document.lines;
    data.document.lines.clear();
    for (int i = 0; i < lines; ++i) {
        DocumentLine l = base[std::size_t(i) % base.size()];
        if (longNames)
            l.item_name += " — عبوة اقتصادية كبيرة للمطاعم والفنادق والمقاهي، مع غطاء محكم وملصق التاريخ رقم " +
                           std::to_string(i + 1);
        data.document.lines.push_back(l);
    }
    return data;
}

struct Style {
    std::string what;
    PrintTemplate t;
};

// The A4 starter as it comes and with every ready-made invoice style.
std::vector<Style> pageStyles() {
    PrintTemplate a4;
    for (const PrintTemplate& t : starterPrintTemplates())
        if (t.kind == "invoice" && t.paper == PaperSize::a4) {
            a4 = t;
            break;
        }
    std::vector<Style> out = {{"A4 starter", a4}};
    for (const StylePreset& style : stylePresetsForKind("invoice")) {
        PrintTemplate t = a4;
        applyStylePreset(style, t);
        out.push_back({"style " + style.key, t});
    }
    PrintTemplate bilingual = makePrintTemplate("bilingual", "invoice", PaperSize::a4);
    applyLayoutPreset(*findLayoutPreset("bilingual_parties_a4"), bilingual);
    out.push_back({"bilingual A4", bilingual});
    out.push_back({"A5", makePrintTemplate("a5", "invoice", PaperSize::a5)});
    return out;
}

Element laidOut(const DocumentPrintData& data, const PrintTemplate& t) {
    return layOutDocument({data, t, firstPageContentHeight(t)});
}

std::vector<QString> pdfPageTexts(const testing::TempFolder& folder, const QByteArray& pdf, const std::string& name) {
    const std::string path = testing::writePdf(folder, pdf, name);
    QStringList pages = testing::pdfRawText(path).split(QChar('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return {pages.begin(), pages.end()};
}

class PageBreaks : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
    testing::TempFolder folder;
};

// The ready-made styles on A5 paper: the starter, compact and colourful hold a short sale on the sheet; the
// others (signatures, wider margins, a big logo, roomy rows) would need type under seven tenths of their own.
std::vector<Style> a5Styles() {
    const PrintTemplate a5 = makePrintTemplate("a5", "invoice", PaperSize::a5);
    std::vector<Style> out = {{"A5", a5}};
    for (const StylePreset& style : stylePresetsForKind("invoice")) {
        PrintTemplate t = a5;
        applyStylePreset(style, t);
        out.push_back({"A5 style " + style.key, t});
    }
    return out;
}

// The totals, the words and the QR are on one page: no page of the printout starts inside their span.
void expectClosingFiguresWhole(const Element& content, const PrintTemplate& t, const std::string& what) {
    const auto bands = documentPageBands(content, t, true);
    const auto closing = findElement(content, "keep:closing_figures");
    ASSERT_TRUE(bands && closing) << what;
    const double margin = previewContentMarginPx(t);
    for (std::size_t i = 1; i < bands->bands.size(); ++i) {
        const int start = bands->bands[i].first;
        EXPECT_FALSE(start > closing->pageRect.top() + margin + 1 && start < closing->pageRect.bottom() + margin - 1)
            << what << ": page " << i + 1 << " starts inside the totals";
    }
}

// A sale of two or three lines prints on one A4 sheet with the starter and every ready-made style, the big
// logo and the airy one too (two sheets before: a 3-line sale ran 35 mm over, and those two styles by a
// quarter of a sheet); its grand total, its words and its footer are on that sheet. What must run over
// (A5 in the taller styles, a longer sale) still keeps the totals, the words and the QR together.
TEST_F(PageBreaks, AShortSaleFitsOneSheetInEveryStyle) {
    const std::vector<std::string> a5Fitting = {"A5", "A5 style compact", "A5 style colorful"};
    for (const int lines : {2, 3}) {
        // A cashier's sale to a walk-in buyer (no buyer's tax identity or address).
        DocumentPrintData data = pagedSale(lines, false);
        data.party = {{"name", "عميل نقدي"}};
        data.document.notes.reset();
        data.warrantyTerms.clear();
        std::vector<Style> styles = pageStyles();
        styles.erase(std::remove_if(styles.begin(), styles.end(), [](const Style& s) { return s.t.paper == PaperSize::a5; }),
                     styles.end());
        ASSERT_EQ(styles.size(), 8u);
        for (const Style& s : a5Styles()) styles.push_back(s);
        for (const Style& s : styles) {
            const std::string what = s.what + ", " + std::to_string(lines) + " lines";
            const Element content = laidOut(data, s.t);
            const bool mustFit = s.t.paper == PaperSize::a4 ||
                                 std::find(a5Fitting.begin(), a5Fitting.end(), s.what) != a5Fitting.end();
            if (!mustFit) {
                expectClosingFiguresWhole(content, s.t, what);
                continue;
            }
            EXPECT_LE(content.rect.height(), *firstPageContentHeight(s.t) + 0.5) << what;
            const auto pdf = renderDocumentPdf(content, s.t, true);
            ASSERT_TRUE(pdf) << what;
            const std::string path = testing::writePdf(folder, *pdf, "short.pdf");
            EXPECT_EQ(testing::pdfPageCount(path), 1) << what;
            const QString text = testing::pdfRawText(path);
            EXPECT_TRUE(testing::pdfTextHas(text, formatAmount(documentNetTotal(data.document)))) << what;
            EXPECT_TRUE(testing::pdfTextHas(text, "المبلغ كتابة") || !s.t.getOptionBool("show_amount_words")) << what;
            EXPECT_TRUE(testing::pdfTextHas(text, "شكراً لتعاملكم معنا")) << what << ": the footer";
            EXPECT_FALSE(testing::pdfTextHas(text, "صفحة 1 من")) << what << ": one page carries no page number";
        }
    }
    // A sale too long for one sheet keeps each style as designed and runs over with its totals whole.
    const DocumentPrintData longer = pagedSale(16, true);
    for (const Style& s : pageStyles()) {
        const Element content = laidOut(longer, s.t);
        EXPECT_GT(content.rect.height(), *firstPageContentHeight(s.t) + 0.5) << s.what << ", 16 lines";
        expectClosingFiguresWhole(content, s.t, s.what + ", 16 lines");
    }
}

// The page rows (of the preview raster) where page i + 1 starts.
std::vector<int> pageStarts(const DocumentPageBands& bands) {
    std::vector<int> starts;
    for (std::size_t i = 1; i < bands.bands.size(); ++i) starts.push_back(bands.bands[i].first);
    return starts;
}

// A three-line sale to a registered buyer, as a shop prints it: the buyer's tax identity and address, the
// sale's notes and warranty terms, the company's logo. Every A4 style holds it on one sheet.
TEST_F(PageBreaks, AThreeLineSaleToABuyerFitsOneSheetInEveryA4Style) {
    DocumentPrintData data = pagedSale(3, false);
    data.document.notes = "التسليم خلال يومين";
    const std::string logo = folder.file("logo.png");
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(QColor(30, 136, 229));
    image.save(QString::fromStdString(logo));
    struct Variant {
        const char* what;
        std::string logoPath;
    } variants[] = {{"without a logo", ""}, {"with the company's logo", logo}};
    std::vector<Style> styles = pageStyles();
    styles.erase(std::remove_if(styles.begin(), styles.end(), [](const Style& s) { return s.t.paper != PaperSize::a4; }),
                 styles.end());
    ASSERT_EQ(styles.size(), 8u);
    for (const Variant& v : variants) {
        data.logoPath = v.logoPath;
        for (const Style& s : styles) {
            const std::string what = s.what + ", " + v.what;
            const Element content = laidOut(data, s.t);
            EXPECT_LE(content.rect.height(), *firstPageContentHeight(s.t) + 0.5) << what;
            const auto pdf = renderDocumentPdf(content, s.t, true);
            ASSERT_TRUE(pdf) << what;
            EXPECT_EQ(testing::pdfPageCount(testing::writePdf(folder, *pdf, "buyer.pdf")), 1) << what;
            if (const char* keep = std::getenv("TESVAR_KEEP_PDF"))  // to look at the sheets
                std::ofstream(std::string(keep) + "/" + s.what + ".pdf", std::ios::binary).write(pdf->constData(), pdf->size());
        }
    }
}

// The same three-line sale with item names that wrap in their cells and the company's terms over two
// lines: still one A4 sheet in every style («بشعار كبير» took two, its first a third empty).
TEST_F(PageBreaks, AThreeLineSaleWithLongNamesAndTermsFitsOneSheetInEveryA4Style) {
    DocumentPrintData data = pagedSale(3, false);
    // Names that wrap over two lines of their cell.
    for (DocumentLine& l : data.document.lines) l.item_name += " — عبوة اقتصادية كبيرة للمطاعم والفنادق";
    // A walk-in buyer, as a hotel guest or a shop's customer.
    data.party = {{"name", "عميل نقدي"}};
    data.document.notes = "التسليم خلال يومين";
    auto settings = std::make_shared<LedgerSettings>(*data.settings);
    (*settings)["print.terms"] =
        "البضاعة المباعة لا تُرد ولا تُستبدل بعد سبعة أيام من تاريخ الفاتورة، ويُشترط أن تكون بحالتها الأصلية.\n"
        "تُسدَّد الفواتير الآجلة خلال ثلاثين يوماً من تاريخها.";
    data.settings = settings;
    const std::string logo = folder.file("logo.png");
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(QColor(30, 136, 229));
    image.save(QString::fromStdString(logo));
    data.logoPath = logo;
    std::vector<Style> styles = pageStyles();
    styles.erase(std::remove_if(styles.begin(), styles.end(), [](const Style& s) { return s.t.paper != PaperSize::a4; }),
                 styles.end());
    ASSERT_EQ(styles.size(), 8u);
    for (const Style& s : styles) {
        SCOPED_TRACE(s.what);
        const Element content = laidOut(data, s.t);
        EXPECT_LE(content.rect.height(), *firstPageContentHeight(s.t) + 0.5);
        const auto pdf = renderDocumentPdf(content, s.t, true);
        ASSERT_TRUE(pdf);
        const std::string path = testing::writePdf(folder, *pdf, "long-names.pdf");
        EXPECT_EQ(testing::pdfPageCount(path), 1);
        const QString text = testing::pdfRawText(path);
        EXPECT_TRUE(testing::pdfTextHas(text, formatAmount(documentNetTotal(data.document)))) << "the grand total";
        EXPECT_TRUE(testing::pdfTextHas(text, "الشروط والأحكام") || !findElement(content, "terms")) << "the terms";
        if (const char* keep = std::getenv("TESVAR_KEEP_PDF"))
            std::ofstream(std::string(keep) + "/long-" + s.what + ".pdf", std::ios::binary).write(pdf->constData(), pdf->size());
    }
}

TEST_F(PageBreaks, LongTablesRepeatTheirHeaderNumberThePagesAndNeverSplitARow) {
    const DocumentPrintData data = pagedSale(200, true);
    std::vector<Style> styles = pageStyles();
    PrintTemplate r80, r58;
    for (const PrintTemplate& t : starterPrintTemplates()) {
        if (t.kind == "invoice" && t.paper == PaperSize::thermal80 && r80.name.empty()) r80 = t;
        if (t.kind == "invoice" && t.paper == PaperSize::thermal58 && r58.name.empty()) r58 = t;
    }
    if (r58.name.empty()) r58 = makePrintTemplate("58", "invoice", PaperSize::thermal58);
    PrintTemplate r80table = r80;
    r80table.setOption("thermal_lines", "table");
    styles.push_back({"80 mm receipt", r80});
    styles.push_back({"80 mm receipt as a table", r80table});
    styles.push_back({"58 mm receipt", r58});
    for (const Style& s : styles) {
        const PrintTemplate& t = s.t;
        const Element content = laidOut(data, t);
        const double margin = previewContentMarginPx(t);
        const auto bands = documentPageBands(content, t, true);
        ASSERT_TRUE(bands) << s.what;
        ASSERT_GE(bands->bands.size(), 3u) << s.what << ": 200 lines run over pages";
        const std::vector<int> starts = pageStarts(*bands);

        // No page starts inside a row: the cells of the table and the lines of a receipt, in raster rows.
        int rows = 0;
        for (const PlacedElement& placed : flattenElements(content)) {
            const std::string& name = placed.element->name;
            const bool row = name.rfind("item:", 0) == 0 || (name.rfind("stacked:", 0) == 0 && name.size() > 8 &&
                                                             std::isdigit(static_cast<unsigned char>(name[8])));
            if (!row) continue;
            ++rows;
            const double top = placed.pageRect.top() + margin, bottom = placed.pageRect.bottom() + margin;
            for (const int start : starts)
                EXPECT_FALSE(start > std::ceil(top) && start < std::floor(bottom))
                    << s.what << ": the page that starts at row " << start << " cuts «" << placed.element->text
                    << "» (" << top << " .. " << bottom << ")";
        }
        EXPECT_GE(rows, 200) << s.what;
        // The totals, the words and the QR are on one page.
        if (const auto closing = findElement(content, "keep:closing_figures")) {
            const double top = closing->pageRect.top() + margin, bottom = closing->pageRect.bottom() + margin;
            for (const int start : starts) EXPECT_FALSE(start > top + 1 && start < bottom - 1) << s.what;
        }

        // Every page but the first starts with the table's header, and every page is numbered.
        const auto pdf = renderDocumentPdf(content, t, true);
        ASSERT_TRUE(pdf) << s.what;
        const std::vector<QString> pages = pdfPageTexts(folder, *pdf, "long.pdf");
        ASSERT_EQ(pages.size(), bands->bands.size()) << s.what;
        const Element table = *buildLayoutBlock(DocumentLayout{data, t}, "table");
        const std::string header = "الصنف";
        const std::size_t tableEnd = std::size_t(std::count_if(starts.begin(), starts.end(), [&](int start) {
            const auto placed = findElement(content, "table");
            return start < placed->pageRect.bottom() + margin;
        }));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string n = std::to_string(pages.size());
            // The number reads «صفحة x من y»; the extraction may give the runs of the line in visual order.
            const std::string x = std::to_string(i + 1);
            EXPECT_TRUE(testing::pdfTextHas(pages[i], "صفحة " + x + " من " + n) ||
                        testing::pdfTextHas(pages[i], n + " من " + x + " صفحة"))
                << s.what << ": page " << i + 1;
            if (i >= 1 && i <= tableEnd) {
                EXPECT_GT(bands->repeatedHeaderRows[i], 0) << s.what << ": page " << i + 1;
                EXPECT_TRUE(testing::pdfTextHas(pages[i], header)) << s.what << ": page " << i + 1 << " has no header";
            }
        }
        EXPECT_GT(table.repeatHeaderHeight, 0) << s.what;
    }
}

// The amount of a printed cell or row ("1,234.56").
double printedAmount(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return std::stod(digits);
}

class PrintedColumns : public testing::BlocksTest {};

TEST_F(PrintedColumns, EachColumnAddsUpToItsTotalRow) {
    std::mt19937 random(68);
    const TemplateOptions columns = {{"show_qty", true},    {"show_price", true},     {"show_discount", true},
                                     {"show_net_col", true}, {"show_tax_col", true},   {"show_line_total", true},
                                     {"show_tax_row", true}};
    const PrintTemplate t = templ(columns);
    int checked = 0;
    for (int round = 0; round < 120; ++round) {
        const int n = 1 + int(random() % 40);
        data.document.lines.clear();
        for (int i = 0; i < n; ++i) {
            const double qty = 1 + double(random() % 700) / 100;      // 1.00 .. 7.99
            const double price = double(random() % 200000) / 1000;    // three decimals
            const double rate = std::array<double, 3>{15, 5, 0}[random() % 3];
            const double discount = random() % 3 == 0 ? double(random() % 500) / 100 : 0;
            data.document.lines.push_back(testing::itemLine(i + 1, "صنف " + std::to_string(i), qty, price, rate, discount));
        }
        data.document.discount_value = random() % 2 ? double(random() % 3000) / 100 : 0;
        data.document.discount_rate = data.document.discount_value > 0 ? 0 : double(random() % 7);
        if (documentSubtotal(data.document) <= documentDiscountAmount(data.document)) continue;
        const Element table = *block(t, "table");
        double taxable = 0, vat = 0, total = 0;
        for (int i = 0; i < n; ++i) {
            const std::string r = std::to_string(i);
            taxable += printedAmount(findElement(table, "net:" + r)->element->text);
            vat += printedAmount(findElement(table, "tax:" + r)->element->text);
            total += printedAmount(findElement(table, "total:" + r)->element->text);
        }
        std::map<std::string, double> rows;
        for (const TotalsLine& row : totalsRows(DocumentLayout{data, t}))
            if (!row.rule) rows[row.label] = printedAmount(formatAmount(row.amount));
        const std::string what = "round " + std::to_string(round);
        const double taxableRow =
            rows.count("المبلغ الخاضع للضريبة") ? rows["المبلغ الخاضع للضريبة"] : rows["المجموع قبل الضريبة"];
        // The lines are the e-invoice's: before the document's discount, so with one they add up to the
        // subtotal and the discount prints once; without one every column adds up to its row.
        const bool discounted = toHalalas(documentDiscountAmount(data.document)) > 0;
        if (discounted) {
            // The invoice balances its line amounts to its payable, the discount rounded once per VAT rate:
            // within a halala per rate of the subtotal.
            std::set<double> rates;
            for (const DocumentLine& l : data.document.lines) rates.insert(l.tax_rate);
            EXPECT_NEAR(taxable, fromHalalas(toHalalas(documentSubtotal(data.document))), 0.0001 + 0.01 * double(rates.size()))
                << what;
        } else {
            EXPECT_NEAR(taxable, taxableRow, 0.001) << what;
            EXPECT_NEAR(vat, rows["ضريبة القيمة المضافة"], 0.001) << what;
            EXPECT_NEAR(total, rows["الإجمالي المستحق"], 0.001) << what;
        }
        // Every printed line is its stored figures: its amount, its VAT after its share of the document's
        // discount, and their sum.
        const std::vector<PrintedLineFigures> printed = printedLineColumns(data.document);
        const DocumentFigures stored = makeDocumentFigures(data.document);
        for (int i = 0; i < n; ++i) {
            const FigureSet& line = stored.lines[std::size_t(i)].own;
            EXPECT_EQ(toHalalas(printed[std::size_t(i)].vat), line.vat) << what;
            EXPECT_EQ(toHalalas(printed[std::size_t(i)].total), line.net + line.excise + line.vat) << what;
        }
        ++checked;
    }
    EXPECT_GE(checked, 100);
}

// The case of the report: three lines whose VAT column summed to a halala more than the VAT row.
TEST_F(PrintedColumns, TheThreeLineSaleOfTheReport) {
    data.document.lines = {testing::itemLine(1, "أ", 3, 129.11), testing::itemLine(2, "ب", 1, 500.333),
                           testing::itemLine(3, "ج", 7, 57.777)};
    data.document.discount_value = 0;
    const PrintTemplate t = templ({{"show_tax_col", true}, {"show_line_total", true}, {"show_tax_row", true}});
    const Element table = *block(t, "table");
    double vat = 0, total = 0;
    for (const char* r : {"0", "1", "2"}) {
        vat += printedAmount(findElement(table, std::string("tax:") + r)->element->text);
        total += printedAmount(findElement(table, std::string("total:") + r)->element->text);
    }
    EXPECT_NEAR(vat, printedAmount(formatAmount(documentVatTotal(data.document))), 0.001);
    EXPECT_NEAR(total, printedAmount(formatAmount(documentNetTotal(data.document))), 0.001);
}

}  // namespace
}  // namespace tesvar

