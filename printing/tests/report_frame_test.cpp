// The report frame and its paginator, the printout company header, the voucher printout and the voucher
// sheet, read from their element trees; and a report written to PDF, its text read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "core/text/translation.h"
#include "core/words/amount_in_words.h"
#include "printing/layout/layout_primitives.h"
#include "printing/render/pdf_output.h"
#include "printing/report/report_frame.h"
#include "printing/vouchers/voucher_printout.h"
#include "printing/vouchers/voucher_sheet.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

// With the heights used here the first page has 100 - 20 - 10 - 5 = 65 left for rows and a later
// page 100 - 15 - 10 - 5 = 70. Eight rows of 10 therefore split 6 and 2, and the closing 15 goes
// under the last two. Six rows need 60 + 15 = 75 with the totals, more than 65, so the sixth row
// moves on and the totals never stand without a row above them.
TEST(Paginator, RowsAreCutIntoPagesWithTheClosingBlockOnTheLast) {
    struct Case {
        const char* what;
        std::vector<double> rows;
        double closing;
        // Each pair is a half-open row range for one page. A pair with equal ends, such as {1, 1},
        // is a page that holds no rows, only the closing block.
        Ranges expected;
    };
    // A = 100, first header 20, later header 15, footer 10, table header 5.
    const std::vector<Case> cases = {
        {"eight rows, totals fit on page 2", std::vector<double>(8, 10), 15, {{0, 6}, {6, 8}}},
        {"six rows: one row moves on with the totals", std::vector<double>(6, 10), 15, {{0, 5}, {5, 6}}},
        {"one row and a large block: the block alone", {10}, 80, {{0, 1}, {1, 1}}},
        {"no rows", {}, 15, {{0, 0}}},
        {"no rows and a block too high", {}, 75, {{0, 0}, {0, 0}}},
        {"a row taller than the page", {120}, 15, {{0, 1}, {1, 1}}},
        {"a height that is not a number never fits", {10, std::nan(""), 10}, 15, {{0, 1}, {1, 2}, {2, 3}}},
    };
    // A row or block too high for a page still gets a page of its own, so the loop over rows
    // always moves forward. The not-a-number height goes the same way: it stands alone on its
    // page, and the row after it starts a new one.
    for (const Case& c : cases)
        EXPECT_EQ(paginateRows(c.rows, 100, 20, 15, 10, 5, c.closing), c.expected) << c.what;
    // A4 is 595.28 by 841.89 points. Taking 36 off each side length gives a content box of 559.28
    // by 805.89, and the height is worked out from the width and the orientation.
    EXPECT_NEAR(pageContentHeight(559.28, false), 805.89, 1e-9);
    EXPECT_NEAR(pageContentHeight(805.89, true), 559.28, 1e-9);
}

