// The line table, the stacked receipt lines, the totals and the amount in words, read from the element tree:
// the figures of the lines add up to the totals (a document discount shared out to the lines), the columns
// and their headers follow the template, and the edge cases of the money rows.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/words/amount_in_words.h"
#include "printing/blocks/label_table.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/totals_block.h"
#include "printing/layout/document_layout.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/blocks_fixture.h"

namespace tesvar {
namespace {

using testing::itemLine;

class LineTableTest : public testing::BlocksTest {
protected:
    std::string cell(const Element& table, const std::string& name) const {
        const auto e = findElement(table, name);
        return e ? e->element->text : std::string("<none>");
    }
    static TemplateOptions allColumns() {
        return {{"show_qty", true},      {"show_price", true},     {"show_discount", true}, {"show_net_col", true},
                {"show_tax_col", true},  {"show_line_total", true}, {"show_line_no", true},  {"show_tax_row", true}};
    }
    // label → amount text of every totals row, in order.
    std::vector<std::pair<std::string, std::string>> totals(const PrintTemplate& t) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TotalsLine& r : totalsRows(DocumentLayout{data, t}))
            if (!r.rule) out.emplace_back(r.label, formatAmount(r.amount));
        return out;
    }
};

// The printed lines are the lines the e-invoice declares, as the save stored them: each line's own amount, its
// VAT (after its share of the document's discount, so the rows' VAT add up to the VAT row) and their sum; the
// document's discount prints once, in the totals, and is never spread into the lines' amounts (where the
// totals would take it off a second time).
TEST_F(LineTableTest, TheLinesAreTheEInvoicesLinesAndTheDocumentDiscountPrintsOnce) {
    data.document.lines = {itemLine(1, "صنف أول", 2, 50, 15, 10), itemLine(2, "صنف ثان", 1, 10)};
    data.document.discount_value = 10;
    const PrintTemplate t = templ(allColumns());
    const Element table = *block(t, "table");
    struct Row {
        int row;
        const char *qty, *price, *discount, *net, *vat, *total;
    };
    for (const Row& r : {Row{0, "2", "50.00", "10.00", "90.00", "12.15", "102.15"}, Row{1, "1", "10.00", "—", "10.00", "1.35", "11.35"}}) {
        const std::string i = std::to_string(r.row);
        EXPECT_EQ(cell(table, "qty:" + i), r.qty);  // quantity, price and line discount as entered
        EXPECT_EQ(cell(table, "price:" + i), r.price);
        EXPECT_EQ(cell(table, "discount:" + i), r.discount);
        EXPECT_EQ(cell(table, "net:" + i), r.net);
        EXPECT_EQ(cell(table, "tax:" + i), r.vat);
        EXPECT_EQ(cell(table, "total:" + i), r.total);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"المجموع قبل الضريبة", "110.00"}, {"الخصم", "20.00"}, {"المبلغ الخاضع للضريبة", "90.00"},
        {"ضريبة القيمة المضافة", "13.50"}, {"الإجمالي المستحق", "103.50"}};
    std::vector<std::pair<std::string, std::string>> rows = totals(t);
    rows.resize(5);  // the paid and remaining rows of the template follow
    EXPECT_EQ(rows, expected);

    // Tax-inclusive shelf prices 3 × 9.99 and 24.95 less 5.00: the e-invoice's lines are 26.06 + 3.55 = 29.61
    // and 21.70 + 2.96 = 24.66, its VAT 6.51 and its payable 49.92; the printout says the same.
    data.document.lines = {itemLine(1, "صنف أول", 3, 9.99 / 1.15), itemLine(2, "صنف ثان", 1, 24.95 / 1.15)};
    data.document.discount_value = 5 / 1.15;
    const Element shelf = *block(t, "table");
    for (const Row& r : {Row{0, "3", "8.69", "—", "26.06", "3.55", "29.61"}, Row{1, "1", "21.70", "—", "21.70", "2.96", "24.66"}}) {
        const std::string i = std::to_string(r.row);
        EXPECT_EQ(cell(shelf, "discount:" + i), r.discount);
        EXPECT_EQ(cell(shelf, "net:" + i), r.net);
        EXPECT_EQ(cell(shelf, "tax:" + i), r.vat);
        EXPECT_EQ(cell(shelf, "total:" + i), r.total);
    }
    rows = totals(t);
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"الخصم", "4.35"}));  // once
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"ضريبة القيمة المضافة", "6.51"}));
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string>{"الإجمالي المستحق", "49.92"}));


    // The stacked receipt lines follow the same rule.
    data.document.lines = {itemLine(1, "صنف أول", 2, 50, 15, 10), itemLine(2, "صنف ثان", 1, 10)};
    data.document.discount_value = 10;
    const Element stacked = *block(templ(allColumns(), PaperSize::thermal80), "table");
    EXPECT_EQ(cell(stacked, "stacked:total:0"), "102.15");
    EXPECT_EQ(cell(stacked, "stacked:total:1"), "11.35");
    EXPECT_EQ(cell(stacked, "stacked:details:0"), "الخصم 10.00   ·   المبلغ الخاضع للضريبة 90.00   ·   الضريبة 12.15");
    EXPECT_EQ(cell(stacked, "stacked:figures:0"), "2 حبة × 50.00");
}