TEST(ReportFrame, WidthsPaperAndColumnWeights) {
    PrintableReport seven, eight;
    seven.columns = std::vector<std::string>(7, "عمود");
    eight.columns = std::vector<std::string>(8, "عمود");
    // The step from seven to eight columns is the limit: seven stay on the upright 620 page, eight
    // switch to the wide 900 one.
    EXPECT_EQ(buildReportPageLayout(seven).pageWidth, 620);
    EXPECT_FALSE(buildReportPageLayout(seven).wide);
    EXPECT_EQ(buildReportPageLayout(eight).pageWidth, 900);
    EXPECT_TRUE(buildReportPageLayout(eight).wide);
    // The narrow flag wins over the column count: eight columns would be wide, yet they get the
    // 380 page with its smaller side padding of 6.
    const ReportPageLayout narrow = buildReportPageLayout(eight, true);
    EXPECT_EQ(narrow.pageWidth, 380);
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.padding.left(), 6);
    EXPECT_EQ(buildReportPageLayout(seven).padding.top(), 22);

    struct Paper {
        const char* text;
        PaperSize paper;
    };
    // Text that is not a known paper name, the empty string included, falls back to A4, and
    // "thermal" is the same as "thermal80".
    for (const Paper& p : std::vector<Paper>{{"thermal", PaperSize::thermal80}, {"thermal80", PaperSize::thermal80},
                                             {"thermal58", PaperSize::thermal58}, {"a5", PaperSize::a5},
                                             {"label", PaperSize::a4}, {"", PaperSize::a4}})
        EXPECT_EQ(parseReportPaper(p.text), p.paper) << p.text;

    // Laying out text needs fonts, and Qt serves those only once a GUI application exists, so this
    // comes before the first row is built.
    testing::ensureGuiApplication();
    ReportFrameContext context;
    PrintableReport three;
    three.columns = {"أ", "ب", "ج"};
    const ReportPageLayout layout = buildReportPageLayout(three);
    // The row has one cell for three columns. The builder goes by the columns, so the missing
    // cells come out as empty texts and the row keeps its full shape.
    const Element row = reportRowBuilder({"x"}, three.columns, layout.columnWeights)(context, 440);
    // Cells 1 and 2 are empty; the third column is 2.4 shares of 4.4.
    const auto texts = elementTexts(row);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string()), 2);
    const auto first = findElement(row, "row:0"), third = findElement(row, "row:2");
    ASSERT_TRUE(first && third);
    // An element is 8 narrower than its column, so the 8 is added back before the shares are
    // compared. In a width of 440 a share is 440 / 4.4 = 100: the columns are 100 and 240, the
    // elements 92 and 232.
    EXPECT_NEAR(third->element->rect.width() + 8, 2.4 * (first->element->rect.width() + 8), 1e-6);
}

// Shared ground for the layout tests: a context with a company name and a fixed print date, and a
// folder for the PDFs. GoogleTest builds a new fixture for each test, so a test may change the
// context without touching the others.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["company.name"] = "مؤسسة النخيل التجارية";
        context.settings = settings;
        // The date is fixed so that the printed-on line can be compared as a whole text.
        context.today = "2026-12-16";
    }
    // Builds a six-column report, which stays below the wide limit. The totals row and the amount
    // in words are constants: they add up to the rows only for 70 rows of 100.00, and other row
    // counts keep the same 7,000.00.
    PrintableReport report(int rows) {
        PrintableReport r;
        r.title = "كشف حساب عميل";
        r.subtitle = "من 2026-01-01 إلى 2026-12-31";
        r.facts = {{"العميل", "شركة الرياض"}};
        r.columns = {"التاريخ", "المستند", "البيان", "مدين", "دائن", "الرصيد"};
        for (int i = 0; i < rows; ++i)
            r.rows.push_back({"2026-01-01", "INV-" + std::to_string(i + 1), "فاتورة مبيعات", "100.00", "", "100.00"});
        r.totalsRow = {"", "", "المجموع", "7,000.00", "0.00", ""};
        r.amountInWords = 7000;
        r.signatures = {"المحاسب", "المدير"};
        return r;
    }
    // Compares whole texts, not parts of them. A caption must match to the last colon, and "1"
    // does not match "1 / 3".
    static bool has(const Element& page, const std::string& text) {
        const auto texts = elementTexts(page);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    ReportFrameContext context;
    testing::TempFolder folder;
};