// A VAT of exactly 117.825 (3 × 120 and 1 × 450 less 5 %, less 2.00, at 15 %) prints as 117.83, the total
// as 903.33 = 785.50 + 117.83, as the journal and the e-invoice carry them; each line's VAT is its stored share,
// after its share of the document's discount, as the e-invoice declares it, and the lines add up to the VAT.
TEST_F(LineTableTest, AVatEndingInHalfAHalalaPrintsRoundedOnceAndAddsUp) {
    data.document.lines = {itemLine(1, "صنف أول", 3, 120, 15), itemLine(2, "صنف ثان", 1, 450, 15, 22.5)};
    data.document.discount_value = 2;
    const PrintTemplate t = templ(allColumns());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"المجموع قبل الضريبة", "810.00"}, {"الخصم", "24.50"}, {"المبلغ الخاضع للضريبة", "785.50"},
        {"ضريبة القيمة المضافة", "117.83"}, {"الإجمالي المستحق", "903.33"}};
    std::vector<std::pair<std::string, std::string>> rows = totals(t);
    rows.resize(5);
    EXPECT_EQ(rows, expected);
    const Element table = *block(t, "table");
    EXPECT_EQ(cell(table, "tax:0"), "53.87");
    EXPECT_EQ(cell(table, "tax:1"), "63.96");
    // Without the document's discount the line VATs add up to the VAT row: 117.825 + 0.30 = 118.125.
    data.document.discount_value = 0;
    const Element whole = *block(t, "table");
    EXPECT_EQ(toHalalas(std::stod(cell(whole, "tax:0"))) + toHalalas(std::stod(cell(whole, "tax:1"))), 11813);
    EXPECT_EQ(totals(t)[3], (std::pair<std::string, std::string>{"ضريبة القيمة المضافة", "118.13"}));
}

TEST_F(LineTableTest, WithoutADocumentDiscountTheWorkedExampleIsUnchanged) {
    const PrintTemplate t = templ(allColumns());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"المجموع قبل الضريبة", "100.00"}, {"الخصم", "10.00"}, {"المبلغ الخاضع للضريبة", "90.00"},
        {"ضريبة القيمة المضافة", "13.50"}, {"الإجمالي المستحق", "103.50"}};
    std::vector<std::pair<std::string, std::string>> rows = totals(t);
    rows.resize(5);
    EXPECT_EQ(rows, expected);
    const Element table = *block(t, "table");
    EXPECT_EQ(cell(table, "net:0"), "90.00");
    EXPECT_EQ(cell(table, "tax:0"), "13.50");
    EXPECT_EQ(cell(table, "total:0"), "103.50");
    // Every row's texts are on the printed block.
    const std::vector<std::string> printed = texts(t, "totals");
    for (const auto& [label, amount] : expected) {
        EXPECT_TRUE(has(printed, label)) << label;
        EXPECT_TRUE(has(printed, amount)) << amount;
    }
}