TEST_F(FrameTest, PageNumbersOnlyWithSeveralPagesAndRunningHeaders) {
    const ReportPages one = paginateReport(buildReportPageLayout(report(3)), context);
    ASSERT_EQ(one.pages.size(), 1u);
    EXPECT_TRUE(has(one.pages[0], "طُبع في 2026-12-16"));
    EXPECT_FALSE(findElement(one.pages[0], "page-number"));

    const ReportPages many = paginateReport(buildReportPageLayout(report(70)), context);
    // Three pages are the least that give a page which is neither first nor last. The checks on
    // pages[1] below rely on that: it has the running header but no closing block.
    ASSERT_GE(many.pages.size(), 3u);
    const int count = int(many.pages.size());
    for (int i = 0; i < count; ++i) {
        // The page width of 620 is scaled to the proportions of the paper's content box: 620 *
        // 805.89 / 559.28 is about 893.4.
        EXPECT_TRUE(has(many.pages[std::size_t(i)], "الصفحة " + std::to_string(i + 1) + " / " + std::to_string(count))) << i;
        // The page fills the A4 content box; the footer sits at its bottom.
        EXPECT_NEAR(many.pages[std::size_t(i)].rect.height(), 620 * 805.89 / 559.28, 1e-9);
        const auto footer = findElement(many.pages[std::size_t(i)], "footer");
        // The bottom padding of 22 stays free below the footer, so it ends at about 871.4 on every
        // page, however few rows the page has.
        EXPECT_NEAR(footer->pageRect.bottom(), many.pages[std::size_t(i)].rect.height() - 22, 1e-6);
    }
    EXPECT_TRUE(findElement(many.pages[0], "first-header"));
    EXPECT_TRUE(findElement(many.pages[1], "running-header"));
    EXPECT_TRUE(has(many.pages[1], "كشف حساب عميل — من 2026-01-01 إلى 2026-12-31"));
    EXPECT_FALSE(findElement(many.pages[1], "closing"));
    EXPECT_TRUE(findElement(many.pages.back(), "closing"));
    // Every row is on one page, in order.
    int rows = 0;
    // A range is half open, so to - from is its number of rows, and a page with the closing block
    // alone adds 0.
    for (const auto& [from, to] : many.ranges) rows += to - from;
    EXPECT_EQ(rows, 70);
}

TEST_F(FrameTest, RowsAreLaidOutOnceAndANarrowReportIsOnePage) {
    ReportPageLayout layout = buildReportPageLayout(report(60));
    int built = 0;
    // Each row builder is wrapped in one that counts its calls. The old builder is copied into the
    // lambda before the slot is overwritten; captured by reference, the wrapper would call itself
    // without end.
    for (PartBuilder& row : layout.rowViews)
        row = [inner = row, &built](const ReportFrameContext& c, double w) {
            ++built;
            return inner(c, w);
        };
    paginateReport(layout, context);
    // One call per row means that the element built to measure a row is also the one placed on the
    // page. A second pass would give 120.
    EXPECT_EQ(built, 60);

    // Roll paper has no page end, so the narrow report is never cut: the page grows with its rows,
    // past 10 for each of the 1000, and needs no page number.
    const ReportPages roll = paginateReport(buildReportPageLayout(report(1000), true), context);
    ASSERT_EQ(roll.pages.size(), 1u);
    EXPECT_GT(roll.pages[0].rect.height(), 1000 * 10);
    EXPECT_FALSE(findElement(roll.pages[0], "page-number"));
}