TEST_F(LineTableTest, ColumnsFollowTheTemplateAndThePaper) {
    // Only lines of quantity 0: the header row and no body rows.
    data.document.lines = {itemLine(1, "صفر", 0, 5)};
    Element empty = *block(templ(allColumns()), "table");
    EXPECT_TRUE(findElement(empty, "item:h"));
    EXPECT_FALSE(findElement(empty, "item:0"));

    // 80 mm table: the discount column only when some line has a discount; A4 always, "—" without one.
    data.document.lines = {itemLine(1, "أ", 1, 5)};
    const TemplateOptions thermalTable = {{"thermal_lines", "table"}, {"show_discount", true}};
    EXPECT_FALSE(findElement(*block(templ(thermalTable, PaperSize::thermal80), "table"), "discount:h"));
    EXPECT_EQ(cell(*block(templ(thermalTable), "table"), "discount:0"), "—");
    data.document.lines.push_back(itemLine(2, "ب", 1, 5, 15, 1));
    EXPECT_TRUE(findElement(*block(templ(thermalTable, PaperSize::thermal80), "table"), "discount:h"));

    // Width weights: col_w_name 5 against the default 1 of the quantity; −2 keeps the default.
    auto widthOf = [&](const PrintTemplate& t, const std::string& name) {
        return findElement(*block(t, "table"), name)->pageRect.width() + 6;  // the cell insets
    };
    const PrintTemplate weighted = bare({{"show_qty", true}, {"col_w_name", 5}, {"col_w_qty", -2}});
    EXPECT_NEAR(widthOf(weighted, "item:h") / widthOf(weighted, "qty:h"), 5.0, 1e-6);
    const PrintTemplate plain = bare({{"show_qty", true}});
    EXPECT_NEAR(widthOf(plain, "item:h") / widthOf(plain, "qty:h"), 3.4, 1e-6);

    // Headers: thermal texts have no bilingual form; page texts do.
    const PrintTemplate bilingualThermal = bare({{"thermal_lines", "table"}, {"show_qty", true}, {"show_line_total", true}, {"bilingual", true}},
                                                PaperSize::thermal80);
    EXPECT_EQ(cell(*block(bilingualThermal, "table"), "qty:h"), "كمية");
    EXPECT_EQ(cell(*block(bilingualThermal, "table"), "total:h"), "إجمالي");
    const PrintTemplate bilingualPage = bare({{"show_qty", true}, {"show_net_col", true}, {"bilingual", true}});
    EXPECT_EQ(cell(*block(bilingualPage, "table"), "qty:h"), "الكمية / Qty");
    EXPECT_EQ(cell(*block(bilingualPage, "table"), "net:h"), "المبلغ الخاضع للضريبة / Taxable Amount");

    // Tax columns need tax on.
    setSetting("tax.enabled", "0");
    const Element untaxed = *block(templ(allColumns()), "table");
    EXPECT_FALSE(findElement(untaxed, "tax:h"));
    EXPECT_FALSE(findElement(untaxed, "net:h"));
}

TEST_F(LineTableTest, HeaderTextsSplitAtTheBilingualMarkOrTheMiddleBlank) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const Case& c : {Case{"المبلغ الخاضع للضريبة / Taxable Amount", "المبلغ الخاضع للضريبة\nTaxable Amount"},
                          Case{"المبلغ الخاضع للضريبة", "المبلغ الخاضع\nللضريبة"},
                          Case{"الخصم", "الخصم"},
                          Case{"السعر شامل", "السعر\nشامل"},
                          Case{"/ x", "/ x"},
                          Case{"abcdefghijkl", "abcdefghijkl"},
                          Case{"a b c d e f g h", "a b c d\ne f g h"}})
        EXPECT_EQ(splitHeaderText(c.text), c.expected) << c.text;
    // The split lines are what the header cell shows, each on one line.
    const PrintTemplate t = bare({{"show_net_col", true}});
    const std::vector<std::string> lines = elementTexts(findElement(*block(t, "table"), "net:h")->element[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"المبلغ الخاضع", "للضريبة"}));
}

TEST_F(LineTableTest, PricesTaxHeadersAndStackedFigures) {
    data.document.lines = {itemLine(1, "صنف", 3, 10, 15, 3)};
    EXPECT_EQ(cell(*block(bare({{"show_price", true}, {"price_before_tax", true}}), "table"), "price:0"), "9.00");
    const Element shown = *block(bare({{"show_price", true}, {"price_before_tax", true}, {"show_discount", true}}), "table");
    EXPECT_EQ(cell(shown, "price:0"), "10.00");
    EXPECT_EQ(cell(shown, "discount:0"), "3.00");
    EXPECT_EQ(findElement(shown, "price:h")->element->text, "السعر قبل الضريبة");

    // The tax header under the columnized preset: the setting as stored, "الضريبة" when missing.
    const PrintTemplate columnized = bare({{"layout", "columnizedTax"}, {"show_tax_col", true}});
    EXPECT_EQ(lineTaxHeader(DocumentLayout{data, columnized}), "الضريبة");
    setSetting("tax.name1", "");
    EXPECT_EQ(lineTaxHeader(DocumentLayout{data, columnized}), "");
    setSetting("tax.name1", "ض.ق.م");
    EXPECT_EQ(lineTaxHeader(DocumentLayout{data, columnized}), "ض.ق.م");
    EXPECT_TRUE(showsNetColumn(DocumentLayout{data, columnized}));

    struct Case {
        TemplateOptions options;
        const char* expected;
    };
    for (const Case& c : {Case{{{"show_qty", true}}, "الكمية: 3"}, Case{{{"show_qty", true}, {"show_unit", true}}, "الكمية: 3 حبة"},
                          Case{{{"show_price", true}}, "السعر: 10.00"}, Case{{}, ""},
                          Case{{{"show_qty", true}, {"show_price", true}}, "3 × 10.00"}})
        EXPECT_EQ(stackedQtyPriceText(DocumentLayout{data, bare(c.options, PaperSize::thermal80)}, data.document.lines[0]), c.expected)
            << c.options.dump();

    // Beside the line's total the price is the one the total is made of: 2 × 23.45 before VAT is 53.94 with
    // it, and the line reads «2 × 26.97» beside 53.94, never «2 × 23.45».
    data.document.lines = {itemLine(1, "برجر", 2, 23.45, 15)};
    const PrintTemplate receipt = bare({{"show_qty", true}, {"show_price", true}, {"show_line_total", true}}, PaperSize::thermal80);
    const std::vector<PrintedLineFigures> figures = printedLineColumns(data.document);
    ASSERT_EQ(toHalalas(figures[0].total), 5394);
    EXPECT_EQ(stackedQtyPriceText(DocumentLayout{data, receipt}, data.document.lines[0], figures[0].total), "2 × 26.97");
    const Element printed = *block(receipt, "table");
    EXPECT_EQ(cell(printed, "stacked:figures:0"), "2 × 26.97");
    EXPECT_EQ(cell(printed, "stacked:total:0"), "53.94");

    // Six at 200.15 before VAT are 1,381.04 with it: «6 × 230.17» would make 1,381.02, so the price keeps the
    // decimals it was charged at, 230.1725, which make the total (never 230.1733, worked back from it).
    data.document.lines = {itemLine(1, "صنف", 6, 200.15, 15)};
    const std::vector<PrintedLineFigures> six = printedLineColumns(data.document);
    ASSERT_EQ(toHalalas(six[0].total), 138104);
    EXPECT_EQ(stackedQtyPriceText(DocumentLayout{data, receipt}, data.document.lines[0], six[0].total), "6 × 230.1725");
}