TEST_F(FrameTest, AReportPdfCarriesItsArabicTextAndAmounts) {
    const ReportPages pages = paginateReport(buildReportPageLayout(report(70)), context);
    const auto path = testing::writePdf(folder, elementPagesToPdf(pages.pages, PaperSize::a4));
    const auto sizes = testing::pdfPageSizes(path);
    ASSERT_EQ(sizes.size(), pages.pages.size());
    // The PDF page has the full paper width of 595.28, not the 559.28 of the content box the
    // layout works with.
    EXPECT_NEAR(sizes[0].width, 595.28, 0.01);
    const QString text = testing::pdfRawText(path);
    // The phrases come from different parts of the page: title, company header, rows, totals,
    // amount in words and footer. The settings name no currency, and the words still say riyals.
    for (const char* phrase : {"كشف حساب عميل", "مؤسسة النخيل التجارية", "فاتورة مبيعات", "المبلغ كتابةً",
                               "سبعة آلاف", "ريال", "7,000.00", "100.00", "الصفحة"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
    // A wide report prints on turned pages.
    PrintableReport wide = report(5);
    // Two headings are added and the rows keep six cells. Eight columns are what turns the report
    // wide.
    wide.columns.resize(8, "عمود");
    const ReportPages turned = paginateReport(buildReportPageLayout(wide), context);
    EXPECT_TRUE(turned.landscape);
    // The orientation travels with the paginated result and has to be handed on to the PDF writer,
    // which is a separate step from the layout.
    const auto turnedSizes = testing::pdfPageSizes(
        testing::writePdf(folder, elementPagesToPdf(turned.pages, PaperSize::a4, turned.landscape), "wide.pdf"));
    ASSERT_EQ(turnedSizes.size(), turned.pages.size());
    EXPECT_NEAR(turnedSizes[0].width, 841.89, 0.01);
}

TEST_F(FrameTest, CompanyHeaderIsCentredOrThreeParts) {
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["zatca.street"] = "شارع الملك فهد";
    (*settings)["zatca.city"] = "الرياض";
    (*settings)["zatca.district"] = " ";
    // The address is joined from the separate parts with an Arabic comma. A part of blanks only is
    // left out, so no stray comma appears.
    EXPECT_EQ(companyHeaderAddress(*settings), "شارع الملك فهد، الرياض");
    (*settings)["company.address"] = "  جدة  ";
    // A filled company.address is trimmed and takes the place of the joined parts, which are still
    // set here.
    EXPECT_EQ(companyHeaderAddress(*settings), "جدة");
    (*settings)["print.head_en"] = "Palm Trading | |Riyadh\nKSA";
    // Both the bar and the line break separate lines. Each piece is trimmed and the blank one
    // between the two bars is dropped.
    EXPECT_EQ(companyHeaderEnglishLines(*settings), (std::vector<std::string>{"Palm Trading", "Riyadh", "KSA"}));

    ReportFrameContext c;
    auto plain = std::make_shared<LedgerSettings>();
    c.settings = plain;
    // With no settings at all the header is the centred form, under a default company name.
    Element centred = companyHeaderBlock(c, 576);
    EXPECT_FALSE(findElement(centred, "logo-box"));
    EXPECT_TRUE(has(centred, "منشأتي"));
    (*plain)["print.head_en"] = "Palm Trading|Riyadh";
    // The context shares the settings object, so the English heading set after the first call is
    // seen here and switches the header to three parts.
    const Element full = companyHeaderBlock(c, 576);
    const auto box = findElement(full, "logo-box");
    ASSERT_TRUE(box);  // the box keeps its place without a logo
    EXPECT_EQ(box->pageRect.size(), QSizeF(130, 72));
    // The column is flattened to reach its lines, and only text elements are kept because the font
    // size is read from them: 13.5 for the first line, 10.5 for the next.
    const auto en = flattenElements(*findElement(full, "company:en")->element);
    std::vector<double> sizes;
    for (const auto& e : en)
        if (e.element->kind == ElementKind::text) sizes.push_back(e.element->style.size);
    EXPECT_EQ(sizes, (std::vector<double>{13.5, 10.5}));
    // The Arabic column stands at the start (right), the English one at the left.
    EXPECT_GT(findElement(full, "company:ar")->pageRect.left(), findElement(full, "company:en")->pageRect.left());
}

TEST_F(FrameTest, VoucherPrintoutLinesCaptionsAndDraft) {
    // A payment without a number: the printout carries the draft line and its title has no number
    // after it.
    CashVoucherPrint v;
    v.isReceipt = false;
    v.date = "2026-12-16";
    v.amount = 1500;
    v.partyAccount = "2101 - مورد الخليج";
    v.cashAccount = "1101 - الصندوق";
    v.cashDiscount = 0.004;  // no halala: no discount line
    Element page = voucherPrintout(context, v, 576);
    EXPECT_TRUE(has(page, "مسودّة — لم يُحفظ بعد"));
    EXPECT_TRUE(has(page, "إدفعوا لأمر السيد / السادة:"));
    EXPECT_TRUE(has(page, "صُرف من:"));
    EXPECT_TRUE(has(page, "اسم المستلم"));
    EXPECT_FALSE(has(page, "حسم نقدي:"));
    EXPECT_TRUE(has(page, "—"));  // an empty description
    EXPECT_TRUE(has(page, "ريال سعودي"));
    EXPECT_TRUE(has(page, "1,500.00"));
    EXPECT_TRUE(has(page, amountInWordsArabic("SAR", 1500)));  // the company currency is missing: riyals
    // With no creator the element is still there under its name, but it is not a text.
    EXPECT_FALSE(findElement(page, "created-by")->element->kind == ElementKind::text);
    EXPECT_TRUE(has(page, "طُبع في 2026-12-16"));
    // Half a halala is a halala: the discount prints as the voucher posts it.
    v.cashDiscount = 0.005;
    // Amounts are rounded to two decimals before the line is chosen: 0.004 becomes 0.00 and drops
    // it, 0.005 becomes 0.01 and prints it.
    const Element discounted = voucherPrintout(context, v, 576);
    EXPECT_TRUE(has(discounted, "حسم نقدي:"));
    EXPECT_TRUE(has(discounted, "0.01"));
    EXPECT_EQ(voucherPrintTitle(v), "سند صرف");

    // The same voucher turned into a numbered receipt. The party caption and the signature change
    // with the kind, and the number now follows the title.
    v.isReceipt = true;
    v.number = "R-15";
    v.cashDiscount = 0.01;
    v.commercialReg = "1010000000";
    v.createdBy = "سارة";
    page = voucherPrintout(context, v, 576);
    EXPECT_TRUE(has(page, "R-15"));
    EXPECT_TRUE(has(page, "استلمنا من السيد / السادة:"));
    EXPECT_TRUE(has(page, "حسم نقدي:"));
    EXPECT_TRUE(has(page, "0.01"));
    EXPECT_TRUE(has(page, "1010000000"));
    EXPECT_TRUE(has(page, "أنشأه: سارة"));
    EXPECT_TRUE(has(page, "المستلم"));
    EXPECT_EQ(voucherPrintTitle(v), "سند قبض R-15");
}

TEST_F(FrameTest, VoucherPrintoutFollowsTheInterfaceLanguage) {
    CashVoucherPrint v;
    v.number = "R-1";
    v.amount = 50;
    // The flag alone switches title, captions, signatures and the printed-on line. The voucher's
    // kind is left at its default, which prints as a receipt.
    context.english = true;
    const Element page = voucherPrintout(context, v, 576);
    EXPECT_TRUE(has(page, "Receipt voucher"));
    EXPECT_TRUE(has(page, "Received from Mr. / Messrs.:"));
    EXPECT_TRUE(has(page, "Accountant"));
    EXPECT_TRUE(has(page, "Printed on 2026-12-16"));
    EXPECT_TRUE(has(page, "R-1"));
    EXPECT_TRUE(has(page, "50.00"));
}

TEST_F(FrameTest, VoucherSheetNumbersPagesAndTotals) {
    struct Numbers {
        std::string number, entry;
        std::vector<std::string> expected;
    };
    // The entry number decides the captions. When it is missing, the sheet's own number is shown
    // as the entry number, and with neither a dash is printed. The lists are compared whole, so a
    // voucher caption without need would fail.
    for (const Numbers& n : std::vector<Numbers>{{"R-15", "J-40", {"رقم القيد:", "J-40", "رقم السند:", "R-15"}},
                                                 {"J-41", "", {"رقم القيد:", "J-41"}},
                                                 {"", "", {"رقم القيد:", "—"}}}) {
        VoucherSheet sheet;
        sheet.title = "سند قيد";
        sheet.number = n.number;
        sheet.entryNumber = n.entry;
        const ReportPageLayout layout = buildVoucherSheetLayout(sheet);
        // The width 580 is the page's 620 less the side padding of 20 and 20. The last two
        // arguments are the page and the page count.
        const Element header = layout.firstHeader(context, 580, 1, 1);
        const auto numbers = elementTexts(*findElement(header, "numbers:first")->element);
        EXPECT_EQ(numbers, n.expected) << n.number;
        EXPECT_EQ(layout.pageWidth, 620);
        EXPECT_EQ(layout.padding, QMarginsF(20, 18, 20, 14));
    }
    VoucherSheet sheet;
    sheet.title = "سند قيد";
    sheet.number = "17";
    EXPECT_EQ(voucherSheetJobTitle(sheet), "سند قيد 17");
    const ReportPageLayout layout = buildVoucherSheetLayout(sheet);
    EXPECT_TRUE(has(layout.firstHeader(context, 580, 1, 1), "1"));
    // One page prints a bare "1"; the form with the count appears only when there are several.
    EXPECT_TRUE(has(layout.firstHeader(context, 580, 2, 3), "2 / 3"));

    struct Totals {
        double debit, credit;
        bool words;
        std::string box;
    };
    // Balance is judged on rounded amounts. 100 and 100.004 both print as 100.00, so a single
    // total and the words appear. 100 and 100.01 differ, so both sides are shown and the words are
    // left out.
    for (const Totals& t : std::vector<Totals>{{100, 100.004, true, "100.00"},
                                               {100, 100.01, false, "مدين 100.00 · دائن 100.01"}}) {
        VoucherSheet s;
        s.lines = {{"1101", "الصندوق", "", t.debit, 0}, {"4101", "المبيعات", "", 0, t.credit}};
        const Element closing = buildVoucherSheetLayout(s).closing(context, 580);
        EXPECT_EQ(findElement(closing, "total")->element->text, t.box);
        EXPECT_EQ(bool(findElement(closing, "words")), t.words) << t.credit;
    }
    VoucherSheet cells;
    // A debit of 0.004 rounds to nothing and leaves its cell empty, while a negative credit keeps
    // its sign. The first cell is the line number, counted from 1.
    cells.lines = {{"1101", "الصندوق", "نقد", 0.004, -5}};
    const Element row = buildVoucherSheetLayout(cells).rowViews[0](context, 580);
    EXPECT_EQ(elementTexts(row), (std::vector<std::string>{"1", "", "-5.00", "1101", "الصندوق", "نقد"}));
}

}  // namespace
}  // namespace tesvar
namespace tesvar {
namespace {

// Where a wrapping text's ink lands: "start" is the right edge in right-to-left text, the left edge in
// left-to-right text, and "end" the other one.
TEST_F(FrameTest, WrappingTextsStandAtTheirStartSide) {
    struct Case {
        const char* text;
        TextAlign align;
        bool rightToLeft;
        bool atRight;
    };
    // Alignment and direction are crossed, since start and end trade sides with the direction of
    // the text.
    for (const Case& c : std::vector<Case>{{"أنشأه سارة", TextAlign::start, true, true},
                                           {"أنشأه سارة", TextAlign::end, true, false},
                                           {"Created by Sara", TextAlign::start, false, false},
                                           {"Created by Sara", TextAlign::end, false, true}}) {
        TextStyle style;
        style.size = 12;
        // The element is as wide as the image, so the side on which the ink lands comes from the
        // alignment alone.
        const Element t = textElement(c.text, style, 300, TextFlow::wrap, c.align, c.rightToLeft);
        QImage image(300, 40, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without the white fill, leftovers could count as ink.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            paintElement(p, t);
        }
        // The bounds start outside the image, so the first dark pixel sets both. If right is still
        // -1 afterwards, nothing was drawn, and that is checked before the sides are compared.
        int left = 300, right = -1;
        // Only pixels darker than mid grey count, which leaves out the pale fringe of smoothed
        // letters.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << c.text;
        if (c.atRight) {
            // The leftmost ink lies past the middle, so the whole text stands in the right half;
            // the other branch tests the rightmost ink in the same way.
            EXPECT_GT(left, 150) << c.text;
        } else {
            EXPECT_LT(right, 150) << c.text;
        }
    }
}

}  // namespace
}  // namespace tesvar