// A receipt's line prints the price the line charged, with its VAT where its total holds it: a dish listed
// at 23.00 with its VAT and discounted by 0.30 reads «1 × 23.00», the discount 0.30 under it and 22.70
// beside it, never «1 × 22.70»; a quantity of 1.5 at 14.19 less 0.01 reads «1.5 × 14.19» and the discount
// beside the 21.28 its save stored, never «1.5 × 14.1867».
TEST_F(LineTableTest, AStackedLinePrintsThePriceItCharged) {
    struct Case {
        const char* name;
        double qty, price, tax, discountValue;
        const char* figures;
        std::optional<std::string> discount;
        Halalas total;
    };
    const Case cases[] = {
        {"a dish at 23.00 with its VAT, 0.30 off", 1, 23 / 1.15, 15, 0.30 / 1.15, "1 × 23.00", "الخصم 0.30", 2270},
        {"1.5 at 14.19 without VAT, 0.01 off", 1.5, 14.19, 0, 0.01, "1.5 × 14.19", "الخصم 0.01", 2128},
        {"a dish at 23.00, whole", 1, 23 / 1.15, 15, 0, "1 × 23.00", std::nullopt, 2300},
    };
    const PrintTemplate receipt = bare({{"show_qty", true}, {"show_price", true}, {"show_line_total", true}}, PaperSize::thermal80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLine line = itemLine(1, "كبسة", c.qty, c.price, c.tax);
        line.discount_value = c.discountValue;
        data.document.lines = {line};
        const std::vector<PrintedLineFigures> columns = printedLineColumns(data.document);
        ASSERT_EQ(toHalalas(columns[0].total), c.total);
        const DocumentLayout layout{data, receipt};
        EXPECT_EQ(stackedQtyPriceText(layout, data.document.lines[0], columns[0].total), c.figures);
        const Element printed = *block(receipt, "table");
        EXPECT_EQ(cell(printed, "stacked:figures:0"), c.figures);
        EXPECT_EQ(cell(printed, "stacked:total:0"), formatAmount(fromHalalas(c.total)));
        const auto details = findElement(printed, "stacked:details:0");
        EXPECT_EQ(details ? std::optional<std::string>(details->element->text) : std::nullopt, c.discount);
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"); dir && c.discount)
            rasterPreviewPage(layOutDocument(layout), receipt, 1.5)
                .save(QString::fromUtf8(dir) + "/receipt-line-" + QString::number(&c - cases) + ".png");
    }
}

TEST_F(LineTableTest, ExtraTextsUnderTheItemName) {
    DocumentLine l = itemLine(1, "صنف", 1, 10);
    l.serial = "SN1,SN2";
    l.note = "ملاحظة السطر";
    l.warranty_policy_id = 9;  // a policy the print data holds no title for
    data.document.lines = {l};
    data.itemDescriptions[1] = "وصف الصنف";
    auto extras = [&](TemplateOptions o) {
        std::vector<std::string> out;
        for (const LineExtraText& e : lineExtraTexts(BlockContext{DocumentLayout{data, bare(o)}, 500, 1}, data.document.lines[0]))
            out.push_back(e.text);
        return out;
    };
    EXPECT_EQ(extras({}), (std::vector<std::string>{"تسلسلي: SN1، SN2"}));  // serials shown when the key is missing
    EXPECT_EQ(extras({{"show_serials", "0"}}), std::vector<std::string>{});
    EXPECT_EQ(extras({{"show_serials", false}, {"show_warranty", true}}), std::vector<std::string>{});  // no title: nothing
    data.warrantyTitles[9] = "سنة";
    EXPECT_EQ(extras({{"show_item_description", true}, {"show_line_notes", true}, {"show_warranty", true}}),
              (std::vector<std::string>{"وصف الصنف", "ملاحظة السطر", "تسلسلي: SN1، SN2", "الضمان: سنة"}));
    data.document.lines[0].warranty_label = "ستة أشهر";  // chosen on screen: the line's own label wins
    EXPECT_EQ(lineWarrantyText(data, data.document.lines[0]), "ستة أشهر");
    // In the table the texts stand under the name, inside the item cell.
    const Element table = *block(bare({{"show_line_notes", true}}), "table");
    const auto name = findElement(table, "item_name:0");
    const auto extra = findElement(table, "item_extra:0");
    ASSERT_TRUE(name && extra);
    EXPECT_GE(extra->pageRect.top(), name->pageRect.bottom() - 0.01);
}

TEST_F(LineTableTest, RowsColoursAndBorders) {
    struct Padding {
        const char* option;
        double expected;
    };
    for (const Padding& p : {Padding{"compact", 1.5}, Padding{"normal", 3}, Padding{"roomy", 6}, Padding{"huge", 3}})
        EXPECT_EQ(rowPadding(bare({{"row_padding", p.option}})), p.expected) << p.option;
    EXPECT_EQ(tableHeaderColor(bare({{"dot_matrix", true}})), QColor(Qt::white));
    EXPECT_EQ(tableHeaderColor(bare({{"table_header_bg", " #C0392B "}})), QColor(0xC0, 0x39, 0x2B));
    EXPECT_EQ(tableHeaderColor(bare({{"table_header_bg", "blue"}})), accentTint(bare(), 0.1));
    EXPECT_EQ(tableHeaderColor(bare({{"table_header_bg", "C0392B"}}, PaperSize::thermal80)).alpha(), 0);
    EXPECT_EQ(tableBorderFor(bare({}, PaperSize::thermal58)).line.width, 0.8);
    EXPECT_EQ(tableBorderFor(bare()).line.width, 0.5);
    EXPECT_EQ(tableBorderFor(bare()).line.color, QColor(0, 0, 0, 66));

    data.document.lines = {itemLine(1, "أ", 1, 1), itemLine(2, "ب", 1, 1), itemLine(3, "ج", 1, 1)};
    auto zebraRows = [&](const PrintTemplate& t) {
        int n = 0;
        for (const PlacedElement& p : flattenElements(*block(t, "table")))
            n += p.element->kind == ElementKind::box && p.element->fill == QColor(0xF6, 0xF6, 0xF6);
        return n;
    };
    EXPECT_EQ(zebraRows(bare({{"zebra_rows", true}})), 1);  // the second of three rows
    EXPECT_EQ(zebraRows(bare({{"zebra_rows", true}, {"dot_matrix", true}})), 0);
    EXPECT_EQ(zebraRows(bare()), 0);
}

TEST_F(LineTableTest, TotalsRowsFollowTheDocument) {
    // Tax off: "المجموع", no taxable amount and no VAT even with the VAT row asked for.
    setSetting("tax.enabled", "0");
    auto rows = totals(bare({{"show_tax_row", true}}));
    EXPECT_EQ(rows.front().first, "المجموع");
    for (const auto& r : rows) {
        EXPECT_NE(r.first, "المبلغ الخاضع للضريبة");
        EXPECT_NE(r.first, "ضريبة القيمة المضافة");
    }
    setSetting("tax.enabled", "1");

    // A discount of 0.004 prints neither the discount nor the taxable amount.
    data.document.lines = {itemLine(1, "أ", 1, 10, 15, 0.004)};
    rows = totals(bare());
    EXPECT_EQ(rows.size(), 2u);

    // Order kinds total "الإجمالي".
    data.document.kind = "quote";
    EXPECT_EQ(totals(bare()).back().first, "الإجمالي");
    data.document.kind = "sale";
    EXPECT_EQ(totals(bare()).back().first, "الإجمالي المستحق");

    // What remains, emphasised; nothing when fully paid.
    data.document.lines = {itemLine(1, "أ", 2, 50, 15, 10)};
    data.document.paid_amount = 103.5;
    EXPECT_EQ(totals(bare({{"show_balance", true}})).back().first, "الإجمالي المستحق");
    data.document.paid_amount = 100;
    const std::vector<TotalsLine> withRest = totalsRows(DocumentLayout{data, bare({{"show_balance", true}})});
    EXPECT_EQ(withRest.back().label, "المتبقي");
    EXPECT_EQ(formatAmount(withRest.back().amount), "3.50");
    EXPECT_TRUE(withRest.back().emphasis);

    // Payments: 0.003 left out, a refund printed with its sign, a reference in brackets.
    data.document.payments = {{"cash", 0.003, std::nullopt, std::nullopt}, {"cash", -20, std::nullopt, std::nullopt},
                              {"card", 50, std::string("REF9"), std::nullopt}};
    rows = totals(bare({{"show_payments", true}}));
    EXPECT_EQ(rows[rows.size() - 2], (std::pair<std::string, std::string>{"  نقداً", "-20.00"}));
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"  بطاقة (REF9)", "50.00"}));
    rows = totals(bare({{"show_payments", true}, {"bilingual", true}}));
    EXPECT_EQ(rows.back().first, "  بطاقة / Card (REF9)");

    // A second currency.
    data.document.lines = {itemLine(1, "أ", 1, 375, 0)};
    data.displayCurrencyCode = "USD";
    data.displayCurrencyRate = 3.75;
    rows = totals(bare());
    EXPECT_EQ(rows[rows.size() - 2], (std::pair<std::string, std::string>{"الإجمالي (USD)", "100.00"}));
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"سعر الصرف (USD)", "3.75"}));
}

// The added value's marked part is the payable's rounding and prints as such; what is left of it is added
// charges as before; a mark larger than the added value never prints more than was added.
TEST_F(LineTableTest, TheMarkedRoundingPrintsAsRoundingAndTheRestAsExtras) {
    struct Case {
        double extra, rounding;
        std::vector<std::pair<std::string, std::string>> rows;  // the rows between the subtotal and the total
    };
    const Case cases[] = {
        {0.01, 0.01, {{"التقريب", "0.01"}}},
        {5.00, 0, {{"إضافات", "5.00"}}},
        {5.01, 0.01, {{"إضافات", "5.00"}, {"التقريب", "0.01"}}},
        {0.01, 0.5, {{"التقريب", "0.01"}}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        data.document.lines = {itemLine(1, "أ", 3, 434.78, 15)};
        data.document.extra_value = c.extra;
        data.document.rounding_value = c.rounding;
        std::vector<std::pair<std::string, std::string>> rows = totals(bare());
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.back().first, "الإجمالي المستحق");
        EXPECT_EQ(rows.back().second, formatAmount(documentNetTotal(data.document)));
        EXPECT_EQ(std::vector(rows.begin() + 1, rows.end() - 1), c.rows);
    }
    data.document.extra_value = 0.01;
    data.document.rounding_value = 0.01;
    const auto bilingual = totals(bare({{"bilingual", true}}));
    EXPECT_NE(std::find_if(bilingual.begin(), bilingual.end(),
                           [](const auto& r) { return r.first.find("Rounding") != std::string::npos; }),
              bilingual.end());
}

TEST_F(LineTableTest, TheCardApprovalPrintsUnderTheTotalsWhenTheSaleHasOne) {
    data.document.lines = {itemLine(1, "أ", 1, 100, 15)};
    const PrintTemplate receipt = templ({}, PaperSize::thermal80);
    EXPECT_FALSE(hasPart(texts(receipt, "totals"), "رمز الموافقة"));

    data.cardAuthCode = "A1B2C3";
    data.cardRrn = " 123456789012 ";
    data.cardMaskedPan = "****1234";
    struct Case {
        const char* name;
        PrintTemplate t;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"thermal receipt", receipt, {"رمز الموافقة", "الرقم المرجعي للعملية", "رقم البطاقة"}},
        {"A4 invoice", templ(), {"رمز الموافقة", "الرقم المرجعي للعملية", "رقم البطاقة"}},
        {"bilingual", templ({{"bilingual", true}}), {"رمز الموافقة / Approval code", "الرقم المرجعي للعملية / RRN",
                                                     "رقم البطاقة / Card number"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> shown = texts(c.t, "totals");
        for (const std::string& label : c.labels) EXPECT_TRUE(has(shown, label)) << c.name << ": " << label;
        // The values as the terminal gave them, trimmed, left to right.
        EXPECT_TRUE(has(shown, "A1B2C3")) << c.name;
        EXPECT_TRUE(has(shown, "123456789012")) << c.name;
        EXPECT_TRUE(has(shown, "****1234")) << c.name;
    }
    // Only what the terminal gave prints: an approval without a card number has no card row.
    data.cardMaskedPan = "  ";
    std::vector<TotalsLine> approval;
    for (const TotalsLine& r : totalsRows(DocumentLayout{data, receipt}))
        if (!r.valueText.empty()) approval.push_back(r);
    ASSERT_EQ(approval.size(), 2u);
    EXPECT_EQ(approval.back().label, "الرقم المرجعي للعملية");
    EXPECT_EQ(approval.back().valueText, "123456789012");
    EXPECT_FALSE(hasPart(texts(receipt, "totals"), "رقم البطاقة"));
}

TEST_F(LineTableTest, TheQrStandsBesideTheTotalsOrInItsOwnBlock) {
    const TemplateOptions qr = {{"show_qr", true}};
    const PrintTemplate beside = templ(qr);
    EXPECT_TRUE(findElement(*block(beside, "totals"), "qr:code"));
    EXPECT_FALSE(block(beside, "qr"));
    TemplateOptions below = qr;
    below["qr_position"] = "below";
    EXPECT_FALSE(findElement(*block(templ(below), "totals"), "qr:code"));
    EXPECT_TRUE(block(templ(below), "qr"));
    // The box at the end side of the page; with the compact preset full width and never beside the code.
    const Element totals = *block(beside, "totals");
    EXPECT_NEAR(findElement(totals, "totals_box")->pageRect.width(), 270, 1e-9);
    EXPECT_NEAR(findElement(totals, "totals_box")->pageRect.left(), 0, 1e-9);
    TemplateOptions compact = qr;
    compact["layout"] = "compact";
    const Element full = *block(templ(compact), "totals");
    EXPECT_NEAR(findElement(full, "totals_box")->pageRect.width(), contentWidth(templ(compact)), 1e-9);
    EXPECT_FALSE(findElement(full, "qr:code"));
    EXPECT_TRUE(block(templ(compact), "qr"));
}

TEST_F(LineTableTest, TheAmountInWords) {
    const std::string arabic = amountInWordsArabic("SAR", 103.5);
    const std::string english = amountInWordsEnglish("SAR", 103.5);
    EXPECT_EQ(arabic.rfind("فقط", 0), 0u);
    EXPECT_EQ(english, "One hundred and three Saudi Riyals and fifty halalas only");
    EXPECT_EQ(texts(templ({{"show_amount_words", true}}), "words"), std::vector<std::string>{"المبلغ كتابةً: " + arabic});
    EXPECT_EQ(texts(templ({{"show_amount_words", true}, {"bilingual", true}}), "words"),
              std::vector<std::string>{"المبلغ كتابةً / Amount in Words: " + arabic + " / " + english});
    EXPECT_FALSE(block(templ({{"show_amount_words", false}}), "words"));
}

TEST(BilingualLabelTable, ExactLookupWithTheSimplifiedTitles) {
    EXPECT_EQ(bilingualLabelTable().size(), 78u);
    struct Case {
        const char* arabic;
        std::optional<std::string> english;
    };
    for (const Case& c : {Case{"فاتورة ضريبية مبسطة", "Simplified Tax Invoice"}, Case{"فاتورة ضريبية مبسّطة", "Simplified Tax Invoice"},
                          Case{"إشعار دائن مبسّط", "Simplified Credit Note"}, Case{"الإجمالي", "Total"}, Case{"المجموع", "Total"},
                          Case{"الضريبة", "VAT"}, Case{"ضريبة القيمة المضافة", "VAT"}, Case{"العميل", "Customer"},
                          Case{"بيانات العميل", "Customer"}, Case{"الإجمالي ", std::nullopt}, Case{"مدى", std::nullopt},
                          Case{"سند استلام", std::nullopt}})
        EXPECT_EQ(bilingualEnglishFor(c.arabic), c.english) << c.arabic;
}

}  // namespace
}  // namespace tesvar
